// The bounded cache both engines keep their object streams in: the least recently used go
// first once the bytes or the count pass their bound, and the newest always stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/file/uPDFObjectStream.h"

namespace {

struct TSized {
  size_t Size = 0;
  size_t Bytes() const { return Size; }
};
using TCache = TObjectStreamCache<int32_t, TSized>;
constexpr size_t kEntry = sizeof(TCache::TEntry);

// The keys kept, each looked up (and so made the most recently used) in turn.
std::vector<int32_t> Kept(TCache& cache, const std::vector<int32_t>& keys) {
  std::vector<int32_t> kept;
  for (int32_t key : keys)
    if (cache.Find(key)) kept.push_back(key);
  return kept;
}

}  // namespace

TEST(ObjectStreamCache, TheLeastRecentlyUsedGoBeyondTheBounds) {
  const struct {
    const char* Name;
    size_t MaxBytes, MaxCount, Size;
    std::vector<int32_t> Kept;  // of 1..4 added in order after 1 was looked up again before 4
  } cases[] = {
      {"within both bounds", 100 * kEntry, 10, 0, {1, 2, 3, 4}},
      {"count", 100 * kEntry, 3, 0, {1, 3, 4}},
      {"bytes", 3 * (kEntry + 1000), 10, 1000, {1, 3, 4}},
      {"the newest stays past the bytes", 10, 10, 1000, {4}},
  };
  for (const auto& c : cases) {
    TCache cache(c.MaxBytes, c.MaxCount);
    for (int32_t key = 1; key <= 4; ++key) {
      if (key == 4) cache.Find(1);
      cache.Add(key, TSized{c.Size}, nullptr);
    }
    EXPECT_EQ(Kept(cache, {1, 2, 3, 4}), c.Kept) << c.Name;
    EXPECT_EQ(cache.Count(), c.Kept.size()) << c.Name;
  }
}

TEST(ObjectStreamCache, AddingAgainReplacesAndDroppingForgets) {
  TCache cache(3 * kEntry, 10);
  cache.Add(1, TSized{0}, nullptr);
  cache.Add(1, TSized{0}, nullptr);
  cache.Add(2, TSized{0}, nullptr);
  cache.Add(3, TSized{0}, nullptr);  // three entries' bytes: within the bound once 1 is one entry
  EXPECT_EQ(cache.Count(), 3u);
  cache.Drop(2);
  EXPECT_EQ(Kept(cache, {1, 2, 3}), (std::vector<int32_t>{1, 3}));
  std::string text = "left over";
  EXPECT_FALSE(cache.MemberText(*cache.Find(1), 0, 5, 1, text));  // no members: no object stream
  EXPECT_TRUE(text.empty());
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
}
