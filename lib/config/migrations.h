#pragma once

#include <cstdint>
#include <span>

namespace qm::config {

struct Configuration;

// One step of the document format: the revision it produces, and the change
// that brings a document of the revision before it there (none for steps that
// only renumber).
struct migration {
  int64_t targetVersion;
  void (*convert)(Configuration& cfg);
};

class migrationSet {
 public:
  // steps must be in ascending order of target.
  explicit constexpr migrationSet(std::span<const migration> steps) : steps_(steps) {}

  // Runs, in ascending order of target, every step above the document's
  // version, setting the version after each. Never fails.
  void apply(Configuration& cfg) const;

  // The steps that apply runs for a document of that revision.
  std::span<const migration> stepsAfter(int64_t version) const;

 private:
  std::span<const migration> steps_;
};

// The steps from revision 11 to the current one.
const migrationSet& migrations();

}  // namespace qm::config
