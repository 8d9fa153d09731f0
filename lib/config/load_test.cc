/*
 * Checks how configuration documents are sorted, filtered, prepared and loaded. The first tests
 * call the list helpers directly on small hand-made lists. The Load tests then pass whole
 * documents through ReadXML and look at the resulting Configuration or the error text. The last
 * test builds documents of several megabytes and loads each with one processor and with four, as
 * XML and as JSON, and requires the same error and the same printed text from both. Random input
 * comes from generators with fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lib/config/config.h"
#include "lib/config/lists.h"
#include "lib/platform/parts.h"
#include "tests/support/json_form.h"

namespace qm::config {
namespace {

using protocol::DeviceID;

// The first byte alone tells these IDs apart, which Firsts relies on. The nonzero default fill
// keeps the result from being the zero ID, which the filters treat as empty.
DeviceID ID(uint8_t first, uint8_t fill = 0x11) {
  DeviceID id;
  id.bytes.fill(fill);
  id.bytes[0] = first;
  return id;
}

// Keeps order and repeats, so one comparison shows both which entries survived and where they
// ended up. It does not see IntroducedBy, which needs a check of its own.
std::vector<uint8_t> Firsts(const std::vector<FolderDeviceConfiguration>& devs) {
  std::vector<uint8_t> out;
  for (const auto& d : devs) out.push_back(d.DeviceID.bytes[0]);
  return out;
}

// The sorts move each record once along the cycles of the order, in place:
// against a stable order made apart, on lists of every length up to 40 with
// few keys (long runs of equal ones), sorted, reversed and shuffled.
TEST(Sorts, StableAndInPlace) {
  std::mt19937 random(7);
  for (size_t n = 0; n <= 40; ++n) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<std::pair<int, std::string>> list;
      for (size_t i = 0; i < n; ++i) {
        // For n = 3, shape 0 gives the keys 0, 1, 2 and shape 1 gives 3, 2, 1. Shapes 2 and 3 both
        // draw from five keys, so at n = 40 some key occurs at least 8 times.
        const int key = shape == 0   ? static_cast<int>(i)
                        : shape == 1 ? static_cast<int>(n - i)
                                     : static_cast<int>(random() % 5);
        // The number makes entries of equal key differ, so two of them changing places shows in
        // the comparison. The padding brings each text to at least 27 characters, past the inline
        // buffer of the common standard libraries, so heap memory changes hands in the moves.
        list.emplace_back(key, "entry " + std::to_string(i) + std::string(20, 'x'));
      }
      // Equal keys in their order: by key, then by position.
      std::vector<size_t> order(n);
      for (size_t i = 0; i < n; ++i) order[i] = i;
      // std::sort is not stable by itself; breaking ties by position leaves no two elements equal,
      // so only one result is possible.
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return list[a].first != list[b].first ? list[a].first < list[b].first : a < b;
      });
      std::vector<std::pair<int, std::string>> want;
      for (size_t i : order) want.push_back(list[i]);
      auto by_less = list;
      stableSort(by_less, [](const auto& a, const auto& b) { return a.first < b.first; });
      EXPECT_EQ(by_less, want) << n << " entries, shape " << shape;
      auto by_key = list;
      stableSortByKey(by_key, [](const auto& e) { return e.first; });
      EXPECT_EQ(by_key, want) << n << " entries, shape " << shape;
    }
  }
}

TEST(Filters, SwapRemovalKeepsTheSurvivorsOfItsProcedure) {
  // X, X, A, A: the first X and the second A survive (the last entry moves
  // into the place of a removed one).
  std::vector<DeviceConfiguration> devs(4);
  devs[0].DeviceID = ID(9);
  devs[0].Name = "x1";
  devs[1].DeviceID = ID(9);
  devs[1].Name = "x2";
  devs[2].DeviceID = ID(1);
  devs[2].Name = "a1";
  devs[3].DeviceID = ID(1);
  devs[3].Name = "a2";
  // Traced: x2 at index 1 repeats ID 9, so a2 from the end takes its place and the list is x1, a2,
  // a1. Now a1 is the repeat and goes. A filter that kept the order would have left a1 instead.
  std::vector<DeviceConfiguration> out = ensureNoDuplicateOrEmptyIDDevices(devs);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].Name, "x1");
  EXPECT_EQ(out[1].Name, "a2");

  std::vector<DeviceConfiguration> with_zero(2);
  // Entry 0 keeps its default ID, which counts as empty, so only this entry is left.
  with_zero[1].DeviceID = ID(3);
  EXPECT_EQ(ensureNoDuplicateOrEmptyIDDevices(with_zero).size(), 1u);
}

TEST(Filters, FolderDevices) {
  std::vector<FolderDeviceConfiguration> devs{
      {ID(1), ID(7)}, {ID(2), {}}, {ID(1), ID(8)}, {ID(3), {}}};
  FlatSet<DeviceID> existing;
  existing.insert(ID(1));
  existing.insert(ID(3));
  // ID 2 is unknown, and the last entry, 3, moves into its place: 1, 2, 1, 3 becomes 1, 3, 1.
  EXPECT_EQ(Firsts(ensureExistingDevices(devs, existing)), (std::vector<uint8_t>{1, 3, 1}));
  std::vector<FolderDeviceConfiguration> unique = ensureNoDuplicateFolderDevices(devs);
  EXPECT_EQ(Firsts(unique), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(unique[0].IntroducedBy, ID(7));  // the survivor keeps its own

  // A device already listed changes nothing, not even the repeated 1; a missing one is appended at
  // the end.
  EXPECT_EQ(Firsts(ensureDevicePresent(devs, ID(2))), Firsts(devs));
  EXPECT_EQ(Firsts(ensureDevicePresent(devs, ID(5))), (std::vector<uint8_t>{1, 2, 1, 3, 5}));
}

TEST(Filters, SchemePrefixKeepsOrder) {
  std::vector<std::string> in{"tcp://a",  "kcp://b",  "dynamic",   "KCP4://c",
                              "kcp6://d", "quic://e", "relay://f", "%zz://bad"};
  // The scheme is compared by prefix and without regard to case, so kcp, KCP4 and kcp6 all go.
  // Entries with no usable scheme, such as dynamic and the malformed last one, stay.
  EXPECT_EQ(filterURLSchemePrefix(in, "kcp"),
            (std::vector<std::string>{"tcp://a", "dynamic", "quic://e", "relay://f", "%zz://bad"}));
}

TEST(Devices, Prepare) {
  DeviceConfiguration d;
  d.Addresses.push_back("");
  auto t = [](const char* s) {
    text::Timestamp ts;
    EXPECT_FALSE(UnmarshalText(ts, s));
    return ts;
  };
  d.PendingFolders.push_back({t("2020-01-01T00:00:00Z"), "p", "old"});
  d.PendingFolders.push_back({t("2021-01-01T00:00:00Z"), "p", "new"});
  // With its offset this is 2018-12-31T23:00:00Z, an hour before the 2019 entries below, although
  // the digits are the same. It sorts first only if instants are compared, not texts.
  d.PendingFolders.push_back({t("2019-01-01T00:00:00+01:00"), "q", ""});
  d.PendingFolders.push_back({t("2019-01-01T00:00:00Z"), "shared", ""});
  d.PendingFolders.push_back({t("2019-01-01T00:00:00Z"), "ign", ""});
  d.IgnoredFolders.push_back({t("2018-01-01T00:00:00Z"), "ign", ""});
  d.IgnoredFolders.push_back({t("2018-01-01T00:00:00Z"), "shared", ""});
  std::string shared = "shared";
  d.prepare({shared});
  EXPECT_EQ(d.Addresses.items, std::vector<std::string>{"dynamic"});
  EXPECT_TRUE(d.AllowedNetworks.present);
  // Five entries become two: the 2020 entry for p gives way to the 2021 one, shared goes because
  // the folder is now shared, and ign because it is ignored. The ignored list loses shared for the
  // same reason.
  ASSERT_EQ(d.PendingFolders.size(), 2u);
  EXPECT_EQ(d.PendingFolders[0].ID, "q");  // earlier instant first
  EXPECT_EQ(d.PendingFolders[1].Label, "new");
  ASSERT_EQ(d.IgnoredFolders.size(), 1u);
  EXPECT_EQ(d.IgnoredFolders[0].ID, "ign");

  DeviceConfiguration two_empty;
  // Only a single empty address turns into dynamic, as in the first half of this test; two of them
  // are left as they are.
  two_empty.Addresses.assign({"", ""});
  two_empty.prepare({});
  EXPECT_EQ(two_empty.Addresses.items, (std::vector<std::string>{"", ""}));
}

const char* kMine = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG";

DeviceID Mine() {
  DeviceID id;
  // An Error is true when something failed, so EXPECT_FALSE demands success here and in the tests
  // below.
  EXPECT_FALSE(UnmarshalText(id, kMine));
  return id;
}

TEST(Load, FolderErrors) {
  struct Case {
    const char* doc;
    const char* error;
  } cases[] = {
      {"<configuration version='29'><folder/></configuration>", "folder has empty ID"},
      {"<configuration version='29'><folder id='a' path='/a'/><folder id='a'/></configuration>",
       "folder \"a\": folder has empty path"},
      {"<configuration version='29'><folder id='a\"' path='/a'/><folder id='a\"' path='/b'/>"
       "<folder/></configuration>",
       "folder \"a\\\"\": folder has duplicate ID"},
  };
  for (const Case& c : cases) {
    // The third document has two faults, a repeated ID and then a folder without one; the repeated
    // ID is what gets reported. Its quote character comes out escaped in the message.
    Result<Configuration> r = ReadXML(c.doc, Mine());
    EXPECT_EQ(r.error.message(), c.error);
    // A refused document leaves no folders behind, not even the valid ones before the fault.
    EXPECT_TRUE(r.value.Folders.absent());
  }
}

TEST(Load, GeneratesAnAPIKeyEachTime) {
  const char* doc = "<configuration version='29'></configuration>";
  Result<Configuration> a = ReadXML(doc, Mine());
  Result<Configuration> b = ReadXML(doc, Mine());
  ASSERT_FALSE(a.error);
  ASSERT_FALSE(b.error);
  const std::string alphabet = "2345679abcdefghijkmnopqrstuvwxyzACDEFGHJKLMNPQRSTUVWXYZ";
  EXPECT_EQ(a.value.GUI.APIKey.size(), 32u);
  EXPECT_EQ(a.value.GUI.APIKey.find_first_not_of(alphabet), std::string::npos);
  // The alphabet has 55 characters, so two independent uniform draws of 32 would agree with a
  // chance of one in 55 to the power of 32.
  EXPECT_NE(a.value.GUI.APIKey, b.value.GUI.APIKey);

  // A key that is only a blank still counts as set: it is neither trimmed nor replaced by a
  // generated one.
  Result<Configuration> blank =
      ReadXML("<configuration version='29'><gui><apikey> </apikey></gui></configuration>", Mine());
  EXPECT_EQ(blank.value.GUI.APIKey, " ");
}

TEST(Load, LocalDeviceAndSorting) {
  Result<Configuration> r = ReadXML(
      "<configuration version='29'>"
      "<folder id='b' path='/b'><device id='G4QATJJ-2PDJYC5-WJIMMAZ-33LVHDF-HMBYYO3-MVH7GJR-"
      "4PFR5TB-Z5V7VQE'/></folder>"
      "<folder id='B' path='/B'/><folder id='a' path='/a'/>"
      "<device id='G4QATJJ-2PDJYC5-WJIMMAZ-33LVHDF-HMBYYO3-MVH7GJR-4PFR5TB-Z5V7VQE'/>"
      "<gui><apikey>k</apikey></gui></configuration>",
      Mine());
  ASSERT_FALSE(r.error) << r.error.message();
  const Configuration& cfg = r.value;
  ASSERT_EQ(cfg.Folders.size(), 3u);
  // IDs are ordered by byte value, so the upper-case B comes before a, although the document lists
  // b, B, a.
  EXPECT_EQ(cfg.Folders[0].ID, "B");
  EXPECT_EQ(cfg.Folders[1].ID, "a");
  EXPECT_EQ(cfg.Folders[2].ID, "b");
  // The local device is added at its place in ID order, and last in every
  // folder that did not list it.
  ASSERT_EQ(cfg.Devices.size(), 2u);
  EXPECT_EQ(cfg.Devices[0].DeviceID, Mine());
  EXPECT_EQ(cfg.Devices[0].Addresses.items, std::vector<std::string>{"dynamic"});
  ASSERT_EQ(cfg.Folders[2].Devices.size(), 2u);
  EXPECT_EQ(cfg.Folders[2].Devices[1].DeviceID, Mine());
  EXPECT_EQ(cfg.MyID, Mine());
  EXPECT_EQ(cfg.OriginalVersion, 29);
}

TEST(Load, ZeroLocalDeviceIsDroppedButSharedEverywhere) {
  Result<Configuration> r =
      ReadXML("<configuration version='29'><folder id='a' path='/a'/></configuration>", DeviceID{});
  ASSERT_FALSE(r.error);
  EXPECT_TRUE(r.value.Devices.empty());
  // The device list drops the zero ID, but the folder still receives the local device as its one
  // entry.
  ASSERT_EQ(r.value.Folders[0].Devices.size(), 1u);
  EXPECT_EQ(r.value.Folders[0].Devices[0].DeviceID, protocol::ZeroDeviceID);
}

// A large document loads and prints alike on one thread and on two: reading
// ahead, the JSON check beside the walk, the cleaning side by side and the
// writing of long lists in blocks change only the time it takes. Devices and folders come unsorted,
// with repeats, unknown devices and (in some variants) folders that devices remember.
struct Loaded {
  // Empty after a load that succeeded; printed is filled in only in that case.
  std::string error;
  std::string printed;
};

// On processors processors, whatever the machine has.
Loaded LoadBothForms(const std::string& xml, bool json, unsigned processors) {
  platform::SetUsableProcessorsForTesting(processors);
  Loaded out;
  Result<Configuration> r = ReadXML(xml, ID(0xAB));
  // The JSON load runs only after the XML load succeeded. For a refused document the error
  // reported is therefore the XML one in both forms.
  if (json && !r.error) {
    Configuration decoded;
    // Decoded without the cleaning that ReadXML does, so the JSON text still holds the unsorted
    // and repeated entries and Load has the same work to do.
    EXPECT_FALSE(DecodeXML(xml, decoded));
    testsupport::ClearXmlOnlyFields(decoded);
    std::string text;
    EXPECT_TRUE(testsupport::AppendJsonForm(schema::kTypeOf<Configuration>, &decoded, text));
    platform::Input once(std::move(text));
    r = Load(once, Format::kJSON, ID(0xAB));
  }
  out.error = r.error.message();
  if (!r.error) out.printed = testsupport::PrintXML(r.value);
  // No return stands between this and the call at the top, so a load that failed also gets here.
  platform::SetUsableProcessorsForTesting(0);
  return out;
}

TEST(Load, LargeDocumentsLoadAlikeOnOneProcessorAndOnFour) {
  std::mt19937 rng(7);
  std::vector<DeviceID> ids;
  for (int i = 0; i < 3000; ++i) {
    DeviceID id;
    for (uint8_t& b : id.bytes) b = static_cast<uint8_t>(rng());
    ids.push_back(id);
  }
  // Draws from the shared generator, so each call gives a different document. Both loads of a case
  // must therefore use the same text.
  auto document = [&](bool remembered, std::string_view bad_folder) {
    std::string doc = "<configuration version=\"37\">\n";
    std::vector<int> order(7000);
    for (int i = 0; i < 7000; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int n : order) {
      doc += "    <folder id=\"f" + std::to_string(n) + "\" path=\"/p/" + std::to_string(n) +
             "\" type=\"sendreceive\">\n";
      // A folder lists one to five devices. Folder 9 has five: three random known ones, then at k
      // = 3 an ID that is not in ids, with 9 as its fill, and at k = 4 ids[9].
      for (int k = 0; k < 1 + n % 5; ++k) {
        // Unknown devices, repeats and any order.
        DeviceID d = k == 3 ? ID(0x01, static_cast<uint8_t>(n)) : ids[rng() % ids.size()];
        if (k == 4) d = ids[n % ids.size()];
        doc += "        <device id=\"" + d.String() + "\"></device>\n";
      }
      doc += "        <copiers>1</copiers>\n    </folder>\n";
    }
    // Stands after all 7000 folders, so f12 repeats an ID already seen and the fault comes late in
    // the text.
    doc += bad_folder;
    for (size_t i = 0; i < ids.size(); ++i) {
      // 7 and 3000 have no common factor, so the step of 7 visits each ID exactly once, out of
      // order: i = 1 takes ids[7], i = 429 takes ids[3].
      doc += "    <device id=\"" + ids[(i * 7) % ids.size()].String() + "\" name=\"d" +
             std::to_string(i) + "\">\n        <address>dynamic</address>\n";
      // Six devices, i = 0 to 2500, get these entries. The ignored IDs, such as f500, belong to
      // folders of the document; the pending ones, such as x500, do not.
      if (remembered && i % 500 == 0) {
        doc +=
            "        <ignoredFolder time=\"2020-01-01T00:00:00Z\" id=\"f" + std::to_string(i) +
            "\" label=\"\"></ignoredFolder>\n        <pendingFolder time=\"2020-01-01T00:00:00Z\" "
            "id=\"x" +
            std::to_string(i) + "\" label=\"\"></pendingFolder>\n";
      }
      doc += "    </device>\n";
    }
    // A key of its own: a missing one would be drawn afresh by each load.
    return doc + "    <gui><apikey>k</apikey></gui>\n</configuration>\n";
  };
  struct Case {
    bool remembered;
    std::string bad_folder;
  };
  const Case cases[] = {
      {false, ""},
      {true, ""},
      {false, "    <folder id=\"f12\" path=\"/again\"></folder>\n"},
      {false, "    <folder id=\"nopath\"></folder>\n"},
  };
  for (const Case& c : cases) {
    std::string xml = document(c.remembered, c.bad_folder);
    ASSERT_GT(xml.size(), 2u << 20);  // large enough to be read ahead
    for (bool json : {false, true}) {
      Loaded one = LoadBothForms(xml, json, 1);
      platform::Workers& workers = platform::Workers::Shared();
      // Read after the load on one processor, so that growth in the counters comes from the second
      // load alone.
      const size_t runs_before = workers.shared_runs();
      const size_t background_before = workers.background_runs();
      Loaded two = LoadBothForms(xml, json, 4);
      // The split happened: readers ahead (background) and cleaning in
      // parts (shared runs).
      if (platform::ThreadsBuilt()) {
        EXPECT_GT(workers.background_runs(), background_before) << "json " << json;
      }
      // A refused document is not required to have shared runs, only background ones.
      if (c.bad_folder.empty() && platform::ThreadsBuilt()) {
        EXPECT_GT(workers.shared_runs(), runs_before) << "json " << json;
      }
      EXPECT_EQ(two.error, one.error);
      // Compared whole: the test library's diff of two such texts takes long.
      auto [a, b] = std::mismatch(one.printed.begin(), one.printed.end(), two.printed.begin(),
                                  two.printed.end());
      // std::mismatch stops at the end of the shorter text, so both iterators must be at their
      // ends; otherwise a text that is a prefix of the other would pass.
      EXPECT_TRUE(a == one.printed.end() && b == two.printed.end())
          << "first difference at byte " << (a - one.printed.begin()) << " (json " << json << ")";
      // Without this, two loads that failed in the same way would count as alike.
      EXPECT_EQ(one.error.empty(), c.bad_folder.empty()) << one.error;
    }
  }
}

}  // namespace
}  // namespace qm::config
