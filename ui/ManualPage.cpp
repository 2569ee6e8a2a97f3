/*
 * Turns plain help text into man(7) markup. Every piece passes through Escaped, which escapes
 * minus signs and backslashes. Roff also marks option names bold and protects a leading control
 * character. OptionTerm builds a bold name with an optional italic value, and Heading writes the
 * .TH title line and the NAME section.
 */
#include "ManualPage.h"

#include <cctype>

namespace manpage {

namespace {

// The date the pages carry; moved on when their text changes.
const char* const kDate = "December 2026";

bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// '\e' is roff's printable backslash. Escaping '-' keeps option dashes from being typeset as
// hyphens.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += "\\-";
    else if (c == '\\') out += "\\e";
    else out += c;
  }
  return out;
}

}  // namespace

std::string Roff(const std::string& text) {
  std::string out;
  size_t plain = 0;
  // An option needs three bytes, "--" and a lowercase letter, so scanning stops two short of the
  // end. A preceding letter or digit, as in "x--y", rules a match out. For example, "use
  // --out-file" becomes "use \fB\-\-out\-file\fR".
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const bool optionStart = text[i] == '-' && text[i + 1] == '-' &&
                             std::islower(static_cast<unsigned char>(text[i + 2])) && (i == 0 || !IsWordByte(text[i - 1]));
    if (!optionStart) continue;
    size_t end = i + 2;
    while (end < text.size() && (IsWordByte(text[end]) || text[end] == '-')) ++end;
    out += Escaped(text.substr(plain, i - plain)) + "\\fB" + Escaped(text.substr(i, end - i)) + "\\fR";
    plain = end;
    // The loop's ++i then resumes right after the option.
    i = end - 1;
  }
  out += Escaped(text.substr(plain));
  // Escaping never changes '.' or '\'', so the first byte can be checked after it.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string OptionTerm(const std::string& name, const std::string& value) {
  return "\\fB" + Escaped(name) + "\\fR" + (value.empty() ? "" : " \\fI" + Escaped(value) + "\\fR");
}

std::string Heading(const std::string& program, const std::string& summary, const std::string& version) {
  std::string upper;
  // The program name is upper-cased for the title line.
  for (char c : program) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ".TH " + Escaped(upper) + " 1 \"" + kDate + "\" \"Parvex " + version + "\" \"User Commands\"\n.SH NAME\n" +
         Escaped(program) + " \\- " + Roff(summary) + "\n";
}

}  // namespace manpage
