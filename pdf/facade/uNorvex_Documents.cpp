// TNorvex: the list of in-memory documents, the selected document and its selected page.
#include <algorithm>

#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/facade/uNorvexBoundary.h"
#include "pdf/file/uPDFPageWalk.h"
#include "pdf/file/uPDFSignatures.h"
#include "pdf/syntax/uPDFExtra.h"

namespace {

// Producer and creator of the documents the library makes.
const char* const kMakerText = "Norvex 4.29 (https://www.parvex.example)";

}  // namespace

// Each new list starts with one blank document, and Remove never takes away the last one.
TNorvexDocuments::TNorvexDocuments() { Append(MakeBlank()); }

TNorvexDocuments::~TNorvexDocuments() = default;

std::unique_ptr<TPDFDocument> TNorvexDocuments::MakeBlank() {
  auto blank = std::make_unique<TPDFDocument>();
  blank->NewBlank();
  // The time is read once, so that CreationDate and ModDate of a new blank document hold the same
  // value.
  const std::string now = PdfDateNow();
  blank->WriteInfo("Producer", kMakerText);
  blank->WriteInfo("Creator", kMakerText);
  blank->WriteInfo("CreationDate", now);
  blank->WriteInfo("ModDate", now);
  return blank;
}

int32_t TNorvexDocuments::IndexOf(int32_t id) const {
  // Id 0 stands for no document: ID() gives it for an index out of range, so it never matches an
  // item.
  if (id == 0) return -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].ID == id) return static_cast<int32_t>(i);
  return -1;
}

int32_t TNorvexDocuments::ID(int32_t index) const {
  // Indexes are 1-based here: index 1 gives FItems[0]; 0, negatives and indexes past Count() give
  // 0.
  if (index < 1 || index > Count()) return 0;
  return FItems[static_cast<size_t>(index - 1)].ID;
}

int32_t TNorvexDocuments::Append(std::unique_ptr<TPDFDocument> document) {
  // Identifiers count up and are never given twice; 2^31 documents would be needed to run out.
  if (FNextID < INT32_MAX) ++FNextID;
  FItems.push_back(TItem{FNextID, std::move(document)});
  // The document just appended becomes the selected one.
  FSelected = FItems.size() - 1;
  return FNextID;
}

bool TNorvexDocuments::Select(int32_t id) {
  const int32_t index = IndexOf(id);
  if (index < 0) return false;
  FSelected = static_cast<size_t>(index);
  return true;
}

bool TNorvexDocuments::Remove(int32_t id) {
  const int32_t index = IndexOf(id);
  // An unknown id fails, and so does removing the only document left in the list.
  if (index < 0 || FItems.size() < 2) return false;
  const size_t position = static_cast<size_t>(index);
  if (position == FSelected) FSelected = position == 0 ? 1 : position - 1;
  // The selection moves down by one when a document before it goes.
  std::unique_ptr<TPDFDocument> removed = std::move(FItems[position].Document);
  FItems.erase(FItems.begin() + index);
  if (FSelected > position) --FSelected;
  return true;
}

int32_t TNorvex::SelectDocument(int32_t id) { return FDocuments.Select(id) ? 1 : 0; }

int32_t TNorvex::NewDocument() {
  FLastErrorCode = 0;
  // The new blank document gets the next id and becomes the selected one; 0 is the answer when the
  // append fails.
  return Guard(0, TCodeUse::Sets, [&] { return FDocuments.Append(TNorvexDocuments::MakeBlank()); });
}

int32_t TNorvex::RemoveDocument(int32_t id) { return FDocuments.Remove(id) ? 1 : 0; }

int32_t TNorvex::PageCount() {
  return Guard(0, TCodeUse::Keeps, [&] { return FDocuments.Selected().PageTree->GetPageCount(); });
}

int32_t TNorvex::SelectPage(int32_t page) {
  return Guard(0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    // An encrypted document's page is decrypted, with all it refers to, before it is used.
    if (document.Crypted()) document.PageTree->ReportPageObject();
    document.PageTree->SetCurrentPage(page);
    // The answer is 1 only when the page tree took the number; a page it did not move to leaves
    // CurrentPage different, and the answer is 0.
    return document.PageTree->CurrentPage == page ? 1 : 0;
  });
}

int32_t TNorvex::SelectedPage() { return FDocuments.Selected().PageTree->CurrentPage; }

double TNorvex::PageWidth() {
  return Guard(0.0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    return document.PageTree->GetPageWidth();
  });
}

double TNorvex::PageHeight() {
  return Guard(0.0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    return document.PageTree->GetPageHeight();
  });
}

