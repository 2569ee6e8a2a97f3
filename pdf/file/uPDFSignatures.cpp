#include "pdf/file/uPDFSignatures.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct TPendingField {
  TPDFObject* Value;   // the field as listed: a reference or a dictionary
  std::string Type;    // /FT inherited from its parent
  int Depth;
};

}  // namespace

int32_t CountSignedFields(const TPDFPageWalk::TFetch& fetch, const TPDFDictionary* catalog) {
  if (!catalog) return 0;
  // What the walk fetches is parsed into a scratch pool that goes when it ends, each object
  // once however often it is named (many fields may name one /V or one /Kids array).
  TPDFStructure scratch;
  std::unordered_map<int32_t, TPDFObject*> fetched;
  auto resolved = [&](TPDFObject* value) -> TPDFObject* {
    const TPDFIndRef* ref = As<TPDFIndRef>(value);
    if (!ref) return value;
    auto [slot, first] = fetched.try_emplace(ref->ObjNum, nullptr);
    if (first) slot->second = fetch(ref->ObjNum, &scratch);
    return slot->second;
  };
  // Each object is walked once: a field, or a /Kids or /Fields array, reached again (listed
  // twice, a /Kids cycle, or fields written in an array that their /Kids names) is passed over.
  std::unordered_set<int32_t> visited;
  auto firstVisit = [&](const TPDFObject* value) {
    const TPDFIndRef* ref = As<TPDFIndRef>(value);
    return !ref || visited.insert(ref->ObjNum).second;
  };
  const TPDFDictionary* form = As<TPDFDictionary>(resolved(catalog->GetValue("AcroForm")));
  TPDFObject* fieldsValue = form ? form->GetValue("Fields") : nullptr;
  firstVisit(fieldsValue);
  const TPDFArray* fields = As<TPDFArray>(resolved(fieldsValue));
  if (!fields) return 0;
  std::vector<TPendingField> pending;
  for (int32_t i = fields->Count() - 1; i >= 0; --i) pending.push_back({fields->GetItem(i), std::string(), 0});
  int32_t signatures = 0;
  int32_t seen = 0;
  while (!pending.empty() && seen < kMaxFormFields) {
    const TPendingField field = std::move(pending.back());
    pending.pop_back();
    if (!firstVisit(field.Value)) continue;
    const TPDFDictionary* dict = As<TPDFDictionary>(resolved(field.Value));
    if (!dict) continue;
    ++seen;
    const TPDFName* ownType = As<TPDFName>(resolved(dict->GetValue("FT")));
    const std::string type = ownType ? ownType->Value : field.Type;
    if (type == "Sig" && As<TPDFDictionary>(resolved(dict->GetValue("V")))) ++signatures;
    TPDFObject* kidsValue = dict->GetValue("Kids");
    if (field.Depth + 1 >= kMaxFieldDepth || !firstVisit(kidsValue)) continue;
    const TPDFArray* kids = As<TPDFArray>(resolved(kidsValue));
    if (!kids) continue;
    for (int32_t i = kids->Count() - 1; i >= 0; --i) pending.push_back({kids->GetItem(i), type, field.Depth + 1});
  }
  return signatures;
}
