#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/error.h"

// URLs: parsing of RFC 3986 references and their standard text form, with the
// usual escaping rules for hosts, paths, queries and fragments.
namespace qm::text {

struct Userinfo {
  std::string username;
  std::string password;
  bool has_password = false;
};

struct URL {
  std::string scheme;  // lower case
  std::string opaque;  // the part after "scheme:" when it does not begin with "/"
  std::optional<Userinfo> user;
  std::string host;      // host or host:port, unescaped
  std::string path;      // unescaped
  std::string raw_path;  // the escaped path as written, when it differs from the default encoding
  bool force_query = false;  // "?" with an empty query
  std::string raw_query;     // without "?", as written
  std::string fragment;      // unescaped
  std::string raw_fragment;

  // The URL's text form: scheme, "//" and the escaped user and host when
  // there is an authority, the escaped path, "?" and the query, "#" and the
  // escaped fragment.
  std::string String() const;
  // The path as it is written in String().
  std::string EscapedPath() const;
};

// Parses a URL reference (absolute or relative, with an optional fragment).
// Errors read "parse <quoted text>: <reason>".
Result<URL> ParseURL(std::string_view text);

// Query parameters: each key with its values in the order given.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// Parses "a=1&b=2" (keys and values unescaped, "+" is a space). Malformed
// pairs are skipped; the first error is returned beside what was parsed.
Result<QueryValues> ParseQuery(std::string_view query);

// Joins slash-separated path elements and cleans the result (".", ".." and
// repeated slashes resolved), as for URL paths.
std::string JoinURLPath(std::string_view base, std::string_view elem);

}  // namespace qm::text
