/*
 * Serves directory trees held only in memory, whose files have a path, size, mode and time but no
 * content. A request looks its root's key up in a process-wide registry; for a new key,
 * GenerateFakeFiles draws files from a seeded generator and hands each to the tree, and the
 * caller's charge pays for it. A tree is registered only once complete, so a refused one is never
 * shared. The registry lock is taken before a tree's own mutex.
 */
#include "lib/fs/fakefs.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lib/fs/paths.h"
#include "lib/text/strconv.h"
#include "lib/text/url.h"

namespace qm::fs {

FakeRand::FakeRand(int64_t seed) {
  uint64_t x = static_cast<uint64_t>(seed);
  // Successive splitmix64 steps give distinct words, so at most one is zero, even for seed 0. From
  // an all-zero state Next would return 0 forever.
  for (uint64_t& s : s_) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    s = z ^ (z >> 31);
  }
}

uint64_t FakeRand::Next() {
  auto rotl = [](uint64_t v, int k) { return (v << k) | (v >> (64 - k)); };
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// Rejecting the lowest 2^64 mod n draws leaves a count that n divides, so each remainder is
// equally likely. For n = 255 the threshold is 1 and only a draw of 0 is repeated. n = 0 would
// divide by zero.
uint64_t FakeRand::Uniform(uint64_t n) {
  uint64_t threshold = (0 - n) % n;  // 2^64 mod n
  for (;;) {
    uint64_t r = Next();
    if (r >= threshold) return r % n;
  }
}

namespace {

constexpr int64_t kMiB = 1 << 20;

// Each entry owns its subtree. A child's key in the map equals its name, which Remove relies on
// when it erases.
struct FakeEntry {
  std::string name;
  bool dir = false;
  int64_t size = 0;
  FileMode mode = 0;
  Time mtime{};
  std::map<std::string, std::unique_ptr<FakeEntry>> children;
};

Time Now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::unique_ptr<FakeEntry> NewDir(std::string name, FileMode perm) {
  auto e = std::make_unique<FakeEntry>();
  e->name = std::move(name);
  e->dir = true;
  e->mode = perm;
  e->mtime = Now();
  return e;
}

FileInfo InfoOf(const FakeEntry& e) {
  // Mkdir stores perm unmasked, so other bits are dropped here; the directory bit comes from dir
  // alone.
  FileMode mode = e.mode & kModePerm;
  if (e.dir) mode |= kModeDir;
  return FileInfo(e.name, e.size, mode, e.mtime);
}

std::string ToSlash(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string_view TrimSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

class FakeFilesystem final : public Filesystem {
 public:
  FakeFilesystem() : root_(NewDir("/", 0700)) {}

  // Links are never made here, so there are none to follow.
  Result<FileInfo> Stat(std::string_view name, Location) override {
    std::lock_guard lock(mut_);
    FakeEntry* e = Lookup(name);
    if (e == nullptr) return {{}, ErrNotExist()};
    return {InfoOf(*e), {}};
  }

  Error Remove(std::string_view name, Location) override {
    std::string path = ToSlash(name);
    std::lock_guard lock(mut_);
    FakeEntry* e = Lookup(path);
    if (e == nullptr) return ErrNotExist();
    if (e == root_.get()) return Error("remove " + path + ": cannot remove the root");
    if (e->dir && !e->children.empty()) {
      return Error("remove " + path + ": directory not empty");
    }
    // Trimming makes "a/b/" ask for the same parent as "a/b".
    FakeEntry* parent = Lookup(Dir(PathFlavor::kPosix, TrimSlashes(path)));
    // The name is copied first: erasing destroys the entry that holds it.
    std::string base = e->name;
    if (parent != nullptr) parent->children.erase(base);
    return {};
  }

  Error Mkdir(std::string_view name, FileMode perm, Location) override {
    std::string path = ToSlash(name);
    std::string base = Base(PathFlavor::kPosix, path);
    std::lock_guard lock(mut_);
    FakeEntry* parent = Lookup(Dir(PathFlavor::kPosix, path));
    if (parent == nullptr) return ErrNotExist();
    // "." and ".." are never new children: the entries they name exist.
    if (!parent->dir || base == "." || base == ".." || base == "/" ||
        parent->children.count(base) != 0) {
      // A file as direct parent ends here too: "file/g" gives ErrExist, while "file/x/g" already
      // fails in Lookup and gives ErrNotExist.
      return ErrExist();
    }
    parent->children[base] = NewDir(base, perm);
    return {};
  }

  // Hidden names are a matter of a leading dot here, as on POSIX systems.
  Error Hide(std::string_view, Location) override { return {}; }

  FilesystemType Type() const override { return FilesystemType::kFake; }
  std::string URI() const override { return "fake://" + root_->name; }

  // Puts a generated file into the tree: its directories with mode 0755
  // where missing, the file itself with mode 0666, replacing one drawn
  // before under the same name. Returns how many entries it made.
  size_t Add(const GeneratedFile& f) {
    std::lock_guard lock(mut_);
    size_t made = 0;
    FakeEntry* e = root_.get();
    std::string_view rest = f.path;
    for (size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
      std::string comp(rest.substr(0, slash));
      rest.remove_prefix(slash + 1);
      // A missing name gets a null slot, filled at once. Generated directory names have 2
      // characters and file names 16, so child cannot be a file. A tree's first file makes three
      // entries, a later one in the same directories makes one.
      std::unique_ptr<FakeEntry>& child = e->children[comp];
      if (!child) {
        child = NewDir(comp, 0755);
        ++made;
      }
      e = child.get();
    }
    std::unique_ptr<FakeEntry>& file = e->children[std::string(rest)];
    if (!file) {
      file = std::make_unique<FakeEntry>();
      file->name = std::string(rest);
      ++made;
    }
    file->size = f.size;
    file->mode = 0666;
    file->mtime = f.mtime;
    return made;
  }

 private:
  // Follows name down from the root; null when an element is missing or is
  // reached through a non-directory. The caller holds mut_.
  FakeEntry* Lookup(std::string_view name) {
    std::string path = ToSlash(name);
    if (path == "." || path == "/") return root_.get();
    std::string_view rest = TrimSlashes(path);
    FakeEntry* e = root_.get();
    for (;;) {
      size_t slash = rest.find('/');
      std::string_view comp = rest.substr(0, slash);
      // Tested before each descent but not on the final entry, so a path may end at a file but not
      // pass through one.
      if (!e->dir) return nullptr;
      auto it = e->children.find(std::string(comp));
      if (it == e->children.end()) return nullptr;
      e = it->second.get();
      if (slash == std::string_view::npos) return e;
      rest.remove_prefix(slash + 1);
    }
  }

  // Guards the tree. It is not recursive, so Lookup leaves locking to its callers, and the
  // pointers it returns hold only under the lock.
  std::mutex mut_;
  std::unique_ptr<FakeEntry> root_;
};

// Pads with zeros on the left: Hex(10, 2) is "0a".
std::string Hex(uint64_t v, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && v != 0; --i, v >>= 4) {
    s[static_cast<size_t>(i)] = kDigits[v & 15];
  }
  return s;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  // Both are non-negative here.
  return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}

int64_t ParamValue(const text::QueryValues& query, const std::string& key) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return 0;
  // A syntax error reads as 0 and an out-of-range value as the nearest
  // limit, which is what the parser leaves in the value.
  return text::ParseInt(it->second.front()).value;
}

}  // namespace

