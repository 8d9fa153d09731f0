#include "lib/fs/fakefs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lib/fs/filesystem.h"

namespace qm::fs {
namespace {

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kTimeBase = 1000000000;
constexpr int64_t kTenYears = 315360000;

// One drawn file in comparable form. Drawn times are whole seconds, so keeping seconds loses
// nothing.
struct GenFile {
  std::string path;
  int64_t size;
  int64_t seconds;
  bool operator==(const GenFile&) const = default;
};

// GoogleTest finds this by argument type. The output has the form of an initializer, as in the
// table of known values.
void PrintTo(const GenFile& f, std::ostream* os) {
  *os << "{\"" << f.path << "\", " << f.size << ", " << f.seconds << "}";
}

int64_t UnixSeconds(Time t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The files a fake root's parameters draw, in the order drawn.
std::vector<GenFile> Drawn(const FakeParams& params, int64_t files_left = kMaxFakeFiles) {
  std::vector<GenFile> files;
  GenerateFakeFiles(params, files_left, [&](const GeneratedFile& f) {
    files.push_back({f.path, f.size, UnixSeconds(f.mtime)});
    return true;
  });
  return files;
}

// Four integers of one type: the compiler does not notice a swap, so keep the order files,
// maxsize, sizeavg, seed.
FakeParams Params(int64_t files, int64_t maxsize, int64_t sizeavg, int64_t seed) {
  FakeParams p;
  p.files = files;
  p.maxsize = maxsize;
  p.sizeavg = sizeavg;
  p.seed = seed;
  return p;
}

// Whether the tree holds every file as drawn: a regular file of that size
// and time, in directories that carry the permission bits of generation.
::testing::AssertionResult Holds(Filesystem& fs, const std::vector<GenFile>& files) {
  // An empty list passes without a look at the tree, so tests of empty trees also check that
  // FirstPath is missing.
  for (const GenFile& f : files) {
    Result<FileInfo> info = fs.Stat(f.path);
    if (info.error) return ::testing::AssertionFailure() << f.path << ": " << info.error.message();
    if (info.value.Mode() != 0666 || info.value.Size() != f.size ||
        UnixSeconds(info.value.ModTime()) != f.seconds) {
      return ::testing::AssertionFailure()
             << f.path << ": mode " << ModeString(info.value.Mode()) << " size "
             << info.value.Size() << " time " << UnixSeconds(info.value.ModTime());
    }
    // For "70/61/497c4bab0415228a" these are "70" and "70/61".
    for (std::string dir : {f.path.substr(0, 2), f.path.substr(0, 5)}) {
      if (fs.Stat(dir).value.Mode() != (kModeDir | 0755)) {
        return ::testing::AssertionFailure()
               << dir << ": " << ModeString(fs.Stat(dir).value.Mode());
      }
    }
  }
  return ::testing::AssertionSuccess();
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
  // 255 and 315360000 are bounds the generator uses. For 2^63 + 1 the threshold is 2^63 - 1, so
  // almost half the draws are rejected and the retry loop really runs.
  for (uint64_t n :
       {uint64_t{1}, uint64_t{2}, uint64_t{255}, uint64_t{315360000}, (uint64_t{1} << 63) + 1}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(rng.Uniform(n), n);
  }
  for (int i = 0; i < 1000; ++i) ASSERT_GE(rng.Int63(), 0);
}

TEST(FakeFsTest, UnknownKindFailsEveryOperation) {
  // An unknown kind still gives an object, and the failure shows only when an operation runs.
  std::shared_ptr<Filesystem> fs = NewFilesystem(static_cast<FilesystemType>(7), "some/root");
  const std::string want = "filesystem with type unknown does not exist.";
  EXPECT_EQ(fs->Stat(".qmfolder").error.message(), want);
  EXPECT_EQ(fs->Remove(".qmfolder").message(), want);
  EXPECT_EQ(fs->Mkdir(".qmfolder", 0700).message(), want);
  EXPECT_EQ(fs->Hide(".qmfolder").message(), want);
  EXPECT_EQ(fs->Type(), static_cast<FilesystemType>(7));
  EXPECT_EQ(fs->URI(), "some/root");
}

// The path of the first file a seed draws, whatever else the parameters
// say: it is drawn before any size. A tree without it holds no files.
std::string FirstPath(int64_t seed) {
  return Drawn(Params(1, 0, 0, seed)).at(0).path;
}

TEST(FakeFsTest, EmptyRootHoldsOnlyTheMarker) {
  std::shared_ptr<Filesystem> fs = NewFilesystem(FilesystemType::kFake, "fake:///empty-root");
  EXPECT_EQ(fs->Type(), FilesystemType::kFake);
  // The path of the root text does not appear: the URI is built from the root entry's name, which
  // is "/".
  EXPECT_EQ(fs->URI(), "fake:///");
  EXPECT_TRUE(Drawn(FakeParams{}).empty());
  // The query has no seed, which reads as 0, so any generated files would have begun with this
  // path.
  EXPECT_EQ(fs->Stat(FirstPath(0)).error.message(), "file does not exist");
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
  std::vector<GenFile> files = Drawn(Params(3, 0, 1000, 5));
  ASSERT_EQ(files.size(), 3u);
  for (const GenFile& f : files) {
    ASSERT_EQ(f.path.size(), size_t{2 + 1 + 2 + 1 + 16}) << f.path;
    EXPECT_TRUE(IsHex(f.path.substr(0, 2), 2)) << f.path;
    EXPECT_TRUE(IsHex(f.path.substr(3, 2), 2)) << f.path;
    // Directory numbers are drawn below 255, so the highest is "fe".
    EXPECT_NE(f.path.substr(0, 2), "ff");
    EXPECT_NE(f.path.substr(3, 2), "ff");
    EXPECT_TRUE(IsHex(f.path.substr(6), 16)) << f.path;
    EXPECT_GE(f.size, 500);
    EXPECT_LE(f.size, 500 + 999);
    EXPECT_GE(f.seconds, kTimeBase);
    EXPECT_LT(f.seconds, kTimeBase + kTenYears);
  }
  EXPECT_TRUE(Holds(*fs, files));
  EXPECT_TRUE(fs->Stat(".qmfolder").value.IsDir());
}

TEST(FakeFsTest, GenerationIsDeterministic) {
  // Two paths make two trees, so the same files in both come from two separate generations.
  auto a = NewFilesystem(FilesystemType::kFake, "fake:///det-a?files=20&seed=99&sizeavg=4096");
  auto b = NewFilesystem(FilesystemType::kFake, "fake:///det-b?files=20&seed=99&sizeavg=4096");
  std::vector<GenFile> drawn = Drawn(Params(20, 0, 4096, 99));
  EXPECT_EQ(drawn.size(), 20u);
  EXPECT_EQ(drawn, Drawn(Params(20, 0, 4096, 99)));
  EXPECT_NE(drawn, Drawn(Params(20, 0, 4096, 100)));
  EXPECT_TRUE(Holds(*a, drawn));
  EXPECT_TRUE(Holds(*b, drawn));
}

TEST(FakeFsTest, GeneratorKnownAnswer) {
  // Pins the generator, so that every build (and both systems) names the
  // same files for the same seed. The values were checked against an
  // independent implementation of the same generator.
  auto fs = NewFilesystem(FilesystemType::kFake, "fake:///known?files=2&seed=1");
  std::vector<GenFile> want = {
      {"70/61/497c4bab0415228a", 959399, 1011520371},
      {"52/b0/30caa6e623d8f44e", 1395233, 1063840208},
  };
  EXPECT_EQ(Drawn(Params(2, 0, 0, 1)), want);
  EXPECT_TRUE(Holds(*fs, want));
}

TEST(FakeFsTest, MaxsizeGeneratesUntilTheTotalIsReached) {
  auto fs = NewFilesystem(FilesystemType::kFake, "fake:///maxsize?maxsize=3&seed=2");
  std::vector<GenFile> files = Drawn(Params(0, 3, 0, 2));
  ASSERT_FALSE(files.empty());
  // Two files of at most 1572863 bytes give 3145726, just short of 3 MiB, so at least three are
  // drawn; six of the least size, 524288, reach it.
  for (const GenFile& f : files) {
    EXPECT_GE(f.size, kMiB / 2);
    EXPECT_LT(f.size, kMiB / 2 + kMiB);
  }
  int64_t total = Total(files);
  EXPECT_GE(total, 3 * kMiB);
  // Before the last file the total was still below the bound.
  EXPECT_LT(total - files.back().size, 3 * kMiB);
  EXPECT_TRUE(Holds(*fs, files));
}

TEST(FakeFsTest, FilesLeftBoundsGeneration) {
  EXPECT_EQ(Drawn(Params(5, 0, 10, 4), 2), Drawn(Params(2, 0, 10, 4)));
  EXPECT_TRUE(Drawn(Params(5, 0, 10, 4), 0).empty());
  int64_t left = 7;
  GenerateFakeFiles(Params(5, 0, 10, 4), left, [](const GeneratedFile&) { return true; });
  EXPECT_EQ(left, 2);
}

// A tree is paid for as it is made: each file with the directories it
// opens. A refused tree is not kept, so a later request for the same root
// makes it whole, from files the refused one gave back.
TEST(FakeFsTest, TreesArePaidForAndARefusedOneIsDropped) {
  const std::string root = "fake:///paid?files=50&seed=8";
  size_t paid = 0;
  const MemoryCharge refuse_past_ten = [&](size_t bytes) {
    if (paid + bytes > 10 * kFakeEntryBytes) return Error("too much");
    paid += bytes;
    return Error();
  };
  Result<std::shared_ptr<Filesystem>> refused =
      NewFilesystem(FilesystemType::kFake, root, refuse_past_ten);
  EXPECT_EQ(refused.error.message(), "too much");
  EXPECT_EQ(refused.value, nullptr);
  EXPECT_LE(paid, 10 * kFakeEntryBytes);

  paid = 0;
  const MemoryCharge pay_all = [&](size_t bytes) {
    paid += bytes;
    return Error();
  };
  Result<std::shared_ptr<Filesystem>> made = NewFilesystem(FilesystemType::kFake, root, pay_all);
  ASSERT_FALSE(made.error);
  std::vector<GenFile> files = Drawn(Params(50, 0, 0, 8));
  EXPECT_TRUE(Holds(*made.value, files));
  // Each file is one entry, and each opens at most two directories.
  EXPECT_GE(paid, files.size() * kFakeEntryBytes);
  EXPECT_LE(paid, 3 * files.size() * kFakeEntryBytes);
  // Shared from then on, and not paid again.
  paid = 0;
  EXPECT_EQ(NewFilesystem(FilesystemType::kFake, root, pay_all).value, made.value);
  EXPECT_EQ(paid, 0u);
}

TEST(FakeFsTest, MendedParametersEnd) {
  struct Case {
    std::string_view root;
    FakeParams read;  // as the query should read
    size_t files;     // 0: at least one
    int64_t min_size;
    int64_t max_size;
  };
  // In mend-4 each size is at least 2^62 - 1, so the total is at the limit after three files at
  // the latest, and the file after that ends generation.
  const Case cases[] = {
      // Every size is 0: one empty file, then generation stops.
      {"fake:///mend-1?sizeavg=1&maxsize=1", Params(0, 1, 1, 0), 1, 0, 0},
      // A negative average is the default average.
      {"fake:///mend-2?sizeavg=-5&files=2", Params(2, 0, -5, 0), 2, kMiB / 2, kMiB / 2 + kMiB - 1},
      {"fake:///mend-3?sizeavg=-5&maxsize=1", Params(0, 1, -5, 0), 0, kMiB / 2,
       kMiB / 2 + kMiB - 1},
      // The total is held at the 64-bit limit, where it cannot grow.
      {"fake:///mend-4?sizeavg=9223372036854775807&maxsize=9223372036854775807",
       Params(0, INT64_MAX, INT64_MAX, 0), 0, 0, INT64_MAX},
      // Out-of-range values read as the nearest limit; other forms as 0.
      {"fake:///mend-5?files=-99999999999999999999&maxsize=2", Params(INT64_MIN, 2, 0, 0), 0, 0, 0},
      {"fake:///mend-6?files=x&maxsize=0x10&sizeavg=2", Params(0, 0, 2, 0), 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto fs = NewFilesystem(FilesystemType::kFake, c.root);
    std::vector<GenFile> files = Drawn(c.read);
    EXPECT_TRUE(Holds(*fs, files)) << c.root;
    // All three at 0 stands for no files at all, which the files field alone cannot say.
    if (c.max_size == 0 && c.min_size == 0 && c.files == 0) {
      EXPECT_TRUE(files.empty()) << c.root;
      EXPECT_TRUE(fs->Stat(FirstPath(0)).error) << c.root;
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
  std::vector<GenFile> files = Drawn(Params(2, 0, 0, 3));
  // The host is not part of the key, so the second root gets the first tree, and its files=5 and
  // seed=4 are ignored.
  EXPECT_TRUE(Holds(*second, files));
  EXPECT_TRUE(second->Stat(FirstPath(4)).error);
  // An Error tests true on failure, so ASSERT_FALSE means that the call succeeded. The new
  // directory is then visible through the other pointer.
  ASSERT_FALSE(first->Mkdir("made-by-first", 0700));
  EXPECT_TRUE(second->Stat("made-by-first").value.IsDir());

  // A root that is no URL is its own key and has no parameters.
  auto plain = NewFilesystem(FilesystemType::kFake, "%zz?files=2");
  // If files=2 had been read, seed 0 would have put this path in the tree.
  EXPECT_TRUE(plain->Stat(FirstPath(0)).error);
  EXPECT_TRUE(plain->Stat(".qmfolder").value.IsDir());
}

TEST(FakeFsTest, OperationErrors) {
  auto fs = NewFilesystem(FilesystemType::kFake, "fake:///ops?files=1&seed=7");
  const std::string not_exist = "file does not exist";
  const std::string exist = "file already exists";
  const std::string file = FirstPath(7);

  EXPECT_EQ(fs->Stat("missing").error.message(), not_exist);
  // Unlike "." and "/", an empty name does not mean the root.
  EXPECT_EQ(fs->Stat("").error.message(), not_exist);
  EXPECT_EQ(fs->Mkdir("missing/sub", 0700).message(), not_exist);
  EXPECT_EQ(fs->Mkdir(".qmfolder", 0700).message(), exist);

  ASSERT_FALSE(fs->Mkdir("a", 0700));
  ASSERT_FALSE(fs->Mkdir("a/b", 0750));
  // A backslash separates elements too, and the permission bits given to Mkdir come back.
  EXPECT_EQ(fs->Stat("a\\b").value.Mode(), kModeDir | 0750);
  EXPECT_EQ(fs->Mkdir("a/b", 0700).message(), exist);

  // Below a file there is nothing, and nothing can be made.
  EXPECT_EQ(fs->Stat(file + "/g").error.message(), not_exist);
  // The parent exists but is a file; Mkdir reports that as existing, not as missing.
  EXPECT_EQ(fs->Mkdir(file + "/g", 0700).message(), exist);
  ASSERT_FALSE(fs->Remove(file));
  EXPECT_EQ(fs->Stat(file).error.message(), not_exist);

  // The marker repair sequence, with Hide a successful no-op.
  EXPECT_FALSE(fs->Hide(".qmfolder"));
  // The directory still holds b, and a directory must be empty to be removed.
  EXPECT_EQ(fs->Remove("a").message(), "remove a: directory not empty");
  ASSERT_FALSE(fs->Remove(".qmfolder"));
  EXPECT_EQ(fs->Stat(".qmfolder").error.message(), not_exist);
  EXPECT_EQ(fs->Remove(".qmfolder").message(), not_exist);
  ASSERT_FALSE(fs->Mkdir(".qmfolder", 0700));
  EXPECT_TRUE(fs->Stat(".qmfolder").value.IsDir());
}

}  // namespace
}  // namespace qm::fs
