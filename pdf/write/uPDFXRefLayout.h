#pragma once
// How a written cross-reference table lists the object numbers in use, so that its size
// follows the objects a file holds and not the highest number one of them has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The subsections (first number, count) of a table of the numbers in use (ascending, each
// once, all above 0): one from 0 that runs up to the highest number in use while the table
// stays small beside the objects (the numbers between listed as free), then one per run of
// consecutive numbers above it. When no number lies far above the others, that is a single
// subsection from 0 to the highest number.
std::vector<std::pair<int32_t, int32_t>> XRefSubsections(const std::vector<int32_t>& numbers);

// Sorts records by their number (number(record), stably) and keeps the last record of each
// number: the one written last under a number is the one a table lists.
template <class TRecord, class TNumberOf>
void KeepLastOfEachNumber(std::vector<TRecord>& records, TNumberOf number) {
  std::stable_sort(records.begin(), records.end(),
                   [&](const TRecord& a, const TRecord& b) { return number(a) < number(b); });
  size_t kept = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (kept > 0 && number(records[kept - 1]) == number(records[i])) records[kept - 1] = records[i];
    else records[kept++] = records[i];
  }
  records.resize(kept);
}
