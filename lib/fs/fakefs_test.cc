#include "lib/fs/fakefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "lib/fs/filesystem.h"

namespace qm::fs {
namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kTimeBase = 1000000000;
constexpr int64_t kTenYears = 315360000;

struct GenFile {
  std::string path;
  int64_t size;
  int64_t seconds;
  bool operator==(const GenFile&) const = default;
};

void PrintTo(const GenFile& f, std::ostream* os) {
  *os << "{\"" << f.path << "\", " << f.size << ", " << f.seconds << "}";
}

int64_t UnixSeconds(Time t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Every regular file of a fake tree, in name order.
std::vector<GenFile> Files(Filesystem& fs) {
  std::vector<GenFile> files;
  Error err = fs.Walk(".", [&](const std::string& path, const FileInfo& info, const Error& e) {
    if (e) return e;
    if (info.IsRegular()) {
      std::string p = path;
      std::replace(p.begin(), p.end(), '\\', '/');
      files.push_back({p, info.Size(), UnixSeconds(info.ModTime())});
    }
    return Error{};
  });
  EXPECT_FALSE(err) << err.message();
  return files;
}

int64_t Total(const std::vector<GenFile>& files) {
  int64_t total = 0;
  for (const auto& f : files) total += f.size;
  return total;
}

bool IsHex(std::string_view s, size_t n) {
  return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(FakeRandTest, UniformStaysInRange) {
  FakeRand rng(42);
  for (uint64_t n :
       {uint64_t{1}, uint64_t{2}, uint64_t{255}, uint64_t{315360000}, (uint64_t{1} << 63) + 1}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(rng.Uniform(n), n);
  }
  for (int i = 0; i < 1000; ++i) ASSERT_GE(rng.Int63(), 0);
}

TEST(FakeFsTest, UnknownKindFailsEveryOperation) {
  std::shared_ptr<Filesystem> fs = NewFilesystem(static_cast<FilesystemType>(7), "some/root");
  const std::string want = "filesystem with type unknown does not exist.";
  EXPECT_EQ(fs->Stat(".qmfolder").error.message(), want);
  EXPECT_EQ(fs->Remove(".qmfolder").message(), want);
  EXPECT_EQ(fs->Mkdir(".qmfolder", 0700).message(), want);
  EXPECT_EQ(fs->Hide(".qmfolder").message(), want);
  EXPECT_EQ(fs->Type(), static_cast<FilesystemType>(7));
  EXPECT_EQ(fs->URI(), "some/root");
}

TEST(FakeFsTest, EmptyRootHoldsOnlyTheMarker) {
  std::shared_ptr<Filesystem> fs = NewFilesystem(FilesystemType::kFake, "fake:///empty-root");
  EXPECT_EQ(fs->Type(), FilesystemType::kFake);
  EXPECT_EQ(fs->URI(), "fake:///");
  Result<std::vector<std::string>> names = fs->DirNames(".");
  ASSERT_FALSE(names.error);
  EXPECT_EQ(names.value, std::vector<std::string>{".qmfolder"});
  Result<FileInfo> marker = fs->Stat(".qmfolder");
  ASSERT_FALSE(marker.error);
  EXPECT_TRUE(marker.value.IsDir());
  EXPECT_EQ(marker.value.Mode(), kModeDir | 0700);
  Result<FileInfo> root = fs->Stat("/");
  ASSERT_FALSE(root.error);
  EXPECT_TRUE(root.value.IsDir());
  EXPECT_TRUE(fs->Stat(".").value.IsDir());
}

TEST(FakeFsTest, FilesParameterCreatesExactlyThatMany) {
  std::shared_ptr<Filesystem> fs =
      NewFilesystem(FilesystemType::kFake, "fake:///three?files=3&sizeavg=1000&seed=5");
  std::vector<GenFile> files = Files(*fs);
  ASSERT_EQ(files.size(), 3u);
  for (const GenFile& f : files) {
    ASSERT_EQ(f.path.size(), 2 + 1 + 2 + 1 + 16) << f.path;
    EXPECT_TRUE(IsHex(f.path.substr(0, 2), 2)) << f.path;
    EXPECT_TRUE(IsHex(f.path.substr(3, 2), 2)) << f.path;
    EXPECT_NE(f.path.substr(0, 2), "ff");
    EXPECT_NE(f.path.substr(3, 2), "ff");
    EXPECT_TRUE(IsHex(f.path.substr(6), 16)) << f.path;
    EXPECT_GE(f.size, 500);
    EXPECT_LE(f.size, 500 + 999);
    EXPECT_GE(f.seconds, kTimeBase);
    EXPECT_LT(f.seconds, kTimeBase + kTenYears);
  }
  EXPECT_TRUE(fs->Stat(".qmfolder").value.IsDir());
  // The generated directories carry the permission bits of generation.
  EXPECT_EQ(fs->Stat(files[0].path.substr(0, 2)).value.Mode(), kModeDir | 0755);
}

TEST(FakeFsTest, GenerationIsDeterministic) {
  auto a = NewFilesystem(FilesystemType::kFake, "fake:///det-a?files=20&seed=99&sizeavg=4096");
  auto b = NewFilesystem(FilesystemType::kFake, "fake:///det-b?files=20&seed=99&sizeavg=4096");
  auto c = NewFilesystem(FilesystemType::kFake, "fake:///det-c?files=20&seed=100&sizeavg=4096");
  std::vector<GenFile> fa = Files(*a);
  EXPECT_EQ(fa.size(), 20u);
  EXPECT_EQ(fa, Files(*b));
  EXPECT_NE(fa, Files(*c));
}

TEST(FakeFsTest, GeneratorKnownAnswer) {
  // Pins the generator, so that every build (and both systems) names the
  // same files for the same seed. The values were checked against an
  // independent implementation of the same generator (listed in name order;
  // the 70/61 file is drawn first).
  auto fs = NewFilesystem(FilesystemType::kFake, "fake:///known?files=2&seed=1");
  std::vector<GenFile> want = {
      {"52/b0/30caa6e623d8f44e", 1395233, 1063840208},
      {"70/61/497c4bab0415228a", 959399, 1011520371},
  };
  EXPECT_EQ(Files(*fs), want);
}

TEST(FakeFsTest, MaxsizeGeneratesUntilTheTotalIsReached) {
  auto fs = NewFilesystem(FilesystemType::kFake, "fake:///maxsize?maxsize=3&seed=2");
  std::vector<GenFile> files = Files(*fs);
  ASSERT_FALSE(files.empty());
  int64_t total = Total(files);
  int64_t largest = 0;
  for (const GenFile& f : files) {
    EXPECT_GE(f.size, kMiB / 2);
    EXPECT_LT(f.size, kMiB / 2 + kMiB);
    largest = std::max(largest, f.size);
  }
  EXPECT_GE(total, 3 * kMiB);
  // Before the last file the total was still below the bound.
  EXPECT_LT(total - largest, 3 * kMiB);
}

TEST(FakeFsTest, MendedParametersEnd) {
  struct Case {
    std::string_view root;
    size_t files;  // 0: at least one
    int64_t min_size;
    int64_t max_size;
  };
  const Case cases[] = {
      // Every size is 0: one empty file, then generation stops.
      {"fake:///mend-1?sizeavg=1&maxsize=1", 1, 0, 0},
      // A negative average is the default average.
      {"fake:///mend-2?sizeavg=-5&files=2", 2, kMiB / 2, kMiB / 2 + kMiB - 1},
      {"fake:///mend-3?sizeavg=-5&maxsize=1", 0, kMiB / 2, kMiB / 2 + kMiB - 1},
      // The total is held at the 64-bit limit, where it cannot grow.
      {"fake:///mend-4?sizeavg=9223372036854775807&maxsize=9223372036854775807", 0, 0, INT64_MAX},
      // Out-of-range values read as the nearest limit; other forms as 0.
      {"fake:///mend-5?files=-99999999999999999999&maxsize=2", 0, 0, 0},
      {"fake:///mend-6?files=x&maxsize=0x10&sizeavg=2", 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto fs = NewFilesystem(FilesystemType::kFake, c.root);
    std::vector<GenFile> files = Files(*fs);
    if (c.max_size == 0 && c.min_size == 0 && c.files == 0) {
      EXPECT_TRUE(files.empty()) << c.root;
      continue;
    }
    if (c.files != 0) {
      EXPECT_EQ(files.size(), c.files) << c.root;
    } else {
      EXPECT_FALSE(files.empty()) << c.root;
    }
    for (const GenFile& f : files) {
      EXPECT_GE(f.size, c.min_size) << c.root;
      EXPECT_LE(f.size, c.max_size) << c.root;
    }
  }
}

TEST(FakeFsTest, RegistrySharesTreesByUrlPath) {
  auto first = NewFilesystem(FilesystemType::kFake, "fake://host1/shared?files=2&seed=3");
  auto second = NewFilesystem(FilesystemType::kFake, "fake://host2/shared?files=5&seed=4");
  EXPECT_EQ(Files(*first).size(), 2u);
  EXPECT_EQ(Files(*first), Files(*second));
  ASSERT_FALSE(first->Mkdir("made-by-first", 0700));
  EXPECT_TRUE(second->Stat("made-by-first").value.IsDir());

  // A root that is no URL is its own key and has no parameters.
  auto plain = NewFilesystem(FilesystemType::kFake, "%zz?files=2");
  EXPECT_TRUE(Files(*plain).empty());
  EXPECT_EQ(plain->DirNames(".").value, std::vector<std::string>{".qmfolder"});
}

TEST(FakeFsTest, OperationErrors) {
  auto fs = NewFilesystem(FilesystemType::kFake, "fake:///ops");
  const std::string not_exist = "file does not exist";
  const std::string exist = "file already exists";

  EXPECT_EQ(fs->Stat("missing").error.message(), not_exist);
  EXPECT_EQ(fs->Stat("").error.message(), not_exist);
  EXPECT_EQ(fs->Mkdir("missing/sub", 0700).message(), not_exist);
  EXPECT_EQ(fs->Mkdir(".qmfolder", 0700).message(), exist);
  EXPECT_EQ(fs->Chtimes("missing", Time{}, Time{}).message(), not_exist);

  ASSERT_FALSE(fs->MkdirAll("a/b", 0750));
  EXPECT_EQ(fs->Stat("a\\b").value.Mode(), kModeDir | 0750);
  EXPECT_EQ(fs->Create("a/b").error.message(), exist);
  EXPECT_EQ(fs->Create("nodir/f").error.message(), not_exist);

  Result<std::shared_ptr<File>> f = fs->Create("a/b/f");
  ASSERT_FALSE(f.error);
  ASSERT_FALSE(f.value->Truncate(77));
  EXPECT_EQ(fs->Stat("a/b/f").value.Size(), 77);
  EXPECT_TRUE(fs->Stat("a/b/f").value.IsRegular());
  EXPECT_EQ(fs->MkdirAll("a/b/f/g", 0700).message(), "not a directory");
  EXPECT_EQ(fs->Stat("a/b/f/g").error.message(), not_exist);
  EXPECT_EQ(fs->Mkdir("a/b/f/g", 0700).message(), exist);

  // Creating an existing file empties it.
  ASSERT_FALSE(fs->Create("a/b/f").error);
  EXPECT_EQ(fs->Stat("a/b/f").value.Size(), 0);

  Time t{std::chrono::seconds(kTimeBase)};
  ASSERT_FALSE(fs->Chtimes("a/b/f", t, t));
  EXPECT_EQ(fs->Stat("a/b/f").value.ModTime(), t);

  // The marker repair sequence, with Hide a successful no-op.
  EXPECT_FALSE(fs->Hide(".qmfolder"));
  EXPECT_EQ(fs->Remove("a").message(), "remove a: directory not empty");
  ASSERT_FALSE(fs->Remove(".qmfolder"));
  EXPECT_EQ(fs->Stat(".qmfolder").error.message(), not_exist);
  EXPECT_EQ(fs->Remove(".qmfolder").message(), not_exist);
  ASSERT_FALSE(fs->Mkdir(".qmfolder", 0700));
  EXPECT_TRUE(fs->Stat(".qmfolder").value.IsDir());
}

}  // namespace
}  // namespace qm::fs
