#include "lib/schema/xml_ahead.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/platform/memory.h"
#include "lib/schema/xml_decode.h"
#include "lib/util/side_by_side.h"

namespace qm::schema {

using text::xml::TokenKind;

namespace {

// Below this a second thread costs about what it saves.
constexpr size_t kAheadMinimum = 2u << 20;
// How much of the document around its middle is searched for a point.
constexpr size_t kSearchSpan = 64u << 10;
constexpr size_t kHeadSpan = 4u << 10;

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

// The reader ahead and what it read. Its fields after thread are written by
// the thread and read only after it was joined.
struct XmlDecoder::Ahead {
  uint64_t at = 0;
  AheadInput input;
  std::string root_prefix;  // the name of the document's first element
  std::string root_local;
  uint64_t content_at = 0;  // where its content begins
  bool started = false;
  size_t lent = 0;
  std::unique_ptr<XmlDecoder> decoder;
  const Record* root = nullptr;
  // The room of the decoder's arrays when the reader ahead started with as
  // much.
  size_t attrs_room = 0;
  size_t open_room = 0;
  std::atomic<bool> stop{false};
  std::thread thread;

  std::vector<void*> lists;    // one per field of root; null but for lists
  std::vector<size_t> counts;  // their entries up to end
  size_t start_left = 0;       // the loan once the arrays were paid
  // As they were at the end of the last whole child read:
  uint64_t end = 0;
  size_t end_lines = 0;  // line feeds in [at, end)
  size_t end_left = 0;
  size_t end_attrs_room = 0;
  size_t end_open_room = 0;

