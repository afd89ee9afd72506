// Build step: draws the SVG images of a skin package folder to their PNG
// files before the folder is zipped, so that the launcher unpacks them
// ready-made instead of drawing them at its first start of every session.
#include <QByteArray>
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "ui/kit/svg_raster.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvx_skin_raster FOLDER\n");
    return 2;
  }
  // A build machine has no display; drawing into images needs none.
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QGuiApplication application(argc, argv);
  std::string error;
  if (!kvx::ui::kit::RasterizeSvgTree(argv[1], &error)) {
    std::fprintf(stderr, "kvx_skin_raster: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
