/*
 * Plain settings data that a load fills with schema defaults first and then overwrites from the
 * document, with kRecord as the field table.
 */
#pragma once

#include <string>
#include <string_view>

#include "lib/config/authmode.h"
#include "lib/schema/schema.h"

namespace qm::config {

// The settings of the web GUI and REST listener.
struct GUIConfiguration {
  bool Enabled = false;
  std::string RawAddress;
  std::string User;
  std::string Password;
  config::AuthMode AuthMode{};
  bool RawUseTLS = false;
  // A load that finds this empty puts a random 32-character key here; a single space counts as a
  // key and is kept.
  std::string APIKey;
  bool InsecureAdminAccess = false;
  std::string Theme;
  bool Debugging = false;
  bool InsecureSkipHostCheck = false;
  bool InsecureAllowFrameLoading = false;

  static constexpr std::string_view kTypeName = "GUIConfiguration";
  static const schema::Record kRecord;
};

}  // namespace qm::config
