// TNorvex: the security state of the selected document: its kind and strength, passwords,
// the status of each permission, and encrypting or decrypting it in memory.
#include <algorithm>

#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/facade/uNorvexBoundary.h"
#include "pdf/security/uPDFSecurity.h"

namespace {

// Longest stored password the owner-password item checks.
constexpr size_t kMaxPasswordLength = 32;

// The status of a right (kItemPrint to kItemAssemble) under a permission value. The rights of
// bits 9 to 12 exist from revision 3 on. At revision 2 the rights they split off come with the
// older bits: filling forms with annotating, accessibility with copying, assembly with changing
// the document, and printing is always at full quality.
int32_t StatusUnder(int32_t item, int32_t p, bool r2) {
  // Turns a bit test into a status: any set bit gives allowed, no bit gives not allowed.
  auto allowedIf = [](bool granted) { return granted ? TNorvex::kStatusAllowed : TNorvex::kStatusNotAllowed; };
  // Tests the revision-2 bit at revision 2 and the right's own bit otherwise. For example,
  // kItemFillForms at revision 2 tests kPermAnnotate.
  auto right = [&](int32_t bit, int32_t r2Bit) { return allowedIf(p & (r2 ? r2Bit : bit)); };
  switch (item) {
    case TNorvex::kItemPrint:
      // Without the print bit printing is refused at any quality. With it, revision 2 or the
      // high-quality bit gives full printing, and anything else gives low-quality printing only.
      if (!(p & kPermPrint)) return TNorvex::kStatusNotAllowed;
      return r2 || (p & kPermPrintHigh) ? TNorvex::kStatusPrintingAllowed : TNorvex::kStatusLowQualityPrinting;
    case TNorvex::kItemModify: return allowedIf(p & kPermModify);
    case TNorvex::kItemCopy: return allowedIf(p & kPermCopy);
    case TNorvex::kItemAnnotate: return allowedIf(p & kPermAnnotate);
    case TNorvex::kItemFillForms: return right(kPermFillForms, kPermAnnotate);
    case TNorvex::kItemAccessibility: return right(kPermAccessibility, kPermCopy);
    case TNorvex::kItemAssemble: return right(kPermAssemble, kPermModify);
    // Items outside kItemPrint..kItemAssemble get no answer.
    default: return TNorvex::kStatusNoAnswer;
  }
}

}  // namespace

int32_t TNorvex::Encrypted() {
  return Guard(0, TCodeUse::Keeps, [&] {
    // Security kinds other than the three named report as unsupported.
    switch (FDocuments.Selected().SecurityKind()) {
      case TSecurityKind::None: return kKindNone;
      case TSecurityKind::Standard: return kKindStandard;
      case TSecurityKind::Certificate: return kKindCertificate;
      default: return kKindUnsupported;
    }
  });
}

// A fact of the selected document's encryption dictionary when the standard handler or
// certificate security reads it; 0 otherwise.
int32_t TNorvex::EncryptionFact(int32_t (*fact)(const TSmartPDFEncryption& encryption)) {
  return Guard(0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    // The fact is read only when the document is crypted, so an unencrypted document gives 0 for
    // every fact below.
    return document.Crypted() ? fact(document.Encryption) : 0;
  });
}

int32_t TNorvex::EncryptionStrength() {
  return EncryptionFact([](const TSmartPDFEncryption& e) { return e.Length; });
}

int32_t TNorvex::EncryptionMethod() {
  return EncryptionFact([](const TSmartPDFEncryption& e) -> int32_t {
    // AESV2 and AESV3 both report as AES. Any other main method, none included, reports as
    // identity.
    switch (MainMethod(e)) {
      case TCryptMethod::RC4: return kMethodRC4;
      case TCryptMethod::AESV2:
      case TCryptMethod::AESV3: return kMethodAES;
      default: return kMethodIdentity;
    }
  });
}

int32_t TNorvex::EncryptionRevision() {
  return EncryptionFact([](const TSmartPDFEncryption& e) { return e.R; });
}

int32_t TNorvex::EncryptionVersion() {
  return EncryptionFact([](const TSmartPDFEncryption& e) { return e.V; });
}

int32_t TNorvex::EncryptionPermissionValue() {
  return EncryptionFact([](const TSmartPDFEncryption& e) { return e.P; });
}

