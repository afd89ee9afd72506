/*
 * Feeds literal documents and small hand-built maps through parsing, comparison and writing, and
 * checks the results down to exact bytes where the file layout matters. Text becomes a map from
 * path to digest and size, two such maps become a plan of files to fetch and a list of files to
 * remove, and lists written to disk are read back. Failed reads must leave their target empty, so
 * many tests fill it with a "stale" value first. Tests that touch files each make their own
 * TempDir, so they share no state and can run in any order.
 */
#include "versionmap/version_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvx::versionmap {
namespace {

// The JSON texts below repeat the first two digests literally, because a raw string cannot refer
// to a constant. A changed value has to be changed in both places.
const char kMd5A[] = "0cc175b9c0f1b6a831c399e269772661";
const char kMd5B[] = "92eb5ffee6ae2fec3ad71c777531578f";
const char kMd5C[] = "4a8a08f09d37b73795649038408b5f33";

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed parse
// the calling test therefore goes on with whatever map is left.
VersionMap Parsed(const std::string& text) {
  VersionMap map;
  std::string error;
  EXPECT_TRUE(ParseVersionMap(text, &map, &error)) << error;
  return map;
}

TEST(VersionMapTest, ReadsFlatLayoutWithVersionEntry) {
  const VersionMap map = Parsed(R"({
    "version": {"md5": "1_2_3", "size": 0},
    "Data/a.bin": {"md5": "0cc175b9c0f1b6a831c399e269772661", "size": 1},
    "b.txt": {"md5": "92eb5ffee6ae2fec3ad71c777531578f", "size": 4096}
  })");
  // In the flat layout "version" stays in the map as an entry whose md5 field carries the version,
  // so two files give three entries.
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at("Data/a.bin").md5, kMd5A);
  EXPECT_EQ(map.at("Data/a.bin").size, 1);
  EXPECT_EQ(map.at("b.txt").size, 4096);
  EXPECT_EQ(VersionOf(map), "1_2_3");
}

TEST(VersionMapTest, ReadsListLayoutWithoutVersionEntry) {
  const VersionMap map = Parsed(R"({
    "version": "1.0.0",
    "list": {"cef/locales/en.pak": {"md5": "0cc175b9c0f1b6a831c399e269772661", "size": 7}}
  })");
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("cef/locales/en.pak").size, 7);
  // The list layout's version is a plain string, not an entry.
  EXPECT_EQ(VersionOf(map), "");
}

TEST(VersionMapTest, ListBeatsTopLevelEntries) {
  const VersionMap map = Parsed(R"({
    "top.bin": {"md5": "0cc175b9c0f1b6a831c399e269772661", "size": 1},
    "list": {"inner.bin": {"md5": "92eb5ffee6ae2fec3ad71c777531578f", "size": 2}}
  })");
  // The two levels are not merged: once "list" is present, top.bin is dropped.
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.count("inner.bin"), 1u);
}

TEST(VersionMapTest, MissingAndWrongKindFieldsGiveEmptyDigestAndZeroSize) {
  // A field of the wrong kind costs only that field, not the entry or the map. A size is taken
  // when its value is whole, so 12.0 reads as 12, but 1.5 gives 0 rather than being cut to 1. The
  // last two rows are 2^33, which needs more than 32 bits, and 2^53, which is still accepted.
  const VersionMap map = Parsed(R"({
    "no-md5": {"size": 5},
    "no-size": {"md5": "0cc175b9c0f1b6a831c399e269772661"},
    "md5-number": {"md5": 123, "size": 1},
    "md5-object": {"md5": {"x": 1}, "size": 1},
    "md5-null": {"md5": null, "size": 1},
    "size-string": {"md5": "a", "size": "12"},
    "size-fraction": {"md5": "a", "size": 1.5},
    "size-whole-real": {"md5": "a", "size": 12.0},
    "size-bool": {"md5": "a", "size": true},
    "size-array": {"md5": "a", "size": [1]},
    "size-large": {"md5": "a", "size": 8589934592},
    "size-largest": {"md5": "a", "size": 9007199254740992}
  })");
  struct Expected {
    const char* path;
    const char* md5;
    int64_t size;
  };
  const Expected expected[] = {
      {"no-md5", "", 5},
      {"no-size", kMd5A, 0},
      {"md5-number", "", 1},
      {"md5-object", "", 1},
      {"md5-null", "", 1},
      {"size-string", "a", 0},
      {"size-fraction", "a", 0},
      {"size-whole-real", "a", 12},
      {"size-bool", "a", 0},
      {"size-array", "a", 0},
      {"size-large", "a", 8589934592},
      {"size-largest", "a", 9007199254740992},
  };
  // Comparing the counts first catches an entry added to the JSON but not to the table, which the
  // loop alone would miss.
  ASSERT_EQ(map.size(), std::size(expected));
  for (const Expected& e : expected) {
    ASSERT_EQ(map.count(e.path), 1u) << e.path;
    EXPECT_EQ(map.at(e.path).md5, e.md5) << e.path;
    EXPECT_EQ(map.at(e.path).size, e.size) << e.path;
  }
}

