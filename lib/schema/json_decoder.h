#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/schema/budget.h"
#include "lib/schema/read_ahead.h"
#include "lib/schema/schema.h"
#include "lib/text/json.h"
#include "lib/text/position.h"
#include "lib/util/error.h"

namespace qm::schema {

// The walk of a JSON text that fills a record by its field table (see
// DecodeJson in json_decode.h). The text's syntax is checked before the walk,
// or beside it (CheckBeside); the walk may give the text it has passed back
// to the system as it goes.
class JsonDecoder {
 public:
  JsonDecoder(std::string_view input, std::string_view root, EntryBudget budget, bool give_back)
      : input_(input), cursor_(input), root_(root), budget_(budget), give_back_(give_back) {}
  JsonDecoder(const JsonDecoder&) = delete;
  JsonDecoder& operator=(const JsonDecoder&) = delete;

  // Returns a hook error at once; type mismatches are kept (mismatch()).
  Error Value(const Type* type, void* value);
  // The first mismatch, with where it stands.
  Error mismatch() const;
  // What is left of the budget.
  const EntryBudget& budget() const { return budget_; }

  // Starts the syntax check beside the walk, with the points that readers
  // ahead want confirmed. The readers ahead start it when they start, or
  // the walk once it has passed the first step of text (StartCheck).
  using StartCheckWith = std::function<void(const text::json::ElementPoints*)>;
  void CheckBeside(const StartCheckWith* start) {
    start_check_ = start;
    check_started_ = false;
  }
  void StartCheck(const text::json::ElementPoints* points = nullptr) {
    if (check_started_ || start_check_ == nullptr) return;
    check_started_ = true;
    (*start_check_)(points);
  }
  // The syntax is checked on another thread, which has read the text below
  // *checked: nothing from there on is given back.
  void CheckedBelow(const std::atomic<size_t>* checked) { checked_ = checked; }
  // For tests: gives text back in smaller steps.
  void GiveBackInSteps(size_t step) {
    give_back_step_ = step;
    next_give_back_ = step;
  }
  // Line and column of an offset that was not given back.
  text::Position PositionAt(size_t at) const;

 private:
  // The readers ahead read runs of the first list of records under the root
  // with decoders of their own, and take over in this one (json_ahead.cc).
  friend class JsonAheadPart;
  friend class JsonAheadWalk;

  Error Record(const schema::Record& record, void* value);
  Error List(const ListOps& ops, void* value);
  Error Map(StringMap* map);
  // Gives a list room for the rest of the text up to end once its first
  // entry, first bytes of it, has been read.
  void ReserveAfterFirst(const ListOps& ops, void* value, size_t first, size_t end);
  // Below this the list's growth costs next to nothing.
  static constexpr size_t kReserveFrom = 1u << 20;
  // A value of the wrong type at the given offset; only the first counts.
  void Mismatch(std::string_view found, const Type* type, size_t at);
  // Pays for an entry from the budget. When it runs out while readers ahead
  // hold loans of it, they are dropped, the loans come back, and it pays
  // once more.
  Error Pay(size_t bytes);
  // The field for a key: the first in table order whose key is the same, else
  // the first that is the same but for case. The search for the same key
  // starts at fields[from] and wraps around; the caller passes 0 unless no two
  // fields share a key, as then whichever it finds is the first.
  static const Field* Find(const schema::Record& record, std::string_view key, size_t from);
  bool KeysAreDistinct(const schema::Record& record);
  // Gives back the text before the line that holds at, the start of the
  // value about to be read. Nothing before it is read again: a mismatch is
  // reported at the value being read, and its column counts from its line's
  // start, which is kept.
  void GiveBackPassed(size_t at);

  std::string_view input_;
  text::json::Cursor cursor_;
  std::string_view root_;
  std::vector<std::string_view> path_;  // JSON keys of the fields being decoded
  // Scratch for keys and texts that have escapes; all others are read in place.
  std::string key_;
  std::string text_;
  std::string map_key_;
  // Per record table met so far, whether its keys are distinct.
  std::vector<std::pair<const schema::Record*, bool>> distinct_;
  // The first mismatch: its words, and where it stands (a reader ahead
  // counts lines from its point's line, and the walk adds its own).
  bool has_mismatch_ = false;
  std::string mismatch_head_;
  text::Position mismatch_at_;
  EntryBudget budget_;
  // Giving back: the text before released_ (a line start) is never read
  // again (its memory goes back in whole pages, so some of it may still be
  // there), after lines_released_ line feeds; the last line start found
  // before searched_, and the offset of the next attempt. The step is a
  // fraction of a huge page, so that a page goes back soon after the walk
  // has passed it. Nothing before keep_below_ goes back.
  static constexpr size_t kGiveBackStep = 1 << 18;
  bool give_back_;
  size_t give_back_step_ = kGiveBackStep;
  size_t released_ = 0;
  size_t lines_released_ = 0;
  size_t searched_ = 0;
  size_t line_start_ = 0;
  size_t next_give_back_ = kGiveBackStep;
  size_t keep_below_ = 0;
  const std::atomic<size_t>* checked_ = nullptr;
  const StartCheckWith* start_check_ = nullptr;
  bool check_started_ = true;
  // Readers ahead of this walk, if any: met between two entries of the first
  // list of records under the root once the walk has come to next_at().
  ReadAhead* ahead_ = nullptr;
};

}  // namespace qm::schema
