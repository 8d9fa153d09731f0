#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/config/authmode.h"
#include "lib/config/foldertype.h"
#include "lib/config/ldaptransport.h"
#include "lib/config/pullorder.h"
#include "lib/config/size.h"
#include "lib/config/tuning.h"
#include "lib/fs/types.h"
#include "lib/protocol/compression.h"
#include "lib/protocol/deviceid.h"
#include "lib/schema/schema.h"

namespace qm::config {
namespace {

using fs::FilesystemType;
using protocol::Compression;

// One reading case. E appears in no member; it makes the table of one enumeration a different type
// from the table of another.
template <class E>
struct Read {
  std::string_view text;
  int64_t value;
};

// One writing case. Holding the raw integer lets a row name a value that has no enumerator, such
// as 7 or INT64_MIN.
template <class E>
struct Write {
  int64_t value;
  std::string_view text;  // MarshalText
};

// Checks reading and writing through the free functions that generic code
// finds by argument-dependent lookup.
template <class E>
void CheckEnum(const std::vector<Read<E>>& reads, const std::vector<Write<E>>& writes) {
  for (const Read<E>& r : reads) {
    // Start from a value no text maps to: reading never keeps the old value.
    E v = static_cast<E>(99);
    Error err = UnmarshalText(v, r.text);
    EXPECT_FALSE(err) << r.text;
    // The quotes in the message make outer spaces visible, as in " sendonly".
    EXPECT_EQ(static_cast<int64_t>(v), r.value) << "\"" << r.text << "\"";
  }
  for (const Write<E>& w : writes) {
    // MarshalText appends to what out already holds.
    std::string out = "<";
    MarshalText(static_cast<E>(w.value), out);
    // A lost "<" would mean that out was overwritten; the text after it is compared on its own.
    EXPECT_EQ(std::string_view(out).substr(0, 1), "<");
    EXPECT_EQ(std::string_view(out).substr(1), w.text) << w.value;
  }
}

// Every named value writes its text and reads back; unknown values write
// "unknown", which reads as 0.
template <class E>
void CheckNamed(const std::vector<Write<E>>& names) {
  for (const Write<E>& n : names) {
    E v = static_cast<E>(n.value);
    EXPECT_EQ(String(v), n.text);
    E back{};
    EXPECT_FALSE(UnmarshalText(back, n.text));
    EXPECT_EQ(back, v) << n.text;
  }
}

TEST(EnumTest, FolderType) {
  CheckNamed<FolderType>({{0, "sendreceive"}, {1, "sendonly"}, {2, "receiveonly"}});
  // Matching is exact: another case, a space on either side or a trailing NUL turns a known name
  // into 0. The explicit length 9 keeps the NUL in the view, which would otherwise end after the
  // eight letters.
  CheckEnum<FolderType>(
      {{"readwrite", 0},
       {"readonly", 1},
       {"SendOnly", 0},
       {" sendonly", 0},
       {"sendonly ", 0},
       {"unknown", 0},
       {"", 0},
       {std::string_view("sendonly\0", 9), 0}},
      {{0, "sendreceive"}, {1, "sendonly"}, {2, "receiveonly"}, {7, "unknown"}, {-1, "unknown"}});
  EXPECT_EQ(String(FolderType{7}), "unknown");
}

TEST(EnumTest, PullOrder) {
  CheckNamed<PullOrder>({{0, "random"},
                         {1, "alphabetic"},
                         {2, "smallestFirst"},
                         {3, "largestFirst"},
                         {4, "oldestFirst"},
                         {5, "newestFirst"}});
  // "newestfirst" misses "newestFirst" by the case of one letter and so reads as 0, not 5.
  CheckEnum<PullOrder>({{"Random", 0}, {"newestfirst", 0}, {"unknown", 0}},
                       {{6, "unknown"}, {INT64_MIN, "unknown"}});
}

TEST(EnumTest, AuthModeAndLDAPTransport) {
  CheckNamed<AuthMode>({{0, "static"}, {1, "ldap"}});
  // "plain" names a value of LDAPTransport, not of AuthMode, so here it falls back to 0 like a
  // misspelling.
  CheckEnum<AuthMode>({{"LDAP", 0}, {"plain", 0}}, {{2, "unknown"}});
  CheckNamed<LDAPTransport>({{0, "plain"}, {1, "tls"}, {2, "starttls"}});
  CheckEnum<LDAPTransport>({{"TLS", 0}, {"startTLS", 0}, {"ldaps", 0}}, {{3, "unknown"}});
}

TEST(EnumTest, TuningAndFilesystemType) {
  CheckNamed<Tuning>({{0, "auto"}, {1, "small"}, {2, "large"}});
  CheckEnum<Tuning>({{"Large", 0}, {"medium", 0}}, {{3, "unknown"}});
  CheckNamed<FilesystemType>({{0, "basic"}, {1, "fake"}});
  CheckEnum<FilesystemType>({{"Fake", 0}, {"fake://", 0}}, {{2, "unknown"}});
}

TEST(EnumTest, Compression) {
  // Reading accepts more texts than writing produces: "false" reads as 1, but 1 is written as
  // "never". An unnamed value writes no text at all here, not "unknown". CheckNamed does not fit
  // this type, since it expects String to return the document text.
  CheckEnum<Compression>({{"metadata", 0},
                          {"never", 1},
                          {"always", 2},
                          {"true", 0},
                          {"false", 1},
                          {"yes", 0},
                          {"Always", 0},
                          {"FALSE", 0},
                          {"", 0}},
                         {{0, "metadata"}, {1, "never"}, {2, "always"}, {7, ""}, {-1, ""}});
  // The display form differs from the document text.
  EXPECT_EQ(String(Compression::kMetadata), "METADATA");
  EXPECT_EQ(String(Compression::kNever), "NEVER");
  EXPECT_EQ(String(Compression::kAlways), "ALWAYS");
  // An unnamed value is displayed as its decimal number, although its document text is empty.
  EXPECT_EQ(String(Compression{7}), "7");
  EXPECT_EQ(String(Compression{-12}), "-12");
}

// Messages name a field's type through the field tables, which find the
// name by argument-dependent lookup; a lookup that missed would name every
// enumeration "text".
TEST(EnumTest, TypeNamesInMessages) {
  EXPECT_EQ(schema::kTypeOf<FolderType>->name, "FolderType");
  EXPECT_EQ(schema::kTypeOf<PullOrder>->name, "PullOrder");
  EXPECT_EQ(schema::kTypeOf<AuthMode>->name, "AuthMode");
  EXPECT_EQ(schema::kTypeOf<LDAPTransport>->name, "LDAPTransport");
  EXPECT_EQ(schema::kTypeOf<Tuning>->name, "Tuning");
  EXPECT_EQ(schema::kTypeOf<FilesystemType>->name, "FilesystemType");
  EXPECT_EQ(schema::kTypeOf<Compression>->name, "Compression");
}

// The field tables carry an enumeration's texts for the programs that list
// them (lint, the schemas): those are exactly the texts that read as a
// named value.
TEST(EnumTest, TablesCarryTheTextsThatRead) {
  const schema::TextHooks& hooks = *schema::kTypeOf<FolderType>->text;
  EXPECT_EQ(std::vector<std::string_view>(hooks.names.begin(), hooks.names.end()),
            (std::vector<std::string_view>{"sendreceive", "sendonly", "receiveonly"}));
  EXPECT_EQ(std::vector<std::string_view>(hooks.aliases.begin(), hooks.aliases.end()),
            (std::vector<std::string_view>{"readwrite", "readonly"}));
  EXPECT_TRUE(schema::kTypeOf<PullOrder>->text->aliases.empty());
  EXPECT_FALSE(schema::kTypeOf<PullOrder>->text->names.empty());
  EXPECT_TRUE(schema::kTypeOf<protocol::DeviceID>->text->names.empty());
}

TEST(SizeTest, Parses) {
  struct Case {
    std::string_view text;
    double value;
    std::string_view unit;
  };
  // The expected numbers have exact binary forms, so they can be compared without a tolerance.
  const Case cases[] = {
      {"1%", 1, "%"},
      {"1 %", 1, "%"},
      {" \t0.5   GiB\n", 0.5, "GiB"},
      {"2 k B", 2, "k B"},  // only the spaces right after the number go
      {"3\t%", 3, "\t%"},   // a tab is not skipped
      {"1e6", 1, "e6"},     // no exponent: the number stops at e
      {"10", 10, ""},
      {".5", 0.5, ""},
      {"5.", 5, ""},
      {"", 0, ""},
      {" \t\u00a0\u3000", 0, ""},  // Unicode white space only
  };
  for (const Case& c : cases) {
    Result<Size> r = ParseSize(c.text);
    EXPECT_FALSE(r.error) << c.text << ": " << r.error.message();
    EXPECT_EQ(r.value.Value, c.value) << c.text;
    EXPECT_EQ(r.value.Unit, c.unit) << c.text;
  }
}

TEST(SizeTest, ReportsNumberErrorsWithZeroResult) {
  // A 1 with 400 zeros is beyond the largest double, about 1.8e308, so this text is well formed
  // and fails by its range alone.
  const std::string huge = "1" + std::string(400, '0');
  // The strings are owned because the rows built from huge are temporaries, which a view would
  // outlive.
  struct Case {
    std::string text;
    std::string error;
  };
  // A sign is not part of the leading run, so "-1 %" hands the parser an empty number just as
  // "GiB" does. The message quotes what was handed over, without the unit.
  const Case cases[] = {
      {"%", "parsing number \"\": invalid syntax"},
      {"GiB", "parsing number \"\": invalid syntax"},
      {"1,5 %", "parsing number \"1,5\": invalid syntax"},
      {"1.2.3 k", "parsing number \"1.2.3\": invalid syntax"},
      {"-1 %", "parsing number \"\": invalid syntax"},
      {huge + "k", "parsing number \"" + huge + "\": value out of range"},
  };
  for (const Case& c : cases) {
    Result<Size> r = ParseSize(c.text);
    EXPECT_EQ(r.error.message(), c.error) << c.text;
    EXPECT_EQ(r.value, Size{}) << c.text;

    // Starting from a filled record shows that a failed default clears both members.
    Size s{3, "k"};
    Error err = s.ParseDefault(c.text);
    EXPECT_EQ(err.message(), c.error) << c.text;
    EXPECT_EQ(s, Size{}) << c.text;
  }
  Size s;
  EXPECT_FALSE(s.ParseDefault("1 %"));
  EXPECT_EQ(s, (Size{1, "%"}));
}

// A unit reads as written when BaseValue and Percentage take it as its
// text says; "percent" and "mb%" are read, but not as meant.
TEST(SizeTest, UnitReadsAsWritten) {
  for (std::string_view unit : {"", "%", "B", "kB", "KB", "k", "MiB", "mb", "GiB", "G", "tb",
                                "bytes", "megabytes", "Kilobyte", "giga"}) {
    EXPECT_TRUE(Size::UnitReadsAsWritten(unit)) << unit;
  }
  for (std::string_view unit :
       {"percent", "pct", "mb%", "%%", " %", "KiBs", "x", "Bk", "kilo%", "e", "i", "kibi"}) {
    EXPECT_FALSE(Size::UnitReadsAsWritten(unit)) << unit;
  }
}

TEST(SizeTest, BaseValuePercentageAndString) {
  struct Case {
    Size size;
    double base;
    bool percentage;
    std::string_view text;
  };
  // Only the first byte of the unit sets the multiplier: "Mb" gives 2 * 1e6, while "B", "%free"
  // and "x%" begin with no known letter and keep 1. An empty unit still leaves the separating
  // space, so 3 prints as "3 ". Large and small values such as 1e6 and 1.5e-5 print with an
  // exponent, 123456 without.
  const Case cases[] = {
      {{2, "Mb"}, 2e6, false, "2 Mb"},
      {{2, "B"}, 2, false, "2 B"},
      {{1.5, "k"}, 1500, false, "1.5 k"},
      {{1, "KiB"}, 1000, false, "1 KiB"},
      {{1, "g"}, 1e9, false, "1 g"},
      {{1, "TB"}, 1e12, false, "1 TB"},
      {{3, ""}, 3, false, "3 "},
      {{1, "%"}, 1, true, "1 %"},
      {{5, "%free"}, 5, true, "5 %free"},
      {{1e6, "x%"}, 1e6, true, "1e+06 x%"},
      {{1.5e-5, ""}, 1.5e-5, false, "1.5e-05 "},
      {{123456, "k"}, 123456000, false, "123456 k"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.size.BaseValue(), c.base) << c.text;
    EXPECT_EQ(c.size.Percentage(), c.percentage) << c.text;
    EXPECT_EQ(c.size.String(), c.text);
  }
}

}  // namespace
}  // namespace qm::config