// No file can have these sizes; a map declaring one is corrupt or forged and
// must not reach the download engine's range planning.
TEST(VersionMapTest, ImpossibleSizeMakesTheMapMalformed) {
  // 9007199254740994 is 2^53 + 2, the next value a double can hold above the largest size accepted
  // in the test before. "-0.5" is refused although 1.5 merely reads as 0: a negative number is not
  // treated as a harmless fraction.
  const char* const sizes[] = {"-1",
                               "-5",
                               "9007199254740994",
                               "4611686018427387904",
                               "9223372036821221376",
                               "18446744073709551615",
                               "1e300",
                               "-0.5"};
  for (const char* size : sizes) {
    const std::string entry = std::string(R"({"md5": "x", "size": )") + size + "}";
    // Each bad size is tried in both layouts, since the rule must hold for entries at the top
    // level as well as inside "list".
    for (const std::string& text : {R"({"a.bin": )" + entry + "}",
                                    R"({"version": "1_0_1", "list": {"a.bin": )" + entry + "}}"}) {
      VersionMap map;
      std::string error;
      EXPECT_FALSE(ParseVersionMap(text, &map, &error)) << text;
      // The message has to name the offending path, not just say that the map is bad.
      EXPECT_NE(error.find("a.bin"), std::string::npos) << error;
      EXPECT_TRUE(map.empty()) << text;
    }
  }
}

