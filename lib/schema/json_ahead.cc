#include "lib/schema/json_ahead.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "lib/platform/parts.h"
#include "lib/text/position.h"

namespace qm::schema {

// A reader ahead: elements of the list read from its point by a decoder of
// its own, and what it read. Its fields after decoder are written on its
// thread and read only after it ended.
class JsonAheadPart final : public AheadPart {
 public:
  JsonAheadPart(const JsonAheadWalk& walk, uint64_t at, uint64_t stop_at, size_t k,
                EntryBudget loan);
  ~JsonAheadPart() override {
    if (list != nullptr) ops.destroy(list);
  }

  void Read(const std::atomic<bool>& stop) override;
  size_t Spent() const override { return start_left - end_left; }
  Error Drop() override;

  const JsonAheadWalk& walk;
  const ListOps& ops;
  const size_t line_start;  // of the line that holds its point
  // Whether the check found its point to be an element's start: until then
  // it gives nothing back.
  const std::atomic<bool>& confirmed;
  JsonDecoder decoder;
  void* list;

  // As they were after the last whole element read: the entries, the offset
  // just past it, the loan left, whether a mismatch had been found.
  size_t count = 0;
  size_t end = 0;
  size_t start_left = 0;
  size_t end_left = 0;
  bool mismatch_in_count = false;
  Error error;  // the hook error it stopped at, if any

