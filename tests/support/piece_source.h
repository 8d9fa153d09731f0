#pragma once

// Test support: a document streamed a few bytes at a time, as the slowest
// stream would give it, so that the pieces cut its markup everywhere.
// Header-only, shared by the tests of the XML reader and its fuzz target.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "lib/text/xml_tokenizer.h"

namespace qm::testsupport {

class PieceSource final : public text::xml::Source {
 public:
  PieceSource(std::string_view doc, size_t piece) : rest_(doc), piece_(piece) {}

  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min({n, piece_, rest_.size()});
    std::copy_n(rest_.data(), k, buf);
    rest_.remove_prefix(k);
    return {k, {}};
  }

 private:
  std::string_view rest_;
  size_t piece_;
};

}  // namespace qm::testsupport
