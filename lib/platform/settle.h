#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "lib/platform/os.h"
#include "lib/util/error.h"

// Reading a file that another process may be writing at the same time.
//
// A change is seen by the file's length and the time of its last change,
// taken when it is opened and again when it has been read. That misses one
// case: a single write that was already running when the file was opened.
// The system sets the time when such a write starts, and an in-place
// rewrite leaves the length as it was, so both look the same before and
// after, while the text read mixes the old bytes with the new. Version
// control tools know this as the racy timestamp: a file whose last change is
// not clearly older than the moment it was looked at may still be in the
// middle of a write. So such a file is read once more and compared; it
// counts as read when two reads agree, and as changed while it was read
// when they still differ after a few tries. Files that were not changed
// recently pay nothing.
namespace qm::platform {

// How long a write may take, at most, for a file last changed that long
// before it was opened to count as settled: a large write to a slow disk or
// a network share, and the two seconds by which some file systems round
// their times.
inline constexpr int64_t kSettleNanoseconds = int64_t{5} * 1000 * 1000 * 1000;

// Reads of a file that keeps changing, before it is reported changed.
inline constexpr int kMostReadsOfAChangingFile = 4;

// Whether a file last changed at changed (nanoseconds since the epoch) may
// still be being written when it is opened at opened: whether its last
// change is not clearly older. A time in the future (a clock set wrong, a
// network share's own clock) may be.
inline bool MayStillBeWritten(int64_t changed, int64_t opened) {
  return changed > opened - kSettleNanoseconds;
}

// Reads of a file at an offset, as many bytes as there are up to n.
using PositionedRead = std::function<Result<size_t>(char* buf, size_t n, uint64_t offset)>;

// Whether the file read by read_at holds text, and nothing more, when read
// once more: read in blocks and compared.
Result<bool> ReadsSameAgain(std::string_view text, const PositionedRead& read_at);

// check, for a file that may still be being written: its verdict on a head
// stands only where the head reads the same again (a head read in the
// middle of a write may mix two texts); otherwise the head passes, and the
// comparison of the whole text finds the change.
HeadCheck CheckedTwice(const HeadCheck& check, const PositionedRead& read_at);

}  // namespace qm::platform
