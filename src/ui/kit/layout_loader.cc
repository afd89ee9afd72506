#include "ui/kit/layout_loader.h"

#include <QFile>
#include <QUiLoader>
#include <QWidget>

namespace kvx::ui::kit {

namespace {

constexpr char kWebViewTag[] = "CefControl";

class SkinUiLoader : public QUiLoader {
 public:
  explicit SkinUiLoader(const WebViewFactory& factory) : factory_(factory) {
    // Designer plugins would let a package pull code into the launcher.
    clearPluginPaths();
  }

  QWidget* createWidget(const QString& class_name, QWidget* parent,
                        const QString& name) override {
    if (class_name != QLatin1String(kWebViewTag)) {
      return QUiLoader::createWidget(class_name, parent, name);
    }
    QWidget* widget = factory_ ? factory_(parent, name) : nullptr;
    if (widget == nullptr) widget = new QWidget(parent);
    widget->setObjectName(name);
    return widget;
  }

 private:
  const WebViewFactory& factory_;
};

}  // namespace

QWidget* LoadLayoutFile(const QString& file, QWidget* parent, const WebViewFactory& web_view_factory,
                        std::string* error) {
  QFile device(file);
  if (!device.open(QIODevice::ReadOnly)) {
    *error = "cannot open the layout " + file.toStdString();
    return nullptr;
  }
  SkinUiLoader loader(web_view_factory);
  QWidget* widget = loader.load(&device, parent);
  if (widget == nullptr) {
    *error = "cannot load the layout " + file.toStdString() + ": " +
             loader.errorString().toStdString();
  }
  return widget;
}

}  // namespace kvx::ui::kit
