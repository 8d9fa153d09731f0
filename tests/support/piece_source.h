#pragma once

// Test support: a document streamed a few bytes at a time, as the slowest
// stream would give it, so that the pieces cut its markup everywhere.
// Header-only, shared by the tests of the XML reader and its fuzz target.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/text/xml_tokenizer.h"

namespace qm::testsupport {

class PieceSource final : public text::xml::Source {
 public:
  PieceSource(std::string_view doc, size_t piece) : doc_(doc), piece_(piece) {}

  Result<size_t> Read(char* buf, size_t n, uint64_t offset) override {
    if (offset >= doc_.size()) return {0, {}};
    size_t k = std::min({n, piece_, doc_.size() - static_cast<size_t>(offset)});
    std::copy_n(doc_.data() + offset, k, buf);
    return {k, {}};
  }

 private:
  std::string_view doc_;
  size_t piece_;
};

}  // namespace qm::testsupport
