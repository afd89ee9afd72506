/*
 * Runs IsSafeReleasePath over a table of paths, each paired with the verdict it must give.
 */
#include "versionmap/release_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx::versionmap {
namespace {

struct PathCase {
  std::string path;
  bool safe;
};

TEST(ReleasePathTest, RefusesPathsThatCouldLeaveTheFolder) {
  using namespace std::string_literals;
  // The NUL rows need the s suffix: a plain "a\0b" would end at the NUL and arrive as the harmless
  // path "a". "a/../b" is refused although it resolves inside the folder, while "1:x" passes
  // because only a letter before the colon makes a drive.
  const PathCase cases[] = {
      {"", false},          {"..", false},
      {"../x", false},      {"a/..", false},
      {"a/../../x", false}, {"a/../b", false},
      {"/abs", false},      {"a\\b", false},
      {"..\\x", false},     {"C:x", false},
      {"c:/x", false},      {"z:", false},
      {"a\0b"s, false},     {"a/b\0"s, false},
      {"a/b", true},        {"a/b.txt", true},
      {"a..b/c", true},     {"a/...", true},
      {"..a", true},        {".hidden", true},
      {"./a", true},        {"1:x", true},
      {"a/c:x", true},      {"KORV_Data/Resources/unity default resources", true},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(IsSafeReleasePath(c.path), c.safe)
        << "path \"" << c.path << "\" (" << c.path.size() << " bytes)";
  }
}

}  // namespace
}  // namespace kvx::versionmap
