/*
 * Checks the migrations in two ways: by calling apply on a Configuration built in memory, and by
 * reading XML documents whose folders exist on disk. The in-memory tests choose a starting version
 * just below the step of interest, yet the later steps run as well, so the expected values are
 * those at revision 29. The disk tests share the MarkerDirs fixture, which builds a fresh
 * directory tree for each test. InfoLines collects log messages for the whole process, so a test
 * that looks at them clears them first.
 */
#include "lib/config/migrations.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/config/config.h"
#include "lib/fs/filesystem.h"
#include "lib/logger/logger.h"
#include "tests/support/links.h"

namespace qm::config {
namespace {

using testsupport::Content;
using testsupport::LinkKind;
using testsupport::MakeLink;
#ifdef _WIN32
using testsupport::RunOnHost;
#endif

// The notifications show which steps ran: 18, 28 and 29 each add one. "channelNotification" is
// added only while QMNOUPGRADE is unset or empty, so the first two cases depend on the
// environment.
TEST(Migrations, ApplyRunsTheStepsAboveTheVersion) {
  struct Case {
    int64_t version;
    int64_t want_version;
    std::vector<std::string> want_notes;
  } cases[] = {
      {0, 29, {"channelNotification", "fsWatcherNotification", "crAutoDisabled"}},
      {-3, 29, {"channelNotification", "fsWatcherNotification", "crAutoDisabled"}},
      {25, 29, {"fsWatcherNotification", "crAutoDisabled"}},
      {28, 29, {"crAutoDisabled"}},
      {29, 29, {}},
      {30, 30, {}},
  };
  for (const Case& c : cases) {
    // A new Configuration has GlobalAnnEnabled false and URAccepted 0, since no load has filled in
    // the defaults. Step 29 therefore picks "crAutoDisabled".
    Configuration cfg;
    cfg.Version = c.version;
    migrations().apply(cfg);
    EXPECT_EQ(cfg.Version, c.want_version) << c.version;
    EXPECT_EQ(cfg.Options.UnackedNotificationIDs.items, c.want_notes) << c.version;
  }
}

TEST(Migrations, Revision12And14Addresses) {
  Configuration cfg;
  cfg.Version = 11;
  // Step 12 gives "default" and "[::1]:22000" the scheme and leaves the other two alone. Step 14
  // then sorts the list, which brings the empty entry to the front.
  cfg.Options.ListenAddresses.assign({"default", "tcp://0.0.0.0:22000", "", "[::1]:22000"});
  // Step 14 adds v2 to the two https entries, drops "%zz" because it does not parse, and passes
  // the last two through as they are.
  cfg.Options.GlobalAnnServers.assign(
      {"https://disco.example?x=1", "https://a/b/../c", "%zz", "default", "udp4://other:1"});
  DeviceConfiguration& d = cfg.Devices.emplace_back();
  d.Addresses.assign({"dynamic", "", "host name:1", "tcp://h:2"});
  migrations().apply(cfg);
  EXPECT_EQ(
      cfg.Options.ListenAddresses.items,
      (std::vector<std::string>{"", "tcp://0.0.0.0:22000", "tcp://[::1]:22000", "tcp://default"}));
  EXPECT_EQ(cfg.Options.GlobalAnnServers.items,
            (std::vector<std::string>{"https://disco.example/v2/?x=1", "https://a/c/v2/", "default",
                                      "udp4://other:1"}));
  EXPECT_EQ(d.Addresses.items, (std::vector<std::string>{"dynamic", "", "tcp://host%20name:1",
                                                         "tcp://tcp:%2F%2Fh:2"}));
}

TEST(Migrations, Revision14RelaysWithoutTheDefaultListener) {
  Configuration cfg;
  cfg.Version = 13;
  cfg.Options.ListenAddresses.assign({"tcp://1.2.3.4:5"});
  cfg.Options.DeprecatedRelayServers.assign({std::string(kFormerRelayPoolURL), "", "relay://r:1"});
  migrations().apply(cfg);
  EXPECT_EQ(cfg.Options.ListenAddresses.items,
            (std::vector<std::string>{std::string(kFormerRelayPoolURL), "relay://r:1",
                                      "tcp://1.2.3.4:5"}));
  EXPECT_TRUE(cfg.Options.DeprecatedRelayServers.absent());
}

// A folder file system whose marker is a file that cannot be removed.
class StubbornMarker : public fs::Filesystem {
 public:
  // Reports a plain file and no error, so step 23 goes on to Remove.
  Result<fs::FileInfo> Stat(std::string_view name, fs::Location) override {
    return {fs::FileInfo(std::string(name), 0, 0644, {}), {}};
  }
  Error Remove(std::string_view, fs::Location) override { return Error("remove denied"); }
  // Must not be reached after the failed Remove. If it were, "unused" would show up in the logged
  // line in place of "remove denied".
  Error Mkdir(std::string_view, fs::FileMode, fs::Location) override { return Error("unused"); }
  Error Hide(std::string_view, fs::Location) override { return Error("unused"); }
  fs::FilesystemType Type() const override { return fs::FilesystemType::kBasic; }
  std::string URI() const override { return "stub"; }
};

std::vector<std::string>& InfoLines() {
  // Static, so the handler can append to it without a capture and callers get a reference that
  // also shows later messages.
  static std::vector<std::string> lines;
  // The initializer of a static runs once, so repeated calls do not add a second handler, which
  // would record each message twice.
  static bool registered = [] {
    logger::Default().AddHandler(logger::LogLevel::kInfo,
                                 [](logger::LogLevel level, const std::string& msg) {
                                   // Keeps messages of other levels out, so the tests can compare
                                   // the whole list.
                                   if (level == logger::LogLevel::kInfo) lines.push_back(msg);
                                 });
    return true;
  }();
  (void)registered;
  return lines;
}

TEST(Migrations, Revision23FailureIsLoggedAndLoadingGoesOn) {
  InfoLines().clear();
  Configuration cfg;
  cfg.Version = 22;
  // Presetting cachedFilesystem makes the step work on the stub. Two folders are needed to show
  // that the loop goes on after the first failure.
  cfg.Folders.emplace_back().cachedFilesystem = std::make_shared<StubbornMarker>();
  cfg.Folders.emplace_back().cachedFilesystem = std::make_shared<StubbornMarker>();
  migrations().apply(cfg);
  EXPECT_EQ(cfg.Version, 29);
  EXPECT_EQ(InfoLines(),
            (std::vector<std::string>{"Failed to upgrade folder marker: remove denied",
                                      "Failed to upgrade folder marker: remove denied"}));
}

class MarkerDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the tests apart. The path can still be the same in a later run, so SetUp
    // removes leftovers before it creates anything.
    root_ = std::filesystem::temp_directory_path() /
            ("qmcfg-markers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "with-file");
    std::filesystem::create_directories(root_ / "with-dir" / ".qmfolder");
    std::filesystem::create_directories(root_ / "without");
    std::ofstream(root_ / "with-file" / ".qmfolder") << "old marker";
    // A file inside the directory marker shows whether that directory was kept or removed and made
    // again.
    std::ofstream(root_ / "with-dir" / ".qmfolder" / "keep") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string Folder(const char* id, const char* dir) {
    return std::string("<folder id=\"") + id + "\" path=\"" + (root_ / dir).string() +
           "\"></folder>";
  }

  std::filesystem::path root_;
};

TEST_F(MarkerDirs, Revision23ReplacesMarkerFilesOnDisk) {
  // Version 22 makes 23 the first step to run. The three folders cover its cases: a file is
  // replaced, a directory is kept with its contents, and a missing marker is not created.
  std::string doc = "<configuration version=\"22\">" + Folder("a", "with-file") +
                    Folder("b", "with-dir") + Folder("c", "without") + "</configuration>";
  Result<Configuration> r = ReadXML(doc, protocol::DeviceID{});
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "with-file" / ".qmfolder"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "with-dir" / ".qmfolder" / "keep"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "without" / ".qmfolder"));
#ifdef _WIN32
  // The new marker directory is hidden; the one that was already a directory
  // is left as it was. (Under an emulator, run this with dot names not
  // hidden by default, or the second check cannot tell anything apart.)
  auto attributes = [](const std::filesystem::path& p) {
    return ::GetFileAttributesW(p.wstring().c_str());
  };
  DWORD repaired = attributes(root_ / "with-file" / ".qmfolder");
  DWORD untouched = attributes(root_ / "with-dir" / ".qmfolder");
  ASSERT_NE(repaired, INVALID_FILE_ATTRIBUTES);
  ASSERT_NE(untouched, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(repaired & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(untouched & FILE_ATTRIBUTE_HIDDEN, 0u);
#endif
}

// The marker is a link to a file outside the folder. Replacing it may remove the link, but never
// the file it leads to.
TEST_F(MarkerDirs, Revision23KeepsTheTargetOfALinkedMarker) {
  std::filesystem::create_directories(root_ / "linked");
  std::ofstream(root_ / "target") << "outside";
  std::filesystem::path marker = root_ / "linked" / ".qmfolder";
  std::string why;
  LinkKind kind = MakeLink(root_ / "target", marker, why);
  // Without a link there is nothing to test, so a system that refuses to create one skips the test
  // and gives the reason.
  if (kind == LinkKind::kNone) GTEST_SKIP() << "cannot create a symbolic link here: " << why;
  InfoLines().clear();
  std::string doc = "<configuration version=\"22\">" + Folder("a", "linked") + "</configuration>";
  Result<Configuration> r = ReadXML(doc, protocol::DeviceID{});
  EXPECT_FALSE(r.error) << r.error.message();
  // Holds for both outcomes below, whether the link was replaced or left in place.
  EXPECT_EQ(Content(root_ / "target"), "outside");
  if (kind == LinkKind::kHost && !InfoLines().empty()) {
    // wine cannot remove a host link without its target: the repair is
    // given up for this folder, and the link still leads to the target.
    EXPECT_EQ(InfoLines().size(), 1u);
    // The prefix and the ending are checked separately, so the text between them may vary.
    EXPECT_EQ(InfoLines()[0].rfind("Failed to upgrade folder marker: remove ", 0), 0u)
        << InfoLines()[0];
    EXPECT_TRUE(
        InfoLines()[0].ends_with(": the link cannot be removed here without removing its target"))
        << InfoLines()[0];
    EXPECT_EQ(Content(marker), "outside");
#ifdef _WIN32
    // Nor can the test's clean-up: the host removes its link.
    EXPECT_TRUE(RunOnHost("/bin/rm", L"-f --", {marker}, marker, false));
#endif
  } else {
    // An empty log means the repair did not fail, so the marker must now be a real directory.
    EXPECT_EQ(InfoLines(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_directory(marker));
  }
}

// Version 23 equals the target of the marker step, so apply skips it and the old plain file stays.
TEST_F(MarkerDirs, CurrentDocumentsLeaveTheDiskAlone) {
  std::string doc =
      "<configuration version=\"23\">" + Folder("a", "with-file") + "</configuration>";
  Result<Configuration> r = ReadXML(doc, protocol::DeviceID{});
  ASSERT_FALSE(r.error);
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "with-file" / ".qmfolder"));
}

}  // namespace
}  // namespace qm::config
