// What the pool costs per value, told by the allocations a parse makes: this program's
// operator new counts them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "pdf/syntax/uPDFStructure.h"

namespace {
std::atomic<size_t> gAllocations{0};
}  // namespace

// The replacements below hand malloc's memory to free, which is right; the compiler, seeing
// both in one file, takes free for a mismatch of operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* place = std::malloc(size ? size : 1)) return place;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void operator delete(void* place) noexcept { std::free(place); }
void operator delete[](void* place) noexcept { ::operator delete(place); }
void operator delete(void* place, size_t) noexcept { ::operator delete(place); }
void operator delete[](void* place, size_t) noexcept { ::operator delete(place); }

namespace {

struct TSmallValueCase {
  const char* Name;
  const char* Item;
};

class SmallValues : public ::testing::TestWithParam<TSmallValueCase> {};

// Each value of an array of many small values (an empty or short string, a small integer, a
// short name, a keyword, a reference, an empty container) costs the pool no allocation of its
// own: together they take a few blocks and the slots that list them.
TEST_P(SmallValues, CostNoAllocationEach) {
  constexpr size_t kValues = 20000;
  std::string text = "[";
  for (size_t i = 0; i < kValues; ++i) (text += GetParam().Item) += ' ';
  text += ']';
  for (bool withSpans : {false, true}) {
    TPDFStructure pool;
    TPDFTextSpans spans;
    const size_t before = gAllocations.load();
    const TPDFObject* value = withSpans ? pool.Parse(text.data(), text.size(), spans) : pool.Parse(text);
    const size_t made = gAllocations.load() - before;
    const auto* array = As<TPDFArray>(value);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->Count(), static_cast<int32_t>(kValues));
    EXPECT_LT(made, kValues / 50) << GetParam().Name << (withSpans ? " with spans" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Pool, SmallValues,
                         ::testing::Values(TSmallValueCase{"EmptyString", "()"}, TSmallValueCase{"ShortString", "(abc)"},
                                           TSmallValueCase{"EmptyHexString", "<>"}, TSmallValueCase{"SmallInteger", "7"},
                                           TSmallValueCase{"NegativeInteger", "-12"}, TSmallValueCase{"Name", "/N"},
                                           TSmallValueCase{"Keyword", "null"}, TSmallValueCase{"Boolean", "true"},
                                           TSmallValueCase{"Reference", "5 0 R"},
                                           TSmallValueCase{"EmptyArray", "[]"},
                                           TSmallValueCase{"EmptyDictionary", "<<>>"}),
                         [](const ::testing::TestParamInfo<TSmallValueCase>& c) { return std::string(c.param.Name); });

// A disposed value's place serves the next value of its kind, and a recycled pool makes its
// values again in the memory it has: neither allocates for the values themselves.
TEST(Pool, DisposedAndRecycledPlacesAreUsedAgain) {
  TPDFStructure pool;
  std::string text = "[";
  for (int i = 0; i < 500; ++i) text += " () 1 /A 2 0 R null";
  text += " ]";
  ASSERT_NE(pool.Parse(text), nullptr);
  pool.Dispose(pool.NewString("held", 0));
  size_t before = gAllocations.load();
  TPDFString* again = pool.NewString(std::string("next"), 1);
  EXPECT_EQ(gAllocations.load() - before, 0u);
  EXPECT_EQ(again->ToText(), "<6E657874>");

  pool.Recycle();
  before = gAllocations.load();
  for (int i = 0; i < 500; ++i) {
    pool.NewString(std::string(), 0);
    pool.NewNumeric(i);
    pool.NewName(std::string("A"));
    pool.NewIndRef(2, 0);
    pool.NewNull();
  }
  EXPECT_EQ(gAllocations.load() - before, 0u);
  EXPECT_EQ(pool.Count(), 2500);
  EXPECT_EQ(pool.GetObject(2499)->ToText(), "null");
}

}  // namespace
