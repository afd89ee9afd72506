#include "app/startup_mark.h"

#include <stdlib.h>
#include <time.h>

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <cstdio>

namespace kvx::app {

namespace {

class FirstPaintMark : public QObject {
 public:
  FirstPaintMark(QWidget* window, const char* path) : QObject(window), path_(path) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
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
};

}  // namespace

void WatchFirstPaint(QWidget* window) {
  const char* path = getenv("KVX_STARTUP_MARK");
  if (path == nullptr || *path == '\0') return;
  window->installEventFilter(new FirstPaintMark(window, path));
}

}  // namespace kvx::app
