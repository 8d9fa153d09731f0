/*
 * Runs the system services, random bytes and local time against the real machine, with separate
 * expectations where Windows and POSIX differ. The file tests work in a directory that their
 * fixture makes before and removes after each test, and names go through the two UTF-8 helpers on
 * their way between std::filesystem and ReadFile. The environment test takes one variable through
 * a sequence of states, so the order of its steps matters.
 */
#include "lib/platform/os.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/platform/localtime.h"
#include "lib/platform/random.h"

namespace qm::platform {
namespace {

namespace stdfs = std::filesystem;

// Goes through u8string because string() would give the ANSI code page on Windows, while ReadFile
// expects UTF-8.
std::string Utf8(const stdfs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The char8_t string marks the bytes as UTF-8; from plain char, Windows would decode them in its
// code page.
stdfs::path FromUtf8(std::string_view s) {
  return stdfs::path(std::u8string(s.begin(), s.end()));
}

// Sets (or, with nullptr, removes) a variable in this process's environment
// through the system's own interface, which Getenv must see.
void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  // The temporary strings made by wide live until the call below returns, so their c_str()
  // pointers stay valid for it.
  auto wide = [](const char* s) { return FromUtf8(s).wstring(); };
  ::SetEnvironmentVariableW(wide(name).c_str(), value == nullptr ? nullptr : wide(value).c_str());
#else
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
#endif
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = stdfs::temp_directory_path() / ("qm-os-test-" + std::to_string(stamp));
    // create_directories returns false for a directory that already exists, so a leftover one
    // stops the test instead of mixing in old files.
    ASSERT_TRUE(stdfs::create_directories(dir_));
  }
  void TearDown() override {
    // With an error code, a file that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
  }
  stdfs::path dir_;
};

TEST_F(FileTest, ReadsUnicodeNamesAndEveryByteUnchanged) {
  // Line ends, NUL bytes and bytes that are not UTF-8 come back as written.
  const char raw[] = "a\r\nb\n\0c\xff\xfe\x1a end";
  // The explicit length keeps what follows the inner NUL: all 14 bytes, where a plain C string
  // would end after 5. The 1 taken off is the literal's own terminator.
  const std::string content(raw, sizeof raw - 1);
  // The second name is split in two literals because the e after \x9f is a hex digit and would
  // join the escape.
  for (const char* name : {"plain.xml",
                           "Gr\xc3\xbc\xc3\x9f"
                           "e.xml",
                           "\xe6\x96\x87\xe6\xa1\xa3.xml", "\xf0\x9f\x93\x81 folder.xml"}) {
    stdfs::path path = dir_ / FromUtf8(name);
    {
      // Binary mode stops Windows from turning LF into CR LF, and the inner scope closes the
      // stream so that the bytes are written out before ReadFile opens the file.
      std::ofstream out(path, std::ios::binary);
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    Result<std::string> r = ReadFile(Utf8(path));
    ASSERT_FALSE(r.error) << name << ": " << r.error.message();
    EXPECT_EQ(r.value, content) << name;
  }
  std::ofstream(dir_ / "empty.xml").close();
  Result<std::string> empty = ReadFile(Utf8(dir_ / "empty.xml"));
  ASSERT_FALSE(empty.error) << empty.error.message();
  EXPECT_EQ(empty.value, "");
}

TEST_F(FileTest, ErrorsNameTheOperationAndTheFile) {
  std::string missing = Utf8(dir_ / FromUtf8("fehlt-\xc3\xbc.xml"));
  std::string with_nul = Utf8(dir_ / "a") + std::string("\0b", 2);
  Error missing_err = ReadFile(missing).error;
  Error nul_err = ReadFile(with_nul).error;
#ifdef _WIN32
  // The system's texts vary with its language: check the frame only.
  for (const auto& [err, prefix] : {std::pair{missing_err, "open " + missing + ": "},
                                    std::pair{nul_err, "open " + with_nul + ": "}}) {
    ASSERT_TRUE(err);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(err.message().rfind(prefix, 0), 0u) << err.message();
    EXPECT_GT(err.message().size(), prefix.size()) << err.message();
    EXPECT_NE(err.message().back(), '\n');
    EXPECT_NE(err.message().back(), '\r');
  }
#else
  EXPECT_EQ(missing_err.message(), "open " + missing + ": " + std::strerror(ENOENT));
  // No file named "a" exists, so a name cut at the NUL would give ENOENT; EINVAL shows that
  // ReadFile refused the name before opening anything.
  EXPECT_EQ(nul_err.message(), "open " + with_nul + ": " + std::strerror(EINVAL));
#endif
}

TEST(Getenv, SetEmptyUnsetAndUnicodeValues) {
  SetEnv("QM_OS_TEST_VAR", "v\xc3\xa4lue \xf0\x9f\x93\x81");
  EXPECT_EQ(Getenv("QM_OS_TEST_VAR"), "v\xc3\xa4lue \xf0\x9f\x93\x81");
  // Longer than any first guess of a buffer size.
  std::string long_value(5000, 'x');
  SetEnv("QM_OS_TEST_VAR", long_value.c_str());
  // On Windows this takes Getenv's loop round twice: the 64-character buffer is too small, the
  // call asks for 5001 with the terminator, and the second pass gets 5000.
  EXPECT_EQ(Getenv("QM_OS_TEST_VAR"), long_value);
  SetEnv("QM_OS_TEST_VAR", "");
  // Set but empty must differ from unset, which gives nullopt below.
  EXPECT_EQ(Getenv("QM_OS_TEST_VAR"), "");
  SetEnv("QM_OS_TEST_VAR", nullptr);
  EXPECT_EQ(Getenv("QM_OS_TEST_VAR"), std::nullopt);
  EXPECT_EQ(Getenv(""), std::nullopt);
  SetEnv("QM_OS_TEST_VAR", "set");
  // The 16 characters are the 14 of the name, the NUL and X. The variable is set at this point, so
  // a name cut at the NUL would find "set".
  EXPECT_EQ(Getenv(std::string("QM_OS_TEST_VAR\0X", 16)), std::nullopt);
#ifdef _WIN32
  EXPECT_EQ(Getenv("qm_os_test_var"), "set");  // names ignore case here
#else
  EXPECT_EQ(Getenv("qm_os_test_var"), std::nullopt);
#endif
  SetEnv("QM_OS_TEST_VAR", nullptr);
}

TEST(Platform, HostnameAndExecutablePath) {
  Result<std::string> host = Hostname();
  ASSERT_FALSE(host.error) << host.error.message();
  EXPECT_FALSE(host.value.empty());
  EXPECT_EQ(host.value.find('\0'), std::string::npos);
#ifdef _WIN32
  EXPECT_EQ(BaseName(ExecutablePath()), "platform_test.exe");
#else
  // Holds only while the test binary is built under this name.
  EXPECT_EQ(BaseName(ExecutablePath()), "platform_test");
#endif
}

TEST(Platform, BaseName) {
  struct Case {
    std::string_view path, want;
  };
#ifdef _WIN32
  const Case cases[] = {{"C:\\tools\\qmcfg.exe", "qmcfg.exe"},
                        {"C:/tools/qmcfg.exe", "qmcfg.exe"},
                        {"\\\\?\\C:\\tools\\qmcfg.exe", "qmcfg.exe"},
                        {"C:qmcfg.exe", "qmcfg.exe"},
                        {"qmcfg.exe", "qmcfg.exe"},
                        {"dir\\sub\\", "sub"},
                        {"", ""}};
#else
  // "dir/sub//" first loses both trailing slashes, then everything through the slash at index 3.
  // "/" stays whole because stripping stops at one character.
  const Case cases[] = {{"/usr/bin/qmcfg", "qmcfg"},
                        {"qmcfg", "qmcfg"},
                        {"dir/sub//", "sub"},
                        {"/", "/"},
                        {"a\\b", "a\\b"},
                        {"", ""}};
#endif
  for (const Case& c : cases) EXPECT_EQ(BaseName(c.path), c.want) << c.path;
}

TEST(Platform, SecureRandomBytesDiffer) {
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_FALSE(SecureRandomBytes(a));
  ASSERT_FALSE(SecureRandomBytes(b));
  EXPECT_NE(a, b);  // equal only once in 2^256 runs
  EXPECT_FALSE(SecureRandomBytes(std::span<uint8_t>()));
}

TEST(Platform, LocalTimeFieldsAreInRange) {
  using namespace std::chrono;
  // A moment before 1970 too: some systems refuse to convert those, and the
  // fields must then still be a valid date.
  for (sys_days day : {sys_days(2019y / 5 / 17), sys_days(1969y / 12 / 31)}) {
    system_clock::time_point t = day + 12h + 34min + 56s + 123456us;
    LocalTime lt = ToLocalTime(t);
    // The 1969 moment is -41103.876544 s: rounded down to -41104 it leaves 123456, while rounding
    // toward zero would leave a negative remainder.
    EXPECT_EQ(lt.microsecond, 123456);
    EXPECT_GE(lt.month, 1);
    EXPECT_LE(lt.month, 12);
    EXPECT_GE(lt.day, 1);
    EXPECT_LE(lt.day, 31);
    EXPECT_LE(lt.hour, 23);
    // Hour and minute shift with the zone, but the second stays 56 as long as the zone's offset is
    // in whole minutes.
    EXPECT_EQ(lt.second, 56);
    // Time zones are at most 14 hours from UTC: the date is the day itself
    // or a neighbour.
    int year = static_cast<int>(year_month_day(day).year());
    // The year may differ by one: 12:34 UTC on 31 December 1969 is already 1970 in a zone 12 hours
    // ahead.
    EXPECT_LE(std::abs(lt.year - year), 1);
  }
}

}  // namespace
}  // namespace qm::platform
