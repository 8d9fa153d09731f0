#include "lib/schema/xml_ahead.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "lib/platform/memory.h"
#include "lib/platform/parts.h"
#include "lib/schema/xml_decode.h"

namespace qm::schema {

using text::xml::TokenKind;

namespace {

// How much of the document from where a reader should start is searched for
// a point.
constexpr size_t kSearchSpan = 64u << 10;
constexpr size_t kHeadSpan = 4u << 10;

// How many readers read a document of size bytes, the decoder among them:
// one per processor, up to kMostReaders, each with at least kPartMinimum of
// it; one when the document is small or its first element is not a record.
size_t ReadersFor(size_t size, const Type* type) {
  if (size < platform::kXmlAheadMinimum || type->kind != Kind::kRecord) return 1;
  return platform::PartsFor(size, platform::kXmlPartMinimum, platform::kMostXmlReaders);
}

// The room a list is given for span bytes of entries, at the rate of the
// first child (have entries in first bytes), but never more than twice the
// span's size in memory: room takes memory only once it is used.
uint64_t RoomFor(uint64_t have, uint64_t span, uint64_t first, const ListOps& ops) {
  return std::min<uint64_t>(have * span / first, 2 * span / ops.elem_size);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The list field of root whose element is named name, if any.
const Field* ListFieldNamed(const Record& root, std::string_view name) {
  size_t next = 0;
  const Field* f = FindField(root, XmlForm::kElem, name, next);
  return f != nullptr && f->type->kind == Kind::kList ? f : nullptr;
}

// The name that starts at s[i], up to a blank, '>' or '/'; empty when s ends
// first.
std::string_view NameAt(std::string_view s, size_t i) {
  size_t end = i;
  while (end < s.size() && !IsBlank(s[end]) && s[end] != '>' && s[end] != '/') ++end;
  if (end == s.size()) return {};
  return s.substr(i, end - i);
}

}  // namespace

uint64_t FindReadAheadPoint(std::string_view head, std::string_view middle, uint64_t middle_at,
                            const Record& root) {
  // The first element's start tag, past declarations and comments; then the
  // blanks before its first child are the indentation of every child.
  size_t i = 0;
  for (;;) {
    i = head.find('<', i);
    if (i == std::string_view::npos || i + 1 >= head.size()) return 0;
    if (head[i + 1] != '?' && head[i + 1] != '!') break;
    ++i;
  }
  size_t tag_end = head.find('>', i);
  if (tag_end == std::string_view::npos || head[tag_end - 1] == '/') return 0;
  size_t child = tag_end + 1;
  while (child < head.size() && IsBlank(head[child])) ++child;
  if (child >= head.size() || head[child] != '<') return 0;
  std::string_view indent = head.substr(tag_end + 1, child - tag_end - 1);

  // "</entry>" + indent + "<entry", for list entries of the first element.
  for (size_t at = middle.find("</"); at != std::string_view::npos;
       at = middle.find("</", at + 2)) {
    std::string_view name = NameAt(middle, at + 2);
    if (name.empty() || ListFieldNamed(root, name) == nullptr) continue;
    size_t point = at + 2 + name.size();
    if (point >= middle.size() || middle[point] != '>') continue;
    ++point;
    if (middle.substr(point, indent.size()) != indent) continue;
    size_t next = point + indent.size();
    if (next + 1 >= middle.size() || middle[next] != '<') continue;
    std::string_view next_name = NameAt(middle, next + 1);
    if (!next_name.empty() && ListFieldNamed(root, next_name) != nullptr) {
      return middle_at + point;
    }
  }
  return 0;
}

namespace {

// Where the readers ahead of a document of size bytes start, readers in all
// with the walk: near even shares of it, found from its head and the bytes
// that middle(from) gives from offset from on (ascending, none twice).
template <class Middle>
std::vector<uint64_t> PointsOf(size_t readers, size_t size, std::string_view head,
                               const Record& root, Middle middle) {
  std::vector<uint64_t> points;
  for (size_t k = 1; k < readers; ++k) {
    const uint64_t from = size / readers * k;
    const uint64_t at = FindReadAheadPoint(head, middle(from), from, root);
    if (at > (points.empty() ? 0 : points.back())) points.push_back(at);
  }
  return points;
}

}  // namespace

// A reader ahead: a run of the root's children read from its point by a
// decoder of its own, and what it read. The walk's thread makes it with what
// it needs to start; everything it writes as it reads (its decoder, its
// lists) is made on its own thread, in that thread's memory: made on the
// walk's thread, those would have shared lines of memory with what the walk
// writes as it goes, and slowed the walk down by a third. Its results are
// written once it ends, and read only after that.
class XmlAheadPart final : public AheadPart {
 public:
  XmlAheadPart(uint64_t at, uint64_t stop_at, const Record& of, EntryBudget on,
               text::xml::Source* from)
      : AheadPart(at, stop_at), root(of), loan(on), source(from) {}
  ~XmlAheadPart() override {
    for (size_t i = 0; i < lists.size(); ++i) {
      if (lists[i] != nullptr) root.fields[i].type->list->destroy(lists[i]);
    }
  }

