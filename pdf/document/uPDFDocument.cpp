// TPDFDocument: loading (header, cross-reference chain, object store, page tree,
// linearization check), the store's bookkeeping, the catalog and the blank document.
#include "pdf/document/uPDFDocument.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "pdf/document/uPDFDocNumbers.h"
#include "pdf/file/uPDFFileParts.h"
#include "pdf/file/uPDFObjectStream.h"
#include "pdf/file/uPDFRebuild.h"
#include "pdf/file/uPDFXRefChain.h"
#include "pdf/syntax/uPDFExtra.h"

using pdfdoc::IsDigit;

namespace {

// Entries reserved before the read at most.
constexpr int64_t kReserveEntries = int64_t{1} << 22;

}  // namespace

// ---- Construction and reset ----

TPDFDocument::TPDFDocument() : Structure(std::make_unique<TPDFStructure>()) {
  InstallCallbacks();
  Trailer = Structure->NewDictionary();
  PageTree = std::make_unique<TPDFPageTree>();
}

TPDFDocument::~TPDFDocument() {
  // The page tree refers to values of the structure; it goes first.
  PageTree.reset();
  DropSwapFile();
}

void TPDFDocument::InstallCallbacks() {
  Structure->OnLookup = [this](TPDFIndRef*, int32_t objNum, int32_t genNum) -> TPDFObject* {
    TPDFIndObj* object = FindObject(objNum, genNum);
    return object ? GetLoadedValue(object) : nullptr;
  };
  Structure->OnNewIndirect = [this](TPDFObject* value) {
    TPDFIndObj* object = AddObject(value);
    return std::make_pair(object->ObjNum, object->GenNum);
  };
}

void TPDFDocument::Clear() {
  PageTree = std::make_unique<TPDFPageTree>();
  FScan.reset();
  Repaired = false;
  Warnings.clear();
  Objects.Clear();
  FSectionStarts.clear();
  FObjStms.Clear();
  FObjStmsLocked = false;
  Structure->Clear();
  Trailer = Structure->NewDictionary();
  FileText.Clear();
  Linearized = false;
  FLinearization = nullptr;
  ForgetChanges();
  ResetSecurity();
  DropSwapFile();
}

// ---- Loading ----

bool TPDFDocument::LoadFromStream(std::istream& stream) {
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  return LoadFromString(std::move(text));
}

bool TPDFDocument::LoadFromString(std::string text) {
  Clear();
  FileText.Assign(std::move(text));
  return LoadBytes();
}

bool TPDFDocument::LoadFromSource(std::unique_ptr<TPDFFileBytes::TSource> source) {
  Clear();
  FileText.Attach(std::move(source));
  return LoadBytes();
}

bool TPDFDocument::LoadBytes() {
  bool ok = false;
  FBudget.Reset(FileText.Size());
  try {
    ok = ParseDocument();
  } catch (const EPDFDecodeLimit& e) {
    Warn(e.what());
    ok = false;
  } catch (...) {
    // Out of memory, or a fault of the library: no verdict on the file, which the caller
    // reports; the document is left empty rather than half read.
    Clear();
    throw;
  }
  if (!ok) {
    // What made the file unreadable is kept for the caller.
    std::vector<std::string> reasons = std::move(Warnings);
    Clear();
    Warnings = std::move(reasons);
  }
  RememberPassword(std::string());
  return ok;
}

bool TPDFDocument::ParseDocument() {
  if (!ReadHeader()) {
    Warn("no PDF header");
    return false;
  }
  const bool chain = ReadXRef();
  if (AllowRepair && (!chain || !RootLoadable())) {
    const std::string reason =
        chain ? "the cross-reference data does not lead to the document catalog" : "the cross-reference data cannot be read";
    if (!Recover(reason) && !chain) return false;
  } else if (!chain) {
    Warn("the cross-reference data cannot be read");
    return false;
  }
  // An encrypted file whose user password is empty is opened before its pages are read, so
  // that objects kept in its object streams can be read.
  RememberPassword(std::string());
  BuildPageTree();
  return CheckLinearization();
}

bool TPDFDocument::ReadHeader() {
  bool displaced = false;
  const bool found = ReadFileHeader(
      [this](int64_t count) {
        std::string buffer;
        return std::string(FileText.Read(0, count, buffer));
      },
      {.Repair = AllowRepair}, Version, displaced);
  if (found && displaced) Warn("the file does not start with its PDF header");
  return found;
}

