// EncryptFile, DecryptFile and ReprotectFile, and the save of an edited document: the facade's part of the
// whole-file copies (pdf/copy): their arguments checked, the copy's outcome turned into the last error code, its
// warnings kept.
#include <algorithm>
#include <vector>

#include "pdf/copy/uPDFFileCopy.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/facade/uNorvexBoundary.h"

namespace {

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
    case TCopyOutcome::InputChanged: return TNorvex::kCodeSourceChanged;
    case TCopyOutcome::Unsound: return TNorvex::kCodeCopyUnsound;
  }
  return TNorvex::kCodeInternal;
}

}  // namespace

template <typename TCopy>
int32_t TNorvex::RunCopy(TCopy&& copy) {
  SetError(0);
  TakeWarnings(false, {});
  ProgressScale = 1.0;
  ProgressOffset = 0;
  TCopyOptions options;
  options.AllowRepair = AllowRepair;
  options.ObjectStreams = ObjectStreams == TObjectStreams::Preserve  ? TCopyObjectStreams::Preserve
                          : ObjectStreams == TObjectStreams::Disable ? TCopyObjectStreams::Disable
                                                                     : TCopyObjectStreams::Generate;
  options.Progress = [this](double percent) { ReportProgress(percent); };
  TCopyReport report;
  const int32_t result = Guard(0, TCodeUse::Sets, [&]() -> int32_t {
    const TCopyOutcome outcome = copy(options, report);
    if (outcome == TCopyOutcome::Done) return 1;
    SetError(OutcomeCode(outcome));
    return 0;
  });
  // What the reader repaired and warned of comes before what made the copy fail.
  FRepaired = report.Repaired;
  FWarnings.insert(FWarnings.begin(), report.Warnings.begin(), report.Warnings.end());
  return result;
}

namespace {

// The protection EncryptFile and ReprotectFile write; the code of a bad argument, else none.
int32_t MakeProtection(const std::string& ownerPassword, const std::string& userPassword, int32_t strength,
                       int32_t permissions, bool encryptMetadata, TNewProtection& protection) {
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
  if (const int32_t code =
          MakeProtection(ownerPassword, userPassword, strength, permissions, EncryptMetadata, protection))
    return SetError(code), 0;
  return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return EncryptFileCopy(input, output, protection, options, report);
  });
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
  return RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return DecryptFileCopy(input, output, password, options, report);
  });
}

namespace {

// What a save writes of a document: the objects its edits changed or added, in clear, the
// objects removed, the trailer's new /Info, the version when it changed. A file written anew is
// no longer linearized: its linearization dictionary (emptied when it was loaded) goes with
// the changes, so that it no longer claims to be.
TFileEdits DocumentEdits(TPDFDocument& document, bool whole) {
  TFileEdits edits;
  std::vector<TPDFIndObj*> changed = document.ChangedObjects();
  TPDFIndObj* linearization = document.LinearizationObject();
  if (whole && linearization && std::find(changed.begin(), changed.end(), linearization) == changed.end())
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
      edited.Text = value ? value->ToText() : std::string("null");
    }
    edits.Objects.push_back(std::move(edited));
  }
  edits.Removed = document.RemovedObjects();
  if (document.TrailerChanged())
    if (const TPDFObject* info = document.Trailer->GetValue("Info")) edits.Trailer.emplace_back("Info", info->ToText());
  if (document.VersionChanged()) edits.Version = document.Version;
  if (document.AcceptedPassword()) edits.Password = *document.AcceptedPassword();
  edits.SourceIntact = [&document] { return document.FileText.Unchanged(); };
  return edits;
}

}  // namespace

int32_t TNorvex::SaveEdits(TPDFDocument& document, const std::string& fileName) {
  TFileEdits edits = DocumentEdits(document, SaveMode == TSaveMode::Rewrite);
  edits.Mode = SaveMode == TSaveMode::Incremental ? TEditMode::Incremental : TEditMode::Rewrite;
  const int32_t saved = RunCopy([&](const TCopyOptions& options, TCopyReport& report) {
    return EditFileCopy(document.FileText, fileName, edits, options, report);
  });
  if (saved && edits.Mode == TEditMode::Incremental && document.VersionChanged())
    AddWarning("an appended update leaves the header as it is: the new version is not written");
  if (saved && document.Linearized)
    AddWarning(edits.Mode == TEditMode::Incremental
                   ? "the file was linearized (fast web view); with the update appended, readers no longer take it as such"
                   : "the file was linearized (fast web view); the saved file is not");
  return saved;
}
