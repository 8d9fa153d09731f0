#include "lib/schema/defaults.h"

#include <gtest/gtest.h>

#include "lib/config/config.h"
#include "lib/config/lists.h"

namespace qm::config {
namespace {

using schema::CheckDefaults;
using schema::FillNilSlices;
using schema::SetDefaults;

// Every default text of every record must convert: a defect here would stop
// the program at load time, so it must never ship.
TEST(Defaults, EveryDefaultTextConverts) {
  EXPECT_FALSE(CheckDefaults(schema::kTypeOf<Configuration>))
      << CheckDefaults(schema::kTypeOf<Configuration>).message();
}

// Records of the tests' own, with default texts the real tables never hold.
struct Bad {
  int64_t Count = 0;
};
// The row spells neither the XML name nor the JSON key as the member is
// named, so the message shows that the name is the member's own.
constexpr schema::Field kBadFields[] = {
    schema::Elem<&Bad::Count>("n", {.json = "number", .def = "ten"}),
};
const schema::Record kBadRecord{"Bad", kBadFields};
const schema::Type kBadType{schema::Kind::kRecord, "Bad", nullptr, &kBadRecord};

struct Two {
  schema::List<std::string> L;
};
constexpr schema::Field kTwoFields[] = {
    schema::Elem<&Two::L>("l", {.def = " a, b ,,\tc"}),
};
const schema::Record kTwoRecord{"Two", kTwoFields};
const schema::Type kTwoType{schema::Kind::kRecord, "Two", nullptr, &kTwoRecord};

TEST(Defaults, CheckFindsTextsThatDoNotConvert) {
  EXPECT_EQ(CheckDefaults(&kBadType).message(),
            "Bad.Count: parsing integer \"ten\": invalid syntax");
}

TEST(Defaults, SetDefaultsOverwritesAnnotatedFieldsOnly) {
  OptionsConfiguration o;
  o.LocalAnnPort = 1;
  o.MaxSendKbps = 77;                      // no default: kept
  o.URAccepted = 3;                        // no default: kept
  o.ListenAddresses.push_back("tcp://x");  // lists are FillNilSlices' job
  o.CacheIgnoredFiles = true;              // default "false"
  SetDefaults(o);
  EXPECT_EQ(o.LocalAnnPort, 21027);
  EXPECT_EQ(o.MaxSendKbps, 77);
  EXPECT_EQ(o.URAccepted, 3);
  EXPECT_EQ(o.ListenAddresses.items, std::vector<std::string>{"tcp://x"});
  EXPECT_FALSE(o.CacheIgnoredFiles);
  EXPECT_TRUE(o.GlobalAnnEnabled);
  EXPECT_EQ(o.LocalAnnMCAddr, "[ff12::8384]:21027");
  EXPECT_EQ(o.MinHomeDiskFree.Value, 1);
  EXPECT_EQ(o.MinHomeDiskFree.Unit, "%");
  EXPECT_EQ(o.URURL, kDefaultUsageReportURL);
  EXPECT_EQ(o.DefaultFolderPath, "~");

  GUIConfiguration g;
  SetDefaults(g);
  EXPECT_TRUE(g.Enabled);
  EXPECT_EQ(g.RawAddress, "127.0.0.1:8384");
  EXPECT_EQ(g.Theme, "default");
}

// A folder is made per element of the document, from zero values: its table
// has no default texts, and the only fallbacks it gets are prepare()'s.
TEST(Defaults, LoadedFolderStartsFromZeroValues) {
  Result<Configuration> r = ReadXML(
      "<configuration version='29'><folder id='a' path='/a' fsWatcherEnabled='true'/>"
      "</configuration>",
      protocol::DeviceID{});
  ASSERT_FALSE(r.error) << r.error.message();
  const FolderConfiguration& f = r.value.Folders[0];
  EXPECT_EQ(f.RescanIntervalS, 0);
  EXPECT_FALSE(f.AutoNormalize);
  EXPECT_EQ(f.MinDiskFree.Value, 0);
  EXPECT_EQ(f.MinDiskFree.Unit, "");
  EXPECT_EQ(f.MaxConflicts, 0);
  // Without a delay the watcher is off, whatever the document says.
  EXPECT_FALSE(f.FSWatcherEnabled);
  EXPECT_EQ(f.FSWatcherDelayS, 10);
  EXPECT_EQ(f.WeakHashThresholdPct, 25);
  EXPECT_EQ(f.MarkerName, ".qmfolder");
}

TEST(Defaults, FillNilSlicesOnlyFillsAbsentLists) {
  OptionsConfiguration o;
  o.GlobalAnnServers.assign({});  // present and empty: stays empty
  ASSERT_FALSE(FillNilSlices(o));
  EXPECT_EQ(o.ListenAddresses.items, std::vector<std::string>{"default"});
  EXPECT_TRUE(o.GlobalAnnServers.present);
  EXPECT_TRUE(o.GlobalAnnServers.empty());
  EXPECT_EQ(o.StunServers.items, std::vector<std::string>{"default"});
  EXPECT_TRUE(o.AlwaysLocalNets.absent());  // no default text

  Two t;
  ASSERT_FALSE(FillNilSlices(&kTwoType, &t));
  EXPECT_EQ(t.L.items, (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(Defaults, UniqueTrimmedStrings) {
  std::vector<std::string> in{" a", "a ", "b", "", "a", "", "a\t"};
  EXPECT_EQ(uniqueTrimmedStrings(in), (std::vector<std::string>{"a", "b", "", "a\t"}));
  EXPECT_EQ(in[0], "a");  // the caller's list keeps the trimmed texts
  std::vector<std::string> none;
  EXPECT_TRUE(uniqueTrimmedStrings(none).empty());
}

}  // namespace
}  // namespace qm::config
