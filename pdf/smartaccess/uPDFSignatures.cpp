/*
 * Counts the form fields whose own or inherited /FT is Sig and whose /V resolves to a dictionary.
 * The walk starts from the catalog's /AcroForm /Fields array and goes depth first with an explicit
 * stack. Kids are pushed in reverse so they pop in array order. Each reference is fetched through
 * the callback into a pool that lives only for the call.
 */
#include "pdf/smartaccess/uPDFSignatures.h"

#include <string>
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
  // What the walk fetches is parsed into a scratch pool that goes when it ends.
  TPDFStructure scratch;
  auto resolved = [&](TPDFObject* value) -> TPDFObject* {
    if (const TPDFIndRef* ref = As<TPDFIndRef>(value)) return fetch(ref->ObjNum, &scratch);
    return value;
  };
  const TPDFDictionary* form = As<TPDFDictionary>(resolved(catalog->GetValue("AcroForm")));
  const TPDFArray* fields = form ? As<TPDFArray>(resolved(form->GetValue("Fields"))) : nullptr;
  if (!fields) return 0;
  std::vector<TPendingField> pending;
  for (int32_t i = fields->Count() - 1; i >= 0; --i) pending.push_back({fields->GetItem(i), std::string(), 0});
  std::unordered_set<int32_t> visited;
  int32_t signatures = 0;
  int32_t seen = 0;
  // seen counts only entries that resolved to dictionaries, so the walk stops after kMaxFormFields
  // of those.
  while (!pending.empty() && seen < kMaxFormFields) {
    const TPendingField field = std::move(pending.back());
    pending.pop_back();
    // A reference already taken is skipped, so a loop or a kid shared through /Kids is counted
    // once.
    if (const TPDFIndRef* ref = As<TPDFIndRef>(field.Value); ref && !visited.insert(ref->ObjNum).second) continue;
    const TPDFDictionary* dict = As<TPDFDictionary>(resolved(field.Value));
    if (!dict) continue;
    ++seen;
    const TPDFName* ownType = As<TPDFName>(resolved(dict->GetValue("FT")));
    // A field without /FT takes its parent's; top-level fields inherit the empty type.
    const std::string type = ownType ? ownType->Value : field.Type;
    if (type == "Sig" && As<TPDFDictionary>(resolved(dict->GetValue("V")))) ++signatures;
    const TPDFArray* kids = As<TPDFArray>(resolved(dict->GetValue("Kids")));
    // Top-level fields have depth 0, so the kids of a field at depth kMaxFieldDepth - 1 are never
    // queued.
    if (!kids || field.Depth + 1 >= kMaxFieldDepth) continue;
    for (int32_t i = kids->Count() - 1; i >= 0; --i) pending.push_back({kids->GetItem(i), type, field.Depth + 1});
  }
  return signatures;
}
