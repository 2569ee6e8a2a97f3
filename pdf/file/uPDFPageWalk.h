#pragma once
// Page queries over a page tree whose objects come through a fetch function: the page count,
// the reference of page n, the entries a page inherits and its media box. The direct-access
// document asks them of its file; the facade asks them of a loaded document, with the same
// answers.
#include <cstdint>
#include <functional>
#include <string>

#include "pdf/syntax/uPDFStructure.h"

class TPDFPageWalk {
 public:
  // Depth of the page tree beyond which a walk gives up.
  static constexpr int kMaxTreeDepth = 256;
  // The object of a number (whatever its generation), parsed into pool where it must be
  // parsed; none when there is none.
  using TFetch = std::function<TPDFObject*(int32_t objNum, TPDFStructure* pool)>;

  explicit TPDFPageWalk(TFetch fetch) : FFetch(std::move(fetch)) {}

  TPDFObject* Fetch(int32_t objNum, TPDFStructure* pool = nullptr) const { return FFetch(objNum, pool); }
  // A reference resolved one level through fetch; any other value as it is.
  TPDFObject* Resolved(TPDFObject* value, TPDFStructure* pool) const;
  // The /Count of the tree's root pages (the object pagesRef names); 1 without a root or a count.
  int32_t CountPages(const TPDFDictionary* pages) const;
  // The number and generation of page n (1-based) under the root pages; false when the walk
  // does not reach it.
  bool FindPage(const TPDFDictionary* pages, const TPDFIndRef* pagesRef, int32_t n, int32_t& objNum,
                int32_t& genNum) const;
  // True when the object is a dictionary of /Type /Page.
  bool IsPage(int32_t objNum) const;
  // The key's value on the page object or the nearest ancestor that has it, resolved into pool.
  TPDFObject* InheritedEntry(int32_t pageNum, const std::string& key, TPDFStructure* pool) const;
  // The width or height of the page's (inherited) /MediaBox; 0 without a valid one.
  double MediaDimension(int32_t pageNum, bool width) const;
  // The width or height of the page's visible region: its (inherited) /CropBox cut to the
  // media box (the media box without a crop box inside it); 0 without a valid media box.
  double CropDimension(int32_t pageNum, bool width) const;
  // The page's (inherited) /Rotate in degrees clockwise, 0 to 359; 0 without a whole number.
  int32_t Rotation(int32_t pageNum) const;

 private:
  TFetch FFetch;
};
