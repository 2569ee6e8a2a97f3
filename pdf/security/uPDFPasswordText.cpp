// Passwords typed as Unicode text, as the revisions of the standard security handler hash them:
// PDFDocEncoding bytes up to revision 4, SASLprep'd UTF-8 from revision 5 on.
#include <stringprep.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pdf/security/uPDFSecurityAES.h"
#include "pdf/syntax/uPDFText.h"

bool Utf8ToPdfDoc(const std::string& utf8, std::string& bytes) {
  bytes.clear();
  bytes.reserve(utf8.size());  // never more bytes than the UTF-8 has: no copy left behind by a growth
  char32_t cp = 0;
  for (size_t at = 0; at < utf8.size();) {
    if (!NextUtf8CodePoint(utf8, at, cp)) return false;
    const int b = PdfDocByte(cp);
    if (b < 0) return false;
    bytes += static_cast<char>(b);
  }
  return true;
}

// Algorithm 2.A, steps a-b: SASLprep of the UTF-8 password, then its first 127 bytes.
bool PreparePasswordR6(std::string_view utf8, TSecret& prepared) {
  prepared.clear();
  if (utf8.find('\0') != std::string_view::npos || !IsUtf8(utf8)) return false;  // U+0000 is prohibited too
  TSecret text(utf8);
  text += '\0';  // libidn reads a C string
  char* out = nullptr;
  const int rc = stringprep_profile(text.data(), &out, "SASLprep", static_cast<Stringprep_profile_flags>(0));
  const size_t size = out ? std::strlen(out) : 0;
  if (rc == STRINGPREP_OK && out) prepared.assign(std::string_view(out, std::min(size, kMaxPasswordBytesR6)));
  WipeBytes(out, size);
  std::free(out);
  return rc == STRINGPREP_OK && out;
}
