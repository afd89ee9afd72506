// A bare Qt window of the launcher's size with one label: the least a Qt
// program does before its first paint. Writes the first-paint moment like
// the launcher does ($KVX_STARTUP_MARK).
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

class Window : public QWidget {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint && !marked_) {
      marked_ = true;
      // Like the launcher: the mark comes once the first paint pass is over.
      QMetaObject::invokeMethod(
          this, [] { Mark(); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
  }

 private:
  static void Mark() {
    const char* path = getenv("KVX_STARTUP_MARK");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (path == nullptr) return;
    if (FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(file);
    }
  }

  bool marked_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window window;
  window.resize(1340, 750);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Bare window")));
  window.show();
  return app.exec();
}
