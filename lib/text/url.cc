#include "lib/text/url.h"

#include "lib/text/ascii.h"
#include "lib/text/format.h"

namespace qm::text {
namespace {

// The URL component a text belongs to; each has its own set of characters
// that may stand unescaped.
enum class Component { kPath, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsHex(char c) {
  return HexDigitValue(c) >= 0;
}

unsigned char Unhex(char c) {
  return static_cast<unsigned char>(HexDigitValue(c));
}

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The sub-delimiters of RFC 3986, with ":" and the brackets of IP literals.
bool IsSubDelimColonOrBracket(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

// Whether c has to be percent-encoded when it stands in the given component.
bool ShouldEscape(unsigned char c, Component mode) {
  if (IsAlnum(c)) return false;
  if (mode == Component::kHost || mode == Component::kZone) {
    // Sub-delimiters of a registered name, ":" before a port and the brackets
    // of an IP literal. "<", ">" and '"' are left alone too: hosts may not
    // percent-encode ASCII, so escaping them would only produce a text that
    // cannot be read back.
    if (IsSubDelimColonOrBracket(c) || c == '<' || c == '>' || c == '"') return false;
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
      return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      switch (mode) {
        case Component::kPath:
          // The path is handled as a whole, so segment separators and
          // parameters stay; only "?" would end it early.
          return c == '?';
        case Component::kUserPassword:
          // ":" separates the password, "@" ends the userinfo.
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Component::kQueryComponent:
          return true;
        case Component::kFragment:
          return false;
        default:
          break;
      }
      break;
    default:
      break;
  }
  if (mode == Component::kFragment) {
    switch (c) {
      case '!':
      case '(':
      case ')':
      case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

// Percent-encodes s for the given component (a space becomes "+" in query
// components). Returns s itself when nothing needs escaping.
std::string Escape(std::string_view s, Component mode) {
  size_t extra = 0;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ShouldEscape(c, mode) && !(c == ' ' && mode == Component::kQueryComponent)) extra += 2;
  }
  std::string out;
  out.reserve(s.size() + extra);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' && mode == Component::kQueryComponent) {
      out.push_back('+');
    } else if (ShouldEscape(c, mode)) {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

Error EscapeError(std::string_view s) {
  return Error("invalid URL escape " + Quote(s));
}

// Decodes the percent-escapes of s, checking them against what the component
// allows ("+" becomes a space in query components).
Result<std::string> Unescape(std::string_view s, Component mode) {
  size_t escapes = 0;
  bool has_plus = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      ++escapes;
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        return {{}, EscapeError(s.substr(i, 3))};
      }
      std::string_view seq = s.substr(i, 3);
      unsigned char v = static_cast<unsigned char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
      // A host name may encode only non-ASCII bytes, and "%25" which opens
      // the zone of an IPv6 literal.
      if (mode == Component::kHost && v < 0x80 && seq != "%25") return {{}, EscapeError(seq)};
      // A zone may encode anything it could also write plainly, and spaces
      // (which some systems put in interface names).
      if (mode == Component::kZone && seq != "%25" && v != ' ' &&
          ShouldEscape(v, Component::kHost)) {
        return {{}, EscapeError(seq)};
      }
      i += 3;
      continue;
    }
    if (c == '+') {
      has_plus = mode == Component::kQueryComponent;
    } else if ((mode == Component::kHost || mode == Component::kZone) && c < 0x80 &&
               ShouldEscape(c, mode)) {
      return {{}, Error("invalid character " + Quote(s.substr(i, 1)) + " in host name")};
    }
    ++i;
  }
  if (escapes == 0 && !has_plus) return {std::string(s), {}};
  std::string out;
  out.reserve(s.size() - 2 * escapes);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      out.push_back(static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2])));
      i += 2;
    } else if (c == '+' && mode == Component::kQueryComponent) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return {std::move(out), {}};
}

// Whether s is an acceptable escaped form for the component: only characters
// that may stand there, plus percent-escapes.
bool ValidEncoded(std::string_view s, Component mode) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsSubDelimColonOrBracket(c) || c == '@' || c == '%') continue;
    if (ShouldEscape(c, mode)) return false;
  }
  return true;
}

// The escaped text for a decoded value: the raw form when it decodes to the
// value and is acceptable, otherwise the default encoding.
std::string EscapedForm(const std::string& value, const std::string& raw, Component mode) {
  if (!raw.empty() && ValidEncoded(raw, mode)) {
    Result<std::string> r = Unescape(raw, mode);
    if (!r.error && r.value == value) return raw;
  }
  return Escape(value, mode);
}

