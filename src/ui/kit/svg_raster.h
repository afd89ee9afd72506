// Drawing the package's SVG images to PNG files beside them, once at the
// design size ("x.png") and once at twice that ("x@2x.png"), which Qt picks
// on a display scaled to 200 %.
#pragma once

#include <string>

class QImage;

namespace kvx::ui::kit {

// Draws every ".svg" below `folder` that lacks one of its two PNG files; an
// SVG whose two PNG files are both there keeps them as they are. False,
// with the file named in `error`, when one is not a valid SVG or a PNG
// cannot be written. Opaque drawings are stored without alpha.
bool RasterizeSvgTree(const std::string& folder, std::string* error);

// True when no pixel of `image` is transparent, even in part.
bool IsOpaque(const QImage& image);

}  // namespace kvx::ui::kit
