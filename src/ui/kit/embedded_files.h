// Files linked into the program at build time: the built-in skin package and
// the font faces. Names are the file names ("resources.zip", "LomaN.ttf").
#pragma once

#include <span>
#include <string_view>

namespace kvx::ui::kit {

// The bytes of the embedded file `name`; empty when there is none.
std::span<const unsigned char> EmbeddedFile(std::string_view name);

}  // namespace kvx::ui::kit
