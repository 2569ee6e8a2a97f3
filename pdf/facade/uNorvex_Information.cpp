// TNorvex: the information fields of the selected document, and writing it out.
#include <algorithm>
#include <ostream>
#include <tuple>
#include <vector>

#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/facade/uNorvexBoundary.h"
#include "pdf/smartaccess/uPDFSmartCheck.h"
#include "pdf/syntax/uPDFExtra.h"
#include "pdf/syntax/uPDFText.h"

namespace {

// Keys of the information items 1 to 8.
const char* const kInfoKeys[] = {"Author", "Title", "Subject", "Keywords", "Creator", "Producer",
                                 "CreationDate", "ModDate"};
constexpr int32_t kLastInfoItem = 8;
constexpr int32_t kLastWritableItem = 6;

bool IsAcceptedVersion(const std::string& value) {
  for (const char* version : {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5"})
    if (value == version) return true;
  return false;
}

// A key the information dictionary can hold: a name of at least one byte, none of them NUL.
bool IsUsableKey(const std::string& key) { return !key.empty() && key.find('\0') == std::string::npos; }

}  // namespace

std::string TNorvex::GetInformation(int32_t item) {
  FLastErrorCode = 0;
  return Guard(std::string(), TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (item == 0) return document.Version;
    if (item < 1 || item > kLastInfoItem) return std::string();
    return document.ReadInfo(kInfoKeys[item - 1]);
  });
}

int32_t TNorvex::SetInformation(int32_t item, const std::string& value) {
  FLastErrorCode = 0;
  return Guard(0, TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (!CanWriteItem(document, item)) return 0;
    if (item == 0) {
      if (IsAcceptedVersion(value)) document.SetVersion(value);
    } else {
      document.WriteInfo(kInfoKeys[item - 1], value);
      AddWarnings(document.Warnings);
    }
    const bool same = GetInformation(item) == value;
    return same ? 1 : 0;
  });
}

std::string TNorvex::GetInformationUtf8(int32_t item) {
  if (item < 1 || item > kLastInfoItem) {
    // The version is ASCII; other items have no text.
    return GetInformation(item);
  }
  return GetInfoValue(kInfoKeys[item - 1]);
}

int32_t TNorvex::SetInformationUtf8(int32_t item, const std::string& value) {
  if (item == 0) return SetInformation(item, value);
  FLastErrorCode = 0;
  if (!Guard(false, TCodeUse::Sets, [&] { return CanWriteItem(FDocuments.Selected(), item); })) return 0;
  return SetInfoValue(kInfoKeys[item - 1], value);
}

std::string TNorvex::GetInfoValue(const std::string& key) {
  FLastErrorCode = 0;
  return Guard(std::string(), TCodeUse::Sets,
               [&] { return IsUsableKey(key) ? FDocuments.Selected().ReadInfoUtf8(key) : std::string(); });
}

int32_t TNorvex::SetInfoValue(const std::string& key, const std::string& value) {
  FLastErrorCode = 0;
  return Guard(0, TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (!CanWriteKey(document, key)) return 0;
    // /Trapped holds a name: True, False or Unknown (also given with its solidus).
    const std::string trapped = !value.empty() && value[0] == '/' ? value.substr(1) : value;
    if (key == "Trapped" && (trapped == "True" || trapped == "False" || trapped == "Unknown")) {
      document.WriteInfoName(key, trapped);
      return document.ReadInfoUtf8(key) == "/" + trapped ? 1 : 0;
    }
    std::string bytes;
    if (!Utf8ToTextString(value, bytes)) return SetError(kCodeInfoText), 0;
    document.WriteInfoBytes(key, bytes);
    AddWarnings(document.Warnings);
    if (key == "ModDate") document.KeepModDate();
    return document.ReadInfoUtf8(key) == value ? 1 : 0;
  });
}

int32_t TNorvex::RemoveInfoValue(const std::string& key) {
  FLastErrorCode = 0;
  return Guard(0, TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (!CanWriteKey(document, key)) return 0;
    document.RemoveInfo(key);
    AddWarnings(document.Warnings);
    if (key == "ModDate") document.KeepModDate();
    const std::vector<std::string> keys = document.InfoKeys();
    return std::find(keys.begin(), keys.end(), key) == keys.end() ? 1 : 0;
  });
}

int32_t TNorvex::MayChangeInformation() {
  return Guard(0, TCodeUse::Keeps, [&] { return FDocuments.Selected().MayEdit() ? 1 : 0; });
}

