// Encrypting arbitrary bytes as a file (EncryptFile, at a strength picked by the input's
// size: RC4 40 or 128, AES-128 or AES-256) and decrypting that copy again (DecryptFile): when both report success, the decrypted copy must hold the source's
// objects. Every object of the source (up to a bound) that the direct-access reader reads as
// a value must read from the copy as a value of the same kind that prints the same; a
// stream's data must be the same bytes and its dictionary must print the same without
// /Length (a copy may set a wrong length right; the data show whether it did). Object streams
// and cross-reference streams are left out (a copy writes a table of its own and may make an
// object stream anew; their members are compared as objects), and so is the encryption
// dictionary the round trip added.
// The encrypted copy is scanned first: no string of the source's indirect objects that is 8
// bytes or longer (its bytes as written, or as they read) may stand in clear in it, in its raw
// bytes or in the inflated data of any of its Flate streams, unless those bytes stand in the
// source's bytes outside such strings too (in a name, the trailer's /ID, bytes outside the
// objects) or in what the copy adds of its own (the encryption dictionary, the
// cross-reference section and trailer). Strings of cross-reference streams are left out:
// those are never encrypted. The input's first byte picks how the copy treats object
// streams (kept, written out as objects, or made anew).
// A difference stops the run with a trap. Seeded from tests/data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/facade/uNorvex.h"
#include "pdf/file/uPDFFileParts.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecurity.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/syntax/uPDFLexer.h"

