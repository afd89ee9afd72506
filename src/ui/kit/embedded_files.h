// Files linked into the program at build time: the built-in skin package and
// the font faces. Names are the file names ("resources.zip", "LomaN.ttf").
#pragma once

#include <span>
#include <string_view>

namespace kvx::ui::kit {

// The bytes of the embedded file `name`; empty when there is none.
std::span<const unsigned char> EmbeddedFile(std::string_view name);
// The MD5 of those bytes (32 lower-case hexadecimal digits), taken at build
// time; empty when there is no such file.
std::string_view EmbeddedFileMd5(std::string_view name);

}  // namespace kvx::ui::kit
