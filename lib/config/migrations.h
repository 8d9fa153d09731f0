#pragma once

#include <cstdint>
#include <vector>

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
  explicit migrationSet(std::vector<migration> steps);

  // Runs, in ascending order of target, every step above the document's
  // version, setting the version after each. Never fails.
  void apply(Configuration& cfg) const;

 private:
  std::vector<migration> steps_;  // kept in ascending order of target
};

// The steps from revision 11 to the current one.
const migrationSet& migrations();

}  // namespace qm::config
