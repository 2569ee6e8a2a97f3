#include "pdf/write/uPDFXRefLayout.h"

namespace {

// The first subsection lists free numbers up to twice the objects' count and this many more.
constexpr int64_t kDenseSlack = 65536;

}  // namespace

std::vector<std::pair<int32_t, int32_t>> XRefSubsections(const std::vector<int32_t>& numbers) {
  const int64_t denseLimit = 2 * static_cast<int64_t>(numbers.size()) + kDenseSlack;
  size_t i = 0;
  int32_t denseEnd = 1;
  for (; i < numbers.size() && numbers[i] < denseLimit; ++i) denseEnd = numbers[i] + 1;
  std::vector<std::pair<int32_t, int32_t>> subsections{{0, denseEnd}};
  for (; i < numbers.size(); ++i) {
    auto& last = subsections.back();
    if (static_cast<int64_t>(numbers[i]) == int64_t{last.first} + last.second) {
      ++last.second;
    } else {
      subsections.emplace_back(numbers[i], 1);
    }
  }
  return subsections;
}
