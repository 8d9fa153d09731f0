#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "lib/platform/processors.h"
#include "lib/platform/workers.h"

// Work split over the run's threads, and every number that decides how far
// it is split. A split pays only where the work is large: below the sizes
// here, starting or waking a thread costs about what it saves, and past the
// counts here a further thread gained nothing in measurements (the bench
// kit) while it raised the peak of memory.
namespace qm::platform {

// At most this many threads share out one piece of work with InParts (the
// workers and the caller): cleaning and the JSON walk are bound by memory
// and by one thread's steps, and gained nothing at eight.
inline constexpr size_t kMostParts = 4;

// Reading is the one step of a load that keeps eight processors busy.
inline constexpr size_t kMostXmlReaders = 8;
// An XML document is read by readers ahead from this size on, each with at
// least kXmlPartMinimum of it.
inline constexpr size_t kXmlAheadMinimum = 2u << 20;
inline constexpr size_t kXmlPartMinimum = 1u << 20;

// A JSON text is checked beside its walk from this size on, and read in
// parts of at least kJsonPartMinimum.
inline constexpr size_t kJsonBesideMinimum = 2u << 20;
inline constexpr size_t kJsonPartMinimum = 1u << 20;

// A file read whole is read in pieces of at least this much, each bringing
// in its own pages.
inline constexpr size_t kReadPieceMinimum = 2u << 20;

// A long list is written by helpers in blocks of this many entries, at most
// this many rounds of blocks ahead of what was written (what they hold in
// memory: a megabyte or so for folders), and only from this many blocks on.
inline constexpr size_t kEncodeBlock = 64;
inline constexpr size_t kEncodeRoundsAhead = 2;
inline constexpr size_t kEncodeBlocksMinimum = 4;

// Cleaning splits a document's devices and folders from this many entries
// on, a list of entries into parts of at least kCleanPart, and makes the
// folders' file systems in runs of kCleanRun.
inline constexpr size_t kCleanEntriesMinimum = 4096;
inline constexpr size_t kCleanPart = 2048;
inline constexpr size_t kCleanRun = 1024;

// Whether a second thread can run at the same time as this one.
inline bool HasSecondProcessor() {
  return UsableProcessors() >= 2;
}

// How many parts work may go in at once: one per processor, up to most;
// one when there is no second processor.
inline size_t PartsAtOnce(size_t most = kMostParts) {
  const unsigned n = UsableProcessors();
  if (n < 2) return 1;
  return std::clamp<size_t>(n, 2, std::max<size_t>(most, 2));
}

// How many parts work of size (bytes, entries) may go in, each with at
// least minimum of it, up to most: the processors are asked only for work
// large enough to split.
inline size_t PartsFor(size_t size, size_t minimum, size_t most = kMostParts) {
  if (size < 2 * minimum) return 1;
  return std::clamp<size_t>(size / minimum, 1, PartsAtOnce(most));
}

// The entries [first, second) of n that part k of parts takes: even shares,
// the last one with the rest.
inline std::pair<size_t, size_t> PartOf(size_t n, size_t parts, size_t k) {
  return {n / parts * k, k + 1 == parts ? n : n / parts * (k + 1)};
}

// Runs part(0) to part(parts - 1), as many at the same time as threads are
// there: on the run's workers and on this thread, which takes the parts no
// worker took in time. Parts are taken in order of k; there may be more of
// them than threads, each thread taking the next once it is done with one.
// Returns when all are done. The parts must not change anything another
// reads or changes, whatever they report must not depend on which ran
// first, and they must not wait for one another.
template <class Part>
void InParts(size_t parts, Part& part) {
  if (parts <= 1) {
    part(size_t{0});
    return;
  }
  Workers::Shared().Run(parts, [](void* p, size_t k) { (*static_cast<Part*>(p))(k); }, &part);
}

// Runs first and second, at the same time when together is true and a
// worker is free, else one after the other; returns when both are done.
// The rules of InParts hold for the two.
template <class First, class Second>
void SideBySide(bool together, First& first, Second& second) {
  if (!together) {
    first();
    second();
    return;
  }
  auto part = [&](size_t k) {
    if (k == 0) {
      first();
    } else {
      second();
    }
  };
  InParts(2, part);
}

}  // namespace qm::platform
