#include "lib/schema/json_decode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/platform/memory.h"
#include "lib/platform/parts.h"
#include "lib/text/json.h"
#include "lib/text/position.h"
#include "lib/text/same_bytes.h"
#include "lib/text/strconv.h"
#include "lib/text/unicode.h"

namespace qm::schema {

namespace {

using text::json::Kind;

// What one entry of a table takes: its key and value, and the links of its
// tree node. It is paid like a list entry, as printing copies the table into
// a list.
constexpr size_t kMapNodeSize =
    sizeof(std::pair<const std::string, std::string>) + 4 * sizeof(void*);

class JsonDecoder {
 public:
  JsonDecoder(std::string_view input, std::string_view root, EntryBudget budget, bool give_back)
      : input_(input), cursor_(input), root_(root), budget_(budget), give_back_(give_back) {}
  JsonDecoder(const JsonDecoder&) = delete;
  JsonDecoder& operator=(const JsonDecoder&) = delete;
  ~JsonDecoder();

  // Returns a hook error at once; type mismatches are kept (mismatch()).
  Error Value(const Type* type, void* value);
  // The first mismatch, with where it stands.
  Error mismatch() const;
  // What is left of the budget.
  const EntryBudget& budget() const { return budget_; }

  // Lets readers ahead on other threads read parts of the first list of
  // records right under the root, at points found near even shares of the
  // text (or at the given ones), parts in all with this one's. Only while
  // the syntax is checked beside (CheckedBelow): they give back text only
  // below what the check has passed, and the text of a part that is not
  // taken is put back with refill before it is read again.
  void AllowAhead(const Refill* refill, size_t parts, const std::vector<size_t>* points);
  // Starts the syntax check beside the walk, with the points that readers
  // ahead want confirmed. The walk starts it when it plans readers ahead,
  // or once it has passed the first step of text without (StartCheck).
  using StartCheckWith = std::function<void(const text::json::ElementPoints*)>;
  void CheckBeside(const StartCheckWith* start) {
    start_check_ = start;
    check_started_ = false;
  }
  void StartCheck(const text::json::ElementPoints* points = nullptr) {
    if (check_started_ || start_check_ == nullptr) return;
    check_started_ = true;
    aheads_planned_ = aheads_planned_ || points == nullptr;
    (*start_check_)(points);
  }
  // Stops the readers ahead and waits for them.
  void EndAheads();
  // Puts back the text that readers ahead not taken gave back, for the
  // position of a syntax error there.
  void PutBackAheads();
  // For tests: gives text back in smaller steps.
  void GiveBackInSteps(size_t step) {
    give_back_step_ = step;
    next_give_back_ = step;
  }
  size_t aheads_taken() const { return aheads_taken_; }

  // The syntax is checked on another thread, which has read the text below
  // *checked: nothing from there on is given back.
  void CheckedBelow(const std::atomic<size_t>* checked, const std::atomic<bool>* done = nullptr) {
    checked_ = checked;
    check_done_ = done;
  }
  // Line and column of an offset that was not given back.
  text::Position PositionAt(size_t at) const;

 private:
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
  // hold loans, they are dropped and the loans come back (TakeBackLoans);
  // a reader ahead that runs out stops, and the decoder reads on from there.
  Error Pay(size_t bytes);

