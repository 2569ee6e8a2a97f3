/*
 * Answers page-tree questions for a reader that supplies objects only through FFetch, parsing each
 * into a pool the caller gives or into a scratch pool that goes when the call ends. FindPage
 * descends from the root by subtracting the /Count of /Pages kids. The box and rotation queries
 * read their keys through InheritedEntry's climb along /Parent. Each walk is capped at
 * kMaxTreeDepth steps and remembers the object numbers it entered, so a looping tree ends instead
 * of running forever.
 */
#include "pdf/file/uPDFPageWalk.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

TPDFObject* TPDFPageWalk::Resolved(TPDFObject* value, TPDFStructure* pool) const {
  // Only one level is followed; a reference that fetches to another reference is returned as that
  // reference.
  if (const TPDFIndRef* ref = As<TPDFIndRef>(value)) return FFetch(ref->ObjNum, pool);
  return value;
}

int32_t TPDFPageWalk::CountPages(const TPDFDictionary* pages) const {
  if (!pages) return 1;
  TPDFStructure scratch;
  const TPDFNumeric* count = As<TPDFNumeric>(Resolved(pages->GetValue("Count"), &scratch));
  // A /Count that is missing or not a number counts as a single page.
  return count ? count->AsInteger() : 1;
}

bool TPDFPageWalk::FindPage(const TPDFDictionary* pages, const TPDFIndRef* pagesRef, int32_t n, int32_t& objNum,
                            int32_t& genNum) const {
  if (n < 1 || !pages) return false;
  // The walk parses into a scratch pool that goes when it ends; only the result stays.
  TPDFStructure scratch;
  int64_t accumulated = 0;
  const TPDFDictionary* node = pages;
  const TPDFIndRef* lastKid = nullptr;
  // Nodes already descended into: a /Kids loop ends the walk instead of running forever.
  std::unordered_set<int32_t> visited;
  if (pagesRef) visited.insert(pagesRef->ObjNum);
  for (int depth = 0; node && depth < kMaxTreeDepth; ++depth) {
    const TPDFArray* kids = As<TPDFArray>(Resolved(node->GetValue("Kids"), &scratch));
    if (!kids) break;
    const TPDFDictionary* reached = nullptr;
    int64_t reachedCount = 0;
    bool reachedPage = false;
    // Each level adds each kid's page count until the total reaches n; the kid that reaches it is
    // either page n or the subtree holding it. For n = 2 under kids [A (/Pages /Count 3), B
    // (/Page)], A brings the total to 3, so A is entered with the total set back to 0, and there
    // its second /Page kid makes it 2.
    for (int32_t i = 0; i < kids->Count() && accumulated < n; ++i) {
      const TPDFIndRef* kidRef = As<TPDFIndRef>(kids->GetItem(i));
      lastKid = kidRef;
      int64_t count = 0;
      const TPDFDictionary* kid = kidRef ? As<TPDFDictionary>(FFetch(kidRef->ObjNum, &scratch)) : nullptr;
      std::string type = kid ? kid->GetTypeName() : std::string();
      if (type == "Pages") {
        const TPDFNumeric* kidCount = As<TPDFNumeric>(Resolved(kid->GetValue("Count"), &scratch));
        // A kid of any other type, or one that cannot be fetched, adds 0 and is stepped over.
        count = kidCount ? kidCount->AsInteger() : 0;
      } else if (type == "Page") {
        count = 1;
      }
      accumulated += count;
      reached = kid;
      reachedCount = count;
      reachedPage = type == "Page";
    }
    if (accumulated < n || !lastKid) break;
    if (reachedPage) break;
    // The total is set back to the pages before the subtree, so the next level counts on from
    // there.
    accumulated -= reachedCount;
    // When the descent stops here the total has already been set back below n, so the check after
    // the loop fails.
    if (!reached || !visited.insert(lastKid->ObjNum).second) break;
    node = reached;
  }
  // The total equals n when the descent stopped on the /Page kid it was counting to.
  if (accumulated != n || !lastKid) return false;
  const TPDFIndRef* result = lastKid;
  const TPDFDictionary* last = As<TPDFDictionary>(FFetch(lastKid->ObjNum, &scratch));
  // When the last reference names a /Pages node, its first kid's reference is given instead.
  if (last && last->GetTypeName() == "Pages") {
    const TPDFArray* kids = As<TPDFArray>(Resolved(last->GetValue("Kids"), &scratch));
    const TPDFIndRef* firstKid = kids && kids->Count() > 0 ? As<TPDFIndRef>(kids->GetItem(0)) : nullptr;
    if (firstKid) result = firstKid;
  }
  objNum = result->ObjNum;
  genNum = result->GenNum;
  return true;
}