void TPDFDocument::StoreEntry(int32_t objNum, char kind, int64_t field2, int64_t field3) {
  if (kind == 'n')
    Objects.AppendPlain(objNum, field3 > INT32_MAX ? -1 : static_cast<int32_t>(field3), field2);
  else if (kind == 'c')
    Objects.AppendCompressed(objNum, field2 > INT32_MAX ? -1 : static_cast<int32_t>(field2),
                             field3 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(field3));
}

void TPDFDocument::TakeTrailer(TPDFDictionary* trailer) {
  if (FTrailerTaken) return;
  FTrailerTaken = true;
  RemoveCrossReferenceKeys(trailer);
  Trailer = trailer;
}

bool TPDFDocument::ReadXRef() {
  Entries.clear();
  Objects.Clear();
  // Room for as many objects as a classic table of the file's size could list (address
  // space only until used), so the slots are not copied as they grow.
  Objects.ReserveSlots(static_cast<size_t>(std::min<int64_t>(FileText.Size() / 20 + 64, kReserveEntries)));
  FTrailerTaken = false;
  TXRefMerge merge([this](int32_t objNum, char kind, int64_t field2, int64_t field3) {
    StoreEntry(objNum, kind, field2, field3);
  });
  TXRefChain::TEvents events;
  events.OnTrailer = [this](TPDFDictionary* trailer) { TakeTrailer(trailer); };
  const TFileRangeReader read = [this](int64_t position, int64_t count, std::string& buffer) {
    return FileText.Read(position, count, buffer);
  };
  TXRefChain chain(read, FileText.Size(), *Structure, &FBudget, AllowRepair, merge, events);
  const bool ok = chain.Read(chain.FindStartXRef());
  FSectionStarts = chain.SectionOffsets();
  if (!FTrailerTaken) Trailer = Structure->NewDictionary();
  Objects.Build(FileText.Size());
  return ok;
}

// ---- Repair ----

void TPDFDocument::Warn(const std::string& warning) { AddWarningOnce(Warnings, warning); }

const TPDFFileScan& TPDFDocument::Scan() { return TPDFFileScan::Held(FScan, FileText); }

bool TPDFDocument::RootLoadable() {
  const TPDFIndRef* ref = As<TPDFIndRef>(Trailer->GetValue("Root"));
  TPDFIndObj* root = ref ? FindObject(ref->ObjNum, ref->GenNum) : nullptr;
  if (!root) return false;
  if (root->Compressed && SecurityKind() != TSecurityKind::None) return true;
  FLoadingRoot = true;  // the store itself is judged, without the scan's help
  const bool loadable = As<TPDFDictionary>(GetLoadedValue(root)) != nullptr;
  FLoadingRoot = false;
  return loadable;
}

bool TPDFDocument::FoundObjectText(const TPDFIndObj* object, std::string& text) {
  if (!AllowRepair || FLoadingRoot || object->Compressed) return false;
  const TPDFFileScan::TObjectAt* found = Scan().Find(object->ObjNum);
  if (!found || found->Gen != object->GenNum) return false;
  text = FileText.Copy(found->Offset, Scan().NextObjectAfter(found->Offset) - found->Offset);
  if (ValueStart(text, object) == std::string_view::npos) return false;
  Repaired = true;
  Warn("objects are not where the cross-reference data says; they were found by a scan of the file");
  return true;
}

bool TPDFDocument::Recover(const std::string& reason) {
  const TPDFFileScan& scan = Scan();
  if (scan.Objects().empty()) {
    Warn("no objects found");
    return false;
  }
  const auto& heads = scan.Objects();
  Entries.clear();
  Objects.Clear();
  FObjStms.Clear();
  Structure->Clear();
  Trailer = Structure->NewDictionary();
  ResetSecurity();
  Objects.ReserveSlots(heads.size());
  FTrailerTaken = false;
  TXRefMerge merge([this](int32_t objNum, char kind, int64_t field2, int64_t field3) {
    StoreEntry(objNum, kind, field2, field3);
  });
  const TFileRangeReader read = [this](int64_t position, int64_t count, std::string& buffer) {
    return FileText.Read(position, count, buffer);
  };
  TPDFDictionary* merged = RebuildFromScan(scan, read, *Structure, &FBudget, merge);
  FSectionStarts.clear();
  for (const TPDFFileScan::TTrailerSource& source : scan.TrailerSources()) FSectionStarts.push_back(source.Offset);
  std::sort(FSectionStarts.begin(), FSectionStarts.end());
  TakeTrailer(merged);
  Objects.Build(FileText.Size());
  ChooseScannedCatalog(scan, Trailer, *Structure, [this] { return RootLoadable(); });
  Repaired = true;
  Warn(reason + "; the file was rebuilt from a scan of its objects");
  return true;
}

