// EncryptFile, DecryptFile and ReprotectFile, and the save of an edited document: the facade's part of the
// whole-file copies (pdf/copy): their arguments checked, the copy's outcome turned into the last error code, its
// warnings kept.
#include <algorithm>
#include <fstream>
#include <vector>

#include "pdf/copy/uPDFFileCopy.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/facade/uNorvexBoundary.h"
#include "pdf/security/uPDFPublicKey.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartCheck.h"

namespace {

// Each copy outcome has its own facade code; a value outside the listed ones reports an internal
// error.
int32_t OutcomeCode(TCopyOutcome outcome) {
  switch (outcome) {
    case TCopyOutcome::Done: return TNorvex::kCodeNone;
    case TCopyOutcome::InputUnopened: return TNorvex::kCodeInputUnopened;
    case TCopyOutcome::OutputUnreplaced: return TNorvex::kCodeOutputUnreplaced;
    case TCopyOutcome::WriteFailed: return TNorvex::kCodeWriteFailed;
    case TCopyOutcome::Damaged: return TNorvex::kCodeDamaged;
    case TCopyOutcome::AlreadyEncrypted: return TNorvex::kCodeAlreadyEncrypted;
    case TCopyOutcome::NotStandard: return TNorvex::kCodeNotStandard;
    case TCopyOutcome::WrongPassword: return TNorvex::kCodeWrongPassword;
    case TCopyOutcome::KeyDamaged: return TNorvex::kCodeKeyDamaged;
    case TCopyOutcome::NotCertificate: return TNorvex::kCodeNotCertificate;
    case TCopyOutcome::ProtectionLocked: return TNorvex::kCodeProtectionLocked;
    case TCopyOutcome::InputChanged: return TNorvex::kCodeSourceChanged;
    case TCopyOutcome::Unsound: return TNorvex::kCodeCopyUnsound;
  }
  return TNorvex::kCodeInternal;
}

}  // namespace

template <typename TCopy>
int32_t TNorvex::RunCopy(TCopy&& copy) {
  // The error code, the warnings and the progress mapping are reset for each copy, so that nothing
  // from an earlier call shows in this one.
  SetError(0);
  TakeWarnings(false, {});
  ProgressScale = 1.0;
  ProgressOffset = 0;
  TCopyOptions options;
  options.AllowRepair = AllowRepair;
  // Any object-stream setting other than Preserve and Disable makes the copy generate object
  // streams.
  options.ObjectStreams = ObjectStreams == TObjectStreams::Preserve  ? TCopyObjectStreams::Preserve
                          : ObjectStreams == TObjectStreams::Disable ? TCopyObjectStreams::Disable
                                                                     : TCopyObjectStreams::Generate;
  options.Progress = [this](double percent) { ReportProgress(percent); };
  options.Tuning = {CopyTuning.PieceBytes, CopyTuning.JobsFrom, CopyTuning.HelperAbove};
  options.PasswordForms = PasswordForms;
  TCopyReport report;
  const int32_t result = Guard(0, TCodeUse::Sets, [&]() -> int32_t {
    const TCopyOutcome outcome = copy(options, report);
    if (outcome == TCopyOutcome::Done) return 1;
    SetError(OutcomeCode(outcome));
    return 0;
  });
  // What the reader repaired and warned of comes before what made the copy fail.
  FRepaired = report.Repaired;
  // A failed copy reports no copied signatures, whatever its report holds.
  FCopiedSignatures = result == 1 ? report.Signatures : 0;
  FWarnings.insert(FWarnings.begin(), report.Warnings.begin(), report.Warnings.end());
  return result;
}

namespace {

// The protection EncryptFile and ReprotectFile write; the code of a bad argument, else none.
int32_t MakeProtection(const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                       int32_t permissions, bool encryptMetadata, TNewProtection& protection) {
  // The strength must lie in the range from RC4 40-bit to AES 256-bit, both included, and is cast
  // straight to the encryption kind. When the strength and the permissions are both bad, the
  // strength error is the one reported.
  if (strength < TNorvex::kStrengthRC4_40 || strength > TNorvex::kStrengthAES_256) return TNorvex::kCodeBadStrength;
  if (!UnpackPermissions(permissions, protection.LowRights, protection.HighRights))
    return TNorvex::kCodeBadPermissions;
  protection.OwnerPassword = ownerPassword;
  protection.UserPassword = userPassword;
  protection.Kind = static_cast<TNewEncryption>(strength);
  protection.EncryptMetadata = encryptMetadata;
  return TNorvex::kCodeNone;
}

}  // namespace

