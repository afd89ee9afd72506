/*
 * Checks the JSON helpers: parsing, formatting, the round trip through a file, and two sets of
 * conversions. JsonToInt32 and JsonToNonNegativeInt64 accept only numbers with a whole value in
 * range, while the JsonAs functions also convert between kinds, such as 12 to "12". Both sets
 * report a refusal by returning false.
 */
#include "base/json_util.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kvx::base {
namespace {

TEST(JsonUtilTest, ParseAcceptsTrailingCommasAndReportsErrors) {
  Json::Value root;
  ASSERT_TRUE(ParseJson(R"({"a": [1, 2,], "b": {"c": 1,},})", &root));
  EXPECT_EQ(root["a"].size(), 2u);
  std::string error;
  EXPECT_FALSE(ParseJson("{\"a\": ", &root, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ParseJson("", &root, &error));
}

TEST(JsonUtilTest, FormatIsTabIndentedSortedAndKeepsUtf8) {
  Json::Value root;
  root["b"] = 1;
  root["a"] = "\xc3\xa9";  // é
  EXPECT_EQ(FormatJson(root), "{\n\t\"a\" : \"\xc3\xa9\",\n\t\"b\" : 1\n}");
  EXPECT_EQ(FormatJsonCompact(root), "{\"a\":\"\xc3\xa9\",\"b\":1}");
}

TEST(JsonUtilTest, WriteThenRead) {
  test::TempDir dir;
  Json::Value root;
  root["k"] = "v";
  ASSERT_TRUE(WriteJsonFile(dir.Join("x.json"), root));
  Json::Value back;
  ASSERT_TRUE(ReadJsonFile(dir.Join("x.json"), &back));
  EXPECT_EQ(back, root);
  std::string error;
  EXPECT_FALSE(ReadJsonFile(dir.Join("missing.json"), &back, &error));
  EXPECT_FALSE(error.empty());
}

TEST(JsonUtilTest, KindCheckedIntegers) {
  // The form of a number does not matter, only its value: 1e3 passes as 1000, while 2.5 is
  // refused. 2147483648 is one above INT32_MAX and so passes only as 64-bit; -2147483648 is
  // exactly INT32_MIN but negative, so it passes only as 32-bit.
  struct Case {
    const char* json;
    bool int32Ok;
    int32_t int32;
    bool int64Ok;
    int64_t int64;
  } cases[] = {
      {"5", true, 5, true, 5},
      {"-5", true, -5, false, 0},
      {"1e3", true, 1000, true, 1000},
      {"2.5", false, 0, false, 0},
      {"2147483648", false, 0, true, 2147483648LL},
      {"-2147483648", true, INT32_MIN, false, 0},
      {"9223372036854775807", false, 0, true, INT64_MAX},
      {"18446744073709551615", false, 0, false, 0},
      {"\"12\"", false, 0, false, 0},
      {"true", false, 0, false, 0},
      {"null", false, 0, false, 0},
      {"1e300", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    Json::Value v;
    ASSERT_TRUE(ParseJson(c.json, &v)) << c.json;
    int32_t i32 = 77;
    EXPECT_EQ(JsonToInt32(v, &i32), c.int32Ok) << c.json;
    if (c.int32Ok) {
      EXPECT_EQ(i32, c.int32) << c.json;
    }
    int64_t i64 = 77;
    EXPECT_EQ(JsonToNonNegativeInt64(v, &i64), c.int64Ok) << c.json;
    if (c.int64Ok) {
      EXPECT_EQ(i64, c.int64) << c.json;
    }
  }
}

TEST(JsonUtilTest, LenientConversionsNeverThrow) {
  Json::Value v;
  std::string s;
  bool b = false;
  int32_t i = 0;
  ASSERT_TRUE(ParseJson(R"({"s":"x","n":12,"t":true,"o":{},"a":[],"big":1e20})", &v));
  EXPECT_TRUE(JsonAsString(v["s"], &s));
  EXPECT_EQ(s, "x");
  EXPECT_TRUE(JsonAsString(v["n"], &s));
  EXPECT_EQ(s, "12");
  // JsonCpp's own asString() throws for objects and arrays, so the helper has to turn these kinds
  // away itself.
  EXPECT_FALSE(JsonAsString(v["o"], &s));
  EXPECT_FALSE(JsonAsString(v["a"], &s));
  EXPECT_TRUE(JsonAsBool(v["t"], &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(JsonAsBool(v["n"], &b));
  EXPECT_FALSE(JsonAsBool(v["s"], &b));
  EXPECT_TRUE(JsonAsInt32(v["n"], &i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(JsonAsInt32(v["big"], &i)) << "out of range is refused, not thrown";
  EXPECT_FALSE(JsonAsInt32(v["s"], &i));
}

}  // namespace
}  // namespace kvx::base
