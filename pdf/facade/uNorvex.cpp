/*
 * Implements the facade's frame: construction, the library version, progress reporting, permission
 * packing and the message for each error code. ReportProgress turns a step within the current part
 * into an overall percentage and calls OnProgress only when that percentage changes. Rights given
 * as TRights, as eight integers or as a /P value are all packed by the same ::Permissions call.
 * CodeMessage gives one sentence to codes that share a meaning, such as 102 and 408.
 */
#include "pdf/facade/uNorvex.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/platform/uPlatform.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

TNorvex::TNorvex() {
  ProgressPart = 1;
  ProgressPartCount = 1;
  FLastErrorCode = 0;
  // The temporary folder is read once here, so TempPath gives the same folder for the object's
  // whole life.
  FTempPath = platform::TempFolder();
}

// Members go in reverse order of declaration: first the documents, then every direct-access
// handle still open, each closing its file.
TNorvex::~TNorvex() = default;

void TNorvex::AddWarnings(const std::vector<std::string>& warnings) {
  // A warning is added only when no equal one is already held, so each shows once, in the order it
  // first came.
  for (const std::string& warning : warnings)
    if (std::find(FWarnings.begin(), FWarnings.end(), warning) == FWarnings.end()) FWarnings.push_back(warning);
}

std::string TNorvex::LibraryVersion() {
  FLastErrorCode = 0;
  // The text is the compile-time PARVEX_VERSION, so it never fails, and the code is cleared.
  return PARVEX_VERSION;
}

void TNorvex::ReportProgress(double step) {
  if (!OnProgress) return;
  // A part count of 0 or less counts as 1, so the division below never divides by zero.
  const int32_t parts = ProgressPartCount > 0 ? ProgressPartCount : 1;
  // Nearest integer with halves to even, then integer division truncating toward zero.
  const double scaled = std::nearbyint(step * ProgressScale + ProgressOffset);
  // Example: scale 0.5, offset 0, step 101, part 2 of 2: nearbyint(50.5) is 50, 50/2 is 25, plus
  // 1*100/2 is 50, giving 75.
  const int32_t p = static_cast<int32_t>(scaled) / parts + (ProgressPart - 1) * 100 / parts;
  // LastProgress is never reset here, so a new run that starts at the last reported percentage
  // reports nothing until the value moves.
  if (p != LastProgress) {
    LastProgress = p;
    OnProgress(p);
  }
}

int32_t TNorvex::Permissions(const TRights& rights) const {
  return ::Permissions(rights.Print, rights.Copy, rights.Modify, rights.Annotate, rights.FillForms,
                       rights.Accessibility, rights.Assemble, rights.PrintHighQuality);
}

TNorvex::TRights TNorvex::RightsOfP(TPValue p) {
  // Positions count from 1 as /P numbers them: bit(3) tests the value's mask 4. For -28, only
  // masks 1, 2, 8 and 16 are clear, so Modify and Copy are false and the other six rights are
  // true.
  const auto bit = [&](int position) { return (p.Value >> (position - 1) & 1) != 0; };
  TRights rights;
  rights.Print = bit(3);
  rights.Modify = bit(4);
  rights.Copy = bit(5);
  rights.Annotate = bit(6);
  rights.FillForms = bit(9);
  rights.Accessibility = bit(10);
  rights.Assemble = bit(11);
  rights.PrintHighQuality = bit(12);
  return rights;
}

int32_t TNorvex::PermissionsOfP(TPValue p) {
  const TRights rights = RightsOfP(p);
  return ::Permissions(rights.Print, rights.Copy, rights.Modify, rights.Annotate, rights.FillForms,
                       rights.Accessibility, rights.Assemble, rights.PrintHighQuality);
}

int32_t TNorvex::Permissions(int32_t print, int32_t copy, int32_t modify, int32_t annotate, int32_t fillForms,
                             int32_t accessibility, int32_t assemble, int32_t highQualityPrint) const {
  // Only exactly 1 grants a right; 2 or -1 grant nothing.
  return Permissions(TRights{print == 1, copy == 1, modify == 1, annotate == 1, fillForms == 1, accessibility == 1,
                             assemble == 1, highQualityPrint == 1});
}

std::string TNorvex::CodeMessage(int32_t code) {
  switch (code) {
    case kCodeEncryptStrength: return "the encryption strength must be RC4 40-bit or 128-bit, AES-128 or AES-256";
    case kCodeEncryptPermissions:
    case kCodeBadPermissions: return "the permission value is not valid";
    case kCodeEncryptAlready:
    case kCodeAlreadyEncrypted: return "the file is already encrypted";
    case kCodeInfoEncrypted: return "the document is encrypted, so its information cannot be changed";
    case kCodeInfoItem: return "the information item cannot be written";
    case kCodeInfoText: return "the text is not UTF-8";
    case kCodeInfoKey: return "the information key is empty or holds a NUL byte";
    case kCodeInputUnopened: return "the input file cannot be opened";
    case kCodeOutputUnreplaced: return "the output file cannot be replaced";
    case kCodeWriteFailed: return "the output file cannot be written";
    case kCodeWrongPassword: return "the password is neither the user nor the owner password";
    case kCodeKeyDamaged:
      return "the file's key data are damaged: the password matches, but the key it gives fails the /Perms "
             "check (/UE or /OE was changed)";
    case kCodeNotStandard: return "the file is not encrypted with the standard security handler";
    case kCodeBadStrength: return "the encryption strength must be 40-bit or 128-bit RC4, AES-128 or AES-256";
    case kCodeDamaged: return "the file is not a PDF file or is damaged beyond reading";
    case kCodeCopyUnsound:
      return "the written file did not read back whole (no catalog, another page count, or objects missing): the "
             "input is damaged or could be read only in part; nothing was replaced";
    case kCodeSourceChanged: return "the file changed while it was being read; nothing was replaced";
    case kCodeNoHandle: return "the handle names no open file or page";
    case kCodeNoPage: return "the page number is outside the document";
    case kCodeNotCertificate: return "the file is not protected for certificates, so a private key cannot open it";
    case kCodeNotRecipient: return "the private key opens none of the file's envelopes (it is not a recipient's)";
    case kCodeProtectionLocked:
      return "the private key's envelope does not allow changing the file's protection, so no copy under a new one "
             "is made";
    case kCodeKeyUnreadable: return "the key or certificate file cannot be read (or the passphrase does not open it)";
    case kCodeNoMemory: return "not enough memory; nothing was written";
    case kCodeInternal: return "internal error; nothing was written";
    // A number without a case, 0 included, gives empty text.
    default: return std::string();
  }
}

// After a success the code is 0, so the message is empty.
std::string TNorvex::LastErrorMessage() const { return CodeMessage(FLastErrorCode); }
