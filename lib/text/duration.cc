#include "lib/text/duration.h"

#include <cstdint>

#include "lib/text/strconv.h"

namespace qm::text {

namespace {

// Appends whole, then, if frac (a count of 10^-digits units) is not zero, a
// point and its digits without trailing zeros.
void AppendFraction(std::string& out, uint64_t whole, uint64_t frac, int digits) {
  AppendUint(out, whole);
  if (frac == 0) return;
  while (frac % 10 == 0) {
    frac /= 10;
    --digits;
  }
  char buf[20];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  out.push_back('.');
  out.append(buf, static_cast<size_t>(digits));
}

}  // namespace

std::string DurationString(std::chrono::nanoseconds d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  std::string out;
  // The magnitude as unsigned, so that the most negative value has one too.
  uint64_t u = static_cast<uint64_t>(n);
  if (n < 0) {
    out.push_back('-');
    u = ~u + 1;
  }
  constexpr uint64_t kMicro = 1000;
  constexpr uint64_t kMilli = 1000 * kMicro;
  constexpr uint64_t kSecond = 1000 * kMilli;
  if (u < kMicro) {
    AppendUint(out, u);
    out.append("ns");
  } else if (u < kMilli) {
    AppendFraction(out, u / kMicro, u % kMicro, 3);
    out.append("\u00b5s");
  } else if (u < kSecond) {
    AppendFraction(out, u / kMilli, u % kMilli, 6);
    out.append("ms");
  } else {
    uint64_t secs = u / kSecond;
    uint64_t hours = secs / 3600;
    uint64_t minutes = secs / 60 % 60;
    if (hours > 0) {
      AppendUint(out, hours);
      out.push_back('h');
    }
    if (hours > 0 || minutes > 0) {
      AppendUint(out, minutes);
      out.push_back('m');
    }
    AppendFraction(out, secs % 60, u % kSecond, 9);
    out.push_back('s');
  }
  return out;
}

}  // namespace qm::text
