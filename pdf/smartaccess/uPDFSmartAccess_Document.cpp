// TSmartPDFDocument: the catalog and the page tree of a file seen through its reader, and
// the page queries of the direct-access handles.
#include <algorithm>

#include "pdf/smartaccess/uPDFSmartAccess.h"

// The walk object calls back into GetObjectCached, so its page-tree fetches go through the reader
// and land in Pool unless a pool is passed.
TSmartPDFDocument::TSmartPDFDocument(TSmartPDFReader& reader)
    : Pool(std::make_unique<TPDFStructure>()), Reader(reader),
      FWalk([this](int32_t objNum, TPDFStructure* pool) { return GetObjectCached(objNum, pool); }) {
  RootRef = reader.TrailerReference("Root");
  Catalog = reader.TrailerDictionary("Root");
  InfoRef = reader.TrailerReference("Info");
  Info = reader.TrailerDictionary("Info");
  // Without a catalog whose /Type is Catalog and whose /Pages is an indirect reference, Pages and
  // PagesRef stay null for the page queries.
  if (!Catalog) return;
  if (Catalog->GetTypeName() == "Catalog") {
    if ((PagesRef = As<TPDFIndRef>(Catalog->GetValue("Pages"))))
      Pages = As<TPDFDictionary>(GetObjectCached(PagesRef->ObjNum));
  }
}

TSmartPDFDocument::~TSmartPDFDocument() = default;

// A null pool means Pool, which lives as long as this document.
TPDFObject* TSmartPDFDocument::GetObjectCached(int32_t objNum, TPDFStructure* pool) {
  return Reader.FetchObject(objNum, pool ? pool : Pool.get());
}

TPDFObject* TSmartPDFDocument::Resolved(TPDFObject* value, TPDFStructure* pool) {
  return FWalk.Resolved(value, pool);
}

// True only for references made in Pool, such as those FindPage and NextSiblingPage return; IsPage
// rejects any other reference.
bool TSmartPDFDocument::OwnsReference(const TPDFIndRef* ref) const { return ref && ref->Owner == Pool.get(); }

int32_t TSmartPDFDocument::CountPages() { return FWalk.CountPages(Pages); }

// Walking pages in order is cheap: after page 4, asking for page 5 first tries the kid after page
// 4 in its parent's /Kids, and searches from the root only when that yields nothing.
TPDFIndRef* TSmartPDFDocument::FindPageFrom(int32_t n) {
  TPDFIndRef* page = nullptr;
  if (n == LastPageNumber + 1 && LastPageRef) page = NextSiblingPage(LastPageRef);
  if (!page) page = FindPage(n);
  // Recorded even when page is null, so a failed lookup makes the next call search from the root.
  LastPageNumber = n;
  LastPageRef = page;
  return page;
}

TPDFIndRef* TSmartPDFDocument::NextSiblingPage(TPDFIndRef* previous) {
  // The page, its parent and the kids array are parsed into this scratch pool, freed on return;
  // only the returned reference goes into Pool.
  TPDFStructure scratch;
  const TPDFDictionary* page = As<TPDFDictionary>(GetObjectCached(previous->ObjNum, &scratch));
  const TPDFIndRef* parentRef = page ? As<TPDFIndRef>(page->GetValue("Parent")) : nullptr;
  const TPDFDictionary* parent = parentRef ? As<TPDFDictionary>(GetObjectCached(parentRef->ObjNum, &scratch)) : nullptr;
  const TPDFArray* kids = parent ? As<TPDFArray>(Resolved(parent->GetValue("Kids"), &scratch)) : nullptr;
  if (!kids) return nullptr;
  // The last kid written as the same reference (same object and generation numbers).
  int32_t position = kids->Count() - 1;
  for (; position >= 0; --position) {
    const TPDFIndRef* kid = As<TPDFIndRef>(kids->GetItem(position));
    if (kid && kid->ObjNum == previous->ObjNum && kid->GenNum == previous->GenNum) break;
  }
  // Null when previous is not among the kids, or is the last one (Count 3, position 2).
  if (position < 0 || position + 1 >= kids->Count()) return nullptr;
  const TPDFIndRef* next = As<TPDFIndRef>(kids->GetItem(position + 1));
  const TPDFDictionary* nextPage = next ? As<TPDFDictionary>(GetObjectCached(next->ObjNum, &scratch)) : nullptr;
  // A next kid that is a /Pages node gives null, so FindPageFrom falls back to FindPage.
  if (!nextPage || nextPage->GetTypeName() != "Page") return nullptr;
  return Pool->NewIndRef(next->ObjNum, next->GenNum);
}

TPDFIndRef* TSmartPDFDocument::FindPage(int32_t n) {
  int32_t objNum = 0, genNum = 0;
  if (!FWalk.FindPage(Pages, PagesRef, n, objNum, genNum)) return nullptr;
  return Pool->NewIndRef(objNum, genNum);
}

bool TSmartPDFDocument::IsPage(TPDFIndRef* page) { return OwnsReference(page) && FWalk.IsPage(page->ObjNum); }

TPDFObject* TSmartPDFDocument::InheritedEntry(TPDFIndRef* page, const std::string& key, TPDFStructure* pool) {
  return FWalk.InheritedEntry(page->ObjNum, key, pool);
}

double TSmartPDFDocument::MediaDimension(TPDFIndRef* page, bool width) {
  // 0 for a reference that is not from this document or does not lead to a page.
  return IsPage(page) ? FWalk.MediaDimension(page->ObjNum, width) : 0;
}

double TSmartPDFDocument::CropDimension(TPDFIndRef* page, bool width) {
  return IsPage(page) ? FWalk.CropDimension(page->ObjNum, width) : 0;
}

int32_t TSmartPDFDocument::Rotation(TPDFIndRef* page) { return IsPage(page) ? FWalk.Rotation(page->ObjNum) : 0; }

double TSmartPDFDocument::MediaWidth(TPDFIndRef* page) { return MediaDimension(page, true); }
double TSmartPDFDocument::MediaHeight(TPDFIndRef* page) { return MediaDimension(page, false); }
