#pragma once
// A small, strict JSON reader and compact writer for the tool's job lines and report lines:
// the grammar of RFC 8259 and nothing more (no comments, no trailing commas, no bare words,
// no duplicate keys, no text that is not UTF-8), with a bound on nesting.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

class TJsonValue {
 public:
  enum class TKind { Null, Bool, Number, String, Array, Object };

  TKind Kind() const { return FKind; }
  bool IsString() const { return FKind == TKind::String; }
  bool Bool() const { return FBool; }
  // A number's text as written ("12", "-3.5e2"); a string's UTF-8 bytes.
  const std::string& Text() const { return FText; }
  const std::vector<TJsonValue>& Items() const { return FItems; }
  const std::vector<std::pair<std::string, TJsonValue>>& Members() const { return FMembers; }
  // An object's member of that name; null when there is none (or this is no object).
  const TJsonValue* Find(std::string_view key) const;

  // The value written compactly on one line, members in their order.
  std::string Compact() const;

 private:
  friend class TJsonReader;
  TKind FKind = TKind::Null;
  bool FBool = false;
  std::string FText;
  std::vector<TJsonValue> FItems;
  std::vector<std::pair<std::string, TJsonValue>> FMembers;
};

// Nesting deeper than this is refused.
constexpr int kMaxJsonDepth = 64;

// The one value `text` holds (white space around it allowed); none with `error` saying what
// is wrong and at which byte.
std::optional<TJsonValue> ParseJson(std::string_view text, std::string& error);

// A JSON string, always valid UTF-8: a byte that is no part of a UTF-8 sequence (in a file
// name, say) becomes U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace cli
