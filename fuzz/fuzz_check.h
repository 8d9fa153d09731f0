#pragma once

// What the fuzz targets share: a property that fails stops the run with a
// message, which the fuzzing engine records together with the input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qm::fuzz {

[[noreturn]] inline void Fail(std::string_view what, std::string_view a = {},
                              std::string_view b = {}) {
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!a.empty()) std::fprintf(stderr, "--- first\n%.*s\n", static_cast<int>(a.size()), a.data());
  if (!b.empty()) std::fprintf(stderr, "--- second\n%.*s\n", static_cast<int>(b.size()), b.data());
  std::abort();
}

inline void Check(bool ok, std::string_view what, std::string_view a = {},
                  std::string_view b = {}) {
  if (!ok) Fail(what, a, b);
}

}  // namespace qm::fuzz
