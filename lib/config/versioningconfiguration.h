#pragma once

#include <string>
#include <string_view>

#include "lib/schema/schema.h"

namespace qm::config {

// A folder's file-versioning settings. In XML the parameters are written as
// param children of the versioning element, through the carrier records below.
struct VersioningConfiguration {
  std::string Type;
  schema::StringMap Params;

  static constexpr std::string_view kTypeName = "VersioningConfiguration";
  static const schema::Record kRecord;
  static const schema::XmlHooks kXmlHooks;

  friend bool operator==(const VersioningConfiguration&, const VersioningConfiguration&) = default;
};

struct InternalParam {
  std::string Key;
  std::string Val;

  static constexpr std::string_view kTypeName = "InternalParam";
  static const schema::Record kRecord;
};

struct InternalVersioningConfiguration {
  std::string Type;
  schema::List<InternalParam> Params;

  static constexpr std::string_view kTypeName = "InternalVersioningConfiguration";
  static const schema::Record kRecord;
};

}  // namespace qm::config