 private:
  // How far it may be ahead of the check: 1 MiB, and a quarter of what a
  // text holds past 16 MiB. In a small text the text held is a large share
  // of the peak; in a large one the readers' speed counts for more.
  static size_t LeadFor(size_t size) {
    constexpr size_t kLeast = 1u << 20;
    constexpr size_t kFrom = 16u << 20;
    return std::max(kLeast, size > kFrom ? (size - kFrom) / 4 : 0);
  }
  // The text it has passed goes back only behind the check, so one that is
  // far ahead of it waits: the readers ahead are done long before the walk
  // comes to them, and they would only hold more text in the meantime.
  void KeepPace(const std::atomic<bool>& stop, size_t at) const;
};

namespace {

size_t LineStartOf(std::string_view input, size_t at) {
  size_t lf = input.rfind('\n', at);
  return lf == std::string_view::npos ? 0 : lf + 1;
}

}  // namespace

JsonAheadPart::JsonAheadPart(const JsonAheadWalk& of, uint64_t at, uint64_t stop_at, size_t k,
                             EntryBudget loan)
    : AheadPart(at, stop_at),
      walk(of),
      ops(*of.ops_),
      line_start(LineStartOf(of.walk_.input_, at)),
      confirmed(of.watch_.found[k]),
      decoder(of.walk_.input_, of.walk_.root_, loan, false),
      list(ops.create()) {
  const JsonDecoder& w = of.walk_;
  JsonDecoder& d = decoder;
  d.path_ = w.path_;
  d.checked_ = w.checked_;
  d.cursor_.MoveTo(at);
  // Lines count from the point's line; the walk adds its own when it takes
  // them. Nothing before the point goes back: the reader before this one,
  // or the walk, reads up to it, the white space before it on its line
  // included.
  d.released_ = d.searched_ = d.line_start_ = line_start;
  d.keep_below_ = at;
  d.give_back_step_ = w.give_back_step_;
  d.next_give_back_ = at + w.give_back_step_;
  d.give_back_ = w.give_back_;
}

void JsonAheadPart::KeepPace(const std::atomic<bool>& stop, size_t at) const {
  const size_t lead = LeadFor(walk.walk_.input_.size());
  while (!stop.load(std::memory_order_relaxed) && !walk.done_.load(std::memory_order_acquire) &&
         walk.checked_.load(std::memory_order_acquire) + lead < at) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void JsonAheadPart::Read(const std::atomic<bool>& stop) {
  JsonDecoder& d = decoder;
  end = this->at();
  start_left = end_left = d.budget_.left();
  const size_t part_end = std::min<uint64_t>(stop_at(), d.input_.size());
  // Giving back is kept off for Value: a reader ahead gives back only at
  // the start of an element, as the walk may have to read the element again
  // from there (when the loan runs out within it).
  const bool give_back = d.give_back_;
  d.give_back_ = false;
  while (!stop.load(std::memory_order_relaxed)) {
    const size_t at = d.cursor_.offset();
    if (give_back) KeepPace(stop, at);
    if (give_back && at >= d.next_give_back_ && confirmed.load(std::memory_order_acquire)) {
      d.GiveBackPassed(at);
    }
    if (d.Pay(ops.elem_size)) break;
    Error err = d.Value(ops.elem, ops.append(list));
    if (err) {
      if (!d.budget_.ran_short()) error = std::move(err);
      break;
    }
    if (++count == 1) d.ReserveAfterFirst(ops, list, d.cursor_.offset() - at, part_end);
    end = d.cursor_.offset();
    end_left = d.budget_.left();
    mismatch_in_count = d.has_mismatch_;
    if (!d.cursor_.NextElement() || d.cursor_.offset() >= stop_at()) break;
  }
  // A hook error comes after the entries before it; any other stop leaves
  // the element it was in to the walk.
  if (error) end = d.cursor_.offset();
}

Error JsonAheadPart::Drop() {
  const size_t released = decoder.released_;
  if (released <= line_start) return {};
  return walk.refill_(line_start, released);  // the walk reads that text itself
}

JsonAheadWalk::JsonAheadWalk(JsonDecoder& walk, const Type* type, void* value, const Refill& refill,
                             size_t parts, const std::vector<size_t>* points,
                             const std::atomic<size_t>& checked, const std::atomic<bool>& done)
    : walk_(walk),
      type_(type),
      value_(value),
      refill_(refill),
      parts_(parts),
      given_points_(points),
      checked_(checked),
      done_(done),
      ahead_(*this, walk.budget_) {
  walk_.ahead_ = &ahead_;
}

JsonAheadWalk::~JsonAheadWalk() {
  walk_.ahead_ = nullptr;
}

std::vector<size_t> JsonAheadWalk::FindPoints(size_t first) const {
  std::vector<size_t> points;
  const std::string_view input = walk_.input_;
  if (input[first] != '{') return points;
  // "}," and the white space before the first element, then "{": in valid
  // text a "{" after "," is an element of an array, and the check confirms
  // that it is one of this list.
  const size_t begin = input.rfind('[', first) + 1;
  std::string pattern = "},";
  pattern.append(input.substr(begin, first - begin));
  pattern.push_back('{');
  constexpr size_t kSearchSpan = 64u << 10;
  for (size_t k = 1; k < parts_; ++k) {
    const size_t from = first + platform::PartOf(input.size() - first, parts_, k).first;
    std::string_view span = input.substr(from, kSearchSpan);
    size_t hit = span.find(pattern);
    if (hit == std::string_view::npos) continue;
    size_t point = from + hit + pattern.size() - 1;
    if (points.empty() || point > points.back()) points.push_back(point);
  }
  return points;
}

bool JsonAheadWalk::Begin() {
  // The walk stands at the first element of the first list of records under
  // the root: the readers ahead read that list, or none.
  const size_t first = walk_.cursor_.offset();
  const size_t size = walk_.input_.size();
  std::vector<size_t> points = given_points_ != nullptr ? *given_points_ : FindPoints(first);
  std::erase_if(points, [&](size_t at) { return at <= first || at >= size; });
  size_t next = 0;
  const Field* field = JsonDecoder::Find(*type_->record, walk_.path_.back(), next);
  if (points.empty() || walk_.check_started_ || field == nullptr) {
    walk_.StartCheck();
    return true;
  }
  ops_ = field->type->list;
  list_ = field->In(value_);
  const size_t array_at = walk_.input_.rfind('[', first);
  watch_.array_at = array_at;
  watch_.at = points;
  watch_.found = std::make_unique<std::atomic<bool>[]>(points.size());
  walk_.StartCheck(&watch_);
  const std::vector<uint64_t> at(points.begin(), points.end());
  ahead_.Start(at, size, [&](uint64_t point, uint64_t stop_at, EntryBudget loan) {
    const auto k =
        static_cast<size_t>(std::lower_bound(points.begin(), points.end(), point) - points.begin());
    return std::make_unique<JsonAheadPart>(*this, point, stop_at, k, loan);
  });
  return true;
}

Error JsonAheadWalk::TakeOver(AheadPart& part) {
  auto& a = static_cast<JsonAheadPart&>(part);
  JsonDecoder& w = walk_;
  const JsonDecoder& d = a.decoder;
  ops_->move_append(list_, a.list, a.count);
  // Its array (and what the entries it did not hand over hold) goes now,
  // not with the document's end.
  ops_->destroy(a.list);
  a.list = nullptr;
  // Lines before the point's line, as the walk counts them.
  const size_t lines_before = w.lines_released_ + text::CountLines(w.input_.substr(
                                                      w.released_, a.line_start - w.released_));
  if (!w.has_mismatch_ && a.mismatch_in_count) {
    w.has_mismatch_ = true;
    w.mismatch_head_ = d.mismatch_head_;
    w.mismatch_at_ = d.mismatch_at_;
    w.mismatch_at_.line += lines_before;
  }
  // What it gave back is passed for the walk too (also when its error ends
  // the walk: a syntax error after it is counted over those lines).
  if (d.released_ > a.line_start) {
    w.lines_released_ = lines_before + d.lines_released_;
    w.released_ = d.released_;
    w.searched_ = d.searched_;
    w.line_start_ = d.line_start_;
    w.next_give_back_ = d.next_give_back_;
  }
  if (a.error) return std::move(a.error);
  w.cursor_.MoveTo(a.end);
  took_to_ = a.end;
  return {};
}

}  // namespace qm::schema
