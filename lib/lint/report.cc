/*
 * Writes findings out as compiler-style lines, as JSON lines or as one SARIF log. The functions
 * append to a string or return one and keep no state, and findings come out in the order they are
 * given. Both JSON forms pass names, messages and rule texts through AppendJsonString, while the
 * punctuation around them is written by hand. Rule ids and summaries come from the rules table,
 * and a line or column of 0 counts as not known and is left out.
 */
#include "lib/lint/report.h"

#include "lib/text/unicode.h"

namespace qm::lint {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string_view SarifLevel(Severity s) {
  return SeverityName(s);  // SARIF names its levels the same way
}

}  // namespace

void AppendText(const FileFindings& file, std::string& out) {
  for (const Finding& f : file.findings) {
    out += file.name;
    if (f.line > 0) {
      out += ':' + std::to_string(f.line);
      // A column without a line would read as a line number, so it is written only inside this
      // test.
      if (f.column > 0) out += ':' + std::to_string(f.column);
    }
    out.append(": ").append(SeverityName(f.severity)).append(": ").append(f.message);
    out.append(" [").append(InfoOf(f.rule).id).append("]\n");
  }
}

void AppendJsonString(std::string_view s, std::string& out) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const text::DecodedRune r = text::DecodeRune(s, i);
      // A size of 1 for a byte of 0x80 or above marks bytes that are not UTF-8; stepping on by
      // that one byte gives each such byte its own U+FFFD.
      if (r.size == 1) {
        out += "\xEF\xBF\xBD";  // U+FFFD
      } else {
        out.append(s.substr(i, r.size));
      }
      i += r.size;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00").append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void AppendJsonLines(const FileFindings& file, std::string& out) {
  for (const Finding& f : file.findings) {
    out += "{\"file\":";
    AppendJsonString(file.name, out);
    if (f.line > 0) out += ",\"line\":" + std::to_string(f.line);
    if (f.column > 0) out += ",\"column\":" + std::to_string(f.column);
    out += ",\"severity\":";
    AppendJsonString(SeverityName(f.severity), out);
    out += ",\"rule\":";
    AppendJsonString(InfoOf(f.rule).id, out);
    out += ",\"message\":";
    AppendJsonString(f.message, out);
    out += "}\n";
  }
}

std::string FileUri(std::string_view name) {
  std::string out;
  // An absolute name becomes a file URI ("/etc/x" file:///etc/x, "C:\\x"
  // file:///C:/x); a relative one stays relative, to the run's directory,
  // as code-scanning services want names relative to the repository.
  const bool drive = name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/') &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (drive) {
    // The drive and its colon are copied before the loop, which would turn the colon into %3A.
    out.append("file:///").append(name.substr(0, 2));
    name.remove_prefix(2);
  } else if (name.starts_with('/')) {
    // Two slashes only: the name's own first slash follows from the loop as the third.
    out.append("file://");
  }
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~' || c == '/';
    if (unreserved) {
      out += ch;
    } else if (c == '\\') {
      out += '/';
    } else {
      // Works byte by byte, so a character of several bytes gets several escapes: é (C3 A9)
      // becomes %C3%A9.
      out.append(1, '%').append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
    }
  }
  return out;
}

std::string Sarif(const std::vector<FileFindings>& files, std::string_view version) {
  std::string out =
      "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
      "  \"version\": \"2.1.0\",\n  \"runs\": [\n    {\n      \"tool\": {\n"
      "        \"driver\": {\n          \"name\": \"qmcfg-lint\",\n          \"version\": ";
  AppendJsonString(version, out);
  out += ",\n          \"informationUri\": \"https://qmcfg.dev\",\n          \"rules\": [";
  bool first = true;
  for (const RuleInfo& r : Rules()) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "            {\"id\": ";
    AppendJsonString(r.id, out);
    out += ", \"shortDescription\": {\"text\": ";
    AppendJsonString(r.summary, out);
    out += "}, \"defaultConfiguration\": {\"level\": ";
    AppendJsonString(SarifLevel(r.severity), out);
    out += "}}";
  }
  out +=
      "\n          ]\n        }\n      },\n      \"columnKind\": \"unicodeCodePoints\",\n"
      "      \"results\": [";
  // Starts over for the results, then runs on across all files, since their findings share one
  // array and its commas.
  first = true;
  for (const FileFindings& file : files) {
    const std::string uri = FileUri(file.name);
    for (const Finding& f : file.findings) {
      out += first ? "\n" : ",\n";
      first = false;
      out += "        {\"ruleId\": ";
      AppendJsonString(InfoOf(f.rule).id, out);
      // The index points into the rules array written above. It can be taken from the enum value
      // because Rules() lists the rules in the order of Rule.
      out += ", \"ruleIndex\": " + std::to_string(static_cast<size_t>(f.rule));
      out += ", \"level\": ";
      AppendJsonString(SarifLevel(f.severity), out);
      out += ", \"message\": {\"text\": ";
      AppendJsonString(f.message, out);
      out += "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": ";
      AppendJsonString(uri, out);
      out += "}";
      if (f.line > 0) {
        out += ", \"region\": {\"startLine\": " + std::to_string(f.line);
        if (f.column > 0) out += ", \"startColumn\": " + std::to_string(f.column);
        out += "}";
      }
      out += "}}]}";
    }
  }
  // When first is still true no finding was written, and the array closes right after its bracket,
  // as [].
  out += first ? "]\n    }\n  ]\n}\n" : "\n      ]\n    }\n  ]\n}\n";
  return out;
}

}  // namespace qm::lint