void GenerateFakeFiles(const FakeParams& p, int64_t& files_left,
                       const std::function<bool(const GeneratedFile&)>& add) {
  if (p.files <= 0 && p.maxsize <= 0) return;
  const int64_t sizeavg = p.sizeavg <= 0 ? kMiB : p.sizeavg;
  FakeRand rng(p.seed);
  int64_t created = 0;
  int64_t total = 0;
  // Reused for every file, so add must copy what it wants to keep.
  GeneratedFile f;
  // For either bound 0 means no limit and a negative value allows no file. Dividing total avoids
  // the overflow that multiplying maxsize could cause: with maxsize 3, a total of 3145727 bytes
  // gives 2 and goes on, 3145728 gives 3 and stops.
  while ((p.files == 0 || created < p.files) && (p.maxsize == 0 || total / kMiB < p.maxsize) &&
         files_left > 0) {
    --files_left;
    // The order of draws (path, size, time) decides what a seed yields, so it must not change.
    // Uniform(255) ends at 254, so no directory is named "ff".
    f.path = Hex(rng.Uniform(255), 2);
    f.path.push_back('/');
    f.path += Hex(rng.Uniform(255), 2);
    f.path.push_back('/');
    f.path += Hex(static_cast<uint64_t>(rng.Int63()), 16);
    ++created;
    // A sizeavg of 1000 gives sizes from 500 to 1499. The sum is unsigned because it can pass the
    // signed limit, though never 2^64.
    uint64_t drawn =
        static_cast<uint64_t>(sizeavg / 2) + rng.Uniform(static_cast<uint64_t>(sizeavg));
    f.size = drawn > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(drawn);
    int64_t before = total;
    total = SaturatingAdd(total, f.size);
    f.mtime = Time{std::chrono::seconds(1000000000 + static_cast<int64_t>(rng.Uniform(315360000)))};
    if (!add(f)) break;
    // Applies only without a file count: files=5 with sizeavg=1 still yields five empty files.
    if (p.files == 0 && total == before) break;
  }
}

