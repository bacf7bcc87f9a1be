// Run-length packing for the tests' file writers: values split into runs of
// alike values and literals of the rest, as many picture formats store them.
#pragma once

#include <cstddef>
#include <vector>

// Whether `count` alike values start at `at`.
template <typename T>
bool StartsRun(const std::vector<T>& values, size_t at, size_t count) {
  if (values.size() - at < count) return false;
  for (size_t i = 1; i < count; ++i)
    if (values[at + i] != values[at]) return false;
  return true;
}

// Calls run(count, value) for every stretch of at least `min_run` alike values
// and literal(first, count) for the values between; neither longer than
// `longest`.
template <typename T, typename Run, typename Literal>
void SplitRuns(const std::vector<T>& values, size_t min_run, size_t longest, Run run, Literal literal) {
  for (size_t at = 0; at < values.size();) {
    size_t n = 1;
    while (at + n < values.size() && n < longest && values[at + n] == values[at]) ++n;
    if (n >= min_run) {
      run(n, values[at]);
      at += n;
      continue;
    }
    const size_t first = at;
    while (at < values.size() && at - first < longest && !StartsRun(values, at, min_run)) ++at;
    literal(first, at - first);
  }
}
