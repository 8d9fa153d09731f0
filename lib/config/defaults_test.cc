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
constexpr schema::Field kBadFields[] = {
    schema::MakeField<&Bad::Count>("Count", schema::XmlForm::kElem, "count", schema::Omit::kNo,
                                   "count", "ten"),
};
const schema::Record kBadRecord{"Bad", kBadFields};
const schema::Type kBadType{schema::Kind::kRecord, "Bad", nullptr, &kBadRecord};

struct Two {
  schema::List<std::string> L;
};
constexpr schema::Field kTwoFields[] = {
    schema::MakeField<&Two::L>("L", schema::XmlForm::kElem, "l", schema::Omit::kNo, "l",
                               " a, b ,,\tc"),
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

  FolderConfiguration f;
  SetDefaults(f);
  EXPECT_EQ(f.MinDiskFree.Value, 1);
  EXPECT_EQ(f.MinDiskFree.Unit, "%");
  EXPECT_EQ(f.MaxConflicts, -1);
  EXPECT_EQ(f.RescanIntervalS, 3600);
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
  EXPECT_EQ(UniqueTrimmedStrings(in), (std::vector<std::string>{"a", "b", "", "a\t"}));
  EXPECT_EQ(in[0], "a");  // the caller's list keeps the trimmed texts
  std::vector<std::string> none;
  EXPECT_TRUE(UniqueTrimmedStrings(none).empty());
}

}  // namespace
}  // namespace qm::config