int32_t TNorvex::FirstPageFacts(int32_t& pages, double& width, double& height) {
  return FirstPageAnswers(&pages, &width, &height, nullptr, nullptr, nullptr);
}

int32_t TNorvex::FirstPageView(double& width, double& height, int32_t& rotate) {
  return FirstPageAnswers(nullptr, nullptr, nullptr, &width, &height, &rotate);
}

int32_t TNorvex::FirstPageAnswers(int32_t* pages, double* mediaWidth, double* mediaHeight, double* viewWidth,
                                  double* viewHeight, int32_t* rotate) {
  // Every requested answer is zeroed first, so a failed open or a failed page lookup leaves 0 in
  // it.
  FLastErrorCode = 0;
  for (double* answer : {mediaWidth, mediaHeight, viewWidth, viewHeight})
    if (answer) *answer = 0;
  if (pages) *pages = 0;
  if (rotate) *rotate = 0;
  TPDFDocument* document = nullptr;
  const TPDFDictionary* root = nullptr;
  const TPDFIndRef* pagesRef = nullptr;
  // Objects by number, whatever their generation, as the direct-access reader fetches them.
  const TPDFPageWalk walk([&document](int32_t objNum, TPDFStructure*) -> TPDFObject* {
    TPDFIndObj* object = document->Objects.Find(objNum);
    return object ? document->GetLoadedValue(object) : nullptr;
  });
  // What an open reads: a refusal there fails the open.
  const bool opened = Guard(false, TCodeUse::Sets, [&] {
    document = &FDocuments.Selected();
    if (document->SecurityKind() == TSecurityKind::Unsupported || (document->Crypted() && !document->Opened()) ||
        !document->Trailer)
      return false;
    const TPDFDictionary* trailer = document->Trailer;
    const auto* catalog = As<TPDFDictionary>(walk.Resolved(trailer->GetValue("Root"), nullptr));
    if (!catalog) return false;
    walk.Resolved(trailer->GetValue("Info"), nullptr);
    if (const auto* form = As<TPDFDictionary>(walk.Resolved(catalog->GetValue("AcroForm"), nullptr)))
      walk.Resolved(form->GetValue("Fields"), nullptr);
    // The page tree root is looked for only when the catalog's type is Catalog and /Pages is an
    // indirect reference. Otherwise root stays null.
    if (catalog->GetTypeName() == "Catalog" && (pagesRef = As<TPDFIndRef>(catalog->GetValue("Pages")))) {
      root = As<TPDFDictionary>(walk.Fetch(pagesRef->ObjNum));
      if (root && root->GetTypeName() == "Pages") walk.Resolved(root->GetValue("Count"), nullptr);
    }
    return true;
  });
  if (!opened) return 0;
  // The page queries of an open handle: a failure gives that answer as 0.
  auto answer = [this](auto query) { return Guard(decltype(query())(), TCodeUse::Keeps, query); };
  if (pages) *pages = answer([&] { return walk.CountPages(root); });
  int32_t objNum = 0, genNum = 0;
  // Page 1 must be found and be a page object before any size or rotation is read. Even without
  // it, the call answers 1 once the open succeeded.
  if (answer([&] { return walk.FindPage(root, pagesRef, 1, objNum, genNum) && walk.IsPage(objNum); })) {
    if (mediaWidth) *mediaWidth = answer([&] { return walk.MediaDimension(objNum, true); });
    if (mediaHeight) *mediaHeight = answer([&] { return walk.MediaDimension(objNum, false); });
    if (viewWidth) *viewWidth = answer([&] { return walk.CropDimension(objNum, true); });
    if (viewHeight) *viewHeight = answer([&] { return walk.CropDimension(objNum, false); });
    if (rotate) *rotate = answer([&] { return walk.Rotation(objNum); });
  }
  return 1;
}

int32_t TNorvex::SignatureCount() {
  FLastErrorCode = 0;
  return Guard(0, TCodeUse::Keeps, [&] {
    TPDFDocument& document = FDocuments.Selected();
    if (document.SecurityKind() == TSecurityKind::Unsupported || !document.Trailer) return 0;
    const TPDFPageWalk::TFetch fetch = [&document](int32_t objNum, TPDFStructure*) -> TPDFObject* {
      TPDFIndObj* object = document.Objects.Find(objNum);
      return object ? document.GetLoadedValue(object) : nullptr;
    };
    // A /Root that is not an indirect reference gives a null catalog to the count.
    const TPDFIndRef* root = As<TPDFIndRef>(document.Trailer->GetValue("Root"));
    return CountSignedFields(fetch, root ? As<TPDFDictionary>(fetch(root->ObjNum, nullptr)) : nullptr);
  });
}
