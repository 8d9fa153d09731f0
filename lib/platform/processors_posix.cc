#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>

#include "lib/platform/processors.h"

namespace qm::platform {

unsigned SystemProcessors();

namespace {

// A small file of the system, whole; "" when it cannot be read.
std::string ReadSmall(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0 || out.size() > (1u << 16)) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// The processors of the affinity mask, for masks of any size.
unsigned AffinityProcessors() {
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (::sched_getaffinity(0, size, set) == 0) {
      const int n = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return n > 0 ? static_cast<unsigned>(n) : 1;
    }
    CPU_FREE(set);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The least quota on the way from this process's control group up to the
// root, as processors; 0 without one. cgroup v2 names the group on a line
// "0::<path>" of /proc/self/cgroup; v1 on a line whose controllers include
// "cpu".
unsigned QuotaProcessors() {
  const std::string groups = ReadSmall("/proc/self/cgroup");
  unsigned least = 0;
  auto take = [&](unsigned n) {
    if (n > 0 && (least == 0 || n < least)) least = n;
  };
  std::string_view rest = groups;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string path(line.substr(second + 1));
    if (controllers.empty()) {
      for (;;) {
        take(ProcessorsOfCpuMax(ReadSmall("/sys/fs/cgroup" + path + "/cpu.max")));
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
      }
      continue;
    }
    bool cpu = false;
    for (std::string_view c = controllers; !c.empty();) {
      const std::string_view name = c.substr(0, c.find(','));
      cpu = cpu || name == "cpu";
      c.remove_prefix(std::min(c.size(), name.size() + 1));
    }
    if (!cpu) continue;
    for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
      const std::string dir = mount + path;
      const std::string quota = ReadSmall(dir + "/cpu.cfs_quota_us");
      const std::string period = ReadSmall(dir + "/cpu.cfs_period_us");
      if (quota.empty() || period.empty()) continue;
      take(ProcessorsOfCpuMax(quota.substr(0, quota.find('\n')) + " " + period));
      break;
    }
  }
  return least;
}

}  // namespace

unsigned SystemProcessors() {
  const unsigned affinity = AffinityProcessors();
  const unsigned quota = QuotaProcessors();
  return quota > 0 ? std::min(affinity, quota) : affinity;
}

}  // namespace qm::platform
