/*
 * Compares text already read with a second read of the same file, and lets a failed head check
 * stand only if that comparison succeeds.
 */
#include "lib/platform/settle.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qm::platform {

Result<bool> ReadsSameAgain(std::string_view text, const PositionedRead& read_at) {
  constexpr size_t kBlock = 64 * 1024;
  auto buf = std::make_unique<char[]>(kBlock);
  for (size_t at = 0; at < text.size();) {
    const size_t want = std::min(kBlock, text.size() - at);
    Result<size_t> r = read_at(buf.get(), want, at);
    if (r.error) return {false, r.error};
    if (r.value < want || std::memcmp(buf.get(), text.data() + at, want) != 0) return {false, {}};
    at += want;
  }
  // Nothing after it either.
  Result<size_t> r = read_at(buf.get(), 1, text.size());
  if (r.error) return {false, r.error};
  return {r.value == 0, {}};
}

HeadCheck CheckedTwice(const HeadCheck& check, const PositionedRead& read_at) {
  return [check, read_at](std::string_view head) {
    Error err = check(head);
    // A head that passes costs no second read.
    if (!err) return err;
    // Only the head is compared, not what follows it.
    Result<bool> same =
        ReadsSameAgain(head, [&](char* buf, size_t n, uint64_t offset) -> Result<size_t> {
          // ReadsSameAgain asks for one byte past its text; answering 0 at the head's end keeps a
          // longer file from counting as a difference.
          if (offset >= head.size()) return {0, {}};
          return read_at(buf, std::min<size_t>(n, head.size() - offset), offset);
        });
    // A failed reread also leaves value false, so the check's error is dropped then too.
    return same.value ? err : Error();
  };
}

}  // namespace qm::platform