  void Read(const std::atomic<bool>& stop) override;
  size_t Spent() const override { return start_left - end_left; }

  const Record& root;
  EntryBudget loan;
  text::xml::Source* source;     // streamed: what it reads
  std::string_view rest;         // held whole: the text from its point
  std::string_view root_prefix;  // the document's first element
  std::string_view root_local;
  // The room of the walk's arrays when it started with as much.
  size_t attrs_room = 0;
  size_t open_room = 0;
  // The room of its lists: the walk's entries per field in the first bytes
  // of the root's content (its first child), and the bytes of its part.
  const std::vector<uint64_t>* have = nullptr;
  uint64_t first = 0;
  uint64_t part_bytes = 0;

  // What it read: the loan once the arrays were paid, one list per field
  // of root (null but for lists) with their entries up to end, and as they
  // were at the end of the last whole child read.
  size_t start_left = 0;
  std::vector<void*> lists;
  std::vector<size_t> counts;
  uint64_t end = 0;
  size_t end_lines = 0;  // line feeds in [at, end)
  size_t end_left = 0;
  size_t end_attrs_room = 0;
  size_t end_open_room = 0;
};

void XmlAheadPart::Read(const std::atomic<bool>& stop) {
  end = at();
  XmlDecoder d = source != nullptr ? XmlDecoder(*source, loan) : XmlDecoder(rest, loan);
  text::xml::Tokenizer& tokenizer = d.tokenizer_;
  // It starts with arrays as large as the walk's, so its arrays grow when
  // the walk's would, and pays for them from its loan.
  d.token_.attrs.reserve(attrs_room);
  tokenizer.ReserveOpen(open_room);
  if (d.budget_.Take(attrs_room * sizeof(text::xml::Attr) +
                     open_room * text::xml::Tokenizer::kOpenBytes) ||
      tokenizer.StartInside({root_prefix, root_local}, at())) {
    return;  // it read nothing: dropped
  }
  start_left = end_left = d.budget_.left();
  std::vector<void*> made(root.fields.size(), nullptr);
  std::vector<size_t> entries(root.fields.size(), 0);
  for (size_t f = 0; f < root.fields.size(); ++f) {
    if (root.fields[f].type->kind != Kind::kList) continue;
    const ListOps& ops = *root.fields[f].type->list;
    made[f] = ops.create();
    // Room for its part the way the walk's lists get room for the document
    // (ReserveLists), so that they do not grow and move as they fill.
    if ((*have)[f] == 0 || first == 0) continue;
    const uint64_t room = RoomFor((*have)[f], part_bytes, first, ops);
    if (room > 0) ops.reserve(made[f], static_cast<size_t>(room));
  }
  // The end of the last whole child stays in the window, so that its line
  // can be counted when the run ends.
  uint64_t outer = tokenizer.pin();
  tokenizer.Pin(at());
  size_t next = 0;
  uint64_t last_end = at();
  size_t left = end_left, attrs = 0, open = 0;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) break;
    // The next reader ahead reads on from its point.
    if (tokenizer.Position() >= stop_at()) break;
    if (d.Next(true) || d.token_.kind != TokenKind::kStartElement) break;
    const Field* f = FindField(root, XmlForm::kElem, d.token_.name.local, next);
    if (f == nullptr) {
      if (d.Skip()) break;
    } else {
      // What the walk does for a child that is not a list entry depends on
      // what it read before: the run ends here.
      if (f->type->kind != Kind::kList) break;
      size_t i = static_cast<size_t>(f - root.fields.data());
      if (d.DecodeEntry(*f, made[i])) break;
      entries[i] = f->type->list->size(made[i]);
    }
    last_end = tokenizer.Position();
    left = d.budget_.left();
    attrs = d.token_.attrs.capacity();
    open = tokenizer.open_capacity();
    tokenizer.Unpin(outer);
    tokenizer.Pin(last_end);
  }
  end_lines = tokenizer.LineAt(last_end) - 1;
  end = last_end;
  end_left = left;
  end_attrs_room = attrs;
  end_open_room = open;
  lists = std::move(made);
  counts = std::move(entries);
}

