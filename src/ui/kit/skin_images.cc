/*
 * Decodes image files on one helper thread and paints them as widget backgrounds from an event
 * filter. SetBackgroundImage only records a file name; the first paint calls TakeImage, which
 * moves the picture out of the shared Prefetch or decodes it on the calling thread. Helper and
 * takers share the pending list, the decoded map and the listed flag under one mutex, and a
 * condition variable tells takers of progress. Pictures are found by exact file name, so a
 * prefetch must list the name that ImageFileForScreen will choose.
 */
#include "ui/kit/skin_images.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "ui/kit/svg_raster.h"

namespace kvx::ui::kit {

namespace {

constexpr char kImageFileProperty[] = "kvxBackgroundImageFile";

QImage Decode(const QString& file) {
  QImageReader reader(file);
  QImage image = reader.read();
  if (image.isNull()) return image;
  // The format the raster engine draws without converting at every paint.
  // An image with alpha but no transparent pixel becomes opaque here, on
  // the helper thread; QPixmap::fromImage would otherwise scan it for that
  // on the UI thread.
  if (image.hasAlphaChannel() && !IsOpaque(image)) {
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  } else {
    image.convertTo(QImage::Format_RGB32);
  }
  // With the ratio set, a 200x100 pixel "@2x" file reports a device-independent size of 100x50.
  if (QFileInfo(file).completeBaseName().endsWith(QLatin1String("@2x"))) {
    image.setDevicePixelRatio(2.0);
  }
  return image;
}

// One batch of files decoded in order on one helper thread.
class Prefetch {
 public:
  // Destroying a std::thread that is still joinable ends the process, so the helper is waited for.
  ~Prefetch() { Join(); }

  void Start(std::function<QStringList()> listFiles) {
    // Blocks until the earlier batch is decoded. Afterwards no helper touches the members, and
    // thread_ may be assigned again.
    Join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      decoded_.clear();
      pending_.clear();
      // Cleared before the thread exists, so a take that comes before the list is known waits
      // instead of decoding the file a second time.
      listed_ = false;
    }
    try {
      thread_ = std::thread([this, listFiles = std::move(listFiles)] { Run(listFiles); });
    } catch (const std::system_error&) {
      // No helper: every take decodes on the spot.
      std::lock_guard<std::mutex> lock(mutex_);
      listed_ = true;
    }
  }

  // False when `file` was not prefetched.
  bool Take(const QString& file, QImage* image) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for the list and then for this one file, not for the whole batch. A file that is not
    // in the list gets through as soon as the list is known, and the take returns false.
    done_.wait(lock, [&] { return listed_ && !pending_.contains(file); });
    const auto found = decoded_.find(file);
    if (found == decoded_.end()) return false;
    *image = std::move(found->second);
    // A picture is handed out once; a second take of the same file returns false and TakeImage
    // decodes it again. An unreadable file is stored as a null image and still counts as found, so
    // it is not tried twice.
    decoded_.erase(found);
    return true;
  }

  void Forget() {
    // Joining comes first, since a running helper would go on adding pictures after the map was
    // cleared.
    Join();
    std::lock_guard<std::mutex> lock(mutex_);
    decoded_.clear();
  }

 private:
  void Run(const std::function<QStringList()>& listFiles) {
    // Runs without the lock, as listing may take long. The callable must not throw: an exception
    // leaving the thread function ends the process.
    const QStringList files = listFiles();
    {
      std::lock_guard<std::mutex> listed(mutex_);
      pending_ = files;
      listed_ = true;
      done_.notify_all();
    }
    for (const QString& file : files) {
      QImage image = Decode(file);
      // Locked only after decoding, so takers are not held up by it. Removal and storing share one
      // lock, so no taker finds the file neither pending nor decoded. A file listed twice stays
      // pending until its second decode.
      std::lock_guard<std::mutex> done(mutex_);
      pending_.removeOne(file);
      decoded_[file] = std::move(image);
      done_.notify_all();
    }
  }

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::mutex mutex_;
  std::condition_variable done_;
  bool listed_ = true;  // false while the helper lists the files
  QStringList pending_;
  std::map<QString, QImage> decoded_;
  std::thread thread_;
};

Prefetch& SharedPrefetch() {
  static Prefetch prefetch;
  return prefetch;
}

// Paints the widget's image before the widget's own painting.
class BackgroundPainter : public QObject {
 public:
  BackgroundPainter(QWidget* widget, QString file) : QObject(widget), file_(std::move(file)) {}

  void SetFile(QString file) {
    file_ = std::move(file);
    pixmap_ = QPixmap();
    loaded_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    if (!loaded_) {
      // Set whatever the result, so an unreadable file is not tried again at every paint. The
      // pixmap is made here because QPixmap belongs to the UI thread; the helper produces only
      // QImage.
      loaded_ = true;
      pixmap_ = QPixmap::fromImage(TakeImage(file_));
    }
    if (!pixmap_.isNull()) {
      auto* widget = static_cast<QWidget*>(watched);
      // The painter's scope ends before the widget's own paint event runs, as two painters cannot
      // be active on one widget. Returning false below lets that event go on, over the image.
      QPainter painter(widget);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawPixmap(widget->rect(), pixmap_);
    }
    return false;
  }

 private:
  QString file_;
  QPixmap pixmap_;
  bool loaded_ = false;
};

}  // namespace

qreal ScreenPixelRatio() { return qApp == nullptr ? 1.0 : qApp->devicePixelRatio(); }

QString ImageFileForScreen(const QString& file) {
  return ImageFileForScreen(file, ScreenPixelRatio());
}

QString ImageFileForScreen(const QString& file, qreal pixelRatio) {
  if (pixelRatio <= 1.0) return file;
  const QFileInfo info(file);
  const QString dense = info.path() + QLatin1Char('/') + info.completeBaseName() +
                        QLatin1String("@2x.") + info.suffix();
  return QFileInfo::exists(dense) ? dense : file;
}

void PrefetchImages(const QStringList& files) {
  SharedPrefetch().Start([files] { return files; });
}

void PrefetchImages(std::function<QStringList()> listFiles) {
  SharedPrefetch().Start(std::move(listFiles));
}

QImage TakeImage(const QString& file) {
  QImage image;
  if (!SharedPrefetch().Take(file, &image)) image = Decode(file);
  return image;
}

void ForgetPrefetchedImages() { SharedPrefetch().Forget(); }

void SetBackgroundImage(QWidget* widget, const QString& file) {
  const QString chosen = ImageFileForScreen(file);
  widget->setProperty(kImageFileProperty, chosen);
  // Not a Q_OBJECT class: findChild() would not tell it from other children.
  for (QObject* child : widget->children()) {
    // An existing painter is given the new file; a second filter would draw a second image on the
    // same widget.
    if (auto* painter = dynamic_cast<BackgroundPainter*>(child)) {
      painter->SetFile(chosen);
      widget->update();
      return;
    }
  }
  // The widget is the painter's QObject parent and deletes it, so nobody else has to.
  widget->installEventFilter(new BackgroundPainter(widget, chosen));
  widget->update();
}

QString BackgroundImageFile(const QWidget* widget) {
  return widget->property(kImageFileProperty).toString();
}

}  // namespace kvx::ui::kit