std::string TNorvex::EncryptionProblem() {
  return Guard(std::string(), TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    const TSecurityKind kind = document.SecurityKind();
    // The problem text is given only while the document cannot be read: an unsupported handler, or
    // certificate security not yet opened with a key. Otherwise the result is empty, even when
    // EncryptionProblem holds text.
    const bool locked = kind == TSecurityKind::Unsupported || (kind == TSecurityKind::Certificate && !document.Opened());
    return locked ? document.EncryptionProblem : std::string();
  });
}

int32_t TNorvex::StoredPermissionValue(int32_t& p) {
  // p is cleared first, so every 0 result leaves it 0.
  p = 0;
  return Guard(0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    const TSecurityKind kind = document.SecurityKind();
    if (kind == TSecurityKind::Standard || (kind == TSecurityKind::Certificate && document.Opened()))
      return p = document.Encryption.P, 1;
    // Under an unsupported handler, the /P that was stored at load stands in when there is one. An
    // unopened certificate document gives 0.
    if (kind == TSecurityKind::Unsupported && document.StoredPermissions) return p = *document.StoredPermissions, 1;
    return 0;
  });
}

int32_t TNorvex::SetPassword(const std::string& password) {
  return Guard<int32_t>(kPasswordWrong, TCodeUse::Keeps, [&]() -> int32_t {
    TPDFDocument& document = FDocuments.Selected();
    const TSecurityKind kind = document.SecurityKind();
    if (kind == TSecurityKind::None) return kPasswordNotEncrypted;
    if (kind != TSecurityKind::Standard) return kPasswordUnsupported;
    const bool user = document.CheckUserPassword(password);
    // The user check's key-damage flag is kept before the owner check runs, so a damaged user key
    // still counts after the owner check sets Work.KeyDamaged again.
    const bool userKeyDamaged = document.Work.KeyDamaged;
    const bool owner = document.CheckOwnerPassword(password);
    const int32_t result = user && owner ? kPasswordBoth : user ? kPasswordUser : owner ? kPasswordOwner : kPasswordWrong;
    // A wrong password on a damaged key sets kCodeKeyDamaged, telling the two failures apart.
    if (result == kPasswordWrong && (userKeyDamaged || document.Work.KeyDamaged)) FLastErrorCode = kCodeKeyDamaged;
    if (result != kPasswordWrong) document.RememberPassword(password);
    // The search keeps the warning to one copy across repeated password calls.
    if (result != kPasswordWrong && !document.Work.PermsAgree) {
      const std::string warning = "the permissions (/P) do not match the ones the owner sealed (/Perms): the file "
                                  "was changed after it was encrypted";
      if (std::find(FWarnings.begin(), FWarnings.end(), warning) == FWarnings.end()) FWarnings.push_back(warning);
    }
    return result;
  });
}

int32_t TNorvex::SetKey(const TKeyFiles& key) {
  SetError(0);
  TakeWarnings(false, {});
  // If the check itself failed and set an error, that error stands. kCodeNotCertificate is set
  // only when no error was set.
  if (Guard(0, TCodeUse::Sets, [&] { return FDocuments.Selected().SecurityKind() == TSecurityKind::Certificate; }) != 1)
    return LastErrorCode() == 0 ? (SetError(kCodeNotCertificate), 0) : 0;
  const std::unique_ptr<TRecipientKey> recipient = LoadRecipientKey(key);
  // A key that does not load ends the call before the document is touched.
  if (!recipient) return 0;
  return Guard(0, TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (!document.OpenWithKey(*recipient)) return SetError(kCodeNotRecipient), 0;
    // The current page is selected anew once the envelope opens, as Unencrypt does after
    // decrypting.
    SelectPage(SelectedPage());
    return 1;
  });
}

int32_t TNorvex::MayChangeProtection() {
  return Guard(0, TCodeUse::Keeps, [&] {
    const TPDFDocument& document = FDocuments.Selected();
    return document.Opened() && document.MayChangeProtection() ? 1 : 0;
  });
}

