#include "lib/fs/fakefs.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

#include "lib/fs/unsupportedfs.h"
#include "lib/fs/util.h"
#include "lib/text/strconv.h"
#include "lib/text/url.h"

namespace qm::fs {

FakeRand::FakeRand(int64_t seed) {
  uint64_t x = static_cast<uint64_t>(seed);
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

uint64_t FakeRand::Uniform(uint64_t n) {
  uint64_t threshold = (0 - n) % n;  // 2^64 mod n
  for (;;) {
    uint64_t r = Next();
    if (r >= threshold) return r % n;
  }
}

namespace {

constexpr int64_t kMiB = 1 << 20;

enum class EntryType { kFile = 0, kDir = 1, kSymlink = 2 };

struct FakeEntry {
  std::string name;
  EntryType type = EntryType::kFile;
  std::string dest;
  int64_t size = 0;
  FileMode mode = 0;
  int uid = 0;
  int gid = 0;
  Time mtime{};
  std::map<std::string, std::shared_ptr<FakeEntry>> children;
};

Time Now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

std::shared_ptr<FakeEntry> NewDir(std::string name, FileMode perm) {
  auto e = std::make_shared<FakeEntry>();
  e->name = std::move(name);
  e->type = EntryType::kDir;
  e->mode = perm;
  e->mtime = Now();
  return e;
}

FileInfo InfoOf(const FakeEntry& e) {
  FileMode mode = e.mode & kModePerm;
  if (e.type == EntryType::kDir) mode |= kModeDir;
  if (e.type == EntryType::kSymlink) mode |= kModeSymlink;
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

class FakeFilesystem;

class FakeFile final : public File {
 public:
  FakeFile(std::shared_ptr<FakeFilesystem> fs, std::shared_ptr<FakeEntry> entry, std::string name)
      : fs_(std::move(fs)), entry_(std::move(entry)), name_(std::move(name)) {}

  Error Close() override { return {}; }
  std::string Name() const override { return name_; }
  Result<size_t> Read(char* buf, size_t n) override {
    std::lock_guard lock(mut_);
    Result<size_t> r = ReadAtLocked(buf, n, offset_);
    offset_ += static_cast<int64_t>(r.value);
    return r;
  }
  Result<size_t> ReadAt(char* buf, size_t n, int64_t offset) override {
    std::lock_guard lock(mut_);
    return ReadAtLocked(buf, n, offset);
  }
  Result<int64_t> Seek(int64_t offset, int whence) override;
  Result<FileInfo> Stat() override;
  Error Sync() override { return {}; }
  Error Truncate(int64_t size) override;
  Result<size_t> Write(const char*, size_t) override { return {0, NotSupported("write")}; }
  Result<size_t> WriteAt(const char*, size_t, int64_t) override {
    return {0, NotSupported("write")};
  }

 private:
  int64_t Size() const;
  // Fake files read as zero bytes up to their size.
  Result<size_t> ReadAtLocked(char* buf, size_t n, int64_t offset) {
    int64_t size = Size();
    if (offset < 0) return {0, Error("read " + name_ + ": negative offset")};
    if (offset >= size) return {0, Error("EOF")};
    uint64_t left = static_cast<uint64_t>(size - offset);
    size_t k = left < n ? static_cast<size_t>(left) : n;
    std::fill(buf, buf + k, '\0');
    return {k, {}};
  }

  std::shared_ptr<FakeFilesystem> fs_;
  std::shared_ptr<FakeEntry> entry_;
  std::string name_;
  std::mutex mut_;
  int64_t offset_ = 0;
};

class FakeFilesystem final : public UnsupportedFilesystem,
                             public std::enable_shared_from_this<FakeFilesystem> {
 public:
  FakeFilesystem() : root_(NewDir("/", 0700)) {}

  Error Chtimes(std::string_view name, Time, Time mtime, Location) override {
    std::lock_guard lock(mut_);
    FakeEntry* e = Lookup(name);
    if (e == nullptr) return ErrNotExist();
    e->mtime = mtime;
    return {};
  }

  Result<std::shared_ptr<File>> Create(std::string_view name, Location) override {
    std::string path = ToSlash(name);
    std::lock_guard lock(mut_);
    if (FakeEntry* e = Lookup(path)) {
      if (e->type == EntryType::kDir) return {nullptr, ErrExist()};
      if (e->type == EntryType::kSymlink) {
        return {nullptr, Error("following symlink not supported")};
      }
      e->size = 0;
      e->mode = 0666;
      e->mtime = Now();
      return {OpenEntry(path, SharedLookup(path)), {}};
    }
    FakeEntry* parent = Lookup(Dir(PathFlavor::kPosix, path));
    if (parent == nullptr) return {nullptr, ErrNotExist()};
    if (parent->type != EntryType::kDir) return {nullptr, Error("not a directory")};
    auto entry = std::make_shared<FakeEntry>();
    entry->name = Base(PathFlavor::kPosix, path);
    entry->mode = 0666;
    entry->mtime = Now();
    parent->children[entry->name] = entry;
    return {OpenEntry(path, entry), {}};
  }

  Result<std::vector<std::string>> DirNames(std::string_view name, Location) override {
    std::lock_guard lock(mut_);
    FakeEntry* e = Lookup(name);
    if (e == nullptr) return {{}, ErrNotExist()};
    if (e->type != EntryType::kDir) return {{}, Error("not a directory")};
    std::vector<std::string> names;
    names.reserve(e->children.size());
    for (const auto& [child, entry] : e->children) names.push_back(child);
    return {std::move(names), {}};
  }

  Error Hide(std::string_view, Location) override { return {}; }
  Error Unhide(std::string_view, Location) override { return {}; }

  Result<FileInfo> Lstat(std::string_view name, Location) override {
    std::lock_guard lock(mut_);
    FakeEntry* e = Lookup(name);
    if (e == nullptr) return {{}, ErrNotExist()};
    return {InfoOf(*e), {}};
  }
  // Links are never followed here: Stat is Lstat.
  Result<FileInfo> Stat(std::string_view name, Location loc) override { return Lstat(name, loc); }

  Error Mkdir(std::string_view name, FileMode perm, Location) override {
    std::string path = ToSlash(name);
    std::string base = Base(PathFlavor::kPosix, path);
    std::lock_guard lock(mut_);
    FakeEntry* parent = Lookup(Dir(PathFlavor::kPosix, path));
    if (parent == nullptr) return ErrNotExist();
    // "." and ".." are never new children: the entries they name exist.
    if (parent->type != EntryType::kDir || base == "." || base == ".." || base == "/" ||
        parent->children.count(base) != 0) {
      return ErrExist();
    }
    parent->children[base] = NewDir(base, perm);
    return {};
  }

  Error MkdirAll(std::string_view name, FileMode perm, Location) override {
    std::string path = ToSlash(name);
    std::string_view rest = TrimSlashes(path);
    std::lock_guard lock(mut_);
    FakeEntry* e = root_.get();
    while (!rest.empty()) {
      size_t slash = rest.find('/');
      std::string comp(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (comp.empty() || comp == ".") continue;
      auto it = e->children.find(comp);
      if (it == e->children.end()) {
        it = e->children.emplace(comp, NewDir(comp, perm)).first;
      } else if (it->second->type != EntryType::kDir) {
        return Error("not a directory");
      }
      e = it->second.get();
    }
    return {};
  }

  Error Remove(std::string_view name, Location) override {
    std::string path = ToSlash(name);
    std::lock_guard lock(mut_);
    FakeEntry* e = Lookup(path);
    if (e == nullptr) return ErrNotExist();
    if (e == root_.get()) return Error("remove " + path + ": cannot remove the root");
    if (e->type == EntryType::kDir && !e->children.empty()) {
      return Error("remove " + path + ": directory not empty");
    }
    FakeEntry* parent = Lookup(Dir(PathFlavor::kPosix, TrimSlashes(path)));
    if (parent != nullptr) parent->children.erase(e->name);
    return {};
  }

  bool SameFile(const FileInfo& a, const FileInfo& b) const override {
    return a.Name() == b.Name() && a.Size() == b.Size() && a.Mode() == b.Mode() &&
           a.ModTime() == b.ModTime();
  }
  FilesystemType Type() const override { return FilesystemType::kFake; }
  std::string URI() const override { return "fake://" + root_->name; }

  void Generate(const FakeParams& params, int64_t& files_left);

  std::mutex& Mutex() { return mut_; }

 private:
  // Follows name down from the root; null when an element is missing or is
  // reached through a non-directory. The caller holds mut_.
  FakeEntry* Lookup(std::string_view name) { return SharedLookup(name).get(); }
  std::shared_ptr<FakeEntry> SharedLookup(std::string_view name) {
    std::string path = ToSlash(name);
    if (path == "." || path == "/") return root_;
    std::string_view rest = TrimSlashes(path);
    std::shared_ptr<FakeEntry> e = root_;
    for (;;) {
      size_t slash = rest.find('/');
      std::string_view comp = rest.substr(0, slash);
      if (e->type != EntryType::kDir) return nullptr;
      auto it = e->children.find(std::string(comp));
      if (it == e->children.end()) return nullptr;
      e = it->second;
      if (slash == std::string_view::npos) return e;
      rest.remove_prefix(slash + 1);
    }
  }
  std::shared_ptr<File> OpenEntry(std::string path, std::shared_ptr<FakeEntry> entry) {
    return std::make_shared<FakeFile>(shared_from_this(), std::move(entry), std::move(path));
  }

  std::mutex mut_;
  std::shared_ptr<FakeEntry> root_;
};

int64_t FakeFile::Size() const {
  std::lock_guard lock(fs_->Mutex());
  return entry_->size;
}

Result<int64_t> FakeFile::Seek(int64_t offset, int whence) {
  std::lock_guard lock(mut_);
  int64_t base = whence == 0 ? 0 : whence == 1 ? offset_ : Size();
  if (whence < 0 || whence > 2 ||
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0) {
    return {offset_, Error("seek " + name_ + ": invalid argument")};
  }
  offset_ = base + offset;
  return {offset_, {}};
}

Result<FileInfo> FakeFile::Stat() {
  std::lock_guard lock(fs_->Mutex());
  return {InfoOf(*entry_), {}};
}

Error FakeFile::Truncate(int64_t size) {
  std::lock_guard lock(mut_);
  {
    std::lock_guard fs_lock(fs_->Mutex());
    entry_->size = size;
  }
  if (offset_ > size) offset_ = size;
  return {};
}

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

// Generation ends when the requested number of files exists, when the
// drawn sizes reach maxsize MiB, or when the files of all trees together
// reach kMaxFakeFiles (files_left counts down what is left). When only
// maxsize bounds it, it also ends after the first file that leaves the total
// unchanged: with sizeavg 1 every size is 0, and a total held at the 64-bit
// limit cannot grow either, so the size bound could never be met.
void FakeFilesystem::Generate(const FakeParams& p, int64_t& files_left) {
  const int64_t sizeavg = p.sizeavg <= 0 ? kMiB : p.sizeavg;
  if (p.files > 0 || p.maxsize > 0) {
    FakeRand rng(p.seed);
    int64_t created = 0;
    int64_t total = 0;
    const Location here = Location::current();
    while ((p.files == 0 || created < p.files) && (p.maxsize == 0 || total / kMiB < p.maxsize) &&
           files_left > 0) {
      --files_left;
      std::string dir = Hex(rng.Uniform(255), 2);
      dir.push_back('/');
      dir += Hex(rng.Uniform(255), 2);
      std::string file = dir + "/" + Hex(static_cast<uint64_t>(rng.Int63()), 16);
      MkdirAll(dir, 0755, here);
      Result<std::shared_ptr<File>> f = Create(file, here);
      ++created;
      uint64_t drawn =
          static_cast<uint64_t>(sizeavg / 2) + rng.Uniform(static_cast<uint64_t>(sizeavg));
      int64_t size = drawn > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                         ? std::numeric_limits<int64_t>::max()
                         : static_cast<int64_t>(drawn);
      if (f.value) f.value->Truncate(size);
      int64_t before = total;
      total = SaturatingAdd(total, size);
      Time t{std::chrono::seconds(1000000000 + static_cast<int64_t>(rng.Uniform(315360000)))};
      Chtimes(file, t, t, here);
      if (p.files == 0 && total == before) break;
    }
  }
  Mkdir(".qmfolder", 0700, Location::current());
}

int64_t ParamValue(const text::QueryValues& query, const std::string& key) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return 0;
  // A syntax error reads as 0 and an out-of-range value as the nearest
  // limit, which is what the parser leaves in the value.
  return text::ParseInt(it->second.front()).value;
}

}  // namespace

std::shared_ptr<Filesystem> NewFakeFilesystem(std::string_view root) {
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

  std::lock_guard lock(registry_lock);
  if (auto it = registry.find(key); it != registry.end()) return it->second;
  auto fs = std::make_shared<FakeFilesystem>();
  FakeParams params;
  params.files = ParamValue(query, "files");
  params.maxsize = ParamValue(query, "maxsize");
  params.sizeavg = ParamValue(query, "sizeavg");
  params.seed = ParamValue(query, "seed");
  fs->Generate(params, files_left);
  registry.emplace(std::move(key), fs);
  return fs;
}

}  // namespace qm::fs
