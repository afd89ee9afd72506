// GCC 12 reports a false -Wrestrict inside std::string when building the
// archive maps below at -O3 (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include "base/file_util.h"
#include "patch/md5.h"
#include "ui/kit/controls.h"
#include "ui/kit/embedded_files.h"
#include "ui/kit/kit.h"
#include "ui/kit/skin_package.h"
#include "ui/kit/svg_raster.h"
#include "ui_kit/kit_fixture.h"

namespace kvx::ui::kit::test {
namespace {

using PackageTest = KitTest;

// Opens the archive straight from memory and unpacks it below cache_. The reads then go through
// the package, while the image checks look at the unpacked files on disk.
TEST_F(PackageTest, BuiltInPackageUnpacksWithImagesDrawnAtBothScales) {
  SkinPackage package;
  std::string error;
  ASSERT_TRUE(package.OpenMemory(EmbeddedFile("resources.zip"), cache_, &error)) << error;
  std::string text;
  EXPECT_TRUE(package.ReadLanguageFile("en", &text));
  EXPECT_NE(text.find("STRING_START_GAME = Play"), std::string::npos);
  EXPECT_TRUE(package.ReadThemeFile("main/skin.xml", &text));
  EXPECT_TRUE(package.ReadThemeFile("common_config_CHANNEL_VN.json", &text));
  EXPECT_TRUE(base::FileExists(base::JoinPath(package.ThemeFolder(), "main/bg.png")));
  EXPECT_TRUE(base::FileExists(base::JoinPath(package.ThemeFolder(), "main/bg@2x.png")));
  EXPECT_FALSE(package.ReadThemeFile("../lang/en.ini", &text)) << "reads stay inside the theme";
  // A language without a table gives false, so a caller can tell it from a table that is present.
  EXPECT_FALSE(package.ReadLanguageFile("xx", &text));
}

// The built-in package's cache folder is named by the digest taken at build
// time; a stale one would open an old unpacked copy.
TEST_F(PackageTest, EmbeddedDigestsAreThoseOfTheEmbeddedBytes) {
  for (const char* name : {"resources.zip", "LomaN.ttf"}) {
    const auto bytes = EmbeddedFile(name);
    ASSERT_FALSE(bytes.empty()) << name;
    // The digest is computed afresh from the bytes in the running program, so a digest and an
    // archive from different builds are caught.
    EXPECT_EQ(EmbeddedFileMd5(name), patch::Md5OfBytes(bytes.data(), bytes.size())) << name;
  }
  // An unknown name yields an empty digest and no failure.
  EXPECT_TRUE(EmbeddedFileMd5("missing.bin").empty());
}

// Follows a package file from the program's folder through to a visible string. Only the English
// start text differs from the built-in package, so that text tells which of the two was used.
TEST_F(PackageTest, ResourcesZipBesideTheProgramIsCopiedAndPreferred) {
  auto files = BuiltinPackageFiles();
  files["resources/lang/en.ini"] = "STRING_START_GAME = Play from the file\n";
  const std::string work = env_.Join("work");
  base::CreateFolderTree(work);
  WriteZip(base::JoinPath(work, "resources.zip"), files);

  std::string error;
  EXPECT_EQ(Kit::Get().OpenPackage(work, cache_, &error), PackageSource::kFile) << error;
  // The package is opened by way of a copy in the update folder, and that copy is still there
  // after opening.
  EXPECT_TRUE(base::FileExists(base::JoinPath(work, "update/tmp_resources.zip")));
  // OpenPackage only chooses the package; Start then loads the language from it. Starting first
  // would not show the replaced text.
  KitOptions options;
  options.languageCode = "en";
  ASSERT_TRUE(Kit::Get().Start(options, &error)) << error;
  EXPECT_EQ(Kit::Get().Text("STRING_START_GAME"), "Play from the file");
}

// Replaces the package under a window that stays open. The button is looked up once and read again
// through the same pointer, so the reload has to update existing widgets and not rebuild them.
TEST_F(PackageTest, AReplacedPackageIsTakenIntoUseByTheOpenWindows) {
  StartKit("de");
  QWidget window;
  std::string error;
  ASSERT_NE(Kit::Get().LoadLayout("main/skin.xml", &window, &error), nullptr) << error;
  auto* game = FindControl<QPushButton>(&window, "btn_game");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->text(), "Spielen");

