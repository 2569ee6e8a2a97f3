#pragma once
// Pieces of a manual page in man(7) markup, shared by the two programs, each of which makes
// its page from the table its --help comes from.
#include <string>

namespace manpage {

// Text as man(7) prints it: backslashes and minus signs escaped, option names (--name) in
// bold, and a leading dot or apostrophe kept from being read as a request.
std::string Roff(const std::string& text);

// An option as the term of a tagged paragraph: "--name VALUE", the name bold, the value
// italic; value may be empty.
std::string OptionTerm(const std::string& name, const std::string& value);

// The title line and the NAME section of program's page in section 1.
std::string Heading(const std::string& program, const std::string& summary, const std::string& version);

}  // namespace manpage
