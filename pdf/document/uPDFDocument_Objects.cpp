// TPDFDocument: lazy loading of one object from its text (a range of the file, or a piece
// of a decoded object stream), and the stream data that follows a stream's dictionary.
#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/document/uPDFDocNumbers.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/file/uPDFObjectText.h"
#include "pdf/syntax/uPDFNesting.h"

using pdfdoc::IsDigit;
using pdfdoc::IsWhite;

namespace {

std::string ObjectHeader(const TPDFIndObj* object) {
  return std::to_string(object->ObjNum) + " " + std::to_string(object->GenNum) + " obj\r";
}

}  // namespace

TPDFObject* TPDFDocument::GetLoadedValue(TPDFIndObj* object) {
  if (!object) return nullptr;
  if (object->Loaded) return object->Value;
  if (FLoadDepth >= kMaxLoadDepth) return nullptr;
  return LoadObject(object);
}

TPDFObject* TPDFDocument::LoadObject(TPDFIndObj* object) {
  // Loaded is set first, so a reference back to the object during its own parse sees none.
  object->Loaded = true;
  object->Value = nullptr;
  if (object->Compressed) object->Decrypted = true;
  pdfsyntax::TDepthLevel guard(FLoadDepth);
  TPDFObject* value = nullptr;
  if (object->Compressed || object->Swapped) {
    std::string text = RawText(object);
    value = ParseObjectText(object, text, &text);
  } else if (!HeaderMatches(object)) {
    // An entry that names another object's place (many may name one) costs no read of that
    // object's range: it is looked for where the scan of the file found it, else null.
    std::string found;
    value = FoundObjectText(object, found) ? ParseObjectText(object, found, &found) : Structure->NewNull();
  } else {
    // The object's range may run over a cross-reference table that follows it; the parse
    // needs nothing beyond the table's start.
    int64_t length = object->RawLength;
    auto section = std::upper_bound(FSectionStarts.begin(), FSectionStarts.end(), object->Offset);
    if (section != FSectionStarts.end()) length = std::min(length, *section - object->Offset);
    std::string buffer;
    const std::string_view text = FileText.Read(object->Offset, length, buffer);
    std::string found;
    if (ValueStart(text, object) == std::string_view::npos && FoundObjectText(object, found))
      value = ParseObjectText(object, found, &found);
    else
      value = ParseObjectText(object, text, text.data() == buffer.data() ? &buffer : nullptr);
  }
  value->SetIndirect(object->ObjNum, object->GenNum);
  object->Value = value;
  ++FParsedCount;
  return value;
}

std::string TPDFDocument::RawText(TPDFIndObj* object) {
  if (object->Swapped) return object->InTempFile ? ReadSwapRecord(object->ObjNum) : object->CachedText.Text();
  if (object->Compressed) return CompressedText(object);
  if (object->Offset < 0) return std::string();
  return FileText.Copy(object->Offset, object->RawLength);
}

size_t TPDFDocument::ValueStart(std::string_view text, const TPDFIndObj* object) {
  return ObjectValueStart(text, object->ObjNum, object->GenNum);
}

// "n g obj" with the numbers the store expects, then the value; anything else is null.
// When holder holds text (and nothing else needs it), stream data is taken out of it.
TPDFObject* TPDFDocument::ParseObjectText(TPDFIndObj* object, std::string_view text, std::string* holder) {
  const size_t start = ValueStart(text, object);
  if (start == std::string_view::npos) return Structure->NewNull();
  std::string_view body = text.substr(start);

  size_t end = 0;
  // The parser throws only for want of memory, which is no verdict on the object: it rises to
  // the facade rather than leave the object null in a document that may be saved.
  TPDFObject* value = Structure->Parse(body.data(), body.size(), end);
  if (!value) return Structure->NewNull();
  if (TPDFDictionary* dict = As<TPDFDictionary>(value))
    if (TPDFObject* stream = MakeStream(dict, text, start + end, holder)) return stream;
  return value;
}

// The stream whose dictionary is dict, when the keyword "stream" follows the dictionary (which
// ends at dictEnd in the object's text). Its /Length (directly or through a reference to a
// number of the store) is taken when "endstream" follows the data it gives; otherwise the data
// run up to "endstream". The stream's /Length becomes its data length.
TPDFObject* TPDFDocument::MakeStream(TPDFDictionary* dict, std::string_view text, size_t dictEnd,
                                     std::string* holder) {
  TPDFObject* lengthValue = dict->GetValue("Length");
  TPDFNumeric* length = As<TPDFNumeric>(lengthValue);
  if (TPDFIndRef* ref = As<TPDFIndRef>(lengthValue))
    length = As<TPDFNumeric>(GetLoadedValue(FindObject(ref->ObjNum, ref->GenNum)));
  const int64_t declared = length ? pdfdoc::ToInt64(std::nearbyint(length->Value)) : -1;
  TPDFStreamBounds bounds;
  if (!FindStreamData(text, dictEnd, declared, bounds)) return nullptr;
  const size_t start = bounds.Start;
  const size_t size = bounds.Length;

  TPDFStream* stream = Structure->NewStream(std::string());
  stream->Dictionary->Assign(dict);
  if (holder) {
    // The data is moved out of the text's own buffer rather than copied (large streams).
    holder->resize(start + size);
    holder->erase(0, start);
    stream->Data = std::move(*holder);
  } else {
    stream->Data.assign(text.substr(start, size));
  }
  if (!bounds.LengthAgreed || !length || As<TPDFIndRef>(lengthValue))
    stream->Dictionary->SetValue("Length", Structure->NewNumeric(static_cast<double>(size)));
  return stream;
}

// The text of an object kept in an object stream: its header and the bytes the stream's
// offset table gives it, or a null object when the stream or its table disagree.
std::string TPDFDocument::CompressedText(TPDFIndObj* object) {
  std::string text = ObjectHeader(object);
  TPDFIndObj* holder = FindObject(object->ObjStmNum, 0);
  TObjStmCache::TEntry* cache = holder ? ObjectStream(holder) : nullptr;
  std::string member;
  if (!cache || !FObjStms.MemberText(*cache, object->ObjStmIndex, object->ObjNum, object->ObjStmNum, member))
    return text + "null\rendobj";
  return text + member;
}

TPDFDocument::TObjStmCache::TEntry* TPDFDocument::ObjectStream(TPDFIndObj* holder) {
  TPDFStream* stream = As<TPDFStream>(GetLoadedValue(holder));
  if (!stream || stream->Dictionary->GetTypeName() != "ObjStm") return nullptr;
  if (Crypted()) {
    if (!Opened()) FObjStmsLocked = true;
    else DecryptObject(holder);
  }
  TObjStmCache::TEntry* cache = FObjStms.Find(holder);
  if (cache && cache->Held.Value == stream && cache->Held.Decrypted == holder->Decrypted) return cache;
  return &FObjStms.Add(holder, TObjStmSource{stream, holder->Decrypted},
                       std::make_unique<TPDFObjectStreamMembers>(*stream, &FBudget));
}
