#include "lib/text/url.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qm::text {
namespace {

using namespace std::string_literals;

// A compact picture of every field, so a table row states the whole result.
std::string Describe(const URL& u) {
  std::string s = "scheme=" + u.scheme + " opaque=" + u.opaque;
  if (u.user.has_value()) {
    s += " user=" + u.user->username;
    if (u.user->has_password) s += ":" + u.user->password;
  }
  s += " host=" + u.host + " path=" + u.path + " raw_path=" + u.raw_path;
  s += u.force_query ? " force_query" : "";
  s += " query=" + u.raw_query + " fragment=" + u.fragment + " raw_fragment=" + u.raw_fragment;
  return s;
}

struct ParseCase {
  std::string input;
  std::string fields;  // Describe() of the parsed URL
  std::string text;    // String() of the parsed URL
};

TEST(URLTest, ParsesReferencesIntoTheirParts) {
  const ParseCase cases[] = {
      {"dynamic",
       "scheme= opaque= host= path=dynamic raw_path= query= fragment= raw_fragment=", "dynamic"},
      {"tcp://1.2.3.4:22000",
       "scheme=tcp opaque= host=1.2.3.4:22000 path= raw_path= query= fragment= raw_fragment=",
       "tcp://1.2.3.4:22000"},
      {"kcp://x",
       "scheme=kcp opaque= host=x path= raw_path= query= fragment= raw_fragment=", "kcp://x"},
      // The scheme is lowered, the host is not.
      {"KCP4://Host:1",
       "scheme=kcp4 opaque= host=Host:1 path= raw_path= query= fragment= raw_fragment=",
       "kcp4://Host:1"},
      {"socks5://127.0.0.1:1080",
       "scheme=socks5 opaque= host=127.0.0.1:1080 path= raw_path= query= fragment= raw_fragment=",
       "socks5://127.0.0.1:1080"},
      {"https://example.com/v2/?id=abc",
       "scheme=https opaque= host=example.com path=/v2/ raw_path= query=id=abc fragment= "
       "raw_fragment=",
       "https://example.com/v2/?id=abc"},
      {"fake:///some/path?files=3&seed=1",
       "scheme=fake opaque= host= path=/some/path raw_path= query=files=3&seed=1 fragment= "
       "raw_fragment=",
       "fake:///some/path?files=3&seed=1"},
      {"mailto:someone@example.com",
       "scheme=mailto opaque=someone@example.com host= path= raw_path= query= fragment= "
       "raw_fragment=",
       "mailto:someone@example.com"},
      {"HTTP://u:p%40ss@host/a%20b?q#frag%21",
       "scheme=http opaque= user=u:p@ss host=host path=/a b raw_path= query=q fragment=frag! "
       "raw_fragment=frag%21",
       "http://u:p%40ss@host/a%20b?q#frag%21"},
      {"http://user@h",
       "scheme=http opaque= user=user host=h path= raw_path= query= fragment= "
       "raw_fragment=",
       "http://user@h"},
      {"http://[fe80::1%25en0]:8080/",
       "scheme=http opaque= host=[fe80::1%en0]:8080 path=/ raw_path= query= fragment= "
       "raw_fragment=",
       "http://[fe80::1%25en0]:8080/"},
      {"tcp://[::1]:22000",
       "scheme=tcp opaque= host=[::1]:22000 path= raw_path= query= fragment= raw_fragment=",
       "tcp://[::1]:22000"},
      // An empty port is allowed.
      {"tcp://h:", "scheme=tcp opaque= host=h: path= raw_path= query= fragment= raw_fragment=",
       "tcp://h:"},
      // Escaped non-ASCII bytes in a host are fine.
      {"http://h%C3%B4st/",
       "scheme=http opaque= host=h\xC3\xB4st path=/ raw_path= query= fragment= raw_fragment=",
       "http://h%C3%B4st/"},
      // An escaped slash must survive a round trip, so the raw path is kept.
      {"/p%2Fq",
       "scheme= opaque= host= path=/p/q raw_path=/p%2Fq query= fragment= raw_fragment=", "/p%2Fq"},
      {"http://x/%e2%82%ac",
       "scheme=http opaque= host=x path=/\xE2\x82\xAC raw_path=/%e2%82%ac query= fragment= "
       "raw_fragment=",
       "http://x/%e2%82%ac"},
      {"http://x/%E2%82%AC",
       "scheme=http opaque= host=x path=/\xE2\x82\xAC raw_path= query= fragment= raw_fragment=",
       "http://x/%E2%82%AC"},
      // Invalid UTF-8 is kept as bytes and escaped on output.
      {"http://x/\xff",
       "scheme=http opaque= host=x path=/\xff raw_path=/\xff query= fragment= raw_fragment=",
       "http://x/%FF"},
      {"http://h?",
       "scheme=http opaque= host=h path= raw_path= force_query query= fragment= raw_fragment=",
       "http://h?"},
      {"http://h/a?b?c#d?e#f",
       "scheme=http opaque= host=h path=/a raw_path= query=b?c fragment=d?e#f "
       "raw_fragment=d?e#f",
       "http://h/a?b?c#d?e%23f"},
      // An empty fragment is no fragment.
      {"http://h/a#",
       "scheme=http opaque= host=h path=/a raw_path= query= fragment= raw_fragment=", "http://h/a"},
      {"//host/p",
       "scheme= opaque= host=host path=/p raw_path= query= fragment= raw_fragment=", "//host/p"},
      // Without a scheme, three slashes start a path, not an empty authority;
      // its text form gains "/." so that no reader takes it for one.
      {"///x",
       "scheme= opaque= host= path=///x raw_path= query= fragment= raw_fragment=", "/.///x"},
      // A path that begins with "//" once unescaped is written with "/." in
      // front when nothing comes before it, or it would read as an authority.
      {"/%2fevil.com/a b",
       "scheme= opaque= host= path=//evil.com/a b raw_path=/%2fevil.com/a b query= fragment= "
       "raw_fragment=",
       "/.//evil.com/a%20b"},
      // Written with its escape kept, it needs nothing in front.
      {"/%2Fx?q#f",
       "scheme= opaque= host= path=//x raw_path=/%2Fx query=q fragment=f raw_fragment=",
       "/%2Fx?q#f"},
      {"/.//evil.com/a%20b",
       "scheme= opaque= host= path=/.//evil.com/a b raw_path= query= fragment= raw_fragment=",
       "/.//evil.com/a%20b"},
      // After a scheme the empty authority is written, which keeps the path.
      {"file:////h/p",
       "scheme=file opaque= host= path=//h/p raw_path= query= fragment= "
       "raw_fragment=",
       "file:////h/p"},
      {"a/b:c",
       "scheme= opaque= host= path=a/b:c raw_path= query= fragment= raw_fragment=", "a/b:c"},
      {"*", "scheme= opaque= host= path=* raw_path= query= fragment= raw_fragment=", "*"},
      {"", "scheme= opaque= host= path= raw_path= query= fragment= raw_fragment=", ""},
      // A Windows path reads as a one-letter scheme with an opaque rest.
      {"C:\\dir\\file",
       "scheme=c opaque=\\dir\\file host= path= raw_path= query= fragment= raw_fragment=",
       "c:\\dir\\file"},
      // Control bytes after "#" belong to the fragment and are escaped on output.
      {"kcp://h#\t", "scheme=kcp opaque= host=h path= raw_path= query= fragment=\t raw_fragment=\t",
       "kcp://h#%09"},
  };
  for (const ParseCase& c : cases) {
    Result<URL> r = ParseURL(c.input);
    ASSERT_FALSE(r.error) << c.input << ": " << r.error.message();
    EXPECT_EQ(Describe(r.value), c.fields) << c.input;
    EXPECT_EQ(r.value.String(), c.text) << c.input;
  }
}

TEST(URLTest, RejectsMalformedReferencesWithWholeMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      {"1a:b", R"(parse "1a:b": first path segment in URL cannot contain colon)"},
      {"a b:c/d", R"(parse "a b:c/d": first path segment in URL cannot contain colon)"},
      {"tcp://h:x", R"(parse "tcp://h:x": invalid port ":x" after host)"},
      {"tcp://h:22000x/p", R"(parse "tcp://h:22000x/p": invalid port ":22000x" after host)"},
      {"tcp://[::1]x", R"(parse "tcp://[::1]x": invalid port "x" after host)"},
      {"tcp://[::1", R"(parse "tcp://[::1": missing ']' in host)"},
      {"tcp://a b", R"(parse "tcp://a b": invalid character " " in host name)"},
      // Hosts may escape only non-ASCII bytes.
      {"http://%41/", R"(parse "http://%41/": invalid URL escape "%41")"},
      {"http://[fe80::1%25%0a]/", R"(parse "http://[fe80::1%25%0a]/": invalid URL escape "%0a")"},
      {"http://h/%zz", R"(parse "http://h/%zz": invalid URL escape "%zz")"},
      {"http://h/%4", R"(parse "http://h/%4": invalid URL escape "%4")"},
      {"http://h/a%", R"(parse "http://h/a%": invalid URL escape "%")"},
      {"http://a\"b@h", R"(parse "http://a\"b@h": invalid userinfo)"},
      {"http://u:%zz@h", R"(parse "http://u:%zz@h": invalid URL escape "%zz")"},
      {"http://h/\x01", R"(parse "http://h/\x01": invalid control character in URL)"},
      {"a\0b"s, R"(parse "a\x00b": invalid control character in URL)"},
      {"x\x7f", R"(parse "x\x7f": invalid control character in URL)"},
      // The text is quoted without its fragment, unless the fragment failed.
      {"tcp://h:x#frag", R"(parse "tcp://h:x": invalid port ":x" after host)"},
      {"http://h#%zz", R"(parse "http://h#%zz": invalid URL escape "%zz")"},
  };
  for (const auto& [input, message] : cases) {
    Result<URL> r = ParseURL(input);
    ASSERT_TRUE(r.error) << input;
    EXPECT_EQ(r.error.message(), message);
    EXPECT_EQ(Describe(r.value), Describe(URL())) << input;
  }
}

TEST(URLTest, StringEscapesEachComponent) {
  URL tcp;
  tcp.scheme = "tcp";
  struct Case {
    URL url;
    std::string text;
  };
  auto with_host = [&](std::string host) {
    URL u = tcp;
    u.host = std::move(host);
    return u;
  };
  URL rootless;
  rootless.scheme = "https";
  rootless.host = "h";
  rootless.path = "v2/";
  URL colon_first;
  colon_first.path = "a:b/c";
  URL odd_path;
  odd_path.path = "/a?b#c d";
  URL stale_raw;  // a raw path that no longer matches the path is ignored
  stale_raw.path = "/new";
  stale_raw.raw_path = "/old%2F";
  URL user;
  user.scheme = "http";
  user.user = Userinfo{"u@x", "p@ss:w", true};
  user.host = "h";
  URL no_password;
  no_password.scheme = "http";
  no_password.user = Userinfo{"u:v", "", false};
  URL forced;
  forced.path = "/p";
  forced.force_query = true;
  URL fragment;
  fragment.path = "/p";
  fragment.fragment = "a b/?!'";
  URL double_slash;  // nothing before the path: "/." keeps "//" from opening an authority
  double_slash.path = "//evil.com/a b";
  URL double_slash_colon;
  double_slash_colon.path = "//a:b";
  URL double_slash_user;  // an authority is written, so the path needs nothing
  double_slash_user.user = Userinfo{"u", "", false};
  double_slash_user.path = "//h/p";
  URL double_slash_scheme;
  double_slash_scheme.scheme = "fake";
  double_slash_scheme.path = "//h/p";
  const Case cases[] = {
      {with_host("1.2.3.4:22000"), "tcp://1.2.3.4:22000"},
      {with_host("[::1]:22000"), "tcp://[::1]:22000"},
      {with_host("host name"), "tcp://host%20name"},
      {with_host("[fe80::1%en0]:1"), "tcp://[fe80::1%25en0]:1"},
      {with_host("h\xC3\xB4st"), "tcp://h%C3%B4st"},
      {with_host("a!$&'()*+,;=b"), "tcp://a!$&'()*+,;=b"},
      {with_host("a/b?c#d@e"), "tcp://a%2Fb%3Fc%23d%40e"},
      {with_host(":22000"), "tcp://:22000"},
      {tcp, "tcp:"},
      {rootless, "https://h/v2/"},
      {colon_first, "./a:b/c"},
      {odd_path, "/a%3Fb%23c%20d"},
      {stale_raw, "/new"},
      {user, "http://u%40x:p%40ss%3Aw@h"},
      {no_password, "http://u%3Av@"},
      {forced, "/p?"},
      {fragment, "/p#a%20b/?!%27"},
      {double_slash, "/.//evil.com/a%20b"},
      {double_slash_colon, "/.//a:b"},
      {double_slash_user, "//u@//h/p"},
      {double_slash_scheme, "fake:////h/p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.url.String(), c.text) << Describe(c.url);
  }
}

// The text form reads back with the same scheme, host and user, and the same
// path, or the path with the "./" or "/." the text put in front of it.
TEST(URLTest, TextFormReadsBackAsThePath) {
  struct Case {
    std::string input;
    std::string text;       // String() of the parsed URL
    std::string path_back;  // the path of the text read back
  };
  const Case cases[] = {
      {"/%2fevil.com/a b", "/.//evil.com/a%20b", "/.//evil.com/a b"},
      {"/%2F%2Fevil.com", "/%2F%2Fevil.com", "///evil.com"},
      {"///evil.com/%20", "/.///evil.com/%20", "/.///evil.com/ "},
      {"/%2fa:b/c d", "/.//a:b/c%20d", "/.//a:b/c d"},
      {"%61%3Ab/c d", "./a:b/c%20d", "./a:b/c d"},
      {"a/b:c d", "a/b:c%20d", "a/b:c d"},
      {"//u@//h/p", "//u@//h/p", "//h/p"},
      {"fake:////h/p%20q", "fake:////h/p%20q", "//h/p q"},
  };
  for (const Case& c : cases) {
    Result<URL> first = ParseURL(c.input);
    ASSERT_FALSE(first.error) << c.input << ": " << first.error.message();
    std::string text = first.value.String();
    EXPECT_EQ(text, c.text) << c.input;
    Result<URL> second = ParseURL(text);
    ASSERT_FALSE(second.error) << c.input << " -> " << text << ": " << second.error.message();
    EXPECT_EQ(second.value.String(), text) << c.input;
    EXPECT_EQ(second.value.path, c.path_back) << c.input;
    EXPECT_EQ(second.value.scheme, first.value.scheme) << c.input;
    EXPECT_EQ(second.value.host, first.value.host) << c.input;
    EXPECT_EQ(second.value.user.has_value(), first.value.user.has_value()) << c.input;
  }
}

TEST(URLTest, AnnounceServerRewriteKeepsQuery) {
  // The shape of the rewrite the migrations make: a new path on a parsed URL.
  const std::pair<std::string, std::string> cases[] = {
      {"https://ann.example.com?id=abc", "https://ann.example.com/v2/?id=abc"},
      {"https://ann.example.com/", "https://ann.example.com/v2/"},
      {"https://ann.example.com/a/../b", "https://ann.example.com/b/v2/"},
  };
  for (const auto& [input, want] : cases) {
    Result<URL> r = ParseURL(input);
    ASSERT_FALSE(r.error) << r.error.message();
    r.value.path = JoinURLPath(r.value.path, "v2") + "/";
    EXPECT_EQ(r.value.String(), want);
  }
}

TEST(URLTest, ParseQuerySplitsPairsAndKeepsOrder) {
  Result<QueryValues> r = ParseQuery("files=3&seed=1&a=1&&a=2&b&a+b=c%20d%2B&e=x=y");
  EXPECT_FALSE(r.error) << r.error.message();
  QueryValues want = {{"files", {"3"}}, {"seed", {"1"}},   {"a", {"1", "2"}},
                      {"b", {""}},      {"a b", {"c d+"}}, {"e", {"x=y"}}};
  EXPECT_EQ(r.value, want);

  EXPECT_TRUE(ParseQuery("").value.empty());
  EXPECT_FALSE(ParseQuery("").error);
}

TEST(URLTest, ParseQuerySkipsBadPairs) {
  struct Case {
    std::string query;
    QueryValues values;
    std::string error;
  };
  const Case cases[] = {
      {"x=%zz&y=1&z=%g", {{"y", {"1"}}}, R"(invalid URL escape "%zz")"},
      {"%zz=1&y=2", {{"y", {"2"}}}, R"(invalid URL escape "%zz")"},
      {"a=1;b=2&c=3", {{"c", {"3"}}}, "invalid semicolon separator in query"},
      // A semicolon is reported even after another error.
      {"x=%zz&a;b&c=%", {}, "invalid semicolon separator in query"},
  };
  for (const Case& c : cases) {
    Result<QueryValues> r = ParseQuery(c.query);
    EXPECT_EQ(r.value, c.values) << c.query;
    ASSERT_TRUE(r.error) << c.query;
    EXPECT_EQ(r.error.message(), c.error) << c.query;
  }
}

TEST(URLTest, JoinURLPathJoinsAndCleans) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/", "v2", "/v2"},
      {"/foo", "v2", "/foo/v2"},
      {"", "v2", "v2"},
      {"/a/b/", "../v2", "/a/v2"},
      {"//x//", "./v2", "/x/v2"},
      {"/..", "v2", "/v2"},
      {"a", "../../v2", "../v2"},
      {"../a", "..", ".."},
      {"a", "..", "."},
      {"..", "", ".."},
      {"", "", ""},
  };
  for (const auto& [base, elem, want] : cases) {
    EXPECT_EQ(JoinURLPath(base, elem), want) << base << " + " << elem;
  }
}

}  // namespace
}  // namespace qm::text
