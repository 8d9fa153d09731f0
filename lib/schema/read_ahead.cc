#include "lib/schema/read_ahead.h"

#include "lib/platform/memory.h"

namespace qm::schema {

// A reader ahead: its part, its loan, and the worker it runs on. The flag
// that it reads after every entry has a line of memory of its own: this is
// made on the walk's thread, next to what the walk writes as it goes.
struct alignas(64) ReadAhead::Reader {
  std::unique_ptr<AheadPart> part;
  size_t lent = 0;
  alignas(64) std::atomic<bool> stop{false};
  alignas(64) platform::Background thread;

  // Has it stop where it is, and waits for it.
  void Stop() {
    stop.store(true, std::memory_order_relaxed);
    thread.Wait();
  }
};

ReadAhead::ReadAhead(Walk& walk, EntryBudget& budget, uint64_t begin_at)
    : walk_(walk), budget_(budget), next_at_(begin_at) {}

ReadAhead::~ReadAhead() {
  for (size_t i = next_; i < readers_.size(); ++i) readers_[i]->Stop();
}

void ReadAhead::Start(const std::vector<uint64_t>& points, uint64_t end, const MakePart& make) {
  const size_t share = budget_.left() / (points.size() + 1);
  for (size_t k = 0; k < points.size(); ++k) {
    const uint64_t stop_at = k + 1 < points.size() ? points[k + 1] : ~uint64_t{0};
    EntryBudget loan = EntryBudget::Exactly(0);
    const bool lent = budget_.Lend(share, loan);
    std::unique_ptr<AheadPart> part = lent ? make(points[k], stop_at, loan) : nullptr;
    if (part == nullptr) {
      if (lent) budget_.GiveBack(share);
      for (auto& r : readers_) budget_.GiveBack(r->lent);
      readers_.clear();
      return;
    }
    auto& r = readers_.emplace_back(std::make_unique<Reader>());
    r->part = std::move(part);
    r->lent = share;
  }
  for (size_t i = 0; i < readers_.size(); ++i) {
    Reader& r = *readers_[i];
    // What a reader builds takes about as much as it reads.
    const uint64_t part_end = std::min(r.part->stop_at(), end);
    const auto length = static_cast<size_t>(part_end - std::min(part_end, r.part->at()));
    if (!r.thread.Start([&r, length] {
          platform::PrepareThreadHeap(length);
          r.part->Read(r.stop);
        })) {
      // No worker free: this one and those after it are dropped before they
      // start; the one before still ends at its point.
      for (size_t j = i; j < readers_.size(); ++j) budget_.GiveBack(readers_[j]->lent);
      readers_.resize(i);
      break;
    }
  }
  next_at_ = readers_.empty() ? ~uint64_t{0} : readers_.front()->part->at();
}

Error ReadAhead::Meet() {
  if (!begun_) {
    // The walk tells when it can start them (Begin); until then it stops
    // again just further on.
    next_at_ = walk_.Position() + 1;
    if (!walk_.Begin()) return {};
    begun_ = true;
    if (readers_.empty()) next_at_ = ~uint64_t{0};
  }
  while (next_ < readers_.size() && walk_.Position() >= readers_[next_]->part->at()) {
    Reader& r = *readers_[next_++];
    next_at_ = next_ < readers_.size() ? readers_[next_]->part->at() : ~uint64_t{0};
    if (walk_.Position() != r.part->at()) {
      DropOne(r);
      continue;
    }
    r.thread.Wait();
    if (!walk_.CanTake(*r.part)) {
      DropOne(r);
      continue;
    }
    budget_.GiveBack(r.lent);
    r.lent = 0;
    (void)budget_.Take(r.part->Spent());  // at most the loan
    ++taken_;
    Error err = walk_.TakeOver(*r.part);
    // What it read and did not hand over goes now, not with the document's
    // end.
    r.part.reset();
    if (err) return err;
  }
  return {};
}

void ReadAhead::DropOne(Reader& r) {
  r.Stop();
  budget_.GiveBack(r.lent);
  r.lent = 0;
  r.part.reset();
}

bool ReadAhead::TakeBackLoans() {
  bool out = false;
  for (size_t i = next_; i < readers_.size(); ++i) out = out || readers_[i]->lent > 0;
  if (out) DropRest();
  return out;
}

void ReadAhead::DropRest() {
  for (size_t i = next_; i < readers_.size(); ++i) DropOne(*readers_[i]);
  next_ = readers_.size();
  next_at_ = ~uint64_t{0};
}

}  // namespace qm::schema