  void Join() {
    if (thread.joinable()) thread.join();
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
  ahead_.reset(new Ahead);
  ahead_->at = at;
  ahead_->input = std::move(input);
}

void XmlDecoder::PlanAhead() {
  ahead_->root_prefix.assign(token_.name.prefix);
  ahead_->root_local.assign(token_.name.local);
  ahead_->content_at = tokenizer_.Position();
  // Started once the first child has been read (MeetAhead).
  ahead_at_ = tokenizer_.Position() + 1;
}

bool XmlDecoder::TakeBackLoan() {
  if (ahead_ == nullptr || !ahead_->started) return false;
  DropAhead();
  return true;
}

void XmlDecoder::DropAhead() {
  if (ahead_ == nullptr) return;
  if (ahead_->started) {
    ahead_->stop.store(true, std::memory_order_relaxed);
    ahead_->Join();
    budget_.GiveBack(ahead_->lent);
  }
  ahead_.reset();
  ahead_at_ = ~uint64_t{0};
}

void XmlDecoder::ReserveLists(const Record& root, void* value) {
  // The entries of the reader ahead are appended to the lists here when the
  // two meet. A list that has to grow then moves every entry it holds into
  // new memory, the largest piece of memory a load touches: a list whose
  // entries started the document is given room for the whole document's
  // worth of them now, at the rate of the first child (but never more than
  // twice the document's size in memory; room only takes memory once it is
  // used).
  const Ahead& a = *ahead_;
  uint64_t total = a.at + (a.input.source != nullptr ? a.input.length : a.input.rest.size());
  uint64_t first = tokenizer_.Position() - a.content_at;
  if (first == 0 || total <= a.content_at) return;
  for (const Field& f : root.fields) {
    if (f.type->kind != Kind::kList) continue;
    const ListOps& ops = *f.type->list;
    void* list = f.In(value);
    uint64_t have = ops.size(list);
    if (have == 0) continue;
    uint64_t want = have * (total - a.content_at) / first;
    want = std::min<uint64_t>(want, 2 * total / ops.elem_size);
    if (want > have) ops.reserve(list, static_cast<size_t>(want));
  }
}

void XmlDecoder::StartAhead(const Record& root, void* value) {
  Ahead& a = *ahead_;
  // A root element with text of its own gathers it between its children,
  // and the point has to lie ahead.
  if (root.chardata != nullptr || a.at <= tokenizer_.Position()) {
    DropAhead();
    return;
  }
  // Half of what is left is lent. Either reader can run short of its half
  // only in a document near the bound: the decoder then takes the loan back
  // (TakeBackLoan), the reader ahead stops early.
  EntryBudget loan = EntryBudget::Exactly(0);
  size_t lend = budget_.left() / 2;
  if (!budget_.Lend(lend, loan)) {
    DropAhead();
    return;
  }
  a.lent = lend;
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
  for (size_t i = 0; i < root.fields.size(); ++i) {
    if (root.fields[i].type->kind == Kind::kList) a.lists[i] = root.fields[i].type->list->create();
  }
  a.end = a.at;
  ReserveLists(root, value);
  try {
    size_t length = a.input.source != nullptr ? a.input.length : a.input.rest.size();
    a.thread = std::thread([&d, &root, &a, length] {
      // What it builds takes about as much as it reads.
      platform::PrepareThreadHeap(length);
      d.ReadRun(root, a);
    });
  } catch (const std::system_error&) {
    // No thread to be had: read alone.
    DropAhead();
    return;
  }
  ahead_at_ = a.at;
}

void XmlDecoder::ReadRun(const Record& root, Ahead& a) {
  // The end of the last whole child stays in the window, so that its line
  // can be counted when the run ends.
  uint64_t outer = tokenizer_.pin();
  tokenizer_.Pin(a.at);
  size_t next = 0;
  for (;;) {
    if (a.stop.load(std::memory_order_relaxed)) break;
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
  Ahead& a = *ahead_;
  if (!a.started) {
    // The first child of the root has been read: the arrays have the room
    // that ordinary children need, and the reader ahead starts with as much.
    StartAhead(root, value);
    return {};
  }
  ahead_at_ = ~uint64_t{0};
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
    DropAhead();
    return {};
  }
  budget_.GiveBack(a.lent);
  (void)budget_.Take(spent);  // at most the loan
  token_.attrs.reserve(a.end_attrs_room);
  tokenizer_.ReserveOpen(a.end_open_room);
  for (size_t i = 0; i < root.fields.size(); ++i) {
    if (a.lists[i] == nullptr) continue;
    root.fields[i].type->list->move_append(root.fields[i].In(value), a.lists[i], a.counts[i]);
  }
  uint64_t end = a.end;
  size_t lines = a.end_lines;
  a.started = false;  // its loan is back
  ahead_.reset();
  took_ahead_ = true;
  return tokenizer_.SkipTo(end, lines);
}

Error DecodeXmlDocument(std::string_view input, const Type* type, void* value) {
  XmlDecoder decoder(input);
  if (input.size() >= kAheadMinimum && type->kind == Kind::kRecord && HasSecondProcessor()) {
    uint64_t middle = input.size() / 2;
    uint64_t at = FindReadAheadPoint(input.substr(0, kHeadSpan), input.substr(middle, kSearchSpan),
                                     middle, *type->record);
    if (at != 0) decoder.ReadAhead(at, {input.substr(at), nullptr});
  }
  return decoder.DecodeDocument(type, value);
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

Error DecodeXmlDocument(text::xml::Source& source, size_t size, const Type* type, void* value) {
  XmlDecoder decoder(source, EntryBudget(size));
  if (size >= kAheadMinimum && type->kind == Kind::kRecord && HasSecondProcessor()) {
    uint64_t middle = size / 2;
    uint64_t at = FindReadAheadPoint(Peek(source, 0, kHeadSpan), Peek(source, middle, kSearchSpan),
                                     middle, *type->record);
    if (at != 0) {
      if (std::unique_ptr<text::xml::Source> rest = source.OpenAt(at)) {
        decoder.ReadAhead(at, {{}, std::move(rest), size - at});
      }
    }
  }
  return decoder.DecodeDocument(type, value);
}

}  // namespace qm::schema