bool TPDFPageWalk::IsPage(int32_t objNum) const {
  TPDFStructure scratch;
  const TPDFDictionary* dictionary = As<TPDFDictionary>(FFetch(objNum, &scratch));
  return dictionary && dictionary->GetTypeName() == "Page";
}

TPDFObject* TPDFPageWalk::InheritedEntry(int32_t pageNum, const std::string& key, TPDFStructure* pool) const {
  TPDFDictionary* node = As<TPDFDictionary>(FFetch(pageNum, pool));
  // Nodes already looked at: a /Parent loop ends the search.
  std::unordered_set<int32_t> visited{pageNum};
  for (int depth = 0; node && depth < kMaxTreeDepth; ++depth) {
    // The key found nearest the page wins, so a page's own value hides any value set on its
    // ancestors.
    if (TPDFObject* value = Resolved(node->GetValue(key), pool)) return value;
    TPDFObject* parent = node->GetValue("Parent");
    if (const TPDFIndRef* parentRef = As<TPDFIndRef>(parent)) {
      // Only parents named by reference are tracked; a direct parent dictionary is bounded by the
      // depth limit alone.
      if (!visited.insert(parentRef->ObjNum).second) break;
    }
    node = As<TPDFDictionary>(Resolved(parent, pool));
  }
  return nullptr;
}

double TPDFPageWalk::CropDimension(int32_t pageNum, bool width) const {
  TPDFStructure scratch;
  const TPDFRectangle media(As<TPDFArray>(InheritedEntry(pageNum, "MediaBox", &scratch)));
  if (!media.IsValid()) return 0;
  // Corners in either order.
  const double a = width ? media.Left() : media.Bottom(), b = width ? media.Right() : media.Top();
  const double low = std::min(a, b), high = std::max(a, b);
  const TPDFRectangle crop(As<TPDFArray>(InheritedEntry(pageNum, "CropBox", &scratch)));
  if (!crop.IsValid()) return high - low;
  // Each edge of the crop box is moved inside the media box (a crop box outside it leaves
  // nothing of that side, as other readers show it).
  const double c = width ? crop.Left() : crop.Bottom(), d = width ? crop.Right() : crop.Top();
  auto clip = [&](double edge) { return std::clamp(edge, low, high); };
  // For a media box [0 0 612 792] and a crop box [-10 0 700 500], the width is 612 - 0 = 612. A
  // crop box lying wholly right of the media box clamps both edges to 612 and gives 0.
  return clip(std::max(c, d)) - clip(std::min(c, d));
}

double TPDFPageWalk::MediaDimension(int32_t pageNum, bool width) const {
  TPDFStructure scratch;
  TPDFRectangle box(As<TPDFArray>(InheritedEntry(pageNum, "MediaBox", &scratch)));
  if (!box.IsValid()) return 0;
  return width ? box.Width() : box.Height();
}

int32_t TPDFPageWalk::Rotation(int32_t pageNum) const {
  TPDFStructure scratch;
  const TPDFNumeric* rotate = As<TPDFNumeric>(InheritedEntry(pageNum, "Rotate", &scratch));
  // A whole number of 32 bits, as other readers take it; anything else is no rotation.
  if (!rotate || !std::isfinite(rotate->Value) || rotate->Value != std::floor(rotate->Value) ||
      rotate->Value < INT32_MIN || rotate->Value > INT32_MAX)
    return 0;
  // The C++ remainder keeps the sign, so -90 stays -90 and is moved to 270; 450 gives 90.
  const int64_t degrees = static_cast<int64_t>(rotate->Value) % 360;
  return static_cast<int32_t>(degrees < 0 ? degrees + 360 : degrees);
}
