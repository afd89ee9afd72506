/*
 * Checks how the kit's font faces get from the program's embedded copies onto disk and into Qt,
 * and which families the text of a language is drawn with. The install tests work in a temporary
 * folder and compare the files there byte for byte with the embedded data, while a later test
 * hands each embedded face to Qt straight from memory. Qt's font database, substitutes and
 * application font belong to the whole process, so tests here share them and run on state that
 * earlier ones may have changed.
 */
#include "ui/kit/fonts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include "base/file_util.h"
#include "context/languages.h"
#include "context/overrides.h"
#include "support/temp_dir.h"
#include "ui/kit/embedded_files.h"
#include "ui/kit/font_choice.h"

namespace kvx::ui::kit {
namespace {

std::string EmbeddedBytes(const char* name) {
  const auto bytes = EmbeddedFile(name);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A failed stat gives -1, which cannot equal the 1000000 the install test expects, so a face that
// has vanished fails that comparison too.
int64_t ModifiedTime(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : -1;
}

TEST(FontsTest, InstallWritesMissingFacesOnceAndRunsTheUpdateList) {
  kvx::test::TempDir dir;
  const std::string folder = dir.Join("fonts");
  int listRuns = 0;
  FontInstallOptions options{folder, [&listRuns] { ++listRuns; }};
  std::string error;
  ASSERT_TRUE(InstallFonts(options, &error)) << error;
  EXPECT_EQ(listRuns, 1);
  for (const auto& font : kvx::context::Fonts()) {
    const std::string path = base::JoinPath(folder, font.file);
    std::string written;
    ASSERT_TRUE(base::ReadWholeFile(path, &written)) << font.file;
    EXPECT_EQ(written, EmbeddedBytes(font.file)) << font.file;
    // Back-dates the face to 1000000 seconds after the epoch. Times are compared in whole seconds,
    // so a second install that rewrote the file right away could otherwise go unnoticed.
    utimbuf oldTimes{1000000, 1000000};
    utime(path.c_str(), &oldTimes);
  }
  EXPECT_TRUE(QFontDatabase::families().contains(kCjkFamily));
  EXPECT_TRUE(QFontDatabase::families().contains(kThaiFamily));

  // With all faces present nothing is written, yet the update list still runs, which takes its
  // counter from 1 to 2.
  ASSERT_TRUE(InstallFonts(options, &error)) << error;
  EXPECT_EQ(listRuns, 2);
  for (const auto& font : kvx::context::Fonts()) {
    EXPECT_EQ(ModifiedTime(base::JoinPath(folder, font.file)), 1000000) << "present faces stay";
  }

  EXPECT_TRUE(RemoveFonts(folder).empty());
  for (const auto& font : kvx::context::Fonts()) {
    EXPECT_FALSE(base::FileExists(base::JoinPath(folder, font.file))) << font.file;
  }
  EXPECT_TRUE(RemoveFonts(folder).empty()) << "missing files are no failure";
}

TEST(FontsTest, AnUnwritableFontsFolderStopsBeforeTheUpdateList) {
  kvx::test::TempDir dir;
  // A plain file already holds the folder's name, so the folder cannot be created even by root,
  // whom permission bits would not stop.
  base::WriteWholeFile(dir.Join("fonts"), "a file where the folder should be");
  bool listRan = false;
  std::string error;
  EXPECT_FALSE(InstallFonts({dir.Join("fonts"), [&listRan] { listRan = true; }}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(listRan);
}

TEST(FontsTest, TextAntiAliasNeedsTheFacesAndAcceptsOnlyItsTwoWords) {
  const struct {
    bool installed;
    const char* word;  // null: no rendering word given
    bool expected;
  } cases[] = {
      {true, nullptr, true},      {true, "taa", true},  {true, "text_anti_alias", true},
      {true, "cleartype", false}, {true, "TAA", false}, {false, nullptr, false},
      {false, "taa", false},
  };
  for (const auto& c : cases) {
    kvx::context::ProcessOverride option;
    // A null word leaves the option unset, which is a different case from setting it to a word
    // that is not accepted.
    if (c.word != nullptr) option.Set(c.word);
    EXPECT_EQ(TextAntiAlias(c.installed, option), c.expected)
        << c.installed << " " << (c.word ? c.word : "(none)");
  }
}

TEST(FontsTest, EachLanguageLeadsWithAFaceForItsScript) {
  const struct {
    const char* code;
    const char* first;
  } cases[] = {{"zh_CN", kCjkFamily}, {"zh_TW", kCjkFamily}, {"ko", kCjkFamily},
               {"en", kCjkFamily},    {"th", kThaiFamily},   {"ar", kArabicFamily},
               {"tr", kLatinFamily},  {"pl", kLatinFamily},  {"vi", kCjkFamily}};
  for (const auto& c : cases) {
    const auto chain = FamilyChainForLanguage(c.code);
    // Stops at a chain of the wrong length, so that front() is not called on an empty one.
    ASSERT_EQ(chain.size(), 4u) << c.code;
    EXPECT_EQ(chain.front(), c.first) << c.code;
  }
  EXPECT_TRUE(IsRightToLeftLanguage("ar"));
  EXPECT_FALSE(IsRightToLeftLanguage("en"));
}

TEST(FontsTest, EmbeddedFacesCarryTheFamiliesTheChainsName) {
  for (const EmbeddedFace& face : EmbeddedFaces()) {
    const auto bytes = EmbeddedFile(face.file);
    ASSERT_FALSE(bytes.empty()) << face.file;
    // fromRawData wraps the embedded bytes without copying them, so they have to stay valid while
    // Qt uses the array.
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    ASSERT_GE(id, 0) << face.file;
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{face.family}) << face.file;
    QFontDatabase::removeApplicationFont(id);
  }
  // The installed four are exactly the faces of the font table.
  size_t installed = 0;
  for (const EmbeddedFace& face : EmbeddedFaces()) installed += face.installed ? 1 : 0;
  EXPECT_EQ(installed, kvx::context::Fonts().size());
}

TEST(FontsTest, LogicalFamiliesMapToTheLanguageFaces) {
  ASSERT_TRUE(RegisterEmbeddedFaces());
  ApplyLogicalFonts("zh_CN", true);
  // Qt keeps substitutes in lower case.
  EXPECT_EQ(QFont::substitutes("system").value(0), QString(kCjkFamily).toLower());
  EXPECT_EQ(QFont::substitutes("button").value(0), QString(kCjkFamily).toLower());
  // QFontInfo reports the family Qt really matched, not the one asked for, so this holds only if
  // the substitute leads to a registered face.
  EXPECT_EQ(QFontInfo(QFont("system")).family(), kCjkFamily);
  // The second call has to replace the first mapping: if it appended, value(0) would still be the
  // CJK family.
  ApplyLogicalFonts("th", false);
  EXPECT_EQ(QFont::substitutes("button").value(0), QString(kThaiFamily).toLower());
  EXPECT_EQ(QApplication::font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

}  // namespace
}  // namespace kvx::ui::kit