  auto files = BuiltinPackageFiles();
  // The new German table holds this single entry, which is enough because the test reads no other
  // text.
  files["resources/lang/de.ini"] = "STRING_START_GAME = Jetzt spielen\n";
  const std::string zip = env_.Join("resources.zip");
  WriteZip(zip, files);
  // The order matters: the new archive has to be open before the reload, since the reload takes
  // its strings from the package that is open at that moment.
  ASSERT_TRUE(Kit::Get().OpenPackageFile(zip, cache_, &error)) << error;
  ASSERT_TRUE(Kit::Get().ReloadResources(&error)) << error;
  // The reload keeps the current language and does not go back to a default.
  EXPECT_EQ(Kit::Get().language(), "de");
  EXPECT_EQ(game->text(), "Jetzt spielen");
}

TEST_F(PackageTest, ImagesAreDrawnAtTheirDesignSizeAndTwiceIt) {
  StartKit("en");
  const std::string theme = Kit::Get().package().ThemeFolder();
  const QImage normal(QString::fromStdString(base::JoinPath(theme, "main/bg.png")));
  const QImage doubled(QString::fromStdString(base::JoinPath(theme, "main/bg@2x.png")));
  EXPECT_EQ(normal.size(), QSize(1340, 750));
  // Twice the design size in both directions: 1340 by 750 becomes 2680 by 1500. Qt picks the @2x
  // file by its name on high-density screens.
  EXPECT_EQ(doubled.size(), QSize(2680, 1500));
  // Opaque drawings are stored without alpha, others keep it.
  EXPECT_FALSE(normal.hasAlphaChannel());
  const QImage icon(QString::fromStdString(base::JoinPath(theme, "public/icon_close.png")));
  EXPECT_TRUE(icon.hasAlphaChannel());
  EXPECT_FALSE(IsOpaque(icon));
  // The skin: prefix is a Qt search path and not a folder, so it resolves only after the kit has
  // been started with a package.
  const QPixmap picked(QStringLiteral("skin:public/icon_close.png"));
  EXPECT_FALSE(picked.isNull()) << "images resolve through the skin: search path";
}

// The built-in package comes with its images drawn, so that the first start
// of a session (the cache lives in the runtime folder) only unpacks.
TEST_F(PackageTest, BuiltInPackageShipsBothImagesOfEverySvg) {
  const auto files = BuiltinPackageFiles();
  size_t svgs = 0;
  for (const auto& [name, bytes] : files) {
    if (!name.ends_with(".svg")) continue;
    ++svgs;
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_TRUE(files.count(stem + ".png")) << stem;
    EXPECT_TRUE(files.count(stem + "@2x.png")) << stem;
  }
  // Keeps the test from passing when the archive holds hardly any drawings and the loop has
  // nothing to check.
  EXPECT_GT(svgs, 10u);
}

TEST_F(PackageTest, APackageWithOnlySvgImagesIsDrawnWhenUnpacked) {
  auto files = BuiltinPackageFiles();
  // With all PNGs removed, the images found after opening can only have been drawn from the SVGs
  // during unpacking.
  std::erase_if(files, [](const auto& entry) { return entry.first.ends_with(".png"); });
  const std::string zip = env_.Join("svg-only.zip");
  WriteZip(zip, files);
  SkinPackage package;
  std::string error;
  ASSERT_TRUE(package.OpenFile(zip, cache_, &error)) << error;
  const std::string theme = package.ThemeFolder();
  EXPECT_EQ(QImage(QString::fromStdString(base::JoinPath(theme, "main/bg.png"))).size(),
            QSize(1340, 750));
  EXPECT_EQ(QImage(QString::fromStdString(base::JoinPath(theme, "main/bg@2x.png"))).size(),
            QSize(2680, 1500));
}

TEST_F(PackageTest, ImagesShippedBesideTheirSvgAreKept) {
  auto files = BuiltinPackageFiles();
  // Encodes a red square as PNG bytes in memory. The side length works as a mark: reading an
  // image's size later tells whether the shipped picture was kept or drawn anew.
  const auto pngOf = [](int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  };
  // Sides 3 and 6 keep the one-to-two ratio of a proper pair, yet are far from the design size of
  // 1340 by 750, so a redrawn image cannot be mistaken for these.
  files["resources/themes/default/main/bg.png"] = pngOf(3);
  files["resources/themes/default/main/bg@2x.png"] = pngOf(6);
  // One of the two missing: both are drawn from the SVG.
  files["resources/themes/default/public/icon_close.png"] = pngOf(5);
  files.erase("resources/themes/default/public/icon_close@2x.png");
  const std::string zip = env_.Join("with-images.zip");
  WriteZip(zip, files);
  SkinPackage package;
  std::string error;
  ASSERT_TRUE(package.OpenFile(zip, cache_, &error)) << error;
  const std::string theme = package.ThemeFolder();
  const auto sizeOf = [&](const char* name) {
    return QImage(QString::fromStdString(base::JoinPath(theme, name))).size();
  };
  EXPECT_EQ(sizeOf("main/bg.png"), QSize(3, 3));
  EXPECT_EQ(sizeOf("main/bg@2x.png"), QSize(6, 6));
  // A size of 5 by 5 would mean that the lone PNG was kept, leaving the pair with pictures from
  // two sources.
  EXPECT_NE(sizeOf("public/icon_close.png"), QSize(5, 5));
  EXPECT_FALSE(sizeOf("public/icon_close@2x.png").isEmpty());
}

// Having no resources.zip is the ordinary case and not a failure, so the error text has to stay
// empty. Compare the unusable files below, which fall back too but give a reason.
TEST_F(PackageTest, WithoutResourcesZipTheBuiltInPackageOpens) {
  std::string error;
  EXPECT_EQ(Kit::Get().OpenPackage(env_.path(), cache_, &error), PackageSource::kBuiltin);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_TRUE(Kit::Get().package().IsOpen());
}

// Each case writes one bad resources.zip. OpenPackage still has to end with the built-in package,
// and its error has to contain the given part of the reason, so that the fallback can be
// explained.
TEST_F(PackageTest, UnusablePackageFilesFallBackToTheBuiltInOneWithAReason) {
  auto outside = BuiltinPackageFiles();
  outside["elsewhere/evil.txt"] = "x";
  auto climbing = BuiltinPackageFiles();
  // This name starts with the permitted folder, so a check of the prefix alone would accept it.
  // The two parent steps lead out of resources and then out of the folder above it.
  climbing["resources/../../evil.txt"] = "x";
  const struct {
    const char* name;
    std::function<void(const std::string& path)> write;
    const char* reason;
  } cases[] = {
      {"not a zip",
       [](const std::string& path) { base::WriteWholeFile(path, "PK but not really"); },
       "not a readable ZIP"},
      {"truncated",
       [](const std::string& path) {
         // Writes a good archive and keeps its first half. A ZIP has its central directory at the
         // end, so the cut removes the list of entries.
         WriteZip(path, BuiltinPackageFiles());
         std::string bytes;
         base::ReadWholeFile(path, &bytes);
         base::WriteWholeFile(path, bytes.substr(0, bytes.size() / 2));
       },
       "not a readable ZIP"},
      {"entry outside resources", [&](const std::string& path) { WriteZip(path, outside); },
       "outside \"resources\""},
      {"entry climbing out", [&](const std::string& path) { WriteZip(path, climbing); },
       "outside \"resources\""},
      {"empty file", [](const std::string& path) { base::WriteWholeFile(path, ""); }, "empty"},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder, so that neither the archive nor the copy in the update folder
    // of an earlier case can influence the next.
    std::string work = env_.Join("work-");
    work += c.name;
    base::CreateFolderTree(work);
    c.write(base::JoinPath(work, "resources.zip"));
    std::string error;
    EXPECT_EQ(Kit::Get().OpenPackage(work, cache_, &error), PackageSource::kBuiltin) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    // A refused archive must not have put the file here, outside the package's folders.
    EXPECT_FALSE(base::FileExists(env_.Join("evil.txt"))) << c.name;
  }
}

TEST_F(PackageTest, ACorruptedEntryIsAnErrorNotAHalfUnpackedPackage) {
  const std::string zip = env_.Join("flipped.zip");
  // A single entry keeps the offsets simple, as its local header is at the very start of the file.
  WriteZip(zip, {{"resources/lang/en.ini", std::string(4000, 'a')}});
  std::string bytes;
  base::ReadWholeFile(zip, &bytes);
  // The entry's data follows its 30-byte local header, name and extra
  // field; a flipped byte there breaks the data or its checksum.
  const size_t nameLength = static_cast<uint8_t>(bytes[26]) | static_cast<uint8_t>(bytes[27]) << 8;
  // Both lengths are stored low byte first, the name's at offset 26 and the extra field's at 28.
  // The name here has 21 characters, so without an extra field the flipped byte is at 30 + 21 + 0
  // + 2 = 53.
  const size_t extraLength = static_cast<uint8_t>(bytes[28]) | static_cast<uint8_t>(bytes[29]) << 8;
  bytes[30 + nameLength + extraLength + 2] ^= 0x55;
  base::WriteWholeFile(zip, bytes);
  SkinPackage package;
  std::string error;
  EXPECT_FALSE(package.OpenFile(zip, cache_, &error));
  EXPECT_NE(error.find("cannot"), std::string::npos) << error;
  // After a failed open the package must report itself closed, or callers would read from a folder
  // that is only partly filled.
  EXPECT_FALSE(package.IsOpen());
}

TEST_F(PackageTest, AnUnchangedPackageIsUnpackedOnce) {
  SkinPackage package;
  std::string error;
  ASSERT_TRUE(package.OpenMemory(EmbeddedFile("resources.zip"), cache_, &error)) << error;
  // The probe is not part of the archive. It is put into the unpacked folder by hand, and a fresh
  // unpack into an emptied folder would lose it.
  const std::string probe = base::JoinPath(package.root(), "lang/probe.txt");
  base::WriteWholeFile(probe, "left by the first unpack");
  ASSERT_TRUE(package.OpenMemory(EmbeddedFile("resources.zip"), cache_, &error)) << error;
  EXPECT_TRUE(base::FileExists(probe)) << "the second open reused the unpacked folder";
}

// A start that finds its package unpacked does not read the archive again
// (nor load the ZIP library): the digest names the unpacked copy.
TEST_F(PackageTest, AnUnpackedPackageIsNotReadAgain) {
  const auto builtin = EmbeddedFile("resources.zip");
  const std::string md5(EmbeddedFileMd5("resources.zip"));
  SkinPackage package;
  std::string error;
  ASSERT_TRUE(package.OpenMemory(builtin, cache_, &error, md5)) << error;
  const unsigned char garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
  // These bytes are no ZIP, so the open can succeed only by going by the digest and the folder
  // already unpacked. The caller who passes a digest therefore vouches that it belongs to the
  // bytes.
  ASSERT_TRUE(package.OpenMemory(garbage, cache_, &error, md5)) << error;
  std::string text;
  EXPECT_TRUE(package.ReadLanguageFile("en", &text));
  EXPECT_FALSE(package.OpenMemory(garbage, cache_, &error)) << "another digest: read, and refused";
}

}  // namespace
}  // namespace kvx::ui::kit::test
