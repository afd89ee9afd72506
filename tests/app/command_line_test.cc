#include "app/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kvx::app {
namespace {

struct Expected {
  CommandMode mode = CommandMode::kNormalStart;
  std::string source, destination, program, version;
  bool languageSet = false;
  std::string language;
  bool platformSet = false;
  std::string platform;
  bool textRenderSet = false;
  std::string textRender;
};

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  Expected expected;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Expected Normal() { return Expected(); }

Expected Replace(std::string source, std::string destination, std::string program) {
  Expected e;
  e.mode = CommandMode::kReplace;
  e.source = std::move(source);
  e.destination = std::move(destination);
  e.program = std::move(program);
  return e;
}

Expected Version(CommandMode mode, std::string version) {
  Expected e;
  e.mode = mode;
  e.version = std::move(version);
  return e;
}

Expected Language(std::string language) {
  Expected e;
  e.languageSet = true;
  e.language = std::move(language);
  return e;
}

Expected Platform(std::string platform) {
  Expected e;
  e.platformSet = true;
  e.platform = std::move(platform);
  return e;
}

Expected LanguageAndRender(bool languageSet, std::string language, bool renderSet,
                           std::string render) {
  Expected e;
  e.languageSet = languageSet;
  e.language = std::move(language);
  e.textRenderSet = renderSet;
  e.textRender = std::move(render);
  return e;
}

const std::string kLong40(40, 'x');
const std::string kLong31(31, 'x');
// 30 ASCII bytes then a 3-byte character: the character would end at byte
// 33, so only the ASCII part fits the 31 bytes.
const std::string kCutInsideCharacter = std::string(30, 'a') + "\xE4\xB8\xAD" + "b";

const Case kCases[] = {
    {"NoArguments", {"launcher"}, Normal()},
    {"EmptyVector", {}, Normal()},
    {"Replace",
     {"launcher", "replace", "update/launcher", "launcher", "./launcher"},
     Replace("update/launcher", "launcher", "./launcher")},
    {"ReplaceWithEmptyOperands", {"launcher", "replace", "", "", ""}, Replace("", "", "")},
    {"ReplaceIsCaseSensitive", {"launcher", "Replace", "a", "b", "c"}, Normal()},
    {"ReplaceWithTrailingSpace", {"launcher", "replace ", "a", "b", "c"}, Normal()},
    {"ReplaceWithFourArguments", {"launcher", "replace", "a", "b"}, Normal()},
    {"ReplaceWithSixArguments", {"launcher", "replace", "a", "b", "c", "d"}, Normal()},
    {"MakeVersion",
     {"launcher", "make_version", "10077_1_2"},
     Version(CommandMode::kMakeVersion, "10077_1_2")},
    {"MakeVersionEmpty", {"launcher", "make_version", ""}, Version(CommandMode::kMakeVersion, "")},
    {"MakeVersionWithoutVersion", {"launcher", "make_version"}, Normal()},
    {"MakeDependenceVersion",
     {"launcher", "make_dependence_version", "2"},
     Version(CommandMode::kMakeDependenceVersion, "2")},
    {"SetPlatform", {"launcher", "set_platform", "win32"}, Platform("win32")},
    {"SetPlatformEmpty", {"launcher", "set_platform", ""}, Normal()},
    {"SetPlatformWithFourArguments", {"launcher", "set_platform", "win32", "x"}, Normal()},
    {"SetLanguage", {"launcher", "set_language", "ko"}, Language("ko")},
    {"SetLanguageEmpty", {"launcher", "set_language", ""}, Normal()},
    {"SetLanguageWithRender",
     {"launcher", "set_language", "ko", "taa"},
     LanguageAndRender(true, "ko", true, "taa")},
    {"SetLanguageEmptyWithRender",
     {"launcher", "set_language", "", "taa"},
     LanguageAndRender(false, "", true, "taa")},
    {"SetLanguageWithEmptyRender",
     {"launcher", "set_language", "ko", ""},
     LanguageAndRender(true, "ko", false, "")},
    {"SetLanguageWithFiveArguments", {"launcher", "set_language", "ko", "taa", "x"}, Normal()},
    {"SetLanguageIsCaseSensitive", {"launcher", "SET_LANGUAGE", "ko"}, Normal()},
    {"OverrideTruncatedTo31Bytes", {"launcher", "set_platform", kLong40}, Platform(kLong31)},
    {"OverrideCutOnCharacterBoundary",
     {"launcher", "set_language", kCutInsideCharacter},
     Language(std::string(30, 'a'))},
    {"UnknownVerb", {"launcher", "update", "x"}, Normal()},
};

class ParseCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCommandLineTest, MatchesGrammar) {
  const Case& c = GetParam();
  const ParsedCommand command = ParseCommandLine(c.arguments);
  const Expected& e = c.expected;
  EXPECT_EQ(command.mode, e.mode);
  EXPECT_EQ(command.source, e.source);
  EXPECT_EQ(command.destination, e.destination);
  EXPECT_EQ(command.program, e.program);
  EXPECT_EQ(command.version, e.version);
  EXPECT_EQ(command.language.set, e.languageSet);
  EXPECT_EQ(command.language.value, e.language);
  EXPECT_EQ(command.platform.set, e.platformSet);
  EXPECT_EQ(command.platform.value, e.platform);
  EXPECT_EQ(command.textRender.set, e.textRenderSet);
  EXPECT_EQ(command.textRender.value, e.textRender);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kvx::app
