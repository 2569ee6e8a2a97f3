// Number lists, shared text helpers and the link that opens a file behind a handle.
#include "pdf/smartaccess/uPDFSmartAccess.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "pdf/smartaccess/uPDFSmartAccessText.h"

void TSortedNumberList::Sort() { std::sort(FItems.begin(), FItems.end()); }

int64_t TSortedNumberList::NextAbove(int64_t x) const {
  if (FItems.empty()) return 0;
  auto above = std::upper_bound(FItems.begin(), FItems.end(), x);
  return above == FItems.end() ? FItems.back() : *above;
}

namespace {

// The dense part of the object table covers numbers up to this much beyond twice its entries.
constexpr int64_t kDenseSlack = 65536;

}  // namespace

const TSmartPDFObjectEntry* TSmartPDFObjectTable::Find(int64_t objNum) const {
  if (objNum < 0 || objNum >= FSize) return nullptr;
  if (objNum < static_cast<int64_t>(FDense.size())) return &FDense[static_cast<size_t>(objNum)];
  auto it = FSparse.find(static_cast<int32_t>(objNum));
  return it == FSparse.end() ? nullptr : &it->second;
}

bool TSmartPDFObjectTable::MayBeDense(int64_t end) const {
  return end <= 2 * static_cast<int64_t>(FFilled) + kDenseSlack;
}

void TSmartPDFObjectTable::GrowDense(size_t size) {
  if (size <= FDense.size()) return;
  FDense.resize(size);
  // Entries the map held below the new bound move into the vector.
  for (auto it = FSparse.begin(); it != FSparse.end() && static_cast<size_t>(it->first) < size;) {
    FDense[static_cast<size_t>(it->first)] = it->second;
    it = FSparse.erase(it);
  }
}

TSmartPDFObjectEntry& TSmartPDFObjectTable::Slot(int32_t objNum) {
  const size_t index = static_cast<size_t>(objNum);
  if (index >= FDense.size() && MayBeDense(int64_t{objNum} + 1)) GrowDense(std::max(index + 1, FDense.size() * 2));
  FSize = std::max(FSize, objNum + 1);
  ++FFilled;
  if (index < FDense.size()) return FDense[index];
  return FSparse[objNum];
}

void TSmartPDFObjectTable::Reserve(int64_t first, int64_t count) {
  const int64_t end = first + count;
  if (first < 0 || count <= 0 || end > INT32_MAX || end <= static_cast<int64_t>(FDense.size())) return;
  if (end <= 2 * (static_cast<int64_t>(FFilled) + count) + kDenseSlack) GrowDense(static_cast<size_t>(end));
}

void TSmartPDFObjectTable::Clear() {
  FDense.clear();
  FDense.shrink_to_fit();
  FSparse.clear();
  FSize = 0;
  FFilled = 0;
}

int32_t TSmartPDFObjectTable::NextNumber(int32_t objNum) const {
  if (objNum + int64_t{1} < static_cast<int64_t>(FDense.size())) return objNum + 1;
  auto it = FSparse.upper_bound(objNum);
  return it == FSparse.end() ? FSize : it->first;
}

TSmartPDFLink::TSmartPDFLink(const std::string& fileName, const std::string& password, bool allowRepair)
    : TSmartPDFLink(fileName, std::vector<std::string>{password}, allowRepair) {}

TSmartPDFLink::TSmartPDFLink(const std::string& fileName, const std::vector<std::string>& passwordForms,
                             bool allowRepair) {
  if (!platform::FileExists(fileName) || !FileStream.Open(fileName, platform::TFileShare::ReadDenyWrite)) {
    Failure = TFailure::Unopened;
    return;
  }
  OpenOn(FileStream, passwordForms, allowRepair);
}

TSmartPDFLink::TSmartPDFLink(const char* data, size_t size, const std::string& password, bool allowRepair)
    : MemoryStream(std::make_unique<platform::TMemorySource>(data, size)) {
  OpenOn(*MemoryStream, {password}, allowRepair);
}

// An exception (out of memory, more decoding than the file may take) ends the constructor,
// which frees what was made; the caller learns why.
void TSmartPDFLink::OpenOn(const platform::TByteSource& stream, const std::vector<std::string>& passwordForms,
                           bool allowRepair) {
  Reader = std::make_unique<TSmartPDFReader>(stream, allowRepair);
  if (Reader->Status != TSmartPDFReader::kOpened) {
    Failure = TFailure::Unread;
    Reader.reset();
    return;
  }
  InfoObject = std::make_unique<TSmartPDFInfo>(*Reader);
  const bool notEncrypted = InfoObject->EncryptionState == TSecurityKind::None;
  const bool standard = InfoObject->EncryptionState == TSecurityKind::Standard;
  // The password of a file that is not encrypted is kept as given; an encrypted file takes the
  // first of the forms its handler accepts.
  std::string_view password;
  bool accepted = notEncrypted;
  if (notEncrypted && !passwordForms.empty()) password = passwordForms.front();
  for (size_t k = 0; standard && !accepted && k < passwordForms.size(); ++k)
    if (InfoObject->CheckPassword(passwordForms[k])) {
      password = passwordForms[k];
      accepted = true;
    }
  Failure = notEncrypted || standard ? TFailure::WrongPassword : TFailure::NotStandard;
  if (accepted) {
    InfoObject->RememberPassword(password);
    // The catalog is judged after the key is set: one kept in an object stream of an
    // encrypted file can only be read once the password is known.
    accepted = InfoObject->HasCatalog();
    Failure = accepted ? TFailure::None : TFailure::NoCatalog;
  }
  if (!accepted) {
    InfoObject.reset();
    Reader.reset();
    return;
  }
  Document = std::make_unique<TSmartPDFDocument>(*Reader);
  Document->InfoObject = InfoObject.get();
  Opened = true;
}
