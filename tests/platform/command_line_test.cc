/*
 * Checks how a program and its arguments are joined into one Windows command line string. The
 * first two tests compare exact text and run on every platform. On Windows a third test hands the
 * joined line to the system's own splitter and expects the original strings back.
 */
#include "platform/common/command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// Needs the types of <windows.h>.
#include <shellapi.h>

#include "platform/file/win32_text.h"
#endif

#include <string>
#include <vector>

namespace kvx::platform::common {
namespace {

// Backslashes matter only in front of a quote. One backslash and a quote become three backslashes
// and a quote: the backslash is doubled, then the quote gets its own. A trailing backslash is
// doubled only when the argument is wrapped, or it would escape the closing quote.
TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"C:\\no\\space", "C:\\no\\space"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"end\\ here\\", "\"end\\ here\\\\\""},
      {"a\\b c", "\"a\\b c\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteCommandLineArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(CommandLineTest, ProgramIsQuotedWithoutEscapesAndNeverHoldsAQuote) {
  std::string line;
  ASSERT_TRUE(BuildCommandLine("C:\\Games\\Verdanor Game\\KORV.exe", {"a b", "c"}, &line));
  EXPECT_EQ(line, "\"C:\\Games\\Verdanor Game\\KORV.exe\" \"a b\" c");
  ASSERT_TRUE(BuildCommandLine("C:\\KORV.exe", {}, &line));
  EXPECT_EQ(line, "C:\\KORV.exe");
  EXPECT_FALSE(BuildCommandLine("C:\\a\"b.exe", {}, &line));
  EXPECT_FALSE(BuildCommandLine("", {}, &line));
  // The explicit length of 8 keeps the zero byte inside the string; without it the text would end
  // after "nul".
  EXPECT_FALSE(BuildCommandLine("C:\\KORV.exe", {std::string("nul\0byte", 8)}, &line));
}

#ifdef _WIN32
// Arguments that a careless join would split, merge or change.
const std::vector<std::string> kHardArguments = {
    "plain",
    "",
    "two words",
    "tab\there",
    "quote\"inside",
    "\"quoted\"",
    "ends in a backslash\\",
    "C:\\Games\\Verdanor Game\\",
    "back\\\\\"slashes before a quote",
    "\\\\server\\share",
    "--option=value with space",
    "Jürgen Игры 游戏",
};

// The system's own split gives back every argument as it was.
TEST(CommandLineTest, TheSystemsSplitGivesBackEveryArgument) {
  const std::string program = "C:\\Games\\Verdanor Game\\KORV.exe";
  std::string line;
  ASSERT_TRUE(BuildCommandLine(program, kHardArguments, &line));
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(platform::win32::WideFromUtf8(line).c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> back;
  // The strings are copied out before the array is freed, because the system returns the pointers
  // and their text as one block.
  for (int i = 0; i < count; ++i) back.push_back(platform::win32::Utf8FromWide(split[i]));
  ::LocalFree(split);
  // The splitter returns the program as element 0, ahead of the arguments.
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), kHardArguments.begin(), kHardArguments.end());
  EXPECT_EQ(back, expected) << line;
}
#endif

}  // namespace
}  // namespace kvx::platform::common
