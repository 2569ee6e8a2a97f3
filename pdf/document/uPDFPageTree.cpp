#include "pdf/document/uPDFPageTree.h"

#include <cmath>
#include <unordered_set>


namespace {

// A /Count (one level resolved) as an integer; 0 when it is not a number.
int32_t CountOf(TPDFDictionary* node) {
  TPDFNumeric* count = As<TPDFNumeric>(node->GetValue("Count", true));
  return count ? count->AsInteger() : 0;
}

// An element of a box array: a direct number, else 0.
double BoxItem(TPDFArray* box, int32_t index) {
  TPDFNumeric* number = As<TPDFNumeric>(box->GetItem(index));
  return number ? number->Value : 0;
}

}  // namespace

TPDFPageTree::TPDFPageTree(TPDFDictionary* root) {
  if (root) {
    Structure = root->Owner;
    Root = root;
    SetCurrentPage(1);
  }
}

int32_t TPDFPageTree::GetPageCount() {
  int32_t count = Root ? CountOf(Root) : 0;
  if (count < 0) count = 0;
  if (count < FCacheSlots) {
    for (auto it = PageCache.begin(); it != PageCache.end();) {
      if (it->first >= count) it = PageCache.erase(it);
      else ++it;
    }
  }
  FCacheSlots = count;
  return count;
}

void TPDFPageTree::ResetPageCache() {
  PageCache.clear();
  FCacheSlots = 0;
}

TPDFDictionary* TPDFPageTree::FindPageDictionary(int32_t pageNumber) {
  if (pageNumber <= 0) return nullptr;
  if (pageNumber > GetPageCount()) return nullptr;
  LastParent = Root;
  TPDFDictionary* page = nullptr;
  if (TPDFArray* kids = As<TPDFArray>(Root->GetValue("Kids", true))) page = WalkKids(kids, pageNumber);
  if (page) PageCache[pageNumber - 1] = page;
  else PageCache.erase(pageNumber - 1);
  return page;
}

// Walks /Kids arrays in order, counting pages, and descends into the /Pages node whose
// /Count holds the page; it never comes back up. An array met twice on the way down is a
// loop in the tree and ends the walk with none.
TPDFDictionary* TPDFPageTree::WalkKids(TPDFArray* kids, int32_t pageNumber) {
  std::unordered_set<const TPDFArray*> descended{kids};
  int64_t counter = 0;
  for (int32_t i = 0; i < kids->Count(); ++i) {
    TPDFIndRef* ref = As<TPDFIndRef>(kids->GetItem(i));
    if (!ref) continue;
    LastRefObjNum = ref->ObjNum;
    LastRefGenNum = ref->GenNum;
    TPDFDictionary* node = As<TPDFDictionary>(ref->Resolve());
    if (!node) continue;
    TPDFName* type = As<TPDFName>(node->GetValue("Type"));
    if (!type) continue;
    if (type->Value == "Pages") {
      const int32_t count = CountOf(node);
      if (counter + count < pageNumber) {
        counter += count;
        continue;
      }
      TPDFArray* inner = As<TPDFArray>(node->GetValue("Kids", true));
      if (!inner) continue;
      if (!descended.insert(inner).second) return nullptr;
      LastParent = node;
      kids = inner;
      i = -1;
    } else if (type->Value == "Page") {
      if (counter + 1 == pageNumber) return node;
      ++counter;
    }
  }
  return nullptr;
}

void TPDFPageTree::SetCurrentPage(int32_t pageNumber) {
  WidthKnown = false;
  HeightKnown = false;
  if (pageNumber < 1 || pageNumber > GetPageCount()) pageNumber = CurrentPage;
  CurrentPageDict = nullptr;
  if (pageNumber >= 1) {
    auto cached = PageCache.find(pageNumber - 1);
    CurrentPageDict = cached != PageCache.end() ? cached->second : FindPageDictionary(pageNumber);
  }
  if (CurrentPageDict) CurrentPage = pageNumber;
}

void TPDFPageTree::ReportPageObject() {
  if (OnNeedObject) OnNeedObject(LastRefObjNum, LastRefGenNum);
}

void TPDFPageTree::LoadDefaultSize() {
  DefaultWidth = 612;
  DefaultHeight = 792;
  if (!Root) return;
  if (TPDFArray* box = As<TPDFArray>(Root->GetValue("MediaBox"))) {
    DefaultWidth = std::fabs(BoxItem(box, 2) - BoxItem(box, 0));
    DefaultHeight = std::fabs(BoxItem(box, 3) - BoxItem(box, 1));
  }
}

// |box[2] - box[0]| (width) or |box[3] - box[1]| (height) of the first /MediaBox up the
// /Parent chain; without one the page receives the default box and the default size answers.
double TPDFPageTree::PageDimension(bool height) {
  const int low = height ? 1 : 0;
  TPDFArray* box = nullptr;
  TPDFDictionary* node = CurrentPageDict;
  for (int step = 0; node && step < kMaxParentSteps; ++step) {
    box = As<TPDFArray>(node->GetValue("MediaBox", true));
    if (box) break;
    node = As<TPDFDictionary>(node->GetValue("Parent", true));
  }
  if (box) return std::fabs(BoxItem(box, low + 2) - BoxItem(box, low));
  // Without a box the default size answers; the page itself is left as it is.
  LoadDefaultSize();
  return height ? DefaultHeight : DefaultWidth;
}

double TPDFPageTree::GetPageWidth() {
  if (WidthKnown) return CachedWidth;
  if (!CurrentPageDict) return 0;
  CachedWidth = PageDimension(false);
  WidthKnown = true;
  return CachedWidth;
}

double TPDFPageTree::GetPageHeight() {
  if (HeightKnown) return CachedHeight;
  if (!CurrentPageDict) return 0;
  CachedHeight = PageDimension(true);
  HeightKnown = true;
  return CachedHeight;
}