// Decodes an escaped component into value, keeping the raw text only when it
// differs from the default encoding.
Error SetEscaped(std::string_view text, Component mode, std::string& value, std::string& raw) {
  Result<std::string> r = Unescape(text, mode);
  if (r.error) return r.error;
  value = std::move(r.value);
  if (Escape(value, mode) == text) {
    raw.clear();
  } else {
    raw = std::string(text);
  }
  return {};
}

bool HasControlByte(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Splits a leading scheme off text. A text without a valid scheme is all
// rest; one that begins with ":" has none at all, which is an error.
Error SplitScheme(std::string_view text, std::string_view& scheme, std::string_view& rest) {
  scheme = {};
  rest = text;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return {};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Error("missing protocol scheme");
      scheme = text.substr(0, i);
      rest = text.substr(i + 1);
    }
    return {};
  }
  return {};
}

// Empty, or ":" followed by digits only.
bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Result<std::string> ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return {{}, Error("missing ']' in host")};
    std::string_view colon_port = host.substr(close + 1);
    if (!ValidOptionalPort(colon_port)) {
      return {{}, Error("invalid port " + Quote(colon_port) + " after host")};
    }
    // "%25" opens the zone, which has looser escaping rules than the address.
    size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      Result<std::string> address = Unescape(host.substr(0, zone), Component::kHost);
      if (address.error) return address;
      Result<std::string> zone_text = Unescape(host.substr(zone, close - zone), Component::kZone);
      if (zone_text.error) return zone_text;
      Result<std::string> tail = Unescape(host.substr(close), Component::kHost);
      if (tail.error) return tail;
      return {address.value + zone_text.value + tail.value, {}};
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colon_port = host.substr(colon);
    if (!ValidOptionalPort(colon_port)) {
      return {{}, Error("invalid port " + Quote(colon_port) + " after host")};
    }
  }
  return Unescape(host, Component::kHost);
}

bool ValidUserinfo(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsAlnum(c)) continue;
    switch (c) {
      case '-':
      case '.':
      case '_':
      case ':':
      case '~':
      case '!':
      case '$':
      case '&':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '+':
      case ',':
      case ';':
      case '=':
      case '%':
      case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

Error ParseAuthority(std::string_view authority, URL& url) {
  size_t at = authority.rfind('@');
  Result<std::string> host =
      ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (host.error) return host.error;
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    if (!ValidUserinfo(userinfo)) return Error("invalid userinfo");
    Userinfo user;
    size_t colon = userinfo.find(':');
    Result<std::string> name = Unescape(userinfo.substr(0, colon), Component::kUserPassword);
    if (name.error) return name.error;
    user.username = std::move(name.value);
    if (colon != std::string_view::npos) {
      Result<std::string> password = Unescape(userinfo.substr(colon + 1), Component::kUserPassword);
      if (password.error) return password.error;
      user.password = std::move(password.value);
      user.has_password = true;
    }
    url.user = std::move(user);
  }
  url.host = std::move(host.value);
  return {};
}

// Parses a reference without its fragment.
Error ParseReference(std::string_view text, URL& url) {
  if (HasControlByte(text)) return Error("invalid control character in URL");
  if (text == "*") {
    url.path = "*";
    return {};
  }
  std::string_view scheme;
  std::string_view rest;
  if (Error err = SplitScheme(text, scheme, rest)) return err;
  url.scheme.reserve(scheme.size());
  for (char c : scheme) url.scheme.push_back(AsciiLower(c));

  size_t question = rest.find('?');
  if (question != std::string_view::npos && question + 1 == rest.size()) {
    url.force_query = true;
    rest.remove_suffix(1);
  } else if (question != std::string_view::npos) {
    url.raw_query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (rest.empty() || rest[0] != '/') {
    if (!url.scheme.empty()) {
      // A rootless path after a scheme is kept as it is written.
      url.opaque = std::string(rest);
      return {};
    }
    // Otherwise "name:rest" would read as a scheme; a relative reference
    // may not have a colon in its first segment.
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return Error("first path segment in URL cannot contain colon");
    }
  }

  bool has_authority = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/' &&
                       (!url.scheme.empty() || rest.size() < 3 || rest[2] != '/');
  if (has_authority) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    if (Error err = ParseAuthority(authority.substr(0, slash), url)) return err;
  }
  return SetEscaped(rest, Component::kPath, url.path, url.raw_path);
}