namespace {

// Objects compared per input, so each input runs fast.
constexpr int32_t kMaxCompared = 2000;

// The folder of this process's files, made once under $TMPDIR (or /tmp) and removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz_copy.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) std::abort();
    return std::string(name.data());
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The dictionary of a dictionary or stream value; none for other values.
TPDFDictionary* DictionaryOf(TPDFObject* value) {
  if (auto* stream = As<TPDFStream>(value)) return stream->Dictionary;
  return As<TPDFDictionary>(value);
}

// What the value holds, for comparison: its printed text, a stream's dictionary printed
// without /Length (nor a leading crypt filter) followed by its data bytes.
std::string Held(TPDFObject* value) {
  auto* stream = As<TPDFStream>(value);
  if (!stream) return value->ToText();
  stream->Dictionary->Remove("Length");
  // A leading crypt filter is left out on both sides, as an encrypted copy drops one that
  // names /Identity (the data are then encrypted as any stream's).
  RemoveLeadingCryptFilter(stream->Dictionary);
  std::string text = stream->Dictionary->ToText();
  text += "\nstream data:\n";
  text += stream->Data;
  return text;
}

[[noreturn]] void Fault(int32_t number, const char* what, const std::string& source, const std::string& copy) {
  std::fprintf(stderr, "fuzz_copy: object %d %s\n--- source\n%.2000s\n--- copy\n%.2000s\n", number, what,
               source.c_str(), copy.c_str());
  __builtin_trap();
}

// The number of the encryption dictionary the encrypted copy names in its trailer; 0 when none.
int32_t EncryptNumber(const std::string& encrypted) {
  platform::TMemorySource bytes(encrypted.data(), encrypted.size());
  TSmartPDFReader reader(bytes);
  const TPDFIndRef* ref = reader.TrailerReference("Encrypt");
  return ref ? ref->ObjNum : 0;
}

// An AES-256 copy's catalog names the extension level it needs; a source catalog that named
// no extensions is compared without that entry.
void LeaveOutExtensionLevel(TPDFObject* original, TPDFObject* copied) {
  const TPDFDictionary* source = As<TPDFDictionary>(original);
  TPDFDictionary* copy = As<TPDFDictionary>(copied);
  if (!source || !copy || source->IndexOf("Extensions") >= 0) return;
  const TPDFObject* extensions = copy->GetValue("Extensions");
  if (extensions && extensions->ToText().find("/ExtensionLevel 8") != std::string::npos) copy->Remove("Extensions");
}

void Compare(const std::string& sourceBytes, const std::string& copyBytes, int32_t skipped) {
  platform::TMemorySource sourceStream(sourceBytes.data(), sourceBytes.size());
  platform::TMemorySource copyStream(copyBytes.data(), copyBytes.size());
  TSmartPDFReader source(sourceStream);
  TSmartPDFReader copy(copyStream);
  if (copy.Status != TSmartPDFReader::kOpened) Fault(0, "(the copy does not open)", "", "");
  const TPDFIndRef* rootRef = copy.TrailerReference("Root");
  const int32_t root = rootRef ? rootRef->ObjNum : 0;
  int32_t compared = 0;
  for (int32_t n = 1; n <= source.MaxObjectNumber() && compared < kMaxCompared; ++n) {
    if (n == skipped) continue;
    TPDFStructure sourcePool;
    // An object the parser reads only in part is copied as its text stands: readers of the copy
    // see that text (a stream after a bare word, say), not the part the source's parse gave.
    TSmartPDFObjectText text;
    if (source.ReadObject(n, &sourcePool, text) && source.CompleteObjectText(n, text, &sourcePool) && text.AsText)
      continue;
    TPDFObject* original = source.FetchObject(n, &sourcePool);
    if (!original) continue;
    if (const TPDFDictionary* dictionary = DictionaryOf(original)) {
      const std::string type = dictionary->GetTypeName();
      if (type == "ObjStm" || type == "XRef") continue;
    }
    ++compared;
    TPDFStructure copyPool;
    TPDFObject* copied = copy.FetchObject(n, &copyPool);
    const std::string expected = Held(original);
    if (!copied) Fault(n, "is missing from the copy", expected, "");
    if (n == root) LeaveOutExtensionLevel(original, copied);
    if (copied->Kind() != original->Kind()) Fault(n, "changed its kind", expected, Held(copied));
    const std::string found = Held(copied);
    if (found != expected) Fault(n, "differs", expected, found);
  }
}

constexpr size_t kShortestScanned = 8;
constexpr size_t kMaxScanned = 4000;  // strings looked for per input

// The bytes of the file and the inflated data of each of its Flate streams (up to the bound).
std::vector<std::string> ClearViews(const std::string& file) {
  std::vector<std::string> views{file};
  platform::TMemorySource bytes(file.data(), file.size());
  TSmartPDFReader reader(bytes);
  for (int32_t n = 1; n <= reader.MaxObjectNumber() && n <= kMaxCompared; ++n) {
    TPDFStructure pool;
    TSmartPDFObjectText object;
    if (!reader.ReadObject(n, &pool, object) || !object.IsStream) continue;
    std::string inflated = DecompressFlate(std::string(object.StreamData()), size_t{1} << 22);
    if (!inflated.empty()) views.push_back(std::move(inflated));
  }
  return views;
}

bool AnyHolds(const std::vector<std::string>& views, std::string_view bytes) {
  for (const std::string& view : views)
    if (view.find(bytes) != std::string::npos) return true;
  return false;
}

// The strings of the source's indirect objects (as written and as they read), and the
// source's bytes with those strings blanked out, followed by the text of each object (as read,
// from an object stream too) with its strings blanked: the same bytes outside a string (a
// name, a bare word) are no leak where the copy writes them.
void SourceStrings(const std::string& file, std::vector<std::string>& strings, std::string& blanked) {
  blanked = file;
  std::string objects;
  platform::TMemorySource bytes(file.data(), file.size());
  TSmartPDFReader reader(bytes);
  auto take = [&](std::string_view s) {
    if (s.size() >= kShortestScanned && strings.size() < kMaxScanned) strings.emplace_back(s);
  };
  for (int32_t n = 1; n <= reader.MaxObjectNumber() && n <= kMaxCompared; ++n) {
    TPDFStructure pool;
    TSmartPDFObjectText object;
    if (!reader.ReadObject(n, &pool, object)) continue;
    const TPDFDictionary* dictionary = DictionaryOf(object.Value);
    if (dictionary && dictionary->GetTypeName() == "XRef") continue;
    const std::string& text = object.Text;
    const size_t end = object.IsStream ? object.Data.Start : object.ValueStart + object.Spans.End;
    // Where the object's text stands in the file, so that its strings are blanked there alone
    // (the same bytes in a name elsewhere stay).
    const size_t placed = file.find(std::string_view(text).substr(0, end));
    // Past where the parser stopped too, up to "endobj": a copy takes such an object as its
    // text stands.
    const size_t scanned = object.IsStream ? end : std::min(text.find("endobj", end), text.size());
    const size_t objectAt = objects.size();
    objects.append(text, 0, scanned);
    objects += '\0';
    pdfsyntax::ForEachLexicalPart(text, object.ValueStart, scanned, [&](const pdfsyntax::TLexicalPart& part) {
      if (part.Kind == pdfsyntax::TLexicalPart::TKind::Comment) return;
      const size_t inner = part.Start + 1, innerEnd = part.Closed ? part.End - 1 : part.End;
      if (innerEnd <= inner) return;
      take(std::string_view(text).substr(inner, innerEnd - inner));
      std::fill(objects.begin() + static_cast<std::ptrdiff_t>(objectAt + inner),
                objects.begin() + static_cast<std::ptrdiff_t>(objectAt + innerEnd), '\0');
      if (placed != std::string::npos && placed + innerEnd <= blanked.size())
        std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(placed + inner),
                  blanked.begin() + static_cast<std::ptrdiff_t>(placed + innerEnd), '\0');
    });
    for (const TPDFTextSpans::TSpan& span : object.Spans.Strings)
      if (const auto* string = As<TPDFString>(span.Value)) take(string->Value);
  }
  blanked += '\0';
  blanked += objects;
}

