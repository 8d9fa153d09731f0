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

// A reader ahead and what it read. Its fields after thread are written by
// the thread and read only after it was joined.
struct XmlDecoder::Ahead {
  uint64_t at = 0;
  // Where it stops: the point of the next reader ahead, ~0 for the last.
  uint64_t stop_at = ~uint64_t{0};
  AheadInput input;
  std::string root_prefix;  // the name of the document's first element
  std::string root_local;
  uint64_t content_at = 0;  // where its content begins
  bool started = false;     // and its loan is out
  size_t lent = 0;
  std::unique_ptr<XmlDecoder> decoder;
  const Record* root = nullptr;
  // The room of the decoder's arrays when the reader ahead started with as
  // much.
  size_t attrs_room = 0;
  size_t open_room = 0;
  std::atomic<bool> stop{false};
  platform::Background thread;

  std::vector<void*> lists;    // one per field of root; null but for lists
  std::vector<size_t> counts;  // their entries up to end
  size_t start_left = 0;       // the loan once the arrays were paid
  // As they were at the end of the last whole child read:
  uint64_t end = 0;
  size_t end_lines = 0;  // line feeds in [at, end)
  size_t end_left = 0;
  size_t end_attrs_room = 0;
  size_t end_open_room = 0;

  void Join() { thread.Wait(); }

  // Where its part ends: the next reader's point, else the document's end.
  uint64_t PartEnd() const {
    if (stop_at != ~uint64_t{0}) return stop_at;
    return at + (input.source != nullptr ? input.length : input.rest.size());
  }

  ~Ahead() {
    stop.store(true, std::memory_order_relaxed);
    Join();
    for (size_t i = 0; i < lists.size(); ++i) {
      if (lists[i] != nullptr) root->fields[i].type->list->destroy(lists[i]);
    }
  }
};

XmlDecoder::~XmlDecoder() = default;

void XmlDecoder::DropAheadOf::operator()(Ahead* ahead) const {
  delete ahead;
}

void XmlDecoder::ReadAhead(uint64_t at, AheadInput input) {
  auto& a = aheads_.emplace_back(new Ahead);
  a->at = at;
  a->input = std::move(input);
}

void XmlDecoder::PlanAhead() {
  for (auto& a : aheads_) {
    a->root_prefix.assign(token_.name.prefix);
    a->root_local.assign(token_.name.local);
    a->content_at = tokenizer_.Position();
  }
  // Started once the first child has been read (MeetAhead).
  ahead_at_ = tokenizer_.Position() + 1;
}

bool XmlDecoder::TakeBackLoan() {
  bool out = false;
  for (size_t i = next_ahead_; i < aheads_.size(); ++i) out = out || aheads_[i]->started;
  if (out) DropAhead();
  return out;
}

void XmlDecoder::DropOne(Ahead& a) {
  if (!a.started) return;
  a.stop.store(true, std::memory_order_relaxed);
  a.Join();
  budget_.GiveBack(a.lent);
  a.started = false;
}

void XmlDecoder::DropAhead() {
  for (size_t i = next_ahead_; i < aheads_.size(); ++i) DropOne(*aheads_[i]);
  aheads_.clear();
  next_ahead_ = 0;
  ahead_at_ = ~uint64_t{0};
}

void XmlDecoder::ReserveLists(const Record& root, void* value) {
  // The entries of the readers ahead are appended to the lists here when
  // they meet. A list that has to grow then moves every entry it holds into
  // new memory, the largest piece of memory a load touches: a list whose
  // entries started the document is given room for the whole document's
  // worth of them now, at the rate of the first child (but never more than
  // twice the document's size in memory; room only takes memory once it is
  // used).
  // Each reader ahead's own lists get room for its part the same way, so
  // that they do not grow (and move their entries) as they fill.
  const Ahead& last = *aheads_.back();
  uint64_t total = last.PartEnd();
  uint64_t content_at = last.content_at;
  uint64_t first = tokenizer_.Position() - content_at;
  if (first == 0 || total <= content_at) return;
  auto room = [first](uint64_t have, uint64_t span, const ListOps& ops) {
    return std::min<uint64_t>(have * span / first, 2 * span / ops.elem_size);
  };
  for (size_t i = 0; i < root.fields.size(); ++i) {
    const Field& f = root.fields[i];
    if (f.type->kind != Kind::kList) continue;
    const ListOps& ops = *f.type->list;
    void* list = f.In(value);
    uint64_t have = ops.size(list);
    if (have == 0) continue;
    uint64_t want = room(have, total - content_at, ops);
    if (want > have) ops.reserve(list, static_cast<size_t>(want));
    for (const auto& a : aheads_) {
      uint64_t part = room(have, a->PartEnd() - a->at, ops);
      if (a->lists[i] != nullptr && part > 0) ops.reserve(a->lists[i], static_cast<size_t>(part));
    }
  }
}

