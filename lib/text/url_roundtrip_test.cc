// Regression cases found by fuzzing the URL parser: which text forms read
// back, and the one kind that by design does not.

#include <gtest/gtest.h>

#include "lib/text/url.h"

namespace qm::text {
namespace {

TEST(URLTextForm, ReadsBackToTheSameText) {
  const char* cases[] = {
      "tcp://[fe80::1%25eth0]:22000",
      "relay://h:22067/?id=AAAA&token=t#frag",
      "http://user:p%40ss@host/a%20b/c?x=1",
      "a/b:c",  // a relative path with a colon gains "./"
      "mailto:x@y",
  };
  for (const char* c : cases) {
    Result<URL> first = ParseURL(c);
    ASSERT_FALSE(first.error) << c;
    std::string text = first.value.String();
    Result<URL> second = ParseURL(text);
    ASSERT_FALSE(second.error) << c << " -> " << text;
    EXPECT_EQ(second.value.String(), text) << c;
    EXPECT_EQ(second.value.host, first.value.host) << c;
    EXPECT_EQ(second.value.path, first.value.path) << c;
  }
}

// A relative path whose first segment holds a colon (here written escaped,
// beside a raw byte that makes the path be escaped anew) is given "./" in its
// text form, so that the colon cannot read as the end of a scheme; the path
// read back carries that "./".
TEST(URLTextForm, ColonInTheFirstSegmentGainsDotSlash) {
  Result<URL> first = ParseURL(
      "&\xCA"
      "a%3a%20b?x");
  ASSERT_FALSE(first.error);
  EXPECT_EQ(first.value.path,
            "&\xCA"
            "a: b");
  std::string text = first.value.String();
  EXPECT_EQ(text, "./&%CAa:%20b?x");
  Result<URL> second = ParseURL(text);
  ASSERT_FALSE(second.error);
  EXPECT_EQ(second.value.path,
            "./&\xCA"
            "a: b");
  EXPECT_EQ(second.value.String(), text);
}

// A zone may hold bytes beyond ASCII as they stand; the text form escapes
// them, and an escaped byte of that kind is refused in a host.
TEST(URLTextForm, RawBytesInAZoneDoNotReadBack) {
  Result<URL> first = ParseURL("tcp://[fe80::1%25\x9A]:22000");
  ASSERT_FALSE(first.error) << first.error.message();
  EXPECT_EQ(first.value.host, "[fe80::1%\x9A]:22000");
  std::string text = first.value.String();
  EXPECT_EQ(text, "tcp://[fe80::1%25%9A]:22000");
  EXPECT_EQ(ParseURL(text).error.message(),
            "parse \"tcp://[fe80::1%25%9A]:22000\": invalid URL escape \"%9A\"");
}

}  // namespace
}  // namespace qm::text
