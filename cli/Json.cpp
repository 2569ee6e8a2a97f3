/*
 * Reads JSON text by recursive descent into a tree of TJsonValue and writes a value back on one
 * line. ParseJson runs a TJsonReader over the text, whose Document reads one value and allows only
 * white space after it. Each grammar step reports a problem by throwing TError from Fail, and
 * ParseJson turns that into an empty result and an error text. Compact writes members in the order
 * they were read and numbers as their text was read.
 */
#include "Json.h"

#include <cstdio>

#include "pdf/syntax/uPDFText.h"

namespace cli {

// A linear search in member order. For an array or a scalar FMembers is empty, so the result is
// null. The reader also calls this to refuse a key that is given twice.
const TJsonValue* TJsonValue::Find(std::string_view key) const {
  for (const auto& [name, value] : FMembers)
    if (name == key) return &value;
  return nullptr;
}

std::string TJsonValue::Compact() const {
  switch (FKind) {
    case TKind::Null: return "null";
    case TKind::Bool: return FBool ? "true" : "false";
    // The number's text is kept as it was read, so "-3.5e2" is written back as "-3.5e2", not
    // rewritten.
    case TKind::Number: return FText;
    case TKind::String: return JsonString(FText);
    case TKind::Array: {
      std::string text = "[";
      for (size_t i = 0; i < FItems.size(); ++i) text += (i ? ", " : "") + FItems[i].Compact();
      return text + "]";
    }
    case TKind::Object: {
      std::string text = "{";
      for (size_t i = 0; i < FMembers.size(); ++i)
        text += (i ? ", " : "") + JsonString(FMembers[i].first) + ": " + FMembers[i].second.Compact();
      return text + "}";
    }
  }
  return "null";
}

std::string JsonString(const std::string& text) {
  std::string s = "\"";
  // Each byte is taken as unsigned char, so bytes of 0x80 and above compare above 0x20 and are
  // copied as they stand.
  for (unsigned char c : ValidUtf8(text)) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

// Reads one value by recursive descent.
class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text) : FText(text) {}

  TJsonValue Document() {
    SkipSpace();
    TJsonValue value = Value(0);
    SkipSpace();
    // For "1 2", Number stops with FAt at 1 and SkipSpace moves it to 2, so the read fails at byte
    // 3.
    if (FAt != FText.size()) Fail("more text after the value");
    return value;
  }

  // What is wrong with the text, thrown to the entry point.
  struct TError {
    std::string Text;
  };
  // Byte positions in messages count from 1, hence FAt + 1.
  [[noreturn]] void Fail(const std::string& what) const { throw TError{what + " at byte " + std::to_string(FAt + 1)}; }

 private:
  std::string_view FText;
  size_t FAt = 0;

