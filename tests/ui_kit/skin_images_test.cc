/*
 * Checks how skin images are found, decoded ahead of time and drawn as widget backgrounds. Small
 * one-colour files serve as input, so a single pixel tells which file, and which state of it, was
 * used. Prefetching hands files to a helper; a later take uses the decoded picture once and reads
 * the file after that. The last test follows this path for the main window's background.
 */
#include "ui/kit/skin_images.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/file_util.h"
#include "support/temp_dir.h"
#include "ui/kit/kit.h"
#include "ui/kit/skin_attributes.h"
#include "ui_kit/kit_fixture.h"

namespace kvx::ui::kit::test {
namespace {

// Adds a temporary folder to the kit fixture, so tests can write and rewrite images without
// touching the package.
class SkinImagesTest : public KitTest {
 protected:
  // Calling this again with the same name overwrites the file, which is how tests change a picture
  // after it was prefetched. PNG is lossless, so the colour reads back exactly.
  QString SolidImage(const char* name, Qt::GlobalColor color) {
    const QString file = QString::fromStdString(kvx::base::JoinPath(folder_.path(), name));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(file));
    return file;
  }

  kvx::test::TempDir folder_;
};

// The centre is away from the edges, and it shows the image only if the image covers the widget
// beyond its own 8 by 8 pixels.
QColor CentreOf(QWidget* widget) {
  const QImage shot = widget->grab().toImage();
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

TEST_F(SkinImagesTest, AControlDrawsItsImageStretchedAndTakesANewOne) {
  QWidget widget;
  widget.resize(40, 30);
  SetBackgroundImage(&widget, SolidImage("red.png", Qt::red));
  EXPECT_EQ(CentreOf(&widget), QColor(Qt::red));
  SetBackgroundImage(&widget, SolidImage("blue.png", Qt::blue));
  EXPECT_EQ(CentreOf(&widget), QColor(Qt::blue)) << "the second image replaces the first";
}

TEST_F(SkinImagesTest, APrefetchedPictureIsTakenOnceThenTheFileIsReadAgain) {
  const QString first = SolidImage("first.png", Qt::green);
  const QString second = SolidImage("second.png", Qt::red);
  PrefetchImages({first, second});
  // Files decode in order: once the second is there, so is the first.
  EXPECT_EQ(TakeImage(second).pixelColor(0, 0), QColor(Qt::red));
  // Changes the file after decoding. Green below therefore comes from the prefetched picture, and
  // blue from reading the file again.
  SolidImage("first.png", Qt::blue);
  EXPECT_EQ(TakeImage(first).pixelColor(0, 0), QColor(Qt::green)) << "decoded before the change";
  EXPECT_EQ(TakeImage(first).pixelColor(0, 0), QColor(Qt::blue)) << "taken already: read again";
  EXPECT_TRUE(TakeImage(first + "-missing").isNull());
}

TEST_F(SkinImagesTest, ATakeWaitsForTheHelperToListItsFiles) {
  const QString file = SolidImage("late.png", Qt::blue);
  // This form takes a function that lists the files, run by the helper. The file is blue at first
  // and turns green after the delay, so a take that did not wait would return blue.
  PrefetchImages([this] {
    // Listing takes its time; the picture is what the file holds after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return QStringList{SolidImage("late.png", Qt::green)};
  });
  EXPECT_EQ(TakeImage(file).pixelColor(0, 0), QColor(Qt::green))
      << "taken before the list was known: decoded on the spot";
}

TEST_F(SkinImagesTest, LayoutImagesAreReadWithTheirLanguageAndMirrorFlags) {
  StartKit("en");
  const std::vector<LayoutImage> images =
      ReadLayoutImages(kvx::base::JoinPath(Kit::Get().package().ThemeFolder(), "main/skin.xml"));
  auto find = [&](const std::string& name) {
    return std::find_if(images.begin(), images.end(),
                        [&](const LayoutImage& image) { return image.image == name; });
  };
  ASSERT_NE(find("main/bg.png"), images.end());
  EXPECT_TRUE(find("main/bg.png")->mirrors);
  EXPECT_FALSE(find("main/bg.png")->adapts);
  ASSERT_NE(find("main/logo.png"), images.end());
  EXPECT_TRUE(find("main/logo.png")->adapts);
  // A layout that cannot be read gives an empty list, not an error.
  EXPECT_TRUE(ReadLayoutImages(kvx::base::JoinPath(folder_.path(), "none.xml")).empty());
}

// Prefetching has to pick the same file as the loaded window, or the decoded picture would go
// unused. Arabic resolves to the right-to-left variant and English to the plain one.
TEST_F(SkinImagesTest, TheMainWindowShowsThePrefetchedBackgroundOfItsLanguage) {
  for (const char* language : {"en", "ar"}) {
    StartKit(language);
    Kit::Get().PrefetchLayoutImages("main/skin.xml");
    std::string error;
    // Without a host the layout becomes a window of its own, which the caller owns.
    std::unique_ptr<QWidget> main(Kit::Get().LoadLayout("main/skin.xml", nullptr, &error));
    ASSERT_NE(main, nullptr) << error;
    const QString file = BackgroundImageFile(main.get());
    const char* expected = std::string(language) == "ar" ? "/main/bg_rtl.png" : "/main/bg.png";
    EXPECT_TRUE(file.endsWith(expected)) << language << ": " << file.toStdString();
    const QImage shot = main->grab().toImage();
    const QImage image(file);
    // Two pixels in from the left and three up from the bottom in both pictures, a spot where the
    // background shows.
    EXPECT_EQ(shot.pixelColor(2, shot.height() - 3), image.pixelColor(2, image.height() - 3))
        << language << ": the corner shows the background";
    // The window goes before the kit it was built with, and the next round starts anew.
    main.reset();
    Kit::Get().Shutdown();
  }
}

}  // namespace
}  // namespace kvx::ui::kit::test
