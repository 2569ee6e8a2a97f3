/*
 * Turns a typed UTF-8 password into the byte strings a library hashes. OpeningForms lists the
 * candidate encodings without duplicates, and TryForms feeds them, held in a TWipedStrings, to a
 * caller's attempt until one succeeds. ForNewFile chooses the single form a new file uses, going
 * by strength.
 */
#include "PasswordText.h"

#include <algorithm>

#include "TextCodec.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/security/uPDFSecret.h"
#include "pdf/security/uPDFSecurityAES.h"
#include "pdf/syntax/uPDFText.h"

namespace passwordtext {

namespace {

// The PDFDocEncoding bytes of the characters that have one, the others left out (how some
// tools hash a password they cannot encode).
std::string PdfDocWhereItCan(const std::string& utf8) {
  std::string out;
  char32_t cp = 0;
  // The loop stops at the first sequence NextUtf8CodePoint rejects, so bytes after malformed input
  // are dropped.
  for (size_t at = 0; at < utf8.size() && NextUtf8CodePoint(utf8, at, cp);)
    if (const int byte = PdfDocByte(cp); byte >= 0) out += static_cast<char>(byte);
  return out;
}

}  // namespace

std::vector<std::string> OpeningForms(const std::string& utf8) {
  // The raw UTF-8 goes first so it is tried first. add skips repeats, so an ASCII password, whose
  // other forms are identical, yields one form.
  std::vector<std::string> forms{utf8};
  auto add = [&](const std::string& form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  };
  std::string pdfDoc;
  const bool whole = Utf8ToPdfDoc(utf8, pdfDoc);
  if (whole) add(pdfDoc);
  // Utf8ToLibrary returns the input unchanged when a character has no Windows-1252 byte, and add
  // then drops it as a repeat.
  add(textcodec::Utf8ToLibrary(utf8));  // Windows-1252 when every character has a byte there
  // When the whole text encodes, this partial form would equal pdfDoc.
  if (!whole) add(PdfDocWhereItCan(utf8));
  return forms;
}

int32_t TryForms(const std::string& utf8, const std::function<int32_t(const std::string& form)>& attempt,
                 std::string* accepted) {
  const TWipedStrings wiped(OpeningForms(utf8));
  const std::vector<std::string>& forms = wiped.Items;
  // Set before trying, so accepted holds the first form even when every attempt returns 0.
  if (accepted) *accepted = forms.front();
  for (const std::string& form : forms)
    if (const int32_t result = attempt(form)) {
      if (accepted) *accepted = form;
      return result;
    }
  return 0;
}

bool ForNewFile(const std::string& utf8, int32_t strength, std::string& bytes, std::string& problem) {
  problem.clear();
  if (strength == TNorvex::kStrengthAES_256) {
    TSecret prepared;
    // The prepared result is used only as a check; the stored bytes stay the UTF-8 text.
    if (!PreparePasswordR6(utf8, prepared)) {
      problem = "the password holds a character that AES-256 passwords cannot hold (a control character, or "
                "text that is not UTF-8)";
      return false;
    }
    bytes = utf8;
    return true;
  }
  if (!Utf8ToPdfDoc(utf8, bytes)) {
    problem = "the password holds a character that RC4 and AES-128 passwords cannot hold (they take the "
              "characters of PDFDocEncoding only); use AES-256 or another password";
    return false;
  }
  return true;
}

}  // namespace passwordtext