// What the encrypted copy adds of its own: its header and binary marker, its encryption
// dictionary's text and everything from its last cross-reference section on.
std::string AddedByCopy(const std::string& encrypted, int32_t encryptNumber) {
  platform::TMemorySource bytes(encrypted.data(), encrypted.size());
  TSmartPDFReader reader(bytes);
  const size_t marker = encrypted.find('\n', encrypted.find('\n') + 1);
  std::string added = encrypted.substr(0, marker == std::string::npos ? 0 : marker + 1);
  if (encryptNumber > 0) added += reader.GetObjectText(encryptNumber);
  const size_t tail = std::min<size_t>(encrypted.size(), 1024);
  const int64_t start = ReadStartXRef(std::string_view(encrypted).substr(encrypted.size() - tail), false);
  if (start > 0 && static_cast<uint64_t>(start) < encrypted.size()) added += encrypted.substr(static_cast<size_t>(start));
  return added;
}

// Traps when a string of the source stands in clear in the encrypted copy.
void ScanForClearStrings(const std::string& source, const std::string& encrypted, int32_t encryptNumber) {
  std::vector<std::string> strings;
  std::string blanked;
  SourceStrings(source, strings, blanked);
  if (strings.empty()) return;
  // The source's stream data are not counted: an object stream's data hold its members' strings.
  const std::vector<std::string> allowed{blanked, AddedByCopy(encrypted, encryptNumber)};
  const std::vector<std::string> copy = ClearViews(encrypted);
  for (const std::string& s : strings)
    if (AnyHolds(copy, s) && !AnyHolds(allowed, s)) Fault(0, "has a source string in clear", s, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  const std::string in = folder + "/in.pdf", enc = folder + "/enc.pdf", dec = folder + "/dec.pdf";
  std::error_code ec;
  std::filesystem::remove(enc, ec);
  std::filesystem::remove(dec, ec);
  WriteAll(in, data, size);
  TNorvex norvex;
  const int32_t permissions = norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1);
  const auto strength = static_cast<int32_t>(size % 4);
  constexpr TNorvex::TObjectStreams kModes[] = {TNorvex::TObjectStreams::Preserve, TNorvex::TObjectStreams::Disable,
                                                TNorvex::TObjectStreams::Generate};
  norvex.ObjectStreams = kModes[size > 0 ? data[0] % 3 : 0];
  if (norvex.EncryptFile(in, enc, "o", "u", strength, permissions) != 1) return 0;
  const std::string source(reinterpret_cast<const char*>(data), size);
  const std::string encrypted = ReadAll(enc);
  const int32_t encryptNumber = EncryptNumber(encrypted);
  ScanForClearStrings(source, encrypted, encryptNumber);
  if (norvex.DecryptFile(enc, dec, "u") != 1) return 0;
  Compare(source, ReadAll(dec), encryptNumber);
  return 0;
}
