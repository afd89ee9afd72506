#include <windows.h>

#include <algorithm>

#include "platform/file/file.h"
#include "platform/file/win32_text.h"
#include "platform/platform.h"

namespace kvx::platform {

bool LoadLibrarySymbols(const char* name, std::span<const char* const> symbols,
                        std::span<void*> addresses, std::string* error) {
  std::fill(addresses.begin(), addresses.end(), nullptr);
  if (addresses.size() != symbols.size()) {
    *error = "symbol list and address list differ in length";
    return false;
  }
  std::wstring wide = win32::WideFromUtf8(name);
  // The program's folder and the system's, never the working folder: a DLL
  // planted beside a document must not be loaded.
  HMODULE library = wide.empty()
                        ? nullptr
                        : ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  // Never freed: handles and callbacks of the library live until exit.
  if (library == nullptr) {
    *error =
        std::string("cannot load ") + name + ": " + ErrorText(static_cast<int>(::GetLastError()));
    return false;
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    void* address = reinterpret_cast<void*>(::GetProcAddress(library, symbols[i]));
    if (address == nullptr) {
      std::fill(addresses.begin(), addresses.end(), nullptr);
      *error = std::string(name) + " has no " + symbols[i];
      return false;
    }
    addresses[i] = address;
  }
  return true;
}

}  // namespace kvx::platform
