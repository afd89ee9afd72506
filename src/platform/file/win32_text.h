// UTF-8 inside the launcher, UTF-16 at every Win32 call: the conversions.
// Windows only; the platform layer's Win32 files use them.
#pragma once

#include <string>

namespace kvx::platform::win32 {

// Invalid UTF-8 gives an empty string (and no Win32 call is then made with
// a path that names some other file).
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace kvx::platform::win32