// Path cleaning on slash-separated text: drops "." elements and repeated
// slashes, resolves ".." against the element before it (never above the root
// of a rooted path), and gives "." for an empty result.
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0;
  size_t dotdot = 0;  // where a ".." can no longer back up
  if (rooted) {
    out.push_back('/');
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      while (r < n && path[r] != '/') out.push_back(path[r++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

}  // namespace

std::string URL::EscapedPath() const {
  if (!raw_path.empty() && ValidEncoded(raw_path, Component::kPath)) {
    Result<std::string> r = Unescape(raw_path, Component::kPath);
    if (!r.error && r.value == path) return raw_path;
  }
  if (path == "*") return "*";
  return Escape(path, Component::kPath);
}

std::string URL::String() const {
  std::string out;
  out.reserve(scheme.size() + opaque.size() + host.size() + path.size() + raw_query.size() +
              fragment.size() + 8);
  if (!scheme.empty()) {
    out += scheme;
    out.push_back(':');
  }
  if (!opaque.empty()) {
    out += opaque;
  } else {
    if (!scheme.empty() || !host.empty() || user.has_value()) {
      if (!host.empty() || !path.empty() || user.has_value()) out += "//";
      if (user.has_value()) {
        out += Escape(user->username, Component::kUserPassword);
        if (user->has_password) {
          out.push_back(':');
          out += Escape(user->password, Component::kUserPassword);
        }
        out.push_back('@');
      }
      out += Escape(host, Component::kHost);
    }
    std::string escaped_path = EscapedPath();
    if (!escaped_path.empty() && escaped_path[0] != '/' && !host.empty()) out.push_back('/');
    if (out.empty()) {
      // Nothing comes before the path (no scheme, no authority). A first
      // segment with a colon would read back as a scheme, and a path that
      // begins with "//" as an authority: the first gains "./", the second
      // "/." (RFC 3986, section 3.3), so that either reads back as a path.
      std::string_view segment = std::string_view(escaped_path).substr(0, escaped_path.find('/'));
      if (segment.find(':') != std::string_view::npos) {
        out += "./";
      } else if (escaped_path.starts_with("//")) {
        out += "/.";
      }
    }
    out += escaped_path;
  }
  if (force_query || !raw_query.empty()) {
    out.push_back('?');
    out += raw_query;
  }
  if (!fragment.empty()) {
    out.push_back('#');
    out += EscapedForm(fragment, raw_fragment, Component::kFragment);
  }
  return out;
}

Result<URL> ParseURL(std::string_view text) {
  Result<URL> result;
  size_t hash = text.find('#');
  std::string_view reference = text.substr(0, hash);
  if (Error err = ParseReference(reference, result.value)) {
    return {URL(), Error("parse " + Quote(reference) + ": " + err.message())};
  }
  if (hash != std::string_view::npos && hash + 1 < text.size()) {
    if (Error err = SetEscaped(text.substr(hash + 1), Component::kFragment, result.value.fragment,
                               result.value.raw_fragment)) {
      return {URL(), Error("parse " + Quote(text) + ": " + err.message())};
    }
  }
  return result;
}

Result<QueryValues> ParseQuery(std::string_view query) {
  Result<QueryValues> result;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.find(';') != std::string_view::npos) {
      // Not "first error wins" here: a semicolon is reported even after an
      // earlier bad escape, since it usually means the whole query was
      // written with the wrong separator.
      result.error = Error("invalid semicolon separator in query");
      continue;
    }
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    Result<std::string> key = Unescape(pair.substr(0, eq), Component::kQueryComponent);
    if (key.error) {
      if (!result.error) result.error = key.error;
      continue;
    }
    Result<std::string> value =
        Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
                 Component::kQueryComponent);
    if (value.error) {
      if (!result.error) result.error = value.error;
      continue;
    }
    result.value[std::move(key.value)].push_back(std::move(value.value));
  }
  return result;
}

std::string JoinURLPath(std::string_view base, std::string_view elem) {
  if (base.empty() && elem.empty()) return "";
  if (base.empty()) return CleanPath(elem);
  if (elem.empty()) return CleanPath(base);
  std::string joined;
  joined.reserve(base.size() + 1 + elem.size());
  joined += base;
  joined.push_back('/');
  joined += elem;
  return CleanPath(joined);
}

}  // namespace qm::text
