// Regression case found by fuzzing the whole run: a load adds the local device
// to each folder after the folder's devices were sorted, so only the next load
// puts it in order; after that, loading changes nothing.

#include <gtest/gtest.h>

#include "lib/config/config.h"
#include "tests/support/json_form.h"

namespace qm::config {
namespace {

using testsupport::PrintXML;

TEST(LoadRoundTrip, SettlesAfterTheSecondLoad) {
  const std::string local = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG";
  const std::string remote = "G4QATJJ-2PDJYC5-WJIMMAZ-33LVHDF-HMBYYO3-MVH7GJR-4PFR5TB-Z5V7VQE";
  protocol::DeviceID me;
  ASSERT_FALSE(UnmarshalText(me, local));
  std::string doc = "<configuration version=\"29\"><folder id=\"f\" path=\"/p\"><device id=\"" +
                    remote + "\"/></folder><device id=\"" + remote + "\"/></configuration>";

  Result<Configuration> first = ReadXML(doc, me);
  ASSERT_FALSE(first.error) << first.error.message();
  ASSERT_EQ(first.value.Folders.size(), 1u);
  const auto& devs1 = first.value.Folders.items[0].Devices.items;
  ASSERT_EQ(devs1.size(), 2u);
  EXPECT_EQ(devs1[0].DeviceID.String(), remote);
  EXPECT_EQ(devs1[1].DeviceID.String(), local);

  Result<Configuration> second = ReadXML(PrintXML(first.value), me);
  ASSERT_FALSE(second.error) << second.error.message();
  const auto& devs2 = second.value.Folders.items[0].Devices.items;
  ASSERT_EQ(devs2.size(), 2u);
  EXPECT_EQ(devs2[0].DeviceID.String(), local);
  EXPECT_EQ(devs2[1].DeviceID.String(), remote);

  std::string settled = PrintXML(second.value);
  Result<Configuration> third = ReadXML(settled, me);
  ASSERT_FALSE(third.error) << third.error.message();
  EXPECT_EQ(PrintXML(third.value), settled);
}

}  // namespace
}  // namespace qm::config
