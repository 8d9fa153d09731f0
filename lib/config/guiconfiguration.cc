/*
 * Describes the GUI settings to the schema code, which reads, writes and fills them in through
 * this table.
 */
#include "lib/config/guiconfiguration.h"

namespace qm::config {

using schema::Attr;
using schema::Elem;
using GC = GUIConfiguration;

namespace {

// SetDefaults overwrites the three fields that have a default text, so it has to run before a
// document's values are decoded into them. Each such text must convert to its member's type, as
// "true" does for the bool Enabled.
constexpr schema::Field kGUIFields[] = {
    Attr<&GC::Enabled>("enabled", {.def = "true"}),
    Elem<&GC::RawAddress>("address", {.def = "127.0.0.1:8384"}),
    Elem<&GC::User>("user", {.omit_empty = true}),
    Elem<&GC::Password>("password", {.omit_empty = true}),
    Elem<&GC::AuthMode>("authMode", {.omit_empty = true}),
    Attr<&GC::RawUseTLS>("tls", {.json = "useTLS"}),
    Elem<&GC::APIKey>("apikey", {.json = "apiKey", .omit_empty = true}),
    Elem<&GC::InsecureAdminAccess>("insecureAdminAccess", {.omit_empty = true}),
    Elem<&GC::Theme>("theme", {.def = "default"}),
    Attr<&GC::Debugging>("debugging"),
    Elem<&GC::InsecureSkipHostCheck>("insecureSkipHostcheck", {.omit_empty = true}),
    Elem<&GC::InsecureAllowFrameLoading>("insecureAllowFrameLoading", {.omit_empty = true}),
};

}  // namespace

const schema::Record GUIConfiguration::kRecord{kTypeName, kGUIFields};

}  // namespace qm::config