int32_t TNorvex::SecurityInfo(int32_t item) {
  FLastErrorCode = 0;
  return Guard<int32_t>(kStatusNoAnswer, TCodeUse::Sets, [&]() -> int32_t {
    TPDFDocument& document = FDocuments.Selected();
    const TSecurityKind kind = document.SecurityKind();
    // Under an unsupported handler every item, the encryption item included, answers unsupported.
    if (kind == TSecurityKind::Unsupported) return kStatusUnsupported;
    // An unencrypted document needs no password and grants every right, with printing at full
    // quality.
    if (kind == TSecurityKind::None) {
      switch (item) {
        case kItemEncryption: return kStatusNotEncrypted;
        case kItemUserPassword:
        case kItemOwnerPassword: return kStatusNoPasswordNeeded;
        case kItemPrint: return kStatusPrintingAllowed;
        default: return item >= kItemModify && item <= kItemAssemble ? kStatusAllowed : kStatusNoAnswer;
      }
    }
    // Certificate security: rights come with the envelope a key opens, and no password applies.
    const bool certificate = kind == TSecurityKind::Certificate;
    // Until a key opens it, a certificate document answers only the encryption and key-length
    // items.
    if (certificate && !document.Opened() && item != kItemEncryption && item != kItemKeyLength) return kStatusUnsupported;
    if (item >= kItemPrint && item <= kItemAssemble)
      return StatusUnder(item, document.Work.PermValue, document.Encryption.R == 2);
    if (certificate && (item == kItemUserPassword || item == kItemOwnerPassword)) return kStatusNoAnswer;
    const int32_t strength = document.Encryption.Length;
    // Revision 4 and later count as 128-bit whatever /Length says. Length 0 at R 4 reports
    // kStatusKey128, while a Length of 40 or 256 is matched first.
    const bool is128 = strength == 128 || document.Encryption.R >= 4;
    switch (item) {
      case kItemEncryption: return kStatusStandardEncryption;
      // The user password is needed unless the empty password opens the document.
      case kItemUserPassword: return document.CheckUserPassword(std::string()) ? kStatusNoPasswordNeeded : kStatusPasswordNeeded;
      case kItemOwnerPassword: {
        if (document.CheckOwnerPassword(std::string())) return kStatusNoPasswordNeeded;
        // Besides the empty password, the password accepted earlier is tried. If it was the
        // owner's, no owner password is needed any more.
        TSecret stored = document.AcceptedPassword().value_or(TSecret());
        // The RC4-era revisions hash 32 bytes of a password; AES-256 takes up to 127 itself.
        if (document.Encryption.R <= 4 && stored.size() > kMaxPasswordLength) stored.resize(kMaxPasswordLength);
        return document.CheckOwnerPassword(stored) ? kStatusNoPasswordNeeded : kStatusPasswordNeeded;
      }
      case kItemKeyLength: return strength == 40 ? kStatusKey40 : strength == 256 ? kStatusKey256 : is128 ? kStatusKey128 : kStatusNoAnswer;
      default: return kStatusNoAnswer;
    }
  });
}

int32_t TNorvex::RightStatus(int32_t item) {
  // Items that are not rights go straight to SecurityInfo.
  if (item < kItemPrint || item > kItemAssemble) return SecurityInfo(item);
  const int32_t status = SecurityInfo(item);
  // Only an unsupported answer falls back on the permissions stored at load, read with the
  // revision stored beside them.
  if (status != kStatusUnsupported) return status;
  return Guard<int32_t>(kStatusNoAnswer, TCodeUse::Sets, [&]() -> int32_t {
    const TPDFDocument& document = FDocuments.Selected();
    if (!document.StoredPermissions) return kStatusUnsupported;
    return StatusUnder(item, *document.StoredPermissions, document.StoredRevision == 2);
  });
}

int32_t TNorvex::Encrypt(const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                         int32_t permission) {
  FLastErrorCode = 0;
  return Guard(0, TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (document.SecurityKind() != TSecurityKind::None) return SetError(kCodeEncryptAlready), 0;
    // strength is cast to TNewEncryption below, so only values from kStrengthRC4_40 to
    // kStrengthAES_256 pass.
    if (strength < kStrengthRC4_40 || strength > kStrengthAES_256) return SetError(kCodeEncryptStrength), 0;
    uint8_t lowRights = 0, highRights = 0;
    // permission must unpack into the low and high rights bytes. A value that does not unpack
    // stops the call before anything is encrypted.
    if (!UnpackPermissions(permission, lowRights, highRights)) return SetError(kCodeEncryptPermissions), 0;
    document.EncryptDocument(ownerPassword, userPassword, static_cast<TNewEncryption>(strength), lowRights, highRights,
                             EncryptMetadata);
    // The document is read again from its written form, as a file would be.
    const std::string written = document.SaveToString();
    // An empty save or a failed reload reports an internal error.
    if (written.empty() || !document.LoadFromString(written)) return SetError(kCodeInternal), 0;
    return 1;
  });
}

int32_t TNorvex::Unencrypt() {
  return Guard(0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (!document.UnencryptDocument()) return 0;
    SelectPage(SelectedPage());
    return 1;
  });
}
