#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/schema/budget.h"
#include "lib/schema/json_decode.h"
#include "lib/schema/json_decoder.h"
#include "lib/schema/read_ahead.h"
#include "lib/schema/schema.h"
#include "lib/text/json.h"
#include "lib/util/error.h"

// Reading a large JSON text with readers ahead (read_ahead.h), beside the
// syntax check: the points, the reader of a run of a list's elements from a
// point, and the walk taking over at a point.
//
// The points lie between two elements of the first list of records right
// under the root: where one element ends and the next begins, with the same
// white space between them as before the first one. The walk stops first at
// that list's first element, where it finds them and starts the check with
// them, which confirms each point that is an element's start (an array of
// the same shape deeper down, or a string, can hold the same bytes). A
// reader ahead gives back text of its part only once its point is
// confirmed, only behind the check, and nothing before its point: the part
// before it reads up to there. The text of a reader that is dropped is put
// back with the refill before the walk reads it.
namespace qm::schema {

class JsonAheadWalk final : public ReadAhead::Walk {
 public:
  // Readers ahead of walk, which decodes value of type, in parts (with
  // walk's), at the points given or found near even shares of the text.
  // checked and done: the check's progress and end.
  JsonAheadWalk(JsonDecoder& walk, const Type* type, void* value, const Refill& refill,
                size_t parts, const std::vector<size_t>* points, const std::atomic<size_t>& checked,
                const std::atomic<bool>& done);
  ~JsonAheadWalk() override;

  uint64_t Position() const override { return walk_.cursor_.offset(); }
  bool Begin() override;
  // Where a reader ahead ended, the walk stands just past an element, not
  // at the start of one: a point there is not taken.
  bool CanTake(const AheadPart&) const override { return Position() != took_to_; }
  Error TakeOver(AheadPart& part) override;

  // Stops the readers not met and puts back the text they gave back.
  Error DropRest() { return ahead_.DropRest(); }
  size_t taken() const { return ahead_.taken(); }

 private:
  friend class JsonAheadPart;

  // The points where readers ahead may start in the list whose first
  // element begins at first.
  std::vector<size_t> FindPoints(size_t first) const;
  std::unique_ptr<AheadPart> Make(uint64_t at, uint64_t stop_at, EntryBudget loan);

  JsonDecoder& walk_;
  const Type* type_;
  void* value_;
  const Refill& refill_;
  size_t parts_;
  const std::vector<size_t>* given_points_;
  const std::atomic<size_t>& checked_;
  const std::atomic<bool>& done_;
  // The list read in parts, and the points the check confirms.
  const ListOps* ops_ = nullptr;
  void* list_ = nullptr;
  text::json::ElementPoints watch_;
  size_t took_to_ = ~size_t{0};  // where the last reader taken ended
  ReadAhead ahead_;
};

}  // namespace qm::schema