// The walk's side: where it starts the readers ahead, and how it takes over
// at a point.
class XmlAheadWalk final : public ReadAhead::Walk {
 public:
  XmlAheadWalk(XmlDecoder& walk, const Record& root, void* value, std::string_view whole,
               text::xml::Source* source, uint64_t size, const std::vector<uint64_t>& points)
      : walk_(walk),
        root_(root),
        value_(value),
        whole_(whole),
        source_(source),
        size_(size),
        points_(points),
        ahead_(*this, walk.budget_) {
    walk_.ahead_ = &ahead_;
  }
  ~XmlAheadWalk() override { walk_.ahead_ = nullptr; }

  uint64_t Position() const override { return walk_.tokenizer_.Position(); }
  bool Begin() override;
  bool CanTake(const AheadPart& part) const override;
  Error TakeOver(AheadPart& part) override;

  ReadAhead& ahead() { return ahead_; }

 private:
  std::unique_ptr<AheadPart> Make(uint64_t at, uint64_t stop_at, EntryBudget loan);
  // Gives the root's lists room for the entries the readers ahead will add.
  void ReserveLists();

  XmlDecoder& walk_;
  const Record& root_;
  void* value_;
  std::string_view whole_;
  text::xml::Source* source_;  // null: the document is held whole
  uint64_t size_;
  const std::vector<uint64_t>& points_;
  uint64_t content_at_ = ~uint64_t{0};  // where the root's content begins
  // The bytes of the root's first child, and the entries of each field
  // after it: the rate at which lists are given room.
  uint64_t first_ = 0;
  std::vector<uint64_t> have_;
  ReadAhead ahead_;
};

bool XmlAheadWalk::Begin() {
  // The walk stops first where the root's content begins, then after its
  // first child: the arrays then have the room that ordinary children need,
  // and the readers ahead start with as much.
  if (content_at_ == ~uint64_t{0}) {
    content_at_ = Position();
    return false;
  }
  // A root element with text of its own gathers it between its children,
  // and the points have to lie ahead.
  if (root_.chardata != nullptr || points_.front() <= Position()) return true;
  first_ = Position() - content_at_;
  have_.assign(root_.fields.size(), 0);
  for (size_t f = 0; f < root_.fields.size(); ++f) {
    const Field& field = root_.fields[f];
    if (field.type->kind == Kind::kList) have_[f] = field.type->list->size(field.In(value_));
  }
  ReserveLists();
  ahead_.Start(points_, size_, [this](uint64_t at, uint64_t stop_at, EntryBudget loan) {
    return Make(at, stop_at, loan);
  });
  return true;
}

std::unique_ptr<AheadPart> XmlAheadWalk::Make(uint64_t at, uint64_t stop_at, EntryBudget loan) {
  auto a = std::make_unique<XmlAheadPart>(at, stop_at, root_, loan, source_);
  if (a->source == nullptr) a->rest = whole_.substr(at);
  a->root_prefix = walk_.root_prefix_;
  a->root_local = walk_.root_name_;
  a->attrs_room = walk_.token_.attrs.capacity();
  a->open_room = walk_.tokenizer_.open_capacity();
  a->have = &have_;
  a->first = first_;
  a->part_bytes = std::min(stop_at, size_) - at;
  return a;
}