int32_t TNorvex::EncryptFile(const std::string& input, const std::string& output, const std::string& ownerPassword,
                             const std::string& userPassword, int32_t strength, int32_t permissions) {
  SetError(0);
  TNewProtection protection;
  // Bad arguments stop the call before any file is opened, and the answer is 0 with the argument's
  // code.
  if (const int32_t code =
          MakeProtection(ownerPassword, userPassword, strength, permissions, EncryptMetadata, protection))
    return SetError(code), 0;
  return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return EncryptFileCopy(input, output, protection, options, report);
  });
}

int32_t TNorvex::EncryptFile(const std::string& input, const std::string& output, const std::string& ownerPassword,
                             const std::string& userPassword, int32_t strength, TPValue permissions) {
  // A P value is turned into the facade's permission flags and then takes the same path as the
  // integer overload.
  return EncryptFile(input, output, ownerPassword, userPassword, strength, PermissionsOfP(permissions));
}

int32_t TNorvex::ReprotectFile(const std::string& input, const std::string& output, const std::string& password,
                               const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                               int32_t permissions) {
  SetError(0);
  TNewProtection protection;
  if (const int32_t code =
          MakeProtection(ownerPassword, userPassword, strength, permissions, EncryptMetadata, protection))
    return SetError(code), 0;
  return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return ReprotectFileCopy(input, output, password, protection, options, report);
  });
}

int32_t TNorvex::DecryptFile(const std::string& input, const std::string& output, const std::string& password) {
  // Decryption takes no protection arguments, so it goes straight to the copy.
  return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return DecryptFileCopy(input, output, password, options, report);
  });
}