  bool AtEnd() const { return FAt >= FText.size(); }
  char Peek() const { return AtEnd() ? '\0' : FText[FAt]; }

  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++FAt;
  }

  void Expect(char c) {
    if (Peek() != c || AtEnd()) Fail(std::string("expected '") + c + "'");
    ++FAt;
  }

  void Word(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal and fails instead
    // of reading past the end.
    if (FText.substr(FAt, word.size()) != word) Fail("unknown word");
    FAt += word.size();
  }

  TJsonValue Value(int depth) {
    // depth counts the containers around a value. The top value has depth 0, and Object and Array
    // pass depth + 1, so a value inside 65 containers is refused.
    if (depth > kMaxJsonDepth) Fail("nesting deeper than " + std::to_string(kMaxJsonDepth));
    TJsonValue value;
    if (AtEnd()) Fail("a value is missing");
    switch (Peek()) {
      case '{': Object(value, depth); break;
      case '[': Array(value, depth); break;
      case '"':
        value.FKind = TJsonValue::TKind::String;
        value.FText = String();
        break;
      case 't':
      case 'f':
        value.FKind = TJsonValue::TKind::Bool;
        value.FBool = Peek() == 't';
        Word(value.FBool ? "true" : "false");
        break;
      // null keeps the default kind Null, so only the word needs checking.
      case 'n': Word("null"); break;
      // Any other character goes to Number, which refuses a non-digit with "not a value". This is
      // how "[1,]" fails.
      default:
        value.FKind = TJsonValue::TKind::Number;
        value.FText = Number();
    }
    return value;
  }

  void Object(TJsonValue& value, int depth) {
    value.FKind = TJsonValue::TKind::Object;
    Expect('{');
    SkipSpace();
    // Past the end Peek gives '\0', so an unclosed "{" goes on to the key test and fails there.
    if (Peek() == '}') return void(++FAt);
    for (;;) {
      SkipSpace();
      if (Peek() != '"') Fail("expected a key in quotes");
      std::string key = String();
      if (value.Find(key)) Fail("the key \"" + key + "\" is given twice");
      SkipSpace();
      Expect(':');
      SkipSpace();
      value.FMembers.emplace_back(std::move(key), Value(depth + 1));
      SkipSpace();
      // After a member only '}' or ',' may follow. A trailing comma in {"a":1,} then fails with
      // "expected a key in quotes".
      if (Peek() == '}' && !AtEnd()) return void(++FAt);
      Expect(',');
    }
  }

  void Array(TJsonValue& value, int depth) {
    value.FKind = TJsonValue::TKind::Array;
    Expect('[');
    SkipSpace();
    if (Peek() == ']' && !AtEnd()) return void(++FAt);
    for (;;) {
      SkipSpace();
      value.FItems.push_back(Value(depth + 1));
      SkipSpace();
      if (Peek() == ']' && !AtEnd()) return void(++FAt);
      Expect(',');
    }
  }

  bool Digit() const { return !AtEnd() && Peek() >= '0' && Peek() <= '9'; }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  std::string Number() {
    const size_t start = FAt;
    if (Peek() == '-') ++FAt;
    if (!Digit()) Fail("not a value");
    // A leading 0 is taken alone. In "01" the "1" is left unread and fails later, as extra text or
    // as a missing comma.
    if (Peek() == '0') ++FAt;
    else
      while (Digit()) ++FAt;
    if (Peek() == '.' && !AtEnd()) {
      ++FAt;
      if (!Digit()) Fail("a digit must follow the decimal point");
      while (Digit()) ++FAt;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++FAt;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++FAt;
      if (!Digit()) Fail("a digit must follow the exponent");
      while (Digit()) ++FAt;
    }
    // The slice is returned as text without conversion, so even a very long number cannot overflow
    // here.
    return std::string(FText.substr(start, FAt - start));
  }

  unsigned Hex4() {
    unsigned code = 0;
    // FAt moves on with each digit, so a bad digit is reported at its own byte.
    for (int i = 0; i < 4; ++i, ++FAt) {
      const char c = Peek();
      if (AtEnd()) Fail("\\u needs four hex digits");
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
      else Fail("\\u needs four hex digits");
    }
    return code;
  }

  static void AppendUtf8(std::string& out, unsigned code) {
    // Example: U+00E9 is below 0x800, so it becomes the two bytes 0xC3 0xA9.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A string's UTF-8 bytes; a surrogate half without its partner is refused.
  unsigned Escaped() {
    unsigned code = Hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) Fail("a low surrogate without a high one");
    if (code < 0xD800 || code > 0xDBFF) return code;
    if (FText.substr(FAt, 2) != "\\u") Fail("a high surrogate without a low one");
    FAt += 2;
    const unsigned low = Hex4();
    if (low < 0xDC00 || low > 0xDFFF) Fail("a high surrogate without a low one");
    return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }

  std::string String() {
    Expect('"');
    std::string text;
    const size_t start = FAt;
    for (;;) {
      if (AtEnd()) Fail("a string is not closed");
      const char c = FText[FAt];
      if (c == '"') break;
      // Raw control bytes must be escaped inside a string, so they are refused here.
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      ++FAt;
      if (c != '\\') {
        text += c;
        continue;
      }
      const char e = Peek();
      if (AtEnd()) Fail("a string is not closed");
      ++FAt;
      switch (e) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case '/': text += '/'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': AppendUtf8(text, Escaped()); break;
        default:
          // FAt steps back so that the error names the unknown escape letter itself.
          --FAt;
          Fail("an unknown escape");
      }
    }
    // The raw bytes between the quotes are checked. Escapes are plain ASCII, so only unescaped
    // bytes can fail this test. FAt is reset so that the error names the string's first byte.
    if (!IsUtf8(FText.substr(start, FAt - start))) {
      FAt = start;
      Fail("a string that is not UTF-8");
    }
    // Steps past the closing quote that ended the loop.
    ++FAt;
    return text;
  }
};

std::optional<TJsonValue> ParseJson(std::string_view text, std::string& error) {
  TJsonReader reader(text);
  // Only TError is caught, and error is written only when reading fails.
  try {
    return reader.Document();
  } catch (const TJsonReader::TError& e) {
    error = e.Text;
    return std::nullopt;
  }
}

}  // namespace cli
