#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/fs/filesystem.h"

namespace qm::fs {

// The generator of fake content: xoshiro256** seeded through splitmix64,
// written out so that every build of the program draws the same numbers.
class FakeRand {
 public:
  explicit FakeRand(int64_t seed);
  uint64_t Next();
  // Uniform in [0, n) for n > 0, without modulo bias (draws above the last
  // whole multiple of n are rejected).
  uint64_t Uniform(uint64_t n);
  // Uniform non-negative 63-bit integer.
  int64_t Int63() { return static_cast<int64_t>(Next() >> 1); }

 private:
  uint64_t s_[4];
};

// Generation parameters read from a fake root's query.
struct FakeParams {
  int64_t files = 0;
  int64_t maxsize = 0;  // MiB
  int64_t sizeavg = 0;  // bytes; 0 (or negative) means 1 MiB
  int64_t seed = 0;
};

// One generated file: its path below the root ("3f/a0/0123456789abcdef",
// two directory levels of two hex digits each), its size and its
// modification time.
struct GeneratedFile {
  std::string path;
  int64_t size = 0;
  Time mtime{};
};

// Draws the files of a fake tree, handing each to add in the order drawn;
// add returns false to end generation there. Generation also ends when the
// requested number of files is drawn, when the
// drawn sizes reach maxsize MiB, or when files_left (the files that all trees
// together may still have) reaches 0; each file drawn counts it down. When
// only maxsize bounds it, it also ends after the first file that leaves the
// total unchanged: with sizeavg 1 every size is 0, and a total held at the
// 64-bit limit cannot grow either, so the size bound could never be met.
void GenerateFakeFiles(const FakeParams& params, int64_t& files_left,
                       const std::function<bool(const GeneratedFile&)>& add);

// An upper bound on the number of generated files, for all fake trees of the
// process together: every distinct root path makes a tree of its own, so a
// bound per tree would let a short document ask for many times this many
// (about 350 MB and several seconds per million files). Generation past the
// bound stops as if the tree were complete.
inline constexpr int64_t kMaxFakeFiles = int64_t{1} << 20;

// The fake file system for a root text, from the process-wide registry: the
// key is the path of the root parsed as a URL (the whole text when it does
// not parse). The first request for a key generates its tree from the
// query's files, maxsize, sizeavg and seed (GenerateFakeFiles; directories
// get mode 0755 and files 0666), then adds the marker directory .qmfolder
// (0700); later requests share that tree and their parameters are not read.
// Trees generated after kMaxFakeFiles files in all stay empty apart from
// their marker directory. The tree's entries are paid with charge
// (kFakeEntryBytes each) as they are made; when it refuses, the tree is
// dropped, its files count as never drawn, and its error is the result.
Result<std::shared_ptr<Filesystem>> NewFakeFilesystem(std::string_view root,
                                                      const MemoryCharge& charge);
std::shared_ptr<Filesystem> NewFakeFilesystem(std::string_view root);

// What one entry of a fake tree (a file or a directory) takes, names and
// the map node that holds it included: a million files with their 65,000
// directories take about 285 MB.
inline constexpr size_t kFakeEntryBytes = 272;

}  // namespace qm::fs