Result<std::shared_ptr<Filesystem>> NewFakeFilesystem(std::string_view root,
                                                      const MemoryCharge& charge) {
  static std::mutex& registry_lock = *new std::mutex;
  // Never destroyed: fake trees live until the process ends.
  static auto& registry = *new std::map<std::string, std::shared_ptr<FakeFilesystem>>;
  static int64_t files_left = kMaxFakeFiles;  // guarded by registry_lock

  std::string key(root);
  text::QueryValues query;
  if (Result<text::URL> url = text::ParseURL(root); !url.error) {
    key = url.value.path;
    query = text::ParseQuery(url.value.raw_query).value;
  }

  // Held until return, so simultaneous requests for one key build one tree, and files_left can be
  // restored without losing another tree's count. charge runs under this lock and must not request
  // a fake file system itself.
  std::lock_guard lock(registry_lock);
  if (auto it = registry.find(key); it != registry.end()) return {it->second, {}};
  auto fs = std::make_shared<FakeFilesystem>();
  FakeParams params;
  params.files = ParamValue(query, "files");
  params.maxsize = ParamValue(query, "maxsize");
  params.sizeavg = ParamValue(query, "sizeavg");
  params.seed = ParamValue(query, "seed");
  const int64_t files_before = files_left;
  Error refused;
  GenerateFakeFiles(params, files_left, [&](const GeneratedFile& f) {
    // Entries are made first and paid for after: a file that opens two directories costs 3 * 272 =
    // 816 bytes. On refusal they are freed with fs.
    refused = charge(fs->Add(f) * kFakeEntryBytes);
    return !refused;
  });
  if (refused) {
    files_left = files_before;
    return {nullptr, std::move(refused)};
  }
  // The tree is new and its other top-level names are two hex digits, so the marker's name is
  // still free.
  fs->Mkdir(kMarkerName, 0700, Location::current());
  registry.emplace(std::move(key), fs);
  return {fs, {}};
}

std::shared_ptr<Filesystem> NewFakeFilesystem(std::string_view root) {
  // Only the value is passed on; a refusal would show as a null pointer.
  return NewFakeFilesystem(root, PayAnything()).value;
}

}  // namespace qm::fs
