// Banner images named by address: fetched through the download engine from
// a real HTTP server, kept in the cache folder, and left out when anything
// goes wrong.
#include "ui/remote_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>

#include "base/file_util.h"
#include "download/http_downloader.h"
#include "download/test_file_server.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

// Drives RemoteImages with a fetch callback that queues requests on the fixture's engine, which
// moves them only while Settle steps it on the test's thread. The tests call Show, let Settle
// deliver the answer where one is due, then read the slot's pixmap and the cache folder. fetches_
// counts requests made and pending_ those still unanswered, which tells a cache hit or a refused
// address from a download that failed.
std::string PngBytes(const QColor& color) {
  QImage image(8, 4, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class RemoteImagesTest : public UiTest {
 protected:
  RemoteImagesTest() {
    download::DownloaderConfig config;
    config.saveFolder = env_.Join("launcher/save");
    engine_->InitDownloader(std::move(config));
    server_.AddFile("ok.png", PngBytes(Qt::red));
    server_.AddFile("text.png", "not an image");
    server_.AddFile("gone.png", "", 404);
    server_.AddFile("broken.png", PngBytes(Qt::blue), 500);
    slot_.setFixedSize(40, 20);
  }

  // The engine runs here, on the test's thread, as the worker would run it.
  ImageFetch CountingFetch() {
    return [this](const std::string& url, std::function<void(bool, std::string)> done) {
      // Both counters rise before StartRequest, so pending_ stays balanced even if the answer came
      // during that call.
      ++fetches_;
      ++pending_;
      download::HttpRequest request;
      request.url = url;
      engine_->StartRequest(std::move(request), [this, done](download::HttpResponse response) {
        --pending_;
        // broken.png carries a valid PNG body, so this check, not decoding, has to turn it into a
        // failure.
        done(response.result == CURLE_OK && response.status == 200, std::move(response.body));
      });
    };
  }

  void Settle() {
    // At most 2000 steps of 5 ms, about 10 seconds of waiting, so a lost answer fails the
    // assertion below instead of hanging the test.
    for (int i = 0; i < 2000 && pending_ > 0; ++i) {
      engine_->ProcessTransfers(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(pending_, 0);
    Pump();
  }

  std::string Url(const char* file) const { return server_.BaseUrl("img") + file; }
  std::string CacheFolder() const { return env_.Join("launcher/cache/images"); }

  kvx::test::TestFileServer server_;
  QLabel slot_;
  int fetches_ = 0;
  int pending_ = 0;
};

TEST_F(RemoteImagesTest, FetchedOnceThenShownFromTheCache) {
  {
    RemoteImages images(CacheFolder(), CountingFetch());
    images.Show(&slot_, Url("ok.png"));
    EXPECT_TRUE(slot_.pixmap().isNull());  // not there yet
    Settle();
    ASSERT_FALSE(slot_.pixmap().isNull());
    // The source is 8 by 4 pixels, so row 5 exists only if the image was enlarged for the 40 by 20
    // slot.
    EXPECT_EQ(slot_.pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(base::FileExists(images.CachePath(Url("ok.png"))));
  }
  RemoteImages later(CacheFolder(), CountingFetch());
  QLabel other;
  other.setFixedSize(40, 20);
  // No Settle follows: a cached image has to be in the label by the time Show returns.
  later.Show(&other, Url("ok.png"));
  EXPECT_FALSE(other.pixmap().isNull());
  EXPECT_EQ(fetches_, 1);
}

TEST_F(RemoteImagesTest, FailedImagesLeaveTheSlotEmpty) {
  RemoteImages images(CacheFolder(), CountingFetch());
  for (const char* file : {"gone.png", "broken.png", "text.png", "missing.png"}) {
    SCOPED_TRACE(file);
    slot_.setPixmap(QPixmap(4, 4));  // an old image goes away
    images.Show(&slot_, Url(file));
    Settle();
    EXPECT_TRUE(slot_.pixmap().isNull());
    EXPECT_FALSE(base::FileExists(images.CachePath(Url(file))));
  }
  // A server that is not there at all.
  images.Show(&slot_, "http://127.0.0.1:1/nothing.png");
  Settle();
  EXPECT_TRUE(slot_.pixmap().isNull());
  // Four files and the dead server make 5, so no failure was retried or answered from the cache.
  EXPECT_EQ(fetches_, 5);
}

TEST_F(RemoteImagesTest, SlotGoneBeforeTheImageArrives) {
  RemoteImages images(CacheFolder(), CountingFetch());
  auto* slot = new QLabel;
  slot->setFixedSize(10, 10);
  images.Show(slot, Url("ok.png"));
  // The request is still pending here, so its answer arrives after the label is gone.
  delete slot;
  Settle();
  // The image is still kept for next time.
  EXPECT_TRUE(base::FileExists(images.CachePath(Url("ok.png"))));
}

TEST_F(RemoteImagesTest, PackageImagesLoadDirectlyAndOtherSchemesNever) {
  StartWindow();
  RemoteImages images(CacheFolder(), CountingFetch());
  images.Show(&slot_, "main/banner_embers.png");
  EXPECT_FALSE(slot_.pixmap().isNull());
  // The slot still holds the banner, so the first refusal also has to clear it.
  for (const char* image : {"file:///etc/hostname", "ftp://127.0.0.1/a.png", "../../secret.png",
                            "main/no_such_image.png"}) {
    SCOPED_TRACE(image);
    images.Show(&slot_, image);
    Settle();
    EXPECT_TRUE(slot_.pixmap().isNull());
  }
  EXPECT_EQ(fetches_, 0);
}

}  // namespace
}  // namespace kvx::ui::test