void XmlDecoder::StartAheads(const Record& root, void* value) {
  aheads_started_ = true;
  // A root element with text of its own gathers it between its children,
  // and the points have to lie ahead.
  if (root.chardata != nullptr || aheads_.front()->at <= tokenizer_.Position()) {
    DropAhead();
    return;
  }
  // What is left is shared out evenly: this reader keeps one share, each
  // reader ahead gets one as a loan. Any reader can run short of its share
  // only in a document near the bound: this one then takes the loans back
  // (TakeBackLoan), a reader ahead stops early.
  const size_t share = budget_.left() / (aheads_.size() + 1);
  for (size_t i = 0; i < aheads_.size(); ++i) {
    Ahead& a = *aheads_[i];
    if (i + 1 < aheads_.size()) a.stop_at = aheads_[i + 1]->at;
    EntryBudget loan = EntryBudget::Exactly(0);
    if (!budget_.Lend(share, loan)) {
      DropAhead();
      return;
    }
    a.lent = share;
    a.root = &root;
    a.decoder = a.input.source != nullptr ? std::make_unique<XmlDecoder>(*a.input.source, loan)
                                          : std::make_unique<XmlDecoder>(a.input.rest, loan);
    XmlDecoder& d = *a.decoder;
    // The reader ahead starts with arrays as large as the decoder's, so its
    // arrays grow when the decoder's would, and pays for them from its loan.
    a.attrs_room = token_.attrs.capacity();
    a.open_room = tokenizer_.open_capacity();
    d.token_.attrs.reserve(a.attrs_room);
    d.tokenizer_.ReserveOpen(a.open_room);
    a.started = true;
    if (d.budget_.Take(a.attrs_room * sizeof(text::xml::Attr) +
                       a.open_room * text::xml::Tokenizer::kOpenBytes) ||
        d.tokenizer_.StartInside({a.root_prefix, a.root_local}, a.at)) {
      DropAhead();
      return;
    }
    a.start_left = d.budget_.left();
    a.lists.assign(root.fields.size(), nullptr);
    a.counts.assign(root.fields.size(), 0);
    for (size_t f = 0; f < root.fields.size(); ++f) {
      if (root.fields[f].type->kind == Kind::kList) {
        a.lists[f] = root.fields[f].type->list->create();
      }
    }
    a.end = a.at;
  }
  ReserveLists(root, value);
  for (size_t i = 0; i < aheads_.size(); ++i) {
    Ahead& a = *aheads_[i];
    XmlDecoder& d = *a.decoder;
    // What it builds takes about as much as it reads.
    auto length = static_cast<size_t>(a.PartEnd() - a.at);
    if (!a.thread.Start([&d, &root, &a, length] {
          platform::PrepareThreadHeap(length);
          d.ReadRun(root, a);
        })) {
      // No worker free: this one and those after it are dropped; the one
      // before still stops at its point, and reading goes on alone from
      // there.
      for (size_t j = i; j < aheads_.size(); ++j) DropOne(*aheads_[j]);
      aheads_.resize(i);
      break;
    }
  }
  ahead_at_ = aheads_.empty() ? ~uint64_t{0} : aheads_.front()->at;
}

void XmlDecoder::ReadRun(const Record& root, Ahead& a) {
  // The end of the last whole child stays in the window, so that its line
  // can be counted when the run ends.
  uint64_t outer = tokenizer_.pin();
  tokenizer_.Pin(a.at);
  size_t next = 0;
  for (;;) {
    if (a.stop.load(std::memory_order_relaxed)) break;
    // The next reader ahead reads on from its point.
    if (tokenizer_.Position() >= a.stop_at) break;
    if (Next(true) || token_.kind != TokenKind::kStartElement) break;
    const Field* f = FindField(root, XmlForm::kElem, token_.name.local, next);
    if (f == nullptr) {
      if (Skip()) break;
    } else {
      // What the decoder does for a child that is not a list entry depends
      // on what it read before: the run ends here.
      if (f->type->kind != Kind::kList) break;
      size_t i = static_cast<size_t>(f - root.fields.data());
      if (DecodeEntry(*f, a.lists[i])) break;
      a.counts[i] = f->type->list->size(a.lists[i]);
    }
    a.end = tokenizer_.Position();
    a.end_left = budget_.left();
    a.end_attrs_room = token_.attrs.capacity();
    a.end_open_room = tokenizer_.open_capacity();
    tokenizer_.Unpin(outer);
    tokenizer_.Pin(a.end);
  }
  a.end_lines = tokenizer_.LineAt(a.end) - 1;
}

