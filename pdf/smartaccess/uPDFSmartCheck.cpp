#include "pdf/smartaccess/uPDFSmartCheck.h"

#include <algorithm>

#include "pdf/file/uPDFObjectText.h"
#include "pdf/platform/uPlatform.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

namespace {

// Bytes read at a time when the copy's objects are looked at in file order, and the bytes
// of an object's start that must hold its head.
constexpr int64_t kChunk = int64_t{1} << 20;
constexpr int64_t kHeadBytes = 64;

// Objects from which the check of a copy's objects runs on two threads, each over half.
constexpr size_t kObjectsForTwoThreads = 20000;

// Every object written must start as that object at the offset the copy's table gives, and
// hold the shape its source's text had up to its keyword. The offsets rise in writing order,
// so the file is read forward in large pieces; an object's text reaches no further than the
// next object's start (the last one's, than the cross-reference data). Many objects are
// looked at in two halves at once; the verdict is the first object's that fails.
TCopyVerdict ObjectsInPlace(const platform::TByteSource& file, const TSmartPDFReader& reader,
                            const TCopyExpectation& expected) {
  const auto& objects = expected.Objects;
  const bool shapes = expected.Shapes.size() == objects.size();
  std::vector<int64_t> offsets(objects.size());
  for (size_t k = 0; k < objects.size(); ++k) {
    const auto& [number, generation] = objects[k];
    const TSmartPDFObjectEntry* entry = number >= 1 ? reader.Objects.Find(number) : nullptr;
    if (!entry || entry->Kind != 'n' || entry->Generation != generation) return TCopyVerdict::ObjectMissing;
    offsets[k] = entry->Location;
  }
  // The verdict of each half (the whole's is the first's when it is not split).
  TCopyVerdict verdicts[2] = {TCopyVerdict::Sound, TCopyVerdict::Sound};
  auto check = [&](size_t begin, size_t end) {
    std::string chunk;
    int64_t chunkStart = 0;
    auto text = [&](int64_t offset, int64_t size) {
      if (offset < chunkStart || offset + size > chunkStart + static_cast<int64_t>(chunk.size())) {
        chunkStart = offset;
        chunk = file.Read(offset, std::max(size, kChunk));
      }
      return std::string_view(chunk).substr(static_cast<size_t>(offset - chunkStart));
    };
    TCopyVerdict& verdict = verdicts[begin == 0 ? 0 : 1];
    for (size_t k = begin; k < end; ++k) {
      const auto& [number, generation] = objects[k];
      const int64_t offset = offsets[k];
      const size_t valueStart = ObjectValueStart(text(offset, kHeadBytes).substr(0, kHeadBytes), number, generation);
      if (valueStart == std::string_view::npos) {
        verdict = TCopyVerdict::ObjectMissing;
        return;
      }
      if (!shapes || !expected.Shapes[k]) continue;
      const int64_t next = k + 1 < objects.size() && offsets[k + 1] > offset ? offsets[k + 1] : reader.StartXRef;
      const int64_t extent = next > offset ? next - offset : file.Size() - offset;
      // Read more of a long value until its keyword turns up or its extent ends.
      for (int64_t size = std::min(extent, kChunk);; size = std::min(extent, size * 4)) {
        const std::string_view value = text(offset, size).substr(0, static_cast<size_t>(size));
        pdfsyntax::TObjectKeyword keyword;
        const pdfsyntax::TLexicalShape shape = pdfsyntax::LexicalShape(value, valueStart, value.size(), &keyword);
        if (keyword.At != std::string_view::npos || size >= extent) {
          if (!(shape == *expected.Shapes[k])) {
            verdict = TCopyVerdict::ObjectCut;
            return;
          }
          break;
        }
      }
    }
  };
  platform::RunInTwoHalves(objects.size(), kObjectsForTwoThreads, check);
  return verdicts[0] != TCopyVerdict::Sound ? verdicts[0] : verdicts[1];
}

// Every object written into an object stream is listed in that stream (whose head at its
// offset is checked with the other objects written).
bool MembersInPlace(const TSmartPDFReader& reader, const std::vector<std::pair<int32_t, int32_t>>& members) {
  for (const auto& [number, stream] : members) {
    const TSmartPDFObjectEntry* entry = reader.Objects.Find(number);
    if (!entry || entry->Kind != 'c' || entry->Location != stream) return false;
  }
  return true;
}

}  // namespace

int32_t PageCount(TSmartPDFReader& reader) {
  TSmartPDFDocument document(reader);
  return document.Pages ? document.CountPages() : 0;
}

TCopyVerdict CheckWrittenCopy(const platform::TByteSource& file, const TCopyExpectation& expected) {
  TSmartPDFReader reader(file);
  if (reader.Status != TSmartPDFReader::kOpened) return TCopyVerdict::Unreadable;
  // A known password is checked at once: trying the empty one first would cost as much again.
  TSmartPDFInfo info(reader, /*tryEmptyPassword=*/!expected.PasswordKnown);
  if (info.EncryptionState != expected.Encryption) return TCopyVerdict::Locked;
  bool readable = info.EncryptionState == TSecurityKind::None;
  if (info.EncryptionState == TSecurityKind::Standard && expected.PasswordKnown) {
    if (!info.CheckPassword(expected.Password)) return TCopyVerdict::Locked;
    info.RememberPassword(expected.Password);
    readable = true;
  }
  if (info.EncryptionState == TSecurityKind::Certificate && !expected.FileKey.empty()) {
    info.UseFileKey(expected.FileKey);
    readable = true;
  }
  if (readable) {
    if (!info.HasCatalog()) return TCopyVerdict::NoCatalog;
    if (PageCount(reader) != expected.PageCount) return TCopyVerdict::PageCountDiffers;
  }
  if (const TCopyVerdict placed = ObjectsInPlace(file, reader, expected); placed != TCopyVerdict::Sound)
    return placed;
  if (!MembersInPlace(reader, expected.Members)) return TCopyVerdict::ObjectMissing;
  return TCopyVerdict::Sound;
}

int32_t SourcePageCount(const platform::TByteSource& file, std::string_view password, bool allowRepair) {
  TSmartPDFReader reader(file, allowRepair);
  if (reader.Status != TSmartPDFReader::kOpened) return -1;
  TSmartPDFInfo info(reader);
  if (info.EncryptionState == TSecurityKind::Unsupported || info.EncryptionState == TSecurityKind::Certificate)
    return -2;
  if (info.EncryptionState == TSecurityKind::Standard) {
    if (!info.CheckPassword(password)) return -2;
    info.RememberPassword(password);
  }
  if (!info.HasCatalog()) return -1;
  return PageCount(reader);
}

const char* CopyVerdictText(TCopyVerdict verdict) {
  switch (verdict) {
    case TCopyVerdict::Sound: return "";
    case TCopyVerdict::Unreadable: return "the written file cannot be read back";
    case TCopyVerdict::Locked: return "the written file does not open with its password";
    case TCopyVerdict::NoCatalog: return "the written file has no catalog (the source's catalog could not be read)";
    case TCopyVerdict::PageCountDiffers: return "the written file does not have the source's page count";
    case TCopyVerdict::ObjectMissing: return "an object of the written file is not where its table says";
    case TCopyVerdict::ObjectCut: return "an object of the written file does not hold all of its source's text";
  }
  return "";
}
