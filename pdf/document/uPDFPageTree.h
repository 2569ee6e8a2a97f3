#pragma once
// The page tree of one in-memory document: counts the pages, finds the page dictionary of a
// page number through the /Kids arrays, and keeps one page selected with its size.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/syntax/uPDFStructure.h"

class TPDFPageTree {
 public:
  using TObjectEvent = std::function<void(int32_t objNum, int32_t genNum)>;

  // Steps up the /Parent chain before a size query gives up (a bound for looping trees).
  static constexpr int kMaxParentSteps = 1000;

  // Builds the tree on the root /Pages node (or none) and selects page 1.
  explicit TPDFPageTree(TPDFDictionary* root = nullptr);
  TPDFPageTree(const TPDFPageTree&) = delete;
  TPDFPageTree& operator=(const TPDFPageTree&) = delete;

  int32_t GetPageCount();
  TPDFDictionary* FindPageDictionary(int32_t pageNumber);
  // Selects the page; nothing in the document changes.
  void SetCurrentPage(int32_t pageNumber);
  // Width and height of the selected page; 0 when no page is selected.
  double GetPageWidth();
  double GetPageHeight();
  void ReportPageObject();
  void ResetPageCache();
  void LoadDefaultSize();

  int32_t LastRefObjNum = 0;
  int32_t LastRefGenNum = 0;
  double DefaultWidth = 612;
  double DefaultHeight = 792;
  TPDFStructure* Structure = nullptr;
  TPDFDictionary* Root = nullptr;
  int32_t CurrentPage = 0;
  TPDFDictionary* LastParent = nullptr;
  TPDFDictionary* CurrentPageDict = nullptr;
  TObjectEvent OnNeedObject;
  double CachedWidth = 0;
  double CachedHeight = 0;
  bool WidthKnown = false;
  bool HeightKnown = false;

 private:
  TPDFDictionary* WalkKids(TPDFArray* kids, int32_t pageNumber);
  double PageDimension(bool height);

  // Page dictionaries found so far, by page number - 1 (only filled slots are held, so a
  // hostile /Count costs nothing); FCacheSlots is the slot count the last page count set.
  std::unordered_map<int32_t, TPDFDictionary*> PageCache;
  int32_t FCacheSlots = 0;
};