void TPDFDocument::BuildPageTree() {
  TPDFDictionary* root = nullptr;
  if (SecurityKind() != TSecurityKind::None && !Opened()) {
    // Objects that cannot be decrypted yet may read as nothing: the catalog is not replaced
    // for that; the tree is built again once a password opens the document.
    const TPDFDictionary* catalog = As<TPDFDictionary>(Trailer->GetValue("Root", true));
    root = catalog ? As<TPDFDictionary>(catalog->GetValue("Pages", true)) : nullptr;
  } else {
    root = PagesRoot();
  }
  PageTree = std::make_unique<TPDFPageTree>(root);
  PageTree->OnNeedObject = [this](int32_t objNum, int32_t genNum) { DecryptTree(objNum, genNum); };
  PageTree->SetCurrentPage(1);
}

// A file that names a linearization dictionary in its first 1024 bytes: the object in
// front of the first " obj" there must exist; when it is that dictionary, it is emptied so
// that a saved copy no longer claims to be linearized.
bool TPDFDocument::CheckLinearization() {
  Linearized = false;
  FLinearization = nullptr;
  std::string buffer;
  std::string_view head = FileText.Read(0, kFileHeaderBytes, buffer);
  if (head.find("/Linearized") == std::string_view::npos) return true;
  const size_t obj = head.find(" obj");
  if (obj == std::string_view::npos) return true;
  size_t p = obj;
  const size_t genEnd = p;
  while (p > 0 && IsDigit(head[p - 1])) --p;
  const size_t genStart = p;
  if (genStart == genEnd || p == 0) return true;
  --p;  // the one separator between the two numbers
  const size_t numEnd = p;
  while (p > 0 && IsDigit(head[p - 1])) --p;
  if (p == numEnd) return true;
  const int64_t objNum = pdfdoc::DigitsValue(head.substr(p, numEnd - p), -1, INT32_MAX);
  const int64_t genNum = pdfdoc::DigitsValue(head.substr(genStart, genEnd - genStart), -1, INT32_MAX);
  if (objNum < 0 || genNum < 0) return false;
  TPDFIndObj* object = FindObject(static_cast<int32_t>(objNum), static_cast<int32_t>(genNum));
  if (!object) return false;
  TPDFDictionary* dict = As<TPDFDictionary>(GetLoadedValue(object));
  if (dict && dict->IndexOf("Linearized") >= 0) {
    Linearized = true;
    FLinearization = object;
    while (dict->Count() > 0) dict->Remove(dict->GetEntry(dict->Count() - 1).Key->Value);
  }
  return true;
}

// ---- The store ----

TPDFIndObj* TPDFDocument::FindObject(int32_t objNum, int32_t genNum) {
  TPDFIndObj* object = Objects.Find(objNum);
  return object && object->GenNum == genNum ? object : nullptr;
}

int32_t TPDFDocument::NextObjectNumber() const {
  if (Objects.MaxObjNum() < INT32_MAX) return Objects.MaxObjNum() + 1;
  // The highest number is taken: the lowest number not in use serves.
  int32_t n = 1;
  while (Objects.HasNumber(n)) ++n;
  return n;
}

TPDFIndObj* TPDFDocument::AddObject(TPDFObject* value) {
  if (!As<TPDFNumeric>(Trailer->GetValue("Size"))) Trailer->SetValue("Size", Structure->NewNumeric(1));
  auto record = std::make_unique<TPDFIndObj>();
  TPDFIndObj* object = record.get();
  object->Document = this;
  object->ObjNum = NextObjectNumber();
  object->GenNum = 0;
  object->Loaded = true;
  object->Value = value;
  if (value) value->SetIndirect(object->ObjNum, 0);
  Objects.Add(std::move(record));
  As<TPDFNumeric>(Trailer->GetValue("Size"))->Value = static_cast<double>(object->ObjNum) + 1;
  MarkChanged(object);
  FAddedSet.insert(object);
  return object;
}

