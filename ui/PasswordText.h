#pragma once
// Passwords typed by a person (UTF-8 in the command-line tool, Unicode in the window), as the
// bytes the library hashes. Both programs go through these functions, so a password typed in
// either opens the same files and makes the same keys.
//
// A new file's passwords are hashed in the form its revision prescribes: PDFDocEncoding for
// RC4 and AES-128, UTF-8 for AES-256 (which the library SASLpreps). Files made by other tools
// were not all made that way: some hashed Windows-1252 bytes, some the raw UTF-8 bytes. So a
// password that opens a file is looked for among every form it may have been hashed in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace passwordtext {

// The forms to try when opening a file, in this order and each once: the UTF-8 text itself
// (what revisions 5 and 6 hash, and what some tools hash at the others), its PDFDocEncoding
// bytes, its Windows-1252 bytes, and when it has no PDFDocEncoding form, the PDFDocEncoding
// bytes of the characters that have one. An ASCII password has one form.
std::vector<std::string> OpeningForms(const std::string& utf8);

// Calls attempt with each opening form in turn until it returns non-zero, and returns that
// (0 when no form was taken); accepted, when given, gets the form taken (the first form when
// none was).
int32_t TryForms(const std::string& utf8, const std::function<int32_t(const std::string& form)>& attempt,
                 std::string* accepted = nullptr);

// The bytes a new file's password is hashed with at a strength of EncryptFile (RC4 and AES-128:
// PDFDocEncoding; AES-256: the UTF-8 text). False, with a sentence saying why, when the text has
// no such form (a character without a PDFDocEncoding byte, or text that is not UTF-8).
bool ForNewFile(const std::string& utf8, int32_t strength, std::string& bytes, std::string& problem);

}  // namespace passwordtext
