/*
 * Covers the plain text side of the kit: parsing a string table, replacing entries in it, and
 * filling or listing the placeholders of a text. None of it needs a started kit. The tables below
 * pair an input with its exact result, so they also serve as the description of the format.
 */
#include "ui/kit/string_table.h"

#include <gtest/gtest.h>

#include "ui/kit/text_format.h"

namespace kvx::ui::kit {
namespace {

// The separator is an equals sign with a space on both sides, and the first one splits the line:
// "STRING_EQ = a = b = c" gives the value "a = b = c", while "STRING_A=Play" is skipped. A
// semicolon starts a comment only at the beginning of a line, after optional spaces.
TEST(StringTableTest, ParsesEntriesTheWayTheTablesAreWritten) {
  const struct {
    const char* name;
    std::string text;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"plain", "STRING_A = Play\nSTRING_B = Exit\n", {{"STRING_A", "Play"}, {"STRING_B", "Exit"}}},
      {"byte-order mark", "\xEF\xBB\xBFSTRING_A = Play", {{"STRING_A", "Play"}}},
      {"comments and blank lines",
       "; header\n\n  ; indented comment\nSTRING_A = Play\n\n",
       {{"STRING_A", "Play"}}},
      {"separator inside the value", "STRING_EQ = a = b = c", {{"STRING_EQ", "a = b = c"}}},
      {"windows line ends",
       "STRING_A = Play\r\nSTRING_B = Exit\r\n",
       {{"STRING_A", "Play"}, {"STRING_B", "Exit"}}},
      {"placeholders kept",
       "STRING_F = Speed: %ls/S (%d%%)",
       {{"STRING_F", "Speed: %ls/S (%d%%)"}}},
      {"line without separator skipped", "STRING_A=Play\nSTRING_B = Exit", {{"STRING_B", "Exit"}}},
      {"later entry wins", "STRING_A = One\nSTRING_A = Two", {{"STRING_A", "Two"}}},
      {"empty value", "STRING_A = ", {{"STRING_A", ""}}},
      {"semicolon inside a value", "STRING_A = a; b", {{"STRING_A", "a; b"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseStringTable(c.text), c.expected) << c.name;
  }
}

TEST(StringTableTest, OverwriteReplacesOrAddsOneEntry) {
  StringTable table;
  table.Load("STRING_GAME_TITLE = Old\nSTRING_OTHER = Kept");
  table.Overwrite("STRING_GAME_TITLE", "New title");
  table.Overwrite("STRING_NEW", "Added");
  EXPECT_EQ(table.Get("STRING_GAME_TITLE"), "New title");
  EXPECT_EQ(table.Get("STRING_OTHER"), "Kept");
  EXPECT_EQ(table.Get("STRING_NEW"), "Added");
  // A missing key reads as an empty text, just like an entry with an empty value; Has() tells the
  // two apart.
  EXPECT_EQ(table.Get("STRING_MISSING"), "");
  EXPECT_FALSE(table.Has("STRING_MISSING"));
  // Load replaces the whole table and does not merge, so overwrites have to be repeated after it.
  table.Load("STRING_OTHER = Reloaded");
  EXPECT_FALSE(table.Has("STRING_GAME_TITLE")) << "a reload drops earlier overwrites";
}

// Arguments arrive as finished texts and are put in as they are: "%5.2f" with " 0.05" stays "
// 0.05", with no number formatting. In "%%%d" the first two signs become one percent sign and "%d"
// takes the argument, giving "%33". A placeholder without an argument becomes empty, and surplus
// arguments are ignored.
TEST(TextFormatTest, FillsPlaceholdersInOrder) {
  const struct {
    const char* format;
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {"Download speed: %ls/S", {" 1.00M"}, "Download speed:  1.00M/S"},
      {"Current version: %s", {"1.0.7"}, "Current version: 1.0.7"},
      {"%d%% done", {"33"}, "33% done"},
      {"%%%d", {"33"}, "%33"},
      {"%ls of %ls", {"a"}, "a of "},
      {"no placeholder", {"x"}, "no placeholder"},
      {"%5.2f%% (%ls/%ls)", {" 0.05", "1024.00KB", " 2.00G"}, " 0.05% (1024.00KB/ 2.00G)"},
      {"trailing %", {}, "trailing %"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatText(c.format, c.args), c.expected) << c.format;
  }
}

TEST(TextFormatTest, ListsPlaceholdersAsWritten) {
  EXPECT_EQ(Placeholders("Time remaining: %ls"), std::vector<std::string>{"%ls"});
  // Width and precision stay part of the listed placeholder, and "%%" is left out because it takes
  // no argument.
  EXPECT_EQ(Placeholders("%5.2f%% (%ls/%ls) %d %s"),
            (std::vector<std::string>{"%5.2f", "%ls", "%ls", "%d", "%s"}));
  // A percent sign that begins no complete placeholder is ordinary text.
  EXPECT_TRUE(Placeholders("100%% sure, 50 %.").empty());
}

}  // namespace
}  // namespace kvx::ui::kit
