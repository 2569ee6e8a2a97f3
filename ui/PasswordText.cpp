#include "PasswordText.h"

#include <algorithm>

#include "TextCodec.h"
#include "uNorvex.h"
#include "uPDFSecurityAES.h"

namespace passwordtext {

std::vector<std::string> OpeningForms(const std::string& utf8) {
  std::vector<std::string> forms{utf8};
  auto add = [&](const std::string& form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  };
  std::string pdfDoc;
  if (Utf8ToPdfDoc(utf8, pdfDoc)) add(pdfDoc);
  add(textcodec::Utf8ToLibrary(utf8));  // Windows-1252 when every character has a byte there
  return forms;
}

bool ForNewFile(const std::string& utf8, int32_t strength, std::string& bytes, std::string& problem) {
  problem.clear();
  if (strength == TNorvex::kStrengthAES_256) {
    std::string prepared;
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
