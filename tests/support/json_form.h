#pragma once

// Test support: the JSON form of a record, written from the same field tables
// the readers use, so that the XML and JSON readers can be held against each
// other on one tree. Header-only: shared by unit tests and fuzz targets.

#include <cmath>
#include <string>

#include "lib/config/config.h"
#include "lib/schema/schema.h"
#include "lib/schema/xml_encode.h"
#include "lib/text/strconv.h"

namespace qm::testsupport {

// Appends the JSON text of the value. Returns false when the value has no JSON
// form (a float that is not finite); out is then unusable.
inline bool AppendJsonForm(const schema::Type* type, const void* v, std::string& out) {
  switch (type->kind) {
    case schema::Kind::kString: {
      out += '"';
      for (char c : *static_cast<const std::string*>(v)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          out += '\\';
          out += c;
        } else if (u < 0x20) {
          const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
      }
      out += '"';
      return true;
    }
    case schema::Kind::kInt:
      text::AppendInt(out, *static_cast<const int64_t*>(v));
      return true;
    case schema::Kind::kFloat: {
      double d = *static_cast<const double*>(v);
      if (!std::isfinite(d)) return false;
      out += text::FormatFloat(d);
      return true;
    }
    case schema::Kind::kBool:
      out += *static_cast<const bool*>(v) ? "true" : "false";
      return true;
    case schema::Kind::kText: {
      std::string s;
      type->text->marshal(v, s);
      return AppendJsonForm(schema::kTypeOf<std::string>, &s, out);
    }
    case schema::Kind::kList: {
      const schema::ListOps& ops = *type->list;
      out += '[';
      for (size_t i = 0; i < ops.size(v); ++i) {
        if (i > 0) out += ',';
        if (!AppendJsonForm(ops.elem, ops.at(v, i), out)) return false;
      }
      out += ']';
      return true;
    }
    case schema::Kind::kStringMap: {
      const auto* m = static_cast<const schema::StringMap*>(v);
      out += '{';
      bool first = true;
      for (const auto& [k, val] : m->entries) {
        if (!first) out += ',';
        first = false;
        AppendJsonForm(schema::kTypeOf<std::string>, &k, out);
        out += ':';
        AppendJsonForm(schema::kTypeOf<std::string>, &val, out);
      }
      out += '}';
      return true;
    }
    case schema::Kind::kRecord: {
      out += '{';
      bool first = true;
      for (const schema::Field& f : type->record->fields) {
        if (f.json_key.empty()) continue;
        if (!first) out += ',';
        first = false;
        out += '"';
        out += f.json_key;
        out += "\":";
        if (!AppendJsonForm(f.type, f.In(v), out)) return false;
      }
      out += '}';
      return true;
    }
    case schema::Kind::kXmlName:
      return true;
  }
  return true;
}

// The fields that exist only in the XML form, reset so that a tree read from
// XML compares equal to the same tree read back from its JSON form.
inline void ClearXmlOnlyFields(config::Configuration& cfg) {
  for (config::FolderConfiguration& f : cfg.Folders) {
    f.DeprecatedReadOnly = false;
    f.DeprecatedMinDiskFreePct = 0;
    f.DeprecatedPullers = 0;
  }
  config::OptionsConfiguration& o = cfg.Options;
  o.DeprecatedUPnPEnabled = false;
  o.DeprecatedUPnPLeaseM = o.DeprecatedUPnPRenewalM = o.DeprecatedUPnPTimeoutS = 0;
  o.DeprecatedRelayServers = {};
  o.DeprecatedMinHomeDiskFreePct = 0;
}

using schema::StringWriter;

// The canonical XML of a document, printed into memory (which cannot fail).
inline std::string PrintXML(const config::Configuration& cfg) {
  StringWriter w;
  (void)config::WriteXML(cfg, w);
  return w.out;
}

}  // namespace qm::testsupport