std::vector<std::string> TNorvex::InfoKeys() {
  return Guard(std::vector<std::string>(), TCodeUse::Keeps, [&] { return FDocuments.Selected().InfoKeys(); });
}

bool TNorvex::CanWriteItem(TPDFDocument& document, int32_t item) {
  if (!document.MayEdit()) {
    SetError(kCodeInfoEncrypted);
    return false;
  }
  if (item < 0 || item > kLastWritableItem) {
    SetError(kCodeInfoItem);
    return false;
  }
  return true;
}

bool TNorvex::CanWriteKey(TPDFDocument& document, const std::string& key) {
  if (!document.MayEdit()) {
    SetError(kCodeInfoEncrypted);
    return false;
  }
  if (!IsUsableKey(key)) {
    SetError(kCodeInfoKey);
    return false;
  }
  return true;
}

namespace {

// The check a saved document passes before it replaces the file: the file it was loaded from
// is as it was (its bytes are read on demand), and the written file, read back through the
// direct-access reader, has the catalog and page count the source has there and every object
// the writer wrote. Returns 0 or the code of the failure.
int32_t CheckSaved(TPDFDocument& document, const platform::TByteSource& written) {
  if (!document.FileText.Unchanged()) return TNorvex::kCodeSourceChanged;
  const std::optional<TSecret>& accepted = document.AcceptedPassword();
  const TSecret password = accepted.value_or(TSecret());
  TCopyExpectation expected;
  const TSecurityKind kind = document.SecurityKind();
  expected.Encryption = kind;
  expected.PasswordKnown = kind == TSecurityKind::None || (kind == TSecurityKind::Standard && accepted.has_value());
  expected.Password = password;
  expected.PageCount = document.PageTree ? document.PageTree->GetPageCount() : 0;
  if (!document.FileText.Empty() && expected.PasswordKnown) {
    // The source's own facts, read apart from the document model.
    const int32_t pages = SourcePageCount(document.FileText, password, document.AllowRepair);
    if (pages == -1) return TNorvex::kCodeCopyUnsound;
    if (pages >= 0) expected.PageCount = pages;
  }
  std::vector<std::tuple<int64_t, int32_t, int32_t>> listed;
  for (const TXRefEntry& entry : document.Entries)
    listed.emplace_back(entry.Offset, entry.ObjNum, entry.GenNum);
  std::sort(listed.begin(), listed.end());
  for (const auto& [offset, number, generation] : listed) expected.Objects.emplace_back(number, generation);
  return CheckWrittenCopy(written, expected) == TCopyVerdict::Sound ? 0 : TNorvex::kCodeCopyUnsound;
}

}  // namespace

int32_t TNorvex::SaveToFile(const std::string& fileName) {
  FLastErrorCode = 0;
  return Guard(0, TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    document.StampModDate(PdfDateNow());
    AddWarnings(document.Warnings);
    // A document loaded from a file or bytes keeps their structure: only its changes are written.
    if (document.ChangesOnly() && document.MayEdit()) return SaveEdits(document, fileName);
    int32_t code = 0;
    const bool saved = document.SaveToFile(fileName, [&](const platform::TByteSource& written) {
      code = CheckSaved(document, written);
      return code == 0;
    });
    if (code) SetError(code);
    return saved ? 1 : 0;
  });
}

std::string TNorvex::SaveToString() {
  FLastErrorCode = 0;
  std::string bytes = Guard(std::string(), TCodeUse::Sets, [&] {
    TPDFDocument& document = FDocuments.Selected();
    document.StampModDate(PdfDateNow());
    AddWarnings(document.Warnings);
    return document.SaveToString();
  });
  // A document that cannot be written whole gives no text, and the code of a failed write.
  if (bytes.empty() && FLastErrorCode == 0) SetError(kCodeNoMemory);
  return bytes;
}

int32_t TNorvex::SaveToStream(std::ostream& stream) {
  const std::string bytes = SaveToString();
  if (bytes.empty()) return 0;
  // A stream that throws on failure fails the save like one that only sets its state.
  return Guard(0, TCodeUse::Keeps, [&] {
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return stream.good() ? 1 : 0;
  });
}

int32_t TNorvex::SetTempFile(const std::string& fileName) {
  return Guard(0, TCodeUse::Keeps, [&] { return FDocuments.Selected().SetSwapFile(fileName) ? 1 : 0; });
}