TPDFIndRef* TPDFDocument::AddObjectRef(TPDFObject* value) {
  TPDFIndObj* object = AddObject(value);
  return Structure->NewIndRef(object->ObjNum, object->GenNum);
}

void TPDFDocument::RemoveObject(int32_t objNum, int32_t genNum) {
  TPDFIndObj* object = FindObject(objNum, genNum);
  if (!object) return;
  // An added object leaves no trace; one of the loaded file is freed by the next save.
  if (FChangedSet.erase(object)) FChanged.erase(std::find(FChanged.begin(), FChanged.end(), object));
  if (!FAddedSet.erase(object)) FRemoved.emplace_back(objNum, genNum);
  Objects.Remove(object);
  FObjStms.Drop(object);
}

int32_t TPDFDocument::CheckObjects() {
  for (TPDFIndObj* object : Objects) GetLoadedValue(object);
  return 1;
}

TPDFDictionary* TPDFDocument::Catalog() {
  if (TPDFDictionary* catalog = As<TPDFDictionary>(Trailer->GetValue("Root", true))) return catalog;
  TPDFDictionary* catalog = Structure->NewDictionary();
  Trailer->SetValue("Root", AddObjectRef(catalog));
  return catalog;
}

TPDFDictionary* TPDFDocument::PagesRoot() {
  // Read as it stands: a document without a catalog is not given one by being read.
  TPDFDictionary* catalog = As<TPDFDictionary>(Trailer->GetValue("Root", true));
  return catalog ? As<TPDFDictionary>(catalog->GetValue("Pages", true)) : nullptr;
}

// A one-page Letter document: 1 the page-tree root, 2 the page, 3 the catalog, 4 an empty
// information dictionary.
void TPDFDocument::NewBlank() {
  Clear();
  Version = "1.4";
  TPDFStructure& s = *Structure;
  TPDFDictionary* pages = s.NewDictionary();
  pages->SetValue("Type", s.KeyName("Pages"));
  pages->SetValue("Count", s.NewNumeric(1));
  pages->SetValue("Kids", s.NewArrayOf({s.NewIndRef(2, 0)}));
  AddObject(pages);

  TPDFDictionary* page = s.NewDictionary();
  page->SetValue("Type", s.KeyName("Page"));
  page->SetValue("Parent", s.NewIndRef(1, 0));
  page->SetValue("MediaBox", s.NewIntegerArray({0, 0, 612, 792}));
  page->SetValue("CropBox", s.NewIntegerArray({0, 0, 612, 792}));
  TPDFDictionary* resources = s.NewDictionary();
  resources->SetValue("ProcSet", s.NewArrayOf({s.KeyName("PDF"), s.KeyName("Text"), s.KeyName("ImageB"),
                                               s.KeyName("ImageC"), s.KeyName("ImageI")}));
  page->SetValue("Resources", resources);
  AddObject(page);

  TPDFDictionary* catalog = s.NewDictionary();
  catalog->SetValue("Type", s.KeyName("Catalog"));
  catalog->SetValue("Pages", s.NewIndRef(1, 0));
  AddObject(catalog);
  AddObject(s.NewDictionary());

  Trailer->SetValue("Root", s.NewIndRef(3, 0));
  Trailer->SetValue("Info", s.NewIndRef(4, 0));
  EnsureID();
  BuildPageTree();
}

// ---- Changes since loading ----

void TPDFDocument::MarkChanged(TPDFIndObj* object) {
  if (object && FChangedSet.insert(object).second) FChanged.push_back(object);
}

void TPDFDocument::SetVersion(const std::string& value) {
  if (value != Version) FVersionChanged = true;
  Version = value;
}

void TPDFDocument::ForgetChanges() {
  FChanged.clear();
  FChangedSet.clear();
  FAddedSet.clear();
  FRemoved.clear();
  FTrailerChanged = false;
  FWhollyChanged = false;
  FVersionChanged = false;
}

bool TPDFDocument::MayEdit() {
  const TSecurityKind kind = SecurityKind();
  if (kind == TSecurityKind::None) return true;
  if (kind != TSecurityKind::Standard || !FAcceptedPassword) return false;
  constexpr int32_t kModifyBit = 1 << 3;  // bit 4 of /P
  return FOpenedAsOwner || (Encryption.P & kModifyBit) != 0;
}
