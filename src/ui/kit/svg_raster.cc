/*
 * Walks a folder tree and draws each SVG file to two PNG files, at its default size and at twice
 * that. An SVG with both files present is passed over, so a second run over a finished tree draws
 * nothing. The walk stops at the first failure, and PNG files written before it remain.
 */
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
  // A new QImage holds undefined pixels, and the drawing need not cover them all.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Fills the whole image, so the shapes themselves are scaled: a 24x16 drawing at scale 2 is
  // rendered into 48x32 pixels.
  renderer.render(&painter);
  // Painting must have ended before the image is converted or saved.
  painter.end();
  // An opaque drawing is stored without alpha: a smaller file, and one that
  // decodes straight to the format drawn fastest.
  if (IsOpaque(image)) image.convertTo(QImage::Format_RGB32);
  return image.save(QString::fromStdString(out), "PNG");
}

}  // namespace

bool IsOpaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  // qAlpha works on both of these 32-bit layouts, premultiplied or not; other formats are
  // converted to one of them first.
  const QImage argb = image.format() == QImage::Format_ARGB32 ||
                              image.format() == QImage::Format_ARGB32_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(line[x]) != 255) return false;
    }
  }
  return true;
}

bool RasterizeSvgTree(const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!it->is_regular_file(ec) || path.extension() != ".svg") continue;
    const std::string stem = (path.parent_path() / path.stem()).string();
    // Kept apart from `ec`: a PNG that cannot be looked up just counts as missing. If either is
    // missing, both are drawn, and one already there is overwritten.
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
  // The error code makes a failed step end the loop instead of throwing, so it is told from a
  // normal end here.
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace kvx::ui::kit