  // Reading ahead.
  struct Ahead;
  // At the start of a list under the root: starts the readers ahead when
  // this is the list they are for.
  void PlanAheads(const ListOps& ops, size_t begin);
  // The points where readers ahead may start: where one element of the list
  // ends and the next begins, with the same white space between them as
  // before the first one (first, the offset of its first byte).
  std::vector<size_t> FindPoints(size_t begin, size_t first) const;
  // On the reader ahead's thread: reads elements from its point on.
  void RunAhead(Ahead& a, const ListOps& ops);
  // How far a reader ahead may be ahead of the check (KeepPace): 1 MiB, and
  // a quarter of what a text holds past 16 MiB. In a small text the text
  // held is a large share of the peak; in a large one the readers' speed
  // counts for more.
  static size_t LeadFor(size_t size) {
    constexpr size_t kLeast = 1u << 20;
    constexpr size_t kFrom = 16u << 20;
    return std::max(kLeast, size > kFrom ? (size - kFrom) / 4 : 0);
  }
  void KeepPace(const Ahead& a, size_t at) const;
  // Before an element of the list that the readers ahead read: meets the
  // next one if the walk has come to its point (and then goes on where it
  // stopped: moved), or drops those whose points it has passed.
  Error MeetAheads(const ListOps& ops, void* list, bool& moved);
  // Stops one, drops what it read, takes its loan back, and puts back the
  // text it gave back.
  Error DropAhead(Ahead& a);
  // Puts back the text that one gave back.
  Error PutBack(const Ahead& a);
  Error DropAheads();
  bool TakeBackLoans(Error& err);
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
  // counts lines from its point's line, and the decoder adds its own).
  bool has_mismatch_ = false;
  std::string mismatch_head_;
  text::Position mismatch_at_;
  EntryBudget budget_;
  // Giving back: the text before released_ (a line start) is never read
  // again (its memory goes back in whole pages, so some of it may still be
  // there), after lines_released_ line feeds; the last line start found
  // before searched_, and the offset of the next attempt. The step is a
  // fraction of a huge page, so that a page goes back soon after the walk
  // has passed it.
  static constexpr size_t kGiveBackStep = 1 << 18;
  bool give_back_;
  size_t give_back_step_ = kGiveBackStep;
  size_t released_ = 0;
  size_t lines_released_ = 0;
  size_t searched_ = 0;
  size_t line_start_ = 0;
  size_t next_give_back_ = kGiveBackStep;
  // A reader ahead gives back nothing before this, its point: the decoder,
  // or the reader ahead before it, has still to read up to there, the white
  // space before the point on the point's own line included.
  size_t keep_below_ = 0;
  const std::atomic<size_t>* checked_ = nullptr;

