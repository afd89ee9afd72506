#include "ui/kit/svg_raster.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <filesystem>
#include <system_error>

namespace kvx::ui::kit {

namespace {

bool Rasterize(QSvgRenderer& renderer, const QSize& size, int scale, const std::string& out) {
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  return image.save(QString::fromStdString(out), "PNG");
}

}  // namespace

bool RasterizeSvgTree(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!it->is_regular_file(ec) || path.extension() != ".svg") continue;
    const std::string stem = (path.parent_path() / path.stem()).string();
    std::error_code ignored;
    if (fs::is_regular_file(stem + ".png", ignored) &&
        fs::is_regular_file(stem + "@2x.png", ignored)) {
      continue;  // drawn at build time, or by the package's author
    }
    QSvgRenderer renderer(QString::fromStdString(path.string()));
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) {
      *error = "not a drawable SVG image: " + path.string();
      return false;
    }
    if (!Rasterize(renderer, size, 1, stem + ".png") ||
        !Rasterize(renderer, size, 2, stem + "@2x.png")) {
      *error = "cannot write the PNG image of " + path.string();
      return false;
    }
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace kvx::ui::kit