Error XmlDecoder::MeetAhead(const Record& root, void* value) {
  if (!aheads_started_) {
    // The first child of the root has been read: the arrays have the room
    // that ordinary children need, and the readers ahead start with as much.
    StartAheads(root, value);
    return {};
  }
  // Every reader ahead whose point this one has come to or passed: the one
  // met exactly is taken, and the next one may then begin right where it
  // ended.
  while (next_ahead_ < aheads_.size() && tokenizer_.Position() >= aheads_[next_ahead_]->at) {
    Ahead& a = *aheads_[next_ahead_++];
    ahead_at_ = next_ahead_ < aheads_.size() ? aheads_[next_ahead_]->at : ~uint64_t{0};
    bool met = tokenizer_.Position() == a.at && !tokenizer_.pending_end();
    if (!met) a.stop.store(true, std::memory_order_relaxed);
    a.Join();
    // Reading alone from here would pay what the reader ahead paid, step by
    // step, as long as the arrays started as large: the reader ahead got
    // through on its loan, and reading alone has at least the loan left.
    size_t spent = a.start_left - a.end_left;
    bool same_rooms =
        token_.attrs.capacity() == a.attrs_room && tokenizer_.open_capacity() == a.open_room;
    if (!met || a.end == a.at || !same_rooms) {
      DropOne(a);
      continue;
    }
    budget_.GiveBack(a.lent);
    (void)budget_.Take(spent);  // at most the loan
    a.started = false;          // its loan is back
    token_.attrs.reserve(a.end_attrs_room);
    tokenizer_.ReserveOpen(a.end_open_room);
    for (size_t i = 0; i < root.fields.size(); ++i) {
      if (a.lists[i] == nullptr) continue;
      root.fields[i].type->list->move_append(root.fields[i].In(value), a.lists[i], a.counts[i]);
    }
    ++aheads_taken_;
    if (Error err = tokenizer_.SkipTo(a.end, a.end_lines)) return err;
  }
  return {};
}

Error DecodeXmlDocument(std::string_view input, const Type* type, void* value, EntryBudget* left) {
  XmlDecoder decoder(input);
  size_t readers = ReadersFor(input.size(), type);
  uint64_t last = 0;
  for (size_t k = 1; k < readers; ++k) {
    uint64_t from = input.size() / readers * k;
    uint64_t at = FindReadAheadPoint(input.substr(0, kHeadSpan), input.substr(from, kSearchSpan),
                                     from, *type->record);
    if (at <= last) continue;
    decoder.ReadAhead(at, {input.substr(at), nullptr});
    last = at;
  }
  Error err = decoder.DecodeDocument(type, value);
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

namespace {

// Up to n bytes of source from offset, read by a reader of its own.
std::string Peek(text::xml::Source& source, uint64_t offset, size_t n) {
  std::string out;
  std::unique_ptr<text::xml::Source> reader = source.OpenAt(offset);
  if (reader == nullptr) return out;
  out.resize(n);
  size_t got = 0;
  while (got < n) {
    Result<size_t> r = reader->Read(out.data() + got, n - got);
    if (r.error || r.value == 0) break;
    got += r.value;
  }
  out.resize(got);
  return out;
}

}  // namespace

Error DecodeXmlDocument(text::xml::Source& source, size_t size, const Type* type, void* value,
                        EntryBudget* left) {
  XmlDecoder decoder(source, EntryBudget(size));
  size_t readers = ReadersFor(size, type);
  std::string head = readers > 1 ? Peek(source, 0, kHeadSpan) : std::string();
  uint64_t last = 0;
  for (size_t k = 1; k < readers; ++k) {
    uint64_t from = size / readers * k;
    uint64_t at = FindReadAheadPoint(head, Peek(source, from, kSearchSpan), from, *type->record);
    if (at <= last) continue;
    std::unique_ptr<text::xml::Source> rest = source.OpenAt(at);
    if (rest == nullptr) break;
    decoder.ReadAhead(at, {{}, std::move(rest), size - at});
    last = at;
  }
  Error err = decoder.DecodeDocument(type, value);
  if (!err && left != nullptr) *left = decoder.budget();
  return err;
}

}  // namespace qm::schema
