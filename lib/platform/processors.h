#pragma once

#include <cstdint>
#include <string_view>

namespace qm::platform {

// The processors this process may use: those of its affinity mask, and on
// Linux no more than its control group's CPU quota allows (a container or
// a CI runner limited to one or two CPUs sees one or two, not the
// machine's). At least 1. Asked of the system once, the first time.
unsigned UsableProcessors();

// For tests: from now on the count is n, whatever the system says (0: the
// system's again). A program built without threads counts 1 all the same.
void SetUsableProcessorsForTesting(unsigned n);

// Whether the program was built to split work over threads (the CMake
// option QMCFG_THREADS).
bool ThreadsBuilt();

// The processors a CPU quota allows, rounded up: from the text of a cgroup
// v2 cpu.max file ("max 100000", "150000 100000"), or from the quota and
// period of cgroup v1 (a quota of -1 is none). 0 when there is no quota or
// the text does not read as one.
unsigned ProcessorsOfCpuMax(std::string_view cpu_max);
unsigned ProcessorsOfCfsQuota(int64_t quota_us, int64_t period_us);

}  // namespace qm::platform