namespace {

// Key and certificate files are small; anything larger is not one.
constexpr std::streamoff kMaxKeyFileBytes = std::streamoff{1} << 20;

// The bytes of a key or certificate file; false when it cannot be read or is too large. The
// file is read into a buffer made once at its size (a private key leaves no copies behind in
// memory given back), unbuffered, and no further than that size: a file that holds more than
// its size says (a device, a file still growing) is refused rather than read without end.
bool ReadKeyFile(const std::string& name, std::string& bytes) {
  std::ifstream in;
  // The stream is made unbuffered before it is opened, so the key's bytes pass straight into the
  // single buffer below.
  in.rdbuf()->pubsetbuf(nullptr, 0);
  in.open(name, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the size cannot be found, and that fails here as an unreadable file.
  if (size < 0 || size > kMaxKeyFileBytes) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  in.read(bytes.data(), size);
  // The read succeeds only when the whole size was read, the next peek finds end of file, and the
  // stream is not bad.
  return in.gcount() == size && in.peek() == std::ifstream::traits_type::eof() && !in.bad();
}

std::unique_ptr<TRecipientKey> LoadKey(const TNorvex::TKeyFiles& files, std::string& problem) {
  std::string keyBytes;
  // The key bytes are wiped on every way out of this function, including the early returns.
  TWipeOnExit wipe(keyBytes);
  if (!ReadKeyFile(files.KeyFile, keyBytes)) {
    problem = "the key file " + files.KeyFile + " cannot be read";
    return nullptr;
  }
  // With no certificate file, the key file is read as PKCS#12 using the passphrase. Otherwise it
  // is read as a PEM key, paired with the certificate file.
  if (files.CertificateFile.empty()) return TRecipientKey::FromPKCS12(keyBytes, files.Passphrase, problem);
  std::string certificate;
  if (!ReadKeyFile(files.CertificateFile, certificate)) {
    problem = "the certificate file " + files.CertificateFile + " cannot be read";
    return nullptr;
  }
  return TRecipientKey::FromPEM(keyBytes, certificate, files.Passphrase, problem);
}

// The certificates of the recipients, owned by certificates, grouped by their rights into
// protection; a code, and the reason in problem, when one cannot be read.
int32_t MakeRecipients(const std::vector<TNorvex::TRecipientFile>& recipients, int32_t strength,
                       std::vector<std::unique_ptr<TRecipientCertificate>>& certificates, TNewProtection& protection,
                       std::string& problem) {
  // Certificate protection takes only AES-128 or AES-256.
  if (strength != TNorvex::kStrengthAES_256 && strength != TNorvex::kStrengthAES_128) return TNorvex::kCodeBadStrength;
  if (recipients.empty()) {
    problem = "no recipient certificate was given";
    return TNorvex::kCodeKeyUnreadable;
  }
  protection.Kind = static_cast<TNewEncryption>(strength);
  std::vector<int32_t> groupPermissions;
  for (const TNorvex::TRecipientFile& recipient : recipients) {
    uint8_t low = 0, high = 0;
    if (!UnpackPermissions(recipient.Permissions, low, high)) return TNorvex::kCodeBadPermissions;
    std::string bytes;
    if (!ReadKeyFile(recipient.CertificateFile, bytes)) {
      problem = "the certificate file " + recipient.CertificateFile + " cannot be read";
      return TNorvex::kCodeKeyUnreadable;
    }
    std::string why;
    // The certificates are owned by the caller's vector, while the groups hold only raw pointers
    // into it. That vector must outlive every use of protection.
    certificates.push_back(TRecipientCertificate::FromBytes(bytes, why));
    if (!certificates.back()) {
      problem = recipient.CertificateFile + ": " + why;
      return TNorvex::kCodeKeyUnreadable;
    }
    // Recipients with equal permission values share one group, and groupPermissions runs parallel
    // to protection.Recipients. For example, the permissions [A, B, A] give group 0 holding
    // recipients 1 and 3, and group 1 holding recipient 2.
    const auto index = static_cast<size_t>(
        std::find(groupPermissions.begin(), groupPermissions.end(), recipient.Permissions) - groupPermissions.begin());
    if (index == groupPermissions.size()) {
      groupPermissions.push_back(recipient.Permissions);
      TRecipientGroup group;
      group.LowRights = low;
      group.HighRights = high;
      protection.Recipients.push_back(std::move(group));
    }
    protection.Recipients[index].Certificates.push_back(certificates.back().get());
  }
  // The first group always exists here: the list was not empty, and each pass either returned or
  // added its certificate to a group. Its rights become the top-level rights.
  protection.LowRights = protection.Recipients.front().LowRights;
  protection.HighRights = protection.Recipients.front().HighRights;
  return TNorvex::kCodeNone;
}

// What a save in the given mode writes of a document: the objects its edits changed or added,
// in clear, the objects removed, the trailer's new /Info, the version when it changed. A file
// written anew is no longer linearized: its linearization dictionary (emptied when it was
// loaded) goes with the changes, so that it no longer claims to be.
TFileEdits DocumentEdits(TPDFDocument& document, TEditMode mode) {
  TFileEdits edits;
  edits.Mode = mode;
  std::vector<TPDFIndObj*> changed = document.ChangedObjects();
  TPDFIndObj* linearization = document.LinearizationObject();
  // In rewrite mode the linearization object is added to the changes unless it is already among
  // them, so it is never written twice.
  if (mode == TEditMode::Rewrite && linearization && std::find(changed.begin(), changed.end(), linearization) == changed.end())
    changed.push_back(linearization);
  for (TPDFIndObj* object : changed) {
    TEditedObject edited;
    edited.Number = object->ObjNum;
    edited.Generation = object->GenNum;
    const TPDFObject* value = document.GetLoadedValue(object);
    if (const auto* stream = As<TPDFStream>(value)) {
      edited.IsStream = true;
      edited.Text = stream->Dictionary->ToText();
      edited.Data = stream->Data;
    } else {
      // An object whose value cannot be loaded is written as null.
      edited.Text = value ? value->ToText() : std::string("null");
    }
    edits.Objects.push_back(std::move(edited));
  }
  edits.Removed = document.RemovedObjects();
  if (document.TrailerChanged())
    if (const TPDFObject* info = document.Trailer->GetValue("Info")) edits.Trailer.emplace_back("Info", info->ToText());
  if (document.VersionChanged()) edits.Version = document.Version;
  if (document.AcceptedPassword()) edits.Password = *document.AcceptedPassword();
  // This check holds a reference to the document, so the edits must not outlive it; SaveEdits uses
  // them only within its own call.
  edits.SourceIntact = [&document] { return document.FileText.Unchanged(); };
  return edits;
}

}  // namespace

// The whole capacity of the passphrase is wiped, not just its current size, so that bytes past the
// end are cleared too.
TNorvex::TKeyFiles::~TKeyFiles() { WipeBytes(Passphrase.data(), Passphrase.capacity()); }

template <typename TRecipientsRun>
int32_t TNorvex::WithRecipients(const std::vector<TRecipientFile>& recipients, int32_t strength,
                                TRecipientsRun&& run) {
  SetError(0);
  TakeWarnings(false, {});
  TNewProtection protection;
  protection.EncryptMetadata = EncryptMetadata;
  std::vector<std::unique_ptr<TRecipientCertificate>> certificates;
  std::string problem;
  // Bad strength and bad permissions leave problem empty, so only unreadable certificates add a
  // warning.
  if (const int32_t code = MakeRecipients(recipients, strength, certificates, protection, problem)) {
    if (!problem.empty()) AddWarning(problem);
    return SetError(code), 0;
  }
  // The certificates vector lives in this frame until run returns, which keeps the group pointers
  // valid for the copy.
  return run(protection);
}

std::unique_ptr<TRecipientKey> TNorvex::LoadRecipientKey(const TKeyFiles& key) {
  std::string problem;
  std::unique_ptr<TRecipientKey> recipient(
      Guard<TRecipientKey*>(nullptr, TCodeUse::Sets, [&] { return LoadKey(key, problem).release(); }));
  if (!recipient) {
    if (!problem.empty()) AddWarning(problem);
    // A failure that set no code of its own, such as an unreadable file or a bad passphrase, is
    // reported as an unreadable key.
    if (LastErrorCode() == 0) SetError(kCodeKeyUnreadable);
  }
  return recipient;
}

template <typename TKeyedCopy>
int32_t TNorvex::RunKeyedCopy(const TKeyFiles& key, TKeyedCopy&& copy) {
  const std::unique_ptr<TRecipientKey> recipient = LoadRecipientKey(key);
  // Without a usable key the copy is never started.
  if (!recipient) return 0;
  const int32_t result = RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return copy(*recipient, options, report);
  });
  // With a key in place of a password, the copy's wrong-password outcome is reported as the key
  // not being one of the recipients.
  if (LastErrorCode() == kCodeWrongPassword) SetError(kCodeNotRecipient);
  return result;
}

