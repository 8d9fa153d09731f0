#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/platform/workers.h"
#include "lib/schema/budget.h"
#include "lib/util/error.h"

// Reading a large document on several threads: readers ahead of the walk.
//
// Most of a large document is one long run of entries of a list right under
// its root (folders, then devices). While the walk reads the first part of
// that run, other threads can read the parts after it, if they know where
// one entry ends and the next begins. Such a point is only a guess from the
// text around where a part should start (each format finds its own), and it
// is never trusted. Each reader ahead stops where the next one begins. The
// outcome is always the one of the walk reading alone, for these reasons:
//
// - A reader ahead starts at its point in the state the walk has between two
//   entries of the list, and reads whole entries (and, in XML, unknown
//   children, which the walk skips too) until anything else comes: another
//   field, the list's end, an error, or the next reader's point.
// - Its entries are taken only when the walk, reading from the start, comes
//   to that very offset between two entries of that list, in the state the
//   reader ahead started with (CanTake). From there the walk would read the
//   same bytes the same way, and so the same entries: it appends those of
//   the reader ahead and goes on where the reader ahead ended (TakeOver): at
//   the next reader's point, where it meets that one at once, or at what the
//   reader ahead stopped at, which the walk then reads itself. An error there
//   is reported by the walk, with its own line count; a format may hand
//   over an error that ends any walk where it comes.
// - The memory budget comes out the same. A reader ahead reads on a loan of
//   an even share of what the walk had left, so where it gets through,
//   reading alone from its point (with at least the loan left) gets through
//   too, paying the same step by step: the walk pays what the reader ahead
//   spent. When the walk runs short while loans are out, every reader ahead
//   not met is stopped and the loans come back before the walk pays again
//   (TakeBackLoans); a reader ahead that runs short stops, and the walk reads
//   on from there.
// - Nothing a reader ahead does can be seen by the walk before it is met:
//   it has its own decoder, arrays and loan, and the text it reads is only
//   read. What it writes as it reads is made on its own thread, and its
//   results are read only once it has ended.
//
// In every other case what was read ahead is dropped and the walk reads on
// alone, and may still meet a later reader ahead at its point. Where no
// worker is free for a reader ahead, it and those after it are dropped
// before they start, and the one before still ends at its point.
namespace qm::schema {

// What one reader ahead reads, as its format reads it.
class AheadPart {
 public:
  AheadPart(uint64_t at, uint64_t stop_at) : at_(at), stop_at_(stop_at) {}
  virtual ~AheadPart() = default;

  // On the reader's own thread: reads whole entries from the point on until
  // stop is set, the next reader's point (stop_at) comes, or anything else.
  virtual void Read(const std::atomic<bool>& stop) = 0;
  // What the budget paid for from the loan, up to the end of the last whole
  // entry read (read only once the reader has ended).
  virtual size_t Spent() const = 0;

  uint64_t at() const { return at_; }
  // The next reader's point; ~0 for the last.
  uint64_t stop_at() const { return stop_at_; }

 private:
  uint64_t at_;
  uint64_t stop_at_;
};

// The readers ahead of one walk, by their points.
class ReadAhead {
 public:
  // What the walk does where it meets a reader ahead (its format's side).
  class Walk {
   public:
    virtual ~Walk() = default;
    // Where the walk stands.
    virtual uint64_t Position() const = 0;
    // At the walk's first stop for the readers ahead: starts them (Start)
    // and true, or false to be asked again at its next stop.
    virtual bool Begin() = 0;
    // Whether the walk, at part's point, is in the state part started with,
    // and part read anything.
    virtual bool CanTake(const AheadPart& part) const = 0;
    // Appends part's entries and goes on where it ended; an error that
    // part handed over ends the walk.
    virtual Error TakeOver(AheadPart& part) = 0;
  };

  // Makes the reader that reads from at up to stop_at on loan, or null when
  // it cannot start there.
  using MakePart =
      std::function<std::unique_ptr<AheadPart>(uint64_t at, uint64_t stop_at, EntryBudget loan)>;

  // The walk stops first at or after begin_at, to start the readers.
  ReadAhead(Walk& walk, EntryBudget& budget, uint64_t begin_at = 0);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the readers not met yet.
  ~ReadAhead();

  // Lends each point (ascending) an even share of what is left of the
  // walk's budget, which keeps one share, and starts a reader ahead there,
  // the last one reading up to end. When one cannot be made, none reads
  // ahead.
  void Start(const std::vector<uint64_t>& points, uint64_t end, const MakePart& make);

  // Where the walk stops next for the readers ahead: at first where they
  // are to be started (see Walk::Begin), then the point of the next one not
  // met; ~0 when there is none.
  uint64_t next_at() const { return next_at_; }
  // Meets every reader whose point the walk has come to or passed, in
  // order: the one the walk can take over from at its point is taken, the
  // others are dropped.
  Error Meet();
  // The walk ran short: stops the readers not met and takes their loans
  // back. True when any was out (the walk then pays once more).
  bool TakeBackLoans();
  // Drops the readers not met: the walk left the list, ended or failed.
  void DropRest();
  // How many readers had their entries taken (for tests).
  size_t taken() const { return taken_; }

 private:
  struct Reader;
  void DropOne(Reader& reader);

  Walk& walk_;
  EntryBudget& budget_;
  std::vector<std::unique_ptr<Reader>> readers_;
  size_t next_ = 0;  // readers before it were met or dropped
  uint64_t next_at_;
  bool begun_ = false;
  size_t taken_ = 0;
};

}  // namespace qm::schema
