#include "lib/platform/processors.h"

#include <atomic>
#include <charconv>

namespace qm::platform {

// What the system says, asked once (processors_posix.cc, processors_win32.cc).
unsigned SystemProcessors();

namespace {

std::atomic<unsigned> for_testing{0};

// A build without threads (QMCFG_THREADS off) counts one processor, so
// that nothing is ever split.
constexpr bool kThreadsBuilt = QMCFG_THREADS_BUILT;

}  // namespace

bool ThreadsBuilt() {
  return kThreadsBuilt;
}

unsigned UsableProcessors() {
  if (!kThreadsBuilt) return 1;
  if (unsigned n = for_testing.load(std::memory_order_relaxed)) return n;
  static const unsigned n = SystemProcessors();
  return n;
}

void SetUsableProcessorsForTesting(unsigned n) {
  for_testing.store(n, std::memory_order_relaxed);
}

unsigned ProcessorsOfCfsQuota(int64_t quota_us, int64_t period_us) {
  if (quota_us <= 0 || period_us <= 0) return 0;
  const int64_t n = (quota_us + period_us - 1) / period_us;
  return n > 0xFFFF ? 0xFFFF : static_cast<unsigned>(n);
}

unsigned ProcessorsOfCpuMax(std::string_view cpu_max) {
  // "<quota> <period>", the quota "max" for none.
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
    cpu_max.remove_suffix(1);
  }
  const size_t space = cpu_max.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view quota = cpu_max.substr(0, space), period = cpu_max.substr(space + 1);
  int64_t q = 0, p = 0;
  auto whole = [](std::string_view text, int64_t& v) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
  };
  if (!whole(quota, q) || !whole(period, p)) return 0;
  return ProcessorsOfCfsQuota(q, p);
}

}  // namespace qm::platform