TEST(VersionMapTest, RefusesMalformedDocumentsWithAMessage) {
  // One bad entry spoils the whole document, so the valid "a" beside "b": 5 is not kept. A plain
  // string version is fine only next to "list"; in the flat layout it is an entry that is not an
  // object. A "list" of the wrong kind is an error too and does not fall back to the flat entries.
  const char* const documents[] = {
      "",
      "{",
      "not json",
      "[]",
      "5",
      "null",
      R"("text")",
      R"({"a": {"md5": "x", "size": 1}, "b": 5})",
      R"({"version": "1_2_3", "a": {"md5": "x", "size": 1}})",
      R"({"list": [], "a": {"md5": "x", "size": 1}})",
      R"({"list": "x"})",
      R"({"list": {"a": "0cc175b9c0f1b6a831c399e269772661"}})",
      // A null "list" means the flat layout, where "list" itself must then
      // be an entry object.
      R"({"list": null, "a": {"md5": "x", "size": 1}})",
  };
  for (const char* text : documents) {
    // Starts non-empty so that the last check proves the failed parse cleared the map.
    VersionMap map = {{"stale", {kMd5A, 1}}};
    std::string error;
    EXPECT_FALSE(ParseVersionMap(text, &map, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_TRUE(map.empty()) << text;
  }
}

TEST(VersionMapTest, ParseClearsTheTargetMap) {
  VersionMap map = {{"stale", {kMd5A, 1}}};
  std::string error;
  ASSERT_TRUE(ParseVersionMap(R"({"a": {"md5": "x", "size": 1}})", &map, &error));
  // A successful parse replaces the old content instead of adding to it.
  EXPECT_EQ(map.count("stale"), 0u);
  EXPECT_EQ(map.size(), 1u);
}

TEST(VersionMapTest, LoadVersionMapFile) {
  test::TempDir dir;
  dir.Write("version_map.txt",
            R"({"a b/c.txt": {"md5": "0cc175b9c0f1b6a831c399e269772661", "size": 1}})");
  VersionMap map;
  std::string error;
  ASSERT_TRUE(LoadVersionMapFile(dir.Join("version_map.txt"), &map, &error)) << error;
  EXPECT_EQ(map.at("a b/c.txt").md5, kMd5A);

  // Reuses the map filled by the successful load, so the empty check below shows that a file that
  // cannot be read also clears it.
  EXPECT_FALSE(LoadVersionMapFile(dir.Join("missing.txt"), &map, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(map.empty());

  dir.Write("broken.txt", "{\"a\": ");
  // The missing file has already left a message here. Without clearing it, the next check would
  // pass even if the broken file gave none.
  error.clear();
  EXPECT_FALSE(LoadVersionMapFile(dir.Join("broken.txt"), &map, &error));
  EXPECT_FALSE(error.empty());
}

TEST(VersionMapTest, ReadVersionField) {
  test::TempDir dir;
  dir.Write("list.txt", R"({"version": "5_0_1", "list": {}})");
  dir.Write("flat.txt", R"({"version": {"md5": "5_0_2", "size": 0}})");
  dir.Write("flat-no-md5.txt", R"({"version": {"size": 0}})");
  dir.Write("no-version.txt", R"({"a": {"md5": "x", "size": 1}})");
  dir.Write("number.txt", R"({"version": 5})");
  dir.Write("array.txt", R"([1, 2])");
  dir.Write("broken.txt", R"({"version": )");
  struct Case {
    const char* file;
    const char* expected;
  };
  // The default comes back for a missing or broken file, a document that is not an object, and a
  // version that is absent or a number; 5 is not turned into "5". A version object without md5 is
  // different: it gives an empty string, not the default.
  const Case cases[] = {
      {"list.txt", "5_0_1"},      {"flat.txt", "5_0_2"},   {"flat-no-md5.txt", ""},
      {"no-version.txt", "dflt"}, {"number.txt", "dflt"},  {"array.txt", "dflt"},
      {"broken.txt", "dflt"},     {"missing.txt", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadVersionField(dir.Join(c.file), "dflt"), c.expected) << c.file;
  }
}

TEST(CompareVersionMapsTest, PlansNewAndChangedFilesAndListsRemovedOnes) {
  // The local map is passed by pointer because the comparison uses it up: every path also found in
  // the remote map is erased, and what remains is what the new release no longer has.
  VersionMap local = {
      {"version", {"5_0_1", 0}},  {"changed.bin", {kMd5A, 10}}, {"gone-1.bin", {kMd5A, 1}},
      {"gone-2.bin", {kMd5A, 1}}, {"same.bin", {kMd5B, 10}},    {"size-differs.bin", {kMd5C, 10}},
  };
  const VersionMap remote = {
      {"version", {"5_0_2", 0}}, {"changed.bin", {kMd5B, 10}},      {"new.bin", {kMd5C, 3}},
      {"same.bin", {kMd5B, 10}}, {"size-differs.bin", {kMd5C, 99}},
  };
  VersionMap plan = {{"stale", {}}};
  std::vector<std::string> removed;
  CompareVersionMaps(&local, remote, &plan, &removed);

  // The digest alone decides. size-differs.bin has the same digest on both sides, so it is not
  // planned although its size goes from 10 to 99. The count also shows that "stale" was cleared
  // from the plan.
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan.at("changed.bin").md5, kMd5B);  // remote entry, not local
  EXPECT_EQ(plan.at("new.bin").size, 3);
  EXPECT_EQ(removed, (std::vector<std::string>{"gone-1.bin", "gone-2.bin"}));
  // Matched entries are consumed from the local map.
  EXPECT_EQ(local.size(), 2u);
  // Of the six local entries, "version", changed.bin, same.bin and size-differs.bin are gone,
  // which leaves these two.
  EXPECT_EQ(local.count("gone-1.bin"), 1u);
  EXPECT_EQ(local.count("gone-2.bin"), 1u);
}

TEST(CompareVersionMapsTest, EmptyLocalPlansWholeRemoteWithoutVersion) {
  // With nothing installed, each remote file is new and nothing can be removed.
  VersionMap local;
  const VersionMap remote = {
      {"version", {"1_2_3", 0}},
      {"a", {kMd5A, 1}},
      {"b/c", {kMd5B, 2}},
  };
  VersionMap plan;
  std::vector<std::string> removed;
  CompareVersionMaps(&local, remote, &plan, &removed);
  EXPECT_EQ(VersionOf(remote), "1_2_3");
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan.count("version"), 0u);
  EXPECT_EQ(plan.at("b/c").md5, kMd5B);
  EXPECT_TRUE(removed.empty());
}

TEST(CompareVersionMapsTest, VersionEntryIsNeverPlannedNorRemoved) {
  // A local map with a version entry against a remote one without: the
  // pseudo-entry is not a file, so it must not be reported for deletion.
  VersionMap local = {{"version", {"1_2_3", 0}}, {"a", {kMd5A, 1}}};
  const VersionMap remote = {{"a", {kMd5A, 1}}};
  VersionMap plan;
  // Unlike the plan, this vector is not cleared by the comparison: "earlier" must survive. A
  // caller that reuses one vector for several comparisons keeps the older paths in it.
  std::vector<std::string> removed = {"earlier"};
  CompareVersionMaps(&local, remote, &plan, &removed);
  EXPECT_TRUE(plan.empty());
  EXPECT_EQ(removed, (std::vector<std::string>{"earlier"}));
}

TEST(ReleaseVersionTest, ParsesExactlyThreeSignedIntegers) {
  struct Case {
    const char* text;
    bool ok;
    int64_t a, b, c;
  };
  // The whole text must match, so a space at either end, a missing number or a fourth one fails.
  // The twenty-digit number does not fit in 64 bits and must be refused rather than wrap around.
  const Case cases[] = {
      {"5_1_2", true, 5, 1, 2},
      {"-1_0_12", true, -1, 0, 12},
      {"0_0_0", true, 0, 0, 0},
      {"1_2", false, 0, 0, 0},
      {"1_2_3_4", false, 0, 0, 0},
      {"1_2_x", false, 0, 0, 0},
      {"1_2_", false, 0, 0, 0},
      {"1__3", false, 0, 0, 0},
      {"1.2.3", false, 0, 0, 0},
      {"1_2_3 ", false, 0, 0, 0},
      {" 1_2_3", false, 0, 0, 0},
      {"1_2_3a", false, 0, 0, 0},
      {"1_2_99999999999999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ReleaseVersion v;
    EXPECT_EQ(ParseReleaseVersion(c.text, &v), c.ok) << c.text;
    // The numbers are compared only after success; the test promises nothing about their content
    // after a refusal.
    if (c.ok) {
      EXPECT_EQ(v.a, c.a) << c.text;
      EXPECT_EQ(v.b, c.b) << c.text;
      EXPECT_EQ(v.c, c.c) << c.text;
    }
  }
}

TEST(ReleaseVersionTest, OrdersByFirstThenThirdThenSecond) {
  auto order = [](const char* x, const char* y) {
    ReleaseVersion vx, vy;
    EXPECT_TRUE(ParseReleaseVersion(x, &vx) && ParseReleaseVersion(y, &vy));
    return CompareRelease(vx, vy);
  };
  EXPECT_GT(order("5_1_2", "5_3_1"), 0);  // third number outranks the second
  EXPECT_LT(order("5_3_1", "5_1_2"), 0);
  // The first number wins outright, even though both of the others are larger on the left.
  EXPECT_LT(order("5_9_9", "6_0_0"), 0);
  // The third numbers are equal here, so the second decides: 1 is below 3.
  EXPECT_LT(order("5_1_2", "5_3_2"), 0);
  // Parts compare as numbers, so the leading zero makes no difference.
  EXPECT_EQ(order("5_01_2", "5_1_2"), 0);
}

// Several inputs can be bad at once, and the code returned is that of the first failed check:
// empty candidate 0, empty local -1, then malformed candidate -2, local -3 and remote -4. That is
// why "bad" with an empty local gives -1, and three bad texts give -2.
TEST(ReleaseVersionTest, CompareReleaseVersionsCodesInCheckOrder) {
  struct Case {
    const char* candidate;
    const char* local;
    const char* remote;
    int code;
  };
  // When remote is newer than local, only a candidate equal to remote gives 1; an older one gives
  // -7 and a newer one -5. Otherwise, or with an empty remote, the candidate must be newer than
  // local, or the code is -6. In the last row 5_00_1 equals 5_0_1 as numbers, so 5_0_2 gives 1;
  // comparing the texts would see a pending update and give -5.
  const Case cases[] = {
      {"", "", "x", 0},
      {"", "5_0_1", "5_0_1", 0},
      {"5_0_2", "", "5_0_1", -1},
      {"bad", "", "", -1},
      {"5_0_2_1", "5_0_1", "", -2},
      {"bad", "bad", "bad", -2},
      {"5_0_2", "5_0", "5_0_1", -3},
      {"5_0_2", "bad", "bad", -3},
      {"5_0_2", "5_0_1", "5_0_x", -4},
      // An update to 5_0_2 is pending.
      {"5_0_0", "5_0_1", "5_0_2", -7},
      {"5_0_1", "5_0_1", "5_0_2", -7},
      {"5_0_3", "5_0_1", "5_0_2", -5},
      {"5_0_2", "5_0_1", "5_0_2", 1},
      // No update pending.
      {"5_0_2", "5_0_1", "5_0_1", 1},
      {"5_0_1", "5_0_1", "5_0_1", -6},
      {"5_0_0", "5_0_1", "5_0_1", -6},
      {"5_0_2", "5_0_1", "", 1},
      {"5_0_1", "5_0_1", "", -6},
      {"5_1_2", "5_3_1", "", 1},
      {"5_3_1", "5_1_2", "", -6},
      // Remote equal to local by version order is no pending update.
      {"5_0_2", "5_0_1", "5_00_1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareReleaseVersions(c.candidate, c.local, c.remote), c.code)
        << "candidate " << c.candidate << " local " << c.local << " remote " << c.remote;
  }
}

TEST(ApplyListTest, RoundTrip) {
  test::TempDir dir;
  const std::string path = dir.Join("apply_list.txt");
  // The files are deliberately out of alphabetical order, so a writer or reader that sorts them
  // would be noticed.
  const ApplyList written = {"5_0_2", {"b/second.bin", "a/first.bin", "unity default resources"}};
  ASSERT_TRUE(WriteApplyList(path, written));
  ApplyList read;
  ASSERT_TRUE(ReadApplyList(path, &read));
  EXPECT_EQ(read.version, "5_0_2");
  EXPECT_EQ(read.files, written.files);  // order kept, not sorted
  const std::string text = dir.Read("apply_list.txt");
  // The round trip would pass with any valid JSON, so this pins the tab-indented layout as well.
  EXPECT_NE(text.find("\n\t\"fileList\""), std::string::npos) << text;
}

TEST(ApplyListTest, NothingWrittenWithoutVersionOrFiles) {
  test::TempDir dir;
  // True here means only that nothing failed. A caller must not take it as proof that the file
  // exists.
  EXPECT_TRUE(WriteApplyList(dir.Join("no-version.txt"), {"", {"a"}}));
  EXPECT_TRUE(WriteApplyList(dir.Join("no-files.txt"), {"5_0_2", {}}));
  EXPECT_FALSE(dir.Exists("no-version.txt"));
  EXPECT_FALSE(dir.Exists("no-files.txt"));
}

TEST(ApplyListTest, RefusesWrongKinds) {
  test::TempDir dir;
  // The list is taken whole or not at all: the single 7 among the files refuses the document, and
  // "a" is not kept. Both fields are required, and a numeric version is not converted to text.
  const char* const documents[] = {
      R"({"version": 5, "fileList": ["a"]})",
      R"({"fileList": ["a"]})",
      R"({"version": "5_0_2"})",
      R"({"version": "5_0_2", "fileList": "a"})",
      R"({"version": "5_0_2", "fileList": {"a": 1}})",
      R"({"version": "5_0_2", "fileList": ["a", 7]})",
      R"(["5_0_2", ["a"]])",
      R"({"version": "5_0_2", "fileList": [)",
  };
  for (const char* text : documents) {
    dir.Write("apply_list.txt", text);
    ApplyList list = {"stale", {"stale"}};
    EXPECT_FALSE(ReadApplyList(dir.Join("apply_list.txt"), &list)) << text;
    EXPECT_TRUE(list.version.empty() && list.files.empty()) << text;
  }
  ApplyList list;
  EXPECT_FALSE(ReadApplyList(dir.Join("missing.txt"), &list));
}

TEST(PathListTest, RoundTripAndRefusals) {
  test::TempDir dir;
  const std::vector<std::string> paths = {"cef/libcef.so", "cef/locales/en-US.pak", "LomaN.ttf"};
  ASSERT_TRUE(WritePathList(dir.Join("cef_update.txt"), paths));
  // Compares exact bytes: one path per line behind a tab and no newline after the closing bracket.
  // LomaN.ttf stays last although a byte-wise sort would put its capital letter first, so the
  // caller's order is kept.
  EXPECT_EQ(dir.Read("cef_update.txt"),
            "[\n\t\"cef/libcef.so\",\n\t\"cef/locales/en-US.pak\",\n\t\"LomaN.ttf\"\n]");
  std::vector<std::string> read;
  ASSERT_TRUE(ReadPathList(dir.Join("cef_update.txt"), &read));
  EXPECT_EQ(read, paths);

  for (const char* text : {R"({"a": "b"})", R"(["a", 1])", R"("a")", "["}) {
    dir.Write("font_update.txt", text);
    // Has to be refilled on each round, because the refusal before it leaves the vector empty.
    read = {"stale"};
    EXPECT_FALSE(ReadPathList(dir.Join("font_update.txt"), &read)) << text;
    EXPECT_TRUE(read.empty()) << text;
  }
  EXPECT_FALSE(ReadPathList(dir.Join("missing.txt"), &read));
}

TEST(VersionMapFileTest, WritesListLayoutTabIndentedAndSorted) {
  test::TempDir dir;
  const VersionMap entries = {
      {"resources.zip", {kMd5B, 8589934592}},
      {"cef/locales/en-US.pak", {kMd5A, 1}},
  };
  const std::string path = dir.Join("launcher_version_map.txt");
  ASSERT_TRUE(WriteVersionMapFile(path, "1.0.0", entries));
  // Keys come out sorted, so "list" stands before "version" and the cef path before resources.zip,
  // whatever order the initializer used. The size above 32 bits is written as a plain integer.
  const std::string expected =
      "{\n"
      "\t\"list\" : \n"
      "\t{\n"
      "\t\t\"cef/locales/en-US.pak\" : \n"
      "\t\t{\n"
      "\t\t\t\"md5\" : \"0cc175b9c0f1b6a831c399e269772661\",\n"
      "\t\t\t\"size\" : 1\n"
      "\t\t},\n"
      "\t\t\"resources.zip\" : \n"
      "\t\t{\n"
      "\t\t\t\"md5\" : \"92eb5ffee6ae2fec3ad71c777531578f\",\n"
      "\t\t\t\"size\" : 8589934592\n"
      "\t\t}\n"
      "\t},\n"
      "\t\"version\" : \"1.0.0\"\n"
      "}";
  EXPECT_EQ(dir.Read("launcher_version_map.txt"), expected);

  // A second run over the same entries gives the same bytes.
  ASSERT_TRUE(WriteVersionMapFile(path, "1.0.0", entries));
  // Also shows that writing to an existing file replaces its content instead of appending to it.
  EXPECT_EQ(dir.Read("launcher_version_map.txt"), expected);

  VersionMap read;
  std::string error;
  ASSERT_TRUE(LoadVersionMapFile(path, &read, &error)) << error;
  // The version is a plain string beside "list", so it does not count as an entry and has to be
  // fetched with ReadVersionField.
  EXPECT_EQ(read.size(), 2u);
  EXPECT_EQ(read.at("resources.zip").size, 8589934592);
  EXPECT_EQ(ReadVersionField(path, "dflt"), "1.0.0");
}

TEST(VersionMapFileTest, EmptyMapStillWritesTheDocument) {
  test::TempDir dir;
  // Unlike WriteApplyList, which skips an empty list, this must write the file even without
  // entries, because the version in it is still read back below.
  ASSERT_TRUE(WriteVersionMapFile(dir.Join("dependence_version_map.txt"), "2.0.0", {}));
  VersionMap read = {{"stale", {}}};
  std::string error;
  ASSERT_TRUE(LoadVersionMapFile(dir.Join("dependence_version_map.txt"), &read, &error)) << error;
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(ReadVersionField(dir.Join("dependence_version_map.txt"), "dflt"), "2.0.0");
}

}  // namespace
}  // namespace kvx::versionmap