  // Reading ahead: the readers, by their points, those before next_ahead_
  // met or dropped; whether they were planned; what puts text back.
  std::vector<std::unique_ptr<Ahead>> aheads_;
  size_t next_ahead_ = 0;
  bool aheads_planned_ = true;  // until AllowAhead
  size_t parts_ = 1;
  const Refill* refill_ = nullptr;
  const std::vector<size_t>* given_points_ = nullptr;
  size_t aheads_taken_ = 0;
  // On a reader ahead: it ran out of its loan.
  bool is_ahead_ = false;
  bool ran_out_ = false;
  // Which of its point the check has found to be an element's start: until
  // then a reader ahead gives nothing back.
  const std::atomic<bool>* confirmed_ = nullptr;
  // Set once the check has ended.
  const std::atomic<bool>* check_done_ = nullptr;
  size_t lead_ = 0;
  std::unique_ptr<text::json::ElementPoints> watch_;
  const StartCheckWith* start_check_ = nullptr;
  bool check_started_ = true;
};

void JsonDecoder::GiveBackPassed(size_t at) {
  StartCheck();
  // The next try a step on, even when the check has passed less of the
  // text: it is ahead nearly always, and a try costs a search.
  next_give_back_ = at + give_back_step_;
  if (checked_ != nullptr) at = std::min(at, checked_->load(std::memory_order_acquire));
  // A reader ahead starts far beyond what the check has passed.
  if (at <= searched_) return;
  // Each byte is searched once, so a text on one line costs no more than
  // any other (and gives nothing back: its one line is needed whole).
  std::string_view fresh = input_.substr(searched_, at - searched_);
  if (size_t lf = fresh.rfind('\n'); lf != std::string_view::npos) line_start_ = searched_ + lf + 1;
  searched_ = at;
  if (line_start_ <= released_) return;
  lines_released_ += text::CountLines(input_.substr(released_, line_start_ - released_));
  platform::ReleasePages(input_, released_, line_start_, keep_below_);
  released_ = line_start_;
}

text::Position JsonDecoder::PositionAt(size_t at) const {
  if (at < released_) return text::PositionOf(input_, at);  // not reached: see GiveBackPassed
  text::Position p = text::PositionOf(input_.substr(released_), at - released_);
  p.line += lines_released_;
  return p;
}

Error JsonDecoder::mismatch() const {
  if (!has_mismatch_) return {};
  return Error(mismatch_head_ + " (" + text::LineColumnText(mismatch_at_) + ")");
}

void JsonDecoder::Mismatch(std::string_view found, const Type* type, size_t at) {
  if (has_mismatch_) return;
  std::string msg = "json: cannot unmarshal ";
  msg.append(found).append(" into ");
  if (path_.empty()) {
    msg.append("value");
  } else {
    msg.append(root_);
    for (std::string_view key : path_) msg.append(".").append(key);
  }
  msg.append(" of type ");
  if (type->kind == schema::Kind::kList) {
    msg.append("list of ").append(type->list->elem->name);
  } else {
    msg.append(type->name);
  }
  // The position is worked out only here, for the one mismatch reported.
  mismatch_head_ = std::move(msg);
  mismatch_at_ = PositionAt(at);
  has_mismatch_ = true;
}

bool JsonDecoder::KeysAreDistinct(const schema::Record& record) {
  for (const auto& [known, distinct] : distinct_) {
    if (known == &record) return distinct;
  }
  bool distinct = true;
  const std::span<const Field> fields = record.fields;
  for (size_t i = 0; i < fields.size() && distinct; ++i) {
    for (size_t j = i + 1; j < fields.size(); ++j) {
      if (!fields[i].json_key.empty() && fields[i].json_key == fields[j].json_key) {
        distinct = false;
        break;
      }
    }
  }
  distinct_.emplace_back(&record, distinct);
  return distinct;
}

const Field* JsonDecoder::Find(const schema::Record& record, std::string_view key, size_t from) {
  // An empty key names no field: the fields outside JSON are the ones with
  // an empty key, and they are never matched.
  if (key.empty()) return nullptr;
  const std::span<const Field> fields = record.fields;
  for (size_t i = from; i < fields.size(); ++i) {
    if (text::SameBytes(fields[i].json_key, key)) return &fields[i];
  }
  for (size_t i = 0; i < from && i < fields.size(); ++i) {
    if (text::SameBytes(fields[i].json_key, key)) return &fields[i];
  }
  for (const Field& f : record.fields) {
    if (!f.json_key.empty() && text::EqualFold(f.json_key, key)) return &f;
  }
  return nullptr;
}

Error JsonDecoder::Record(const schema::Record& record, void* value) {
  // A document written from the table lists its keys in table order, so the
  // field after the last one found is tried first.
  const bool distinct = KeysAreDistinct(record);
  size_t next = 0;
  cursor_.EnterObject();
  std::string_view key;
  while (cursor_.NextKey(key, key_)) {
    const Field* f = Find(record, key, next);
    if (f == nullptr) {
      cursor_.Skip();
      continue;
    }
    if (distinct) next = static_cast<size_t>(f - record.fields.data()) + 1;
    path_.push_back(f->json_key);
    Error err = Value(f->type, f->In(value));
    path_.pop_back();
    if (err) return err;
  }
  return {};
}

Error JsonDecoder::Value(const Type* type, void* value) {
  const Kind kind = cursor_.Peek();
  const size_t at = cursor_.offset();
  if (give_back_ && at >= next_give_back_) GiveBackPassed(at);
  if (kind == Kind::kNull) {
    cursor_.ReadLiteral();
    if (type->kind == schema::Kind::kList) type->list->make_absent(value);
    if (type->kind == schema::Kind::kStringMap) {
      auto* map = static_cast<StringMap*>(value);
      map->entries.clear();
      map->present = false;
    }
    return {};
  }

  switch (type->kind) {
    case schema::Kind::kString:
      if (kind != Kind::kString) break;
      cursor_.ReadString(*static_cast<std::string*>(value));
      return {};
    case schema::Kind::kInt: {
      if (kind != Kind::kNumber) break;
      std::string_view literal = cursor_.ReadNumber();
      Result<int64_t> r = text::ParseInt(literal);
      if (r.error) {
        Mismatch(std::string("number ").append(literal), type, at);
      } else {
        *static_cast<int64_t*>(value) = r.value;
      }
      return {};
    }
    case schema::Kind::kFloat: {
      if (kind != Kind::kNumber) break;
      std::string_view literal = cursor_.ReadNumber();
      Result<double> r = text::ParseFloat(literal);
      if (r.error) {
        Mismatch(std::string("number ").append(literal), type, at);
      } else {
        *static_cast<double*>(value) = r.value;
      }
      return {};
    }
    case schema::Kind::kBool:
      if (kind != Kind::kTrue && kind != Kind::kFalse) break;
      cursor_.ReadLiteral();
      *static_cast<bool*>(value) = kind == Kind::kTrue;
      return {};
    case schema::Kind::kText:
      if (kind != Kind::kString) break;
      return type->text->unmarshal(value, cursor_.ReadStringView(text_));
    case schema::Kind::kRecord:
      if (kind != Kind::kObject) break;
      return Record(*type->record, value);
    case schema::Kind::kList:
      if (kind != Kind::kArray) break;
      return List(*type->list, value);
    case schema::Kind::kStringMap:
      if (kind != Kind::kObject) break;
      return Map(static_cast<StringMap*>(value));
    case schema::Kind::kXmlName:
      cursor_.Skip();
      return {};
  }
  Mismatch(text::json::KindName(kind), type, at);
  cursor_.Skip();
  return {};
}

Error JsonDecoder::List(const ListOps& ops, void* value) {
  ops.clear(value);
  cursor_.EnterArray();
  const size_t begin = cursor_.offset();
  size_t count = 0;
  bool ahead = false;
  if (!aheads_planned_ && path_.size() == 1 && ops.elem->kind == schema::Kind::kRecord) {
    PlanAheads(ops, begin);
    ahead = !aheads_.empty();
  }
  while (cursor_.NextElement()) {
    if (++count == 2 && path_.size() == 1) {
      ReserveAfterFirst(ops, value, cursor_.offset() - begin, input_.size());
    }
    if (ahead && next_ahead_ < aheads_.size()) {
      bool moved = false;
      if (Error err = MeetAheads(ops, value, moved)) return err;
      if (moved) continue;
    }
    if (Error err = Pay(ops.elem_size)) return err;
    if (Error err = Value(ops.elem, ops.append(value))) return err;
  }
  // Readers ahead whose points lie past the list's end.
  if (ahead) return DropAheads();
  return {};
}

void JsonDecoder::ReserveAfterFirst(const ListOps& ops, void* value, size_t first, size_t end) {
  // A list right under the document's root holds most of a large document
  // (or of a reader ahead's part). Grown as it fills, it would move all its
  // entries time and again, into fresh memory each time: it is given room
  // for the rest of the text's worth of entries at the rate of its first, at
  // most twice the text's size in memory. Room takes memory only once it is
  // used.
  const size_t at = cursor_.offset();
  if (first == 0 || at >= end || end - at < kReserveFrom) return;
  const size_t rest = end - at;
  ops.reserve(value, 1 + std::min(rest / first, 2 * rest / ops.elem_size));
}

Error JsonDecoder::Map(StringMap* map) {
  map->present = true;
  cursor_.EnterObject();
  std::string_view key;
  while (cursor_.NextKey(key, map_key_)) {
    Kind member = cursor_.Peek();
    const size_t member_at = cursor_.offset();
    if (member == Kind::kString || member == Kind::kNull) {
      auto [slot, added] = map->entries.try_emplace(std::string(key));
      if (added) {
        if (Error err = Pay(kMapNodeSize)) return err;
      }
      if (member == Kind::kString) {
        cursor_.ReadString(slot->second);
      } else {
        // Like null anywhere else, it leaves the entry's value as it was,
        // but the member still names an entry.
        cursor_.ReadLiteral();
      }
    } else {
      Mismatch(text::json::KindName(member), kTypeOf<std::string>, member_at);
      cursor_.Skip();
    }
  }
  return {};
}

// A reader ahead and what it read. Its fields after thread are written by
// the thread and read only after it was joined.
struct JsonDecoder::Ahead {
  size_t at = 0;                // its point: the first byte of an element
  size_t stop_at = ~size_t{0};  // the next one's point
  size_t line_start = 0;        // of the line that holds at
  size_t lent = 0;
  const ListOps* ops = nullptr;
  void* list = nullptr;
  std::unique_ptr<JsonDecoder> decoder;
  std::atomic<bool> stop{false};
  platform::Background thread;

