/*
 * Turns a UI file into a live widget tree. LoadLayoutFile opens the file, constructs the loader
 * while the library paths are emptied, then loads; during the load QUiLoader calls back into
 * createWidget, where the web view tag is diverted to the factory.
 */
#include "ui/kit/layout_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QUiLoader>
#include <QWidget>
#include <memory>

namespace kvx::ui::kit {

namespace {

constexpr char kWebViewTag[] = "CefControl";

// Designer plugins would let a package pull code into the launcher, and
// QUiLoader loads them from the library paths as soon as it is constructed,
// so the paths are empty while it is.
class EmptyLibraryPaths {
 public:
  // The library paths are process-wide, so the old list must be saved before it is cleared; the
  // destructor puts it back even when construction of the loader throws.
  EmptyLibraryPaths() : saved_(QCoreApplication::libraryPaths()) {
    QCoreApplication::setLibraryPaths({});
  }
  ~EmptyLibraryPaths() { QCoreApplication::setLibraryPaths(saved_); }
  EmptyLibraryPaths(const EmptyLibraryPaths&) = delete;
  EmptyLibraryPaths& operator=(const EmptyLibraryPaths&) = delete;

 private:
  QStringList saved_;
};

class SkinUiLoader : public QUiLoader {
 public:
  // Keeps a reference, so the factory must outlive the loader.
  explicit SkinUiLoader(const WebViewFactory& factory) : factory_(factory) { clearPluginPaths(); }

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className != QLatin1String(kWebViewTag)) {
      return QUiLoader::createWidget(className, parent, name);
    }
    // An unset factory and one that returns null both end in a plain QWidget.
    QWidget* widget = factory_ ? factory_(parent, name) : nullptr;
    if (widget == nullptr) widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
  }

 private:
  const WebViewFactory& factory_;
};

}  // namespace

QWidget* LoadLayoutFile(const QString& file, QWidget* parent, const WebViewFactory& webViewFactory,
                        std::string* error) {
  QFile device(file);
  if (!device.open(QIODevice::ReadOnly)) {
    *error = "cannot open the layout " + file.toStdString();
    return nullptr;
  }
  // Declared outside the block so that the loader outlives the guard.
  std::unique_ptr<SkinUiLoader> loader;
  {
    EmptyLibraryPaths noPlugins;
    loader = std::make_unique<SkinUiLoader>(webViewFactory);
  }
  QWidget* widget = loader->load(&device, parent);
  if (widget == nullptr) {
    *error =
        "cannot load the layout " + file.toStdString() + ": " + loader->errorString().toStdString();
  }
  return widget;
}

}  // namespace kvx::ui::kit
