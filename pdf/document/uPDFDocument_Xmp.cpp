// TPDFDocument: the catalog's XMP metadata stream kept in step with the information
// dictionary. The packet is decoded, edited (uPDFXmp) and stored again, compressed with Flate
// when it was compressed before and plain otherwise.
#include <string_view>
#include <vector>

#include "pdf/document/uPDFDocument.h"
#include "pdf/document/uPDFXmp.h"

namespace {

const char* const kLeftAlone = "the XMP metadata was left as it was: ";

// The filter names of a stream, as written (a name or an array of names).
std::vector<std::string> FilterNames(const TPDFDictionary* dictionary) {
  std::vector<std::string> names;
  const TPDFObject* filter = dictionary->GetValue("Filter", true);
  if (const TPDFName* name = As<TPDFName>(filter)) names.push_back(name->Value);
  if (const TPDFArray* array = As<TPDFArray>(filter)) {
    for (int32_t i = 0; i < array->Count(); ++i) {
      const TPDFName* item = As<TPDFName>(array->GetItem(i));
      names.push_back(item ? item->Value : std::string());
    }
  }
  return names;
}

// The first filter that stream decoding cannot undo; empty when every one can be undone.
std::string FirstUndecodable(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (name != "FlateDecode" && name != "ASCII85Decode" && name != "LZWDecode") return name.empty() ? "?" : name;
  return std::string();
}

}  // namespace


TPDFIndObj* TPDFDocument::MetadataObject() {
  const TPDFIndRef* rootRef = As<TPDFIndRef>(Trailer ? Trailer->GetValue("Root") : nullptr);
  TPDFIndObj* root = rootRef ? FindObject(rootRef->ObjNum, rootRef->GenNum) : nullptr;
  const TPDFDictionary* catalog = root ? As<TPDFDictionary>(GetLoadedValue(root)) : nullptr;
  const TPDFIndRef* ref = catalog ? As<TPDFIndRef>(catalog->GetValue("Metadata")) : nullptr;
  return ref ? FindObject(ref->ObjNum, ref->GenNum) : nullptr;
}

void TPDFDocument::KeepXmpInStep(const std::string& key, const std::optional<std::string>& value) {
  if (!XmpHoldsInfoKey(key)) return;
  TPDFIndObj* object = MetadataObject();
  TPDFStream* stream = object ? As<TPDFStream>(GetLoadedValue(object)) : nullptr;
  if (!stream || !stream->Dictionary) return;
  if (SecurityKind() == TSecurityKind::Unsupported || (Crypted() && !Opened())) {
    Warn(std::string(kLeftAlone) + "it is encrypted and cannot be read");
    return;
  }
  if (Crypted()) DecryptObject(object);
  const std::vector<std::string> filters = FilterNames(stream->Dictionary);
  if (const std::string filter = FirstUndecodable(filters); !filter.empty()) {
    Warn(std::string(kLeftAlone) + "it is compressed with /" + filter + ", which cannot be undone");
    return;
  }
  const TXmpEdit edit = EditXmpPacket(stream->GetDecoded(), key, value);
  if (edit.State == TXmpEdit::TState::Unreadable) {
    Warn(std::string(kLeftAlone) + edit.Problem);
    return;
  }
  if (edit.State != TXmpEdit::TState::Changed) return;
  stream->SetContent(edit.Packet, !filters.empty());
  MarkChanged(object);
}
