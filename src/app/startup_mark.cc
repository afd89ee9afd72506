#include "app/startup_mark.h"

#include <stdlib.h>
#include <time.h>

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <cstdio>

#include "ui/main_form.h"

namespace kvx::app {

namespace {

// Writes the time of the end of the first paint pass of `window` that
// `ready` allows.
class PaintMark : public QObject {
 public:
  PaintMark(QWidget* window, const char* path, bool (*ready)(QWidget*))
      : QObject(window), path_(path), ready_(ready) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && ready_(static_cast<QWidget*>(watched))) {
      // The children paint in the same pass, right after the window: the
      // mark comes once that pass is over.
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this, [this] { Mark(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Mark() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* file = std::fopen(path_, "w")) {
      std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(file);
    }
    deleteLater();
  }

  const char* path_;
  bool (*ready_)(QWidget*);
};

bool AnyPaint(QWidget*) { return true; }

bool ContentBuilt(QWidget* window) { return window->property(ui::kContentBuiltProperty).toBool(); }

}  // namespace

void WatchFirstPaint(QWidget* window) {
  const char* path = getenv("KVX_STARTUP_MARK");
  if (path != nullptr && *path != '\0') {
    window->installEventFilter(new PaintMark(window, path, &AnyPaint));
  }
  const char* content = getenv("KVX_CONTENT_MARK");
  if (content != nullptr && *content != '\0') {
    window->installEventFilter(new PaintMark(window, content, &ContentBuilt));
  }
}

}  // namespace kvx::app