void XmlAheadWalk::ReserveLists() {
  // The entries of the readers ahead are appended to the lists here when
  // they meet. A list that has to grow then moves every entry it holds into
  // new memory, the largest piece of memory a load touches: a list whose
  // entries started the document is given room for the whole document's
  // worth of them now, at the rate of the first child (but never more than
  // twice the document's size in memory; room only takes memory once it is
  // used).
  if (first_ == 0 || size_ <= content_at_) return;
  const uint64_t span = size_ - content_at_;
  for (size_t f = 0; f < root_.fields.size(); ++f) {
    if (have_[f] == 0) continue;
    const ListOps& ops = *root_.fields[f].type->list;
    const uint64_t want = RoomFor(have_[f], span, first_, ops);
    if (want > have_[f]) ops.reserve(root_.fields[f].In(value_), static_cast<size_t>(want));
  }
}

bool XmlAheadWalk::CanTake(const AheadPart& part) const {
  // Reading alone from here would pay what the reader ahead paid, step by
  // step, as long as the arrays started as large.
  const auto& a = static_cast<const XmlAheadPart&>(part);
  return !walk_.tokenizer_.pending_end() && a.end != a.at() &&
         walk_.token_.attrs.capacity() == a.attrs_room &&
         walk_.tokenizer_.open_capacity() == a.open_room;
}

Error XmlAheadWalk::TakeOver(AheadPart& part) {
  auto& a = static_cast<XmlAheadPart&>(part);
  walk_.token_.attrs.reserve(a.end_attrs_room);
  walk_.tokenizer_.ReserveOpen(a.end_open_room);
  for (size_t i = 0; i < root_.fields.size(); ++i) {
    if (a.lists[i] == nullptr) continue;
    root_.fields[i].type->list->move_append(root_.fields[i].In(value_), a.lists[i], a.counts[i]);
  }
  walk_.tokenizer_.SkipTo(a.end, a.end_lines);
  return {};
}

Error DecodeXmlWithReadersAhead(XmlDecoder& decoder, std::string_view whole,
                                text::xml::Source* source, uint64_t size,
                                const std::vector<uint64_t>& points, const Type* type, void* value,
                                size_t* taken) {
  if (points.empty() || type->kind != Kind::kRecord) return decoder.DecodeDocument(type, value);
  XmlAheadWalk walk(decoder, *type->record, value, whole, source, size, points);
  Error err = decoder.DecodeDocument(type, value);
  // The document ended, or failed, before the readers ahead were met: their
  // loans come back.
  walk.ahead().DropRest();
  if (taken != nullptr) *taken = walk.ahead().taken();
  return err;
}

Error DecodeXmlDocument(std::string_view input, const Type* type, void* value, EntryBudget* left,
                        ReadNotes* notes) {
  XmlDecoder decoder(input);
  decoder.TellNotes(notes);
  const size_t readers = notes == nullptr ? ReadersFor(input.size(), type) : 1;
  const std::vector<uint64_t> points =
      PointsOf(readers, input.size(), input.substr(0, kHeadSpan), *type->record,
               [&](uint64_t from) { return input.substr(from, kSearchSpan); });
  Error err = DecodeXmlWithReadersAhead(decoder, input, nullptr, input.size(), points, type, value);
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

namespace {

// Up to n bytes of the document from offset.
std::string Peek(text::xml::Source& source, uint64_t offset, size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    Result<size_t> r = source.Read(out.data() + got, n - got, offset + got);
    if (r.error || r.value == 0) break;
    got += r.value;
  }
  out.resize(got);
  return out;
}

}  // namespace

Error DecodeXmlDocument(text::xml::Source& source, size_t size, const Type* type, void* value,
                        EntryBudget* left, bool read_ahead, ReadNotes* notes) {
  XmlDecoder decoder(source, EntryBudget(size));
  decoder.TellNotes(notes);
  const size_t readers = read_ahead && notes == nullptr ? ReadersFor(size, type) : 1;
  const std::string head = readers > 1 ? Peek(source, 0, kHeadSpan) : std::string();
  const std::vector<uint64_t> points =
      PointsOf(readers, size, head, *type->record,
               [&](uint64_t from) { return Peek(source, from, kSearchSpan); });
  Error err = DecodeXmlWithReadersAhead(decoder, {}, &source, size, points, type, value);
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

}  // namespace qm::schema
