/*
 * Fills labels with images from the skin package, the disk cache or the network, in a fixed order:
 * clear the slot, try the local source, then fetch. A fetched image is decoded and cached on the
 * fetching thread, and only the finished QImage is posted to the UI thread, where pixmaps are
 * made.
 */
#include "ui/remote_images.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QUrl>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "ui/open_link.h"

namespace kvx::ui {

RemoteImages::RemoteImages(std::string cacheFolder, ImageFetch fetch)
    : cacheFolder_(std::move(cacheFolder)), fetch_(std::move(fetch)) {}

RemoteImages::~RemoteImages() = default;

std::string RemoteImages::CachePath(const std::string& url) const {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Md5).toHex();
  return base::JoinPath(cacheFolder_, digest.toStdString());
}

void RemoteImages::Show(QLabel* slot, const std::string& image) {
  if (slot == nullptr) return;
  SetSlotImage(slot, QImage());
  const QUrl url(QString::fromStdString(image));
  if (!IsBrowserUrl(url)) {
    // Package images never leave the package: no scheme, no folder escape.
    if (url.scheme().isEmpty() && image.find("..") == std::string::npos) {
      // For example "main/banner.png" is loaded as "skin:main/banner.png".
      SetSlotImage(slot, QImage(QString::fromStdString("skin:" + image)));
    }
    return;
  }
  const std::string cached = CachePath(image);
  QImage fromCache(QString::fromStdString(cached));
  // A null image means the cache file is absent or cannot be decoded; either way the fetch below
  // may replace it.
  if (!fromCache.isNull()) {
    SetSlotImage(slot, fromCache);
    return;
  }
  if (!fetch_) return;
  QPointer<QLabel> target(slot);
  std::weak_ptr<int> alive = alive_;
  const std::string folder = cacheFolder_;
  fetch_(image, [target, alive, folder, cached](bool ok, std::string body) {
    // Off the UI thread: decode and keep it here, hand over only the image.
    QImage decoded;
    if (!ok || !decoded.loadFromData(QByteArray::fromStdString(body))) return;
    // Only a body that decoded is kept. A failed write costs just the cache entry: the image is
    // still shown.
    if (base::CreateFolderTree(folder)) base::WriteFileAtomic(cached, body);
    base::PostTask(base::kUiThreadId, [target, alive, decoded] {
      if (alive.expired() || target == nullptr) return;
      SetSlotImage(target, decoded);
    });
  });
}

void SetSlotImage(QLabel* slot, const QImage& image) {
  if (image.isNull()) {
    slot->setPixmap(QPixmap());
    return;
  }
  // Scale in device pixels to stay sharp: a 200x100 slot at ratio 1.5 gets a 300x150 pixmap that
  // still covers 200x100.
  const qreal ratio = slot->devicePixelRatioF();
  QPixmap pixmap = QPixmap::fromImage(
      image.scaled(slot->size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(ratio);
  slot->setPixmap(pixmap);
}

}  // namespace kvx::ui