int32_t TNorvex::EncryptFileForRecipients(const std::string& input, const std::string& output,
                                          const std::vector<TRecipientFile>& recipients, int32_t strength) {
  return WithRecipients(recipients, strength, [&](const TNewProtection& protection) {
    return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
      return EncryptFileCopy(input, output, protection, options, report);
    });
  });
}

int32_t TNorvex::DecryptFileWithKey(const std::string& input, const std::string& output, const TKeyFiles& key) {
  SetError(0);
  // The error code and the warnings are cleared before the key is loaded, so the warnings of a
  // failed key load are the only ones left.
  TakeWarnings(false, {});
  return RunKeyedCopy(key, [&](const TRecipientKey& recipient, const TCopyOptions& options, TCopyReport& report) {
    return DecryptFileCopy(input, output, recipient, options, report);
  });
}

int32_t TNorvex::ReprotectFileWithKey(const std::string& input, const std::string& output, const TKeyFiles& key,
                                      const std::string& ownerPassword, const std::string& userPassword,
                                      int32_t strength, int32_t permissions) {
  SetError(0);
  TakeWarnings(false, {});
  TNewProtection protection;
  if (const int32_t code =
          MakeProtection(ownerPassword, userPassword, strength, permissions, EncryptMetadata, protection))
    return SetError(code), 0;
  return RunKeyedCopy(key, [&](const TRecipientKey& recipient, const TCopyOptions& options, TCopyReport& report) {
    return ReprotectFileCopy(input, output, recipient, protection, options, report);
  });
}

