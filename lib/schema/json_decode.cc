#include "lib/schema/json_decode.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <string>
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

// The walk of a JSON text that fills a record by its field table. The text's
// syntax is checked before the walk, or beside it (CheckedBelow); the walk
// may give the text it has passed back to the system as it goes.
class JsonDecoder {
 public:
  JsonDecoder(std::string_view input, std::string_view root, EntryBudget budget, bool give_back,
              ReadNotes* notes = nullptr)
      : input_(input),
        cursor_(input),
        root_(root),
        budget_(budget),
        give_back_(give_back),
        notes_(notes) {}
  JsonDecoder(const JsonDecoder&) = delete;
  JsonDecoder& operator=(const JsonDecoder&) = delete;

  // Returns a hook error at once; type mismatches are kept (mismatch()).
  Error Value(const Type* type, void* value);
  // The first mismatch, with where it stands.
  Error mismatch() const;
  // What is left of the budget.
  const EntryBudget& budget() const { return budget_; }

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
  Error Record(const schema::Record& record, void* value, size_t at);
  Error List(const ListOps& ops, void* value);
  Error Map(StringMap* map);
  // Gives a list room for the rest of the text up to end once its first
  // entry, first bytes of it, has been read.
  void ReserveAfterFirst(const ListOps& ops, void* value, size_t first, size_t end);
  // Below this the list's growth costs next to nothing.
  static constexpr size_t kReserveFrom = 1u << 20;
  // A value of the wrong type at the given offset; only the first counts.
  void Mismatch(std::string_view found, const Type* type, size_t at);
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
  // The first mismatch: its words, and where it stands.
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
  ReadNotes* notes_;
  size_t give_back_step_ = kGiveBackStep;
  size_t released_ = 0;
  size_t lines_released_ = 0;
  size_t searched_ = 0;
  size_t line_start_ = 0;
  size_t next_give_back_ = kGiveBackStep;
  const std::atomic<size_t>* checked_ = nullptr;
};

void JsonDecoder::GiveBackPassed(size_t at) {
  // The next try a step on, even when the check has passed less of the
  // text: it is ahead nearly always, and a try costs a search.
  next_give_back_ = at + give_back_step_;
  if (checked_ != nullptr) at = std::min(at, checked_->load(std::memory_order_acquire));
  if (notes_ != nullptr) at = std::min<size_t>(at, notes_->TextNeededFrom());
  if (at <= searched_) return;
  // Each byte is searched once, so a text on one line costs no more than
  // any other (and gives nothing back: its one line is needed whole).
  std::string_view fresh = input_.substr(searched_, at - searched_);
  if (size_t lf = fresh.rfind('\n'); lf != std::string_view::npos) line_start_ = searched_ + lf + 1;
  searched_ = at;
  if (line_start_ <= released_) return;
  lines_released_ += text::CountLines(input_.substr(released_, line_start_ - released_));
  platform::ReleasePages(input_, released_, line_start_);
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

Error JsonDecoder::Record(const schema::Record& record, void* value, size_t at) {
  // A document written from the table lists its keys in table order, so the
  // field after the last one found is tried first.
  const bool distinct = KeysAreDistinct(record);
  size_t next = 0;
  if (notes_ != nullptr) notes_->Begin(record, at);
  cursor_.EnterObject();
  std::string_view key;
  while (cursor_.NextKey(key, key_)) {
    const Field* f = Find(record, key, next);
    if (notes_ != nullptr) notes_->Name(f, NameForm::kKey, key, cursor_.key_offset());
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
  if (notes_ != nullptr) notes_->End();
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
      if (notes_ != nullptr) notes_->Text(type, *static_cast<std::string*>(value), at);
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
      {
        const std::string_view text = cursor_.ReadStringView(text_);
        if (notes_ != nullptr) notes_->Text(type, text, at);
        return type->text->unmarshal(value, text);
      }
    case schema::Kind::kRecord:
      if (kind != Kind::kObject) break;
      return Record(*type->record, value, at);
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
  while (cursor_.NextElement()) {
    if (++count == 2 && path_.size() == 1) {
      ReserveAfterFirst(ops, value, cursor_.offset() - begin, input_.size());
    }
    if (Error err = budget_.TakeEntry(ops.elem_size)) return err;
    if (Error err = Value(ops.elem, ops.append(value))) return err;
  }
  return {};
}

void JsonDecoder::ReserveAfterFirst(const ListOps& ops, void* value, size_t first, size_t end) {
  // A list right under the document's root holds most of a large document.
  // Grown as it fills, it would move all its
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
        if (Error err = budget_.TakeEntry(kMapNodeSize)) return err;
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
  // The check says how far it has come every 256 KiB: often enough that
  // little waits to be given back, seldom enough to cost nothing.
  constexpr size_t kCheckedStep = size_t{1} << 18;
  std::atomic<size_t> checked{0};
  text::json::SyntaxCheck syntax(input);
  platform::Background checker;
  auto check = [&] {
    while (!syntax.CheckTo(syntax.passed() + kCheckedStep)) {
      checked.store(syntax.passed(), std::memory_order_release);
    }
    checked.store(syntax.passed(), std::memory_order_release);
  };
  if (!checker.Start(check)) check();  // here and now, before the walk
  decoder.CheckedBelow(&checked);
  Error err = Walk(decoder, input, type, value);
  checker.Wait();
  if (syntax.error()) {
    return text::json::PositionedError(syntax.error(), decoder.PositionAt(syntax.at()));
  }
  return err;
}

}  // namespace

Error DecodeJson(std::string_view input, const Type* type, void* value, EntryBudget budget,
                 bool give_back, EntryBudget* left, ReadNotes* notes) {
  JsonDecoder decoder(input, type->name, budget, give_back, notes);
  Error err;
  if (give_back && notes == nullptr && input.size() >= platform::kJsonBesideMinimum &&
      platform::HasSecondProcessor()) {
    err = DecodeBeside(decoder, input, type, value);
  } else if (!(err = text::json::Validate(input))) {
    err = Walk(decoder, input, type, value);
  }
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

Error DecodeJsonBeside(std::string_view input, const Type* type, void* value,
                       size_t give_back_step) {
  JsonDecoder decoder(input, type->name, EntryBudget(input.size()), true);
  decoder.GiveBackInSteps(give_back_step);
  return DecodeBeside(decoder, input, type, value);
}

}  // namespace qm::schema
