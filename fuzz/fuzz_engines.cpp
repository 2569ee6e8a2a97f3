// The same bytes read by both engines, strictly (no repair scan): when both open them, their
// header versions must agree, and the objects their cross-reference data give must be the
// same ones, at the same place (offset and generation, or object stream and index), as both
// keep only the entries the one merge rule passes them. A difference aborts. Seeded from
// tests/data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "pdf/document/uPDFDocument.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

namespace {

// Where an object is: 'n' with its offset and generation, 'c' with its object stream and index.
using TPlace = std::tuple<char, int64_t, int64_t>;

// Entries whose fields only one engine can hold as they are (a generation or an object-stream
// number past 2^31 - 1) are left out of the comparison, as are numbers the direct-access table
// does not take.
bool Comparable(int32_t objNum, const TPlace& place) {
  return objNum > 0 && objNum <= TSmartPDFReader::kMaxObjectNumber && std::get<1>(place) >= 0 &&
         std::get<1>(place) < INT32_MAX && std::get<2>(place) >= 0 && std::get<2>(place) < INT32_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  platform::TMemorySource source(bytes.data(), bytes.size());
  TSmartPDFReader reader(source, false);
  if (reader.Status != TSmartPDFReader::kOpened) return 0;
  TPDFDocument document;
  document.AllowRepair = false;
  if (!document.LoadFromString(bytes)) return 0;

  std::map<int32_t, TPlace> direct;
  for (int32_t n = reader.Objects.NextNumber(0); n < reader.Objects.Size(); n = reader.Objects.NextNumber(n)) {
    const TSmartPDFObjectEntry* entry = reader.Objects.Find(n);
    if (!entry || !entry->Filled || (entry->Kind != 'n' && entry->Kind != 'c')) continue;
    const TPlace place{entry->Kind, entry->Location, entry->Generation};
    if (Comparable(n, place)) direct.emplace(n, place);
  }
  const std::set<const TPDFIndObj*> changed(document.ChangedObjects().begin(), document.ChangedObjects().end());
  std::map<int32_t, TPlace> model;
  for (TPDFIndObj* object : document.Objects) {
    if (changed.count(object)) continue;  // made by the load (not read from the file)
    const TPlace place = object->Compressed ? TPlace{'c', object->ObjStmNum, object->ObjStmIndex}
                                            : TPlace{'n', object->Offset, object->GenNum};
    if (Comparable(object->ObjNum, place)) model.emplace(object->ObjNum, place);
  }
  if (reader.Version != document.Version) {
    std::fprintf(stderr, "version: direct access '%s', document '%s'\n", reader.Version.c_str(), document.Version.c_str());
    std::abort();
  }
  if (direct != model) {
    for (const auto& [n, place] : direct)
      if (!model.count(n) || model.at(n) != place)
        std::fprintf(stderr, "object %d: direct access %c %lld %lld, document %s\n", n, std::get<0>(place),
                     static_cast<long long>(std::get<1>(place)), static_cast<long long>(std::get<2>(place)),
                     model.count(n) ? "elsewhere" : "none");
    for (const auto& [n, place] : model)
      if (!direct.count(n))
        std::fprintf(stderr, "object %d: document %c %lld %lld, direct access none\n", n, std::get<0>(place),
                     static_cast<long long>(std::get<1>(place)), static_cast<long long>(std::get<2>(place)));
    std::abort();
  }
  return 0;
}