int32_t TNorvex::ReprotectFileWithKeyForRecipients(const std::string& input, const std::string& output,
                                                   const TKeyFiles& key, const std::vector<TRecipientFile>& recipients,
                                                   int32_t strength) {
  // The recipients are checked first, then the key is loaded, and only then does the copy run.
  return WithRecipients(recipients, strength, [&](const TNewProtection& protection) {
    return RunKeyedCopy(key, [&](const TRecipientKey& recipient, const TCopyOptions& options, TCopyReport& report) {
      return ReprotectFileCopy(input, output, recipient, protection, options, report);
    });
  });
}

int32_t TNorvex::ReprotectFileForRecipients(const std::string& input, const std::string& output,
                                            const std::string& password,
                                            const std::vector<TRecipientFile>& recipients, int32_t strength) {
  return WithRecipients(recipients, strength, [&](const TNewProtection& protection) {
    return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
      return ReprotectFileCopy(input, output, password, protection, options, report);
    });
  });
}

int32_t TNorvex::CertificateInfo(const std::string& fileName, const TKeyFiles* key, TCertificateFacts& facts) {
  SetError(0);
  TakeWarnings(false, {});
  facts = TCertificateFacts();
  return Guard(0, TCodeUse::Sets, [&]() -> int32_t {
    platform::TFile file;
    // The file is opened so that others cannot write it while it is read.
    if (!file.Open(fileName, platform::TFileShare::ReadDenyWrite)) return SetError(kCodeInputUnopened), 0;
    TSmartPDFReader reader(file, AllowRepair);
    if (reader.Status != TSmartPDFReader::kOpened) return SetError(kCodeDamaged), 0;
    // The empty password is not tried, since only certificate protection is of interest here.
    TSmartPDFInfo info(reader, /*tryEmptyPassword=*/false);
    if (info.EncryptionState != TSecurityKind::Certificate) return SetError(kCodeNotCertificate), 0;
    const TSmartPDFEncryption& e = info.Encryption;
    facts.Protected = true;
    facts.Method = MainMethod(e) == TCryptMethod::RC4 ? "RC4" : "AES";
    facts.KeyBits = e.Length;
    facts.HandlerVersion = e.V;
    facts.Envelopes = static_cast<int32_t>(e.Recipients.size());
    // Each envelope may address several recipients, and Recipients sums them over all envelopes.
    for (const std::string& envelope : e.Recipients) facts.Recipients += EnvelopeRecipientCount(envelope);
    // Without a key, only the envelope facts are filled in, and the answer is still 1.
    if (!key) return 1;
    const std::unique_ptr<TRecipientKey> recipient = LoadRecipientKey(*key);
    if (!recipient) return 0;
    // The key's subject is reported even when the key then fails to open the file.
    facts.Subject = recipient->Subject();
    if (!info.OpenWithKey(*recipient)) return SetError(kCodeNotRecipient), 0;
    facts.Opened = true;
    facts.Envelope = info.Crypt->MatchedRecipient;
    facts.Permissions = info.Encryption.P;
    // A file with no catalog reports 0 pages.
    facts.PageCount = info.HasCatalog() ? ::PageCount(reader) : 0;
    return 1;
  });
}

int32_t TNorvex::SaveEdits(TPDFDocument& document, const std::string& fileName) {
  // Incremental save mode appends the edits as an update; every other mode rewrites the file.
  const TFileEdits edits =
      DocumentEdits(document, SaveMode == TSaveMode::Incremental ? TEditMode::Incremental : TEditMode::Rewrite);
  const int32_t saved = RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return EditFileCopy(document.FileText, fileName, edits, options, report);
  });
  // What the edits themselves warned of (a metadata packet left as it was) after the copy's own.
  AddWarnings(document.Warnings);
  // Only an appended update leaves the old version in the header, so only that mode warns that the
  // new version is not written.
  if (saved && edits.Mode == TEditMode::Incremental && document.VersionChanged())
    AddWarning("an appended update leaves the header as it is: the new version is not written");
  if (saved && document.Linearized)
    AddWarning(edits.Mode == TEditMode::Incremental
                   ? "the file was linearized (fast web view); with the update appended, readers no longer take it as such"
                   : "the file was linearized (fast web view); the saved file is not");
  return saved;
}