  // As they were after the last whole element read: the entries, the offset
  // just past it, the loan left, whether a mismatch had been found.
  size_t count = 0;
  size_t end = 0;
  size_t start_left = 0;
  size_t end_left = 0;
  bool mismatch_in_count = false;
  Error error;  // the hook error it stopped at, if any

  void Join() { thread.Wait(); }
  // Has it stop where it is, and waits for it.
  void Stop() {
    stop.store(true, std::memory_order_relaxed);
    Join();
  }
  ~Ahead() {
    Stop();
    if (list != nullptr) ops->destroy(list);
  }
};

JsonDecoder::~JsonDecoder() = default;

void JsonDecoder::EndAheads() {
  for (auto& a : aheads_) a->Stop();
}

void JsonDecoder::AllowAhead(const Refill* refill, size_t parts,
                             const std::vector<size_t>* points) {
  refill_ = refill;
  parts_ = parts;
  given_points_ = points;
  aheads_planned_ = refill == nullptr || (parts < 2 && points == nullptr);
}

Error JsonDecoder::Pay(size_t bytes) {
  Error err = budget_.TakeEntry(bytes);
  if (!err) return err;
  if (is_ahead_) {
    ran_out_ = true;
    return err;
  }
  Error back;
  if (TakeBackLoans(back)) {
    if (back) return back;
    err = budget_.TakeEntry(bytes);
  }
  return err;
}

bool JsonDecoder::TakeBackLoans(Error& err) {
  bool out = false;
  for (size_t i = next_ahead_; i < aheads_.size(); ++i) out = out || aheads_[i]->lent > 0;
  if (out) err = DropAheads();
  return out;
}

std::vector<size_t> JsonDecoder::FindPoints(size_t begin, size_t first) const {
  std::vector<size_t> points;
  if (input_[first] != '{') return points;
  // "}," and the white space before the first element, then "{": in valid
  // text a "{" after "," is an element of an array, and the walk checks
  // that it is one of this list when it comes there.
  std::string pattern = "},";
  pattern.append(input_.substr(begin, first - begin));
  pattern.push_back('{');
  constexpr size_t kSearchSpan = 64u << 10;
  for (size_t k = 1; k < parts_; ++k) {
    const size_t from = first + platform::PartOf(input_.size() - first, parts_, k).first;
    std::string_view span = input_.substr(from, kSearchSpan);
    size_t hit = span.find(pattern);
    if (hit == std::string_view::npos) continue;
    size_t point = from + hit + pattern.size() - 1;
    if (points.empty() || point > points.back()) points.push_back(point);
  }
  return points;
}

void JsonDecoder::PlanAheads(const ListOps& ops, size_t begin) {
  aheads_planned_ = true;  // one list per document
  text::json::Cursor peek = cursor_;
  if (!peek.NextElement()) return;
  const size_t first = peek.offset();
  std::vector<size_t> points = given_points_ != nullptr ? *given_points_ : FindPoints(begin, first);
  std::erase_if(points, [&](size_t at) { return at <= first || at >= input_.size(); });
  if (points.empty() || check_started_) {
    StartCheck();
    return;
  }
  watch_ = std::make_unique<text::json::ElementPoints>();
  watch_->array_at = begin - 1;
  watch_->at = points;
  watch_->found = std::make_unique<std::atomic<bool>[]>(points.size());
  StartCheck(watch_.get());
  // What is left is shared out evenly: this reader keeps one share, each
  // reader ahead gets one as a loan.
  const size_t share = budget_.left() / (points.size() + 1);
  for (size_t k = 0; k < points.size(); ++k) {
    const size_t at = points[k];
    EntryBudget loan = EntryBudget::Exactly(0);
    if (!budget_.Lend(share, loan)) break;
    auto& a = aheads_.emplace_back(std::make_unique<Ahead>());
    a->at = at;
    a->lent = share;
    a->ops = &ops;
    a->list = ops.create();
    size_t lf = input_.rfind('\n', at);
    a->line_start = lf == std::string_view::npos ? 0 : lf + 1;
    a->decoder = std::make_unique<JsonDecoder>(input_, root_, loan, false);
    JsonDecoder& d = *a->decoder;
    d.is_ahead_ = true;
    d.confirmed_ = &watch_->found[k];
    d.path_ = path_;
    d.checked_ = checked_;
    d.check_done_ = check_done_;
    d.lead_ = LeadFor(input_.size());
    d.cursor_.MoveTo(at);
    // Lines count from the point's line; the decoder adds its own when it
    // takes them.
    d.released_ = d.searched_ = d.line_start_ = a->line_start;
    d.keep_below_ = at;
    d.give_back_step_ = give_back_step_;
    d.next_give_back_ = at + give_back_step_;
    d.give_back_ = give_back_;
  }
  for (size_t i = 0; i + 1 < aheads_.size(); ++i) aheads_[i]->stop_at = aheads_[i + 1]->at;
  for (size_t i = 0; i < aheads_.size(); ++i) {
    Ahead& a = *aheads_[i];
    const size_t length = std::min(a.stop_at, input_.size()) - a.at;
    if (!a.thread.Start([&a, &ops, length] {
          platform::PrepareThreadHeap(length);
          a.decoder->RunAhead(a, ops);
        })) {
      // No worker free: this one and those after it are dropped; the one
      // before still stops at its point, and the walk goes on alone from
      // there.
      for (size_t j = i; j < aheads_.size(); ++j) budget_.GiveBack(aheads_[j]->lent);
      aheads_.resize(i);
      break;
    }
  }
}

void JsonDecoder::RunAhead(Ahead& a, const ListOps& ops) {
  a.end = a.at;
  a.start_left = a.end_left = budget_.left();
  const size_t part_end = std::min(a.stop_at, input_.size());
  // give_back_ is kept off for Value: a reader ahead gives back only at the
  // start of an element, as the decoder may have to read the element again
  // from there (when the loan runs out within it).
  const bool give_back = give_back_;
  give_back_ = false;
  while (!a.stop.load(std::memory_order_relaxed)) {
    const size_t at = cursor_.offset();
    if (give_back) KeepPace(a, at);
    if (give_back && at >= next_give_back_ && confirmed_->load(std::memory_order_acquire)) {
      GiveBackPassed(at);
    }
    if (Pay(ops.elem_size)) break;
    Error err = Value(ops.elem, ops.append(a.list));
    if (err) {
      if (!ran_out_) a.error = std::move(err);
      break;
    }
    if (++a.count == 1) ReserveAfterFirst(ops, a.list, cursor_.offset() - at, part_end);
    a.end = cursor_.offset();
    a.end_left = budget_.left();
    a.mismatch_in_count = has_mismatch_;
    if (!cursor_.NextElement() || cursor_.offset() >= a.stop_at) break;
  }
  // A hook error comes after the entries before it; any other stop leaves
  // the element it was in to the decoder.
  if (a.error) a.end = cursor_.offset();
}

void JsonDecoder::KeepPace(const Ahead& a, size_t at) const {
  // The text a reader ahead has passed goes back only behind the check, so
  // one that is far ahead of it waits: the readers ahead are done long
  // before this one comes to them, and they would only hold more text in
  // the meantime.
  while (!a.stop.load(std::memory_order_relaxed) && !check_done_->load(std::memory_order_acquire) &&
         checked_->load(std::memory_order_acquire) + lead_ < at) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

Error JsonDecoder::MeetAheads(const ListOps& ops, void* list, bool& moved) {
  const size_t at = cursor_.offset();
  while (next_ahead_ < aheads_.size() && at >= aheads_[next_ahead_]->at) {
    Ahead& a = *aheads_[next_ahead_++];
    if (at != a.at) {
      if (Error err = DropAhead(a)) return err;
      continue;
    }
    a.Join();
    JsonDecoder& d = *a.decoder;
    budget_.GiveBack(a.lent);
    a.lent = 0;
    (void)budget_.Take(a.start_left - a.end_left);  // at most the loan
    ops.move_append(list, a.list, a.count);
    // Its array (and what the entries it did not hand over hold) goes now,
    // not with the document's end.
    ops.destroy(a.list);
    a.list = nullptr;
    ++aheads_taken_;
    // Lines before the point's line, as this walk counts them.
    const size_t lines_before =
        lines_released_ + text::CountLines(input_.substr(released_, a.line_start - released_));
    if (!has_mismatch_ && a.mismatch_in_count) {
      has_mismatch_ = true;
      mismatch_head_ = std::move(d.mismatch_head_);
      mismatch_at_ = d.mismatch_at_;
      mismatch_at_.line += lines_before;
    }
    // What it gave back is passed for this walk too (also when its error
    // ends the walk: a syntax error after it is counted over those lines).
    if (d.released_ > a.line_start) {
      lines_released_ = lines_before + d.lines_released_;
      released_ = d.released_;
      searched_ = d.searched_;
      line_start_ = d.line_start_;
      next_give_back_ = d.next_give_back_;
    }
    if (a.error) return std::move(a.error);
    cursor_.MoveTo(a.end);
    moved = true;
    return {};
  }
  return {};
}

Error JsonDecoder::DropAhead(Ahead& a) {
  a.Stop();
  budget_.GiveBack(a.lent);
  a.lent = 0;
  a.ops->destroy(a.list);
  a.list = nullptr;
  return PutBack(a);  // the walk reads that text itself
}

Error JsonDecoder::PutBack(const Ahead& a) {
  const size_t released = a.decoder->released_;
  if (released <= a.line_start || refill_ == nullptr) return {};
  return (*refill_)(a.line_start, released);
}

void JsonDecoder::PutBackAheads() {
  // A failure here is the file's change, which its reader reports.
  for (size_t i = next_ahead_; i < aheads_.size(); ++i) (void)PutBack(*aheads_[i]);
}

Error JsonDecoder::DropAheads() {
  Error first;
  for (size_t i = next_ahead_; i < aheads_.size(); ++i) {
    Error err = DropAhead(*aheads_[i]);
    if (err && !first) first = std::move(err);
  }
  next_ahead_ = aheads_.size();
  return first;
}

}  // namespace

Error DecodeJson(std::string_view input, const Type* type, void* value) {
  return DecodeJson(input, type, value, EntryBudget(input.size()));
}

namespace {

// The walk of a text whose syntax is (or will be found) right.
Error Walk(JsonDecoder& decoder, std::string_view input, const Type* type, void* value) {
  text::json::Cursor peek(input);
  if (text::json::Kind kind = peek.Peek(); kind != text::json::Kind::kObject) {
    std::string msg = "json: cannot unmarshal ";
    msg.append(text::json::KindName(kind)).append(" into value of type ").append(type->name);
    msg.append(" (").append(text::LineColumnText(decoder.PositionAt(peek.offset())));
    msg.append(")");
    return Error(std::move(msg));
  }
  if (Error err = decoder.Value(type, value)) return err;
  return decoder.mismatch();
}

}  // namespace

namespace {

// The walk with the syntax check beside it (see DecodeJson).
Error DecodeBeside(JsonDecoder& decoder, std::string_view input, const Type* type, void* value) {
  // The syntax check and the walk each read the whole text; on two
  // processors they go side by side. A walk over text with a syntax error
  // ends all the same (every step of the cursor consumes a byte), and its
  // result then gives way to the check's error, as if the check had come
  // first. Only what the check has passed is given back, and the check's
  // position is worked out by the walk, which knows the lines given back.
  // The check starts once the walk knows whether it reads in parts.
  std::atomic<size_t> checked{0};
  std::atomic<bool> done{false};
  size_t bad_at = 0;
  Error syntax;
  platform::Background checker;
  const JsonDecoder::StartCheckWith start = [&](const text::json::ElementPoints* points) {
    auto check = [&, points] {
      syntax = text::json::CheckSyntax(input, bad_at, &checked, points);
      done.store(true, std::memory_order_release);
    };
    if (!checker.Start(check)) check();  // here and now, before the walk goes on
  };
  decoder.CheckedBelow(&checked, &done);
  decoder.CheckBeside(&start);
  Error err = Walk(decoder, input, type, value);
  decoder.StartCheck();  // a walk that ended before it started the check
  decoder.EndAheads();
  checker.Wait();
  decoder.CheckBeside(nullptr);
  if (syntax) {
    decoder.PutBackAheads();
    return text::json::PositionedError(syntax, decoder.PositionAt(bad_at));
  }
  return err;
}

}  // namespace

Error DecodeJson(std::string_view input, const Type* type, void* value, EntryBudget budget,
                 bool give_back, const Refill* refill, EntryBudget* left) {
  JsonDecoder decoder(input, type->name, budget, give_back);
  Error err;
  if (give_back && input.size() >= platform::kJsonBesideMinimum && platform::HasSecondProcessor()) {
    // Where no text goes back to the system, none has to be put back.
    static const Refill kNothingGoesBack = [](size_t, size_t) { return Error(); };
    if (refill == nullptr && !platform::PagesGoBack()) refill = &kNothingGoesBack;
    decoder.AllowAhead(refill, platform::PartsFor(input.size(), platform::kJsonPartMinimum),
                       nullptr);
    err = DecodeBeside(decoder, input, type, value);
  } else if (!(err = text::json::Validate(input))) {
    err = Walk(decoder, input, type, value);
  }
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

Error DecodeJsonInParts(std::string_view input, const Type* type, void* value, EntryBudget budget,
                        const std::vector<size_t>& points, const Refill& refill,
                        size_t give_back_step, size_t* readers_taken, EntryBudget* left) {
  JsonDecoder decoder(input, type->name, budget, true);
  decoder.GiveBackInSteps(give_back_step);
  decoder.AllowAhead(&refill, points.size() + 1, &points);
  Error err = DecodeBeside(decoder, input, type, value);
  if (readers_taken != nullptr) *readers_taken = decoder.aheads_taken();
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

}  // namespace qm::schema
