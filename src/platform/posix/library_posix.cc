/*
 * Opens a shared library and looks up a list of symbols, storing each address at the index of its
 * name. The result is all or nothing: on failure every address is null and error, which must not
 * be a null pointer, says why.
 */
#include <dlfcn.h>

#include <algorithm>

#include "platform/platform.h"

namespace kvx::platform {

bool LoadLibrarySymbols(const char* name, std::span<const char* const> symbols,
                        std::span<void*> addresses, std::string* error) {
  std::fill(addresses.begin(), addresses.end(), nullptr);
  if (addresses.size() != symbols.size()) {
    *error = "symbol list and address list differ in length";
    return false;
  }
  // Never closed: handles and callbacks of the library live until exit.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    *error = std::string("cannot load ") + name + ": " + (reason ? reason : "unknown reason");
    return false;
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    void* address = dlsym(library, symbols[i]);
    if (address == nullptr) {
      // With three symbols and the last one missing, the two already found are cleared again.
      std::fill(addresses.begin(), addresses.end(), nullptr);
      *error = std::string(name) + " has no " + symbols[i];
      return false;
    }
    addresses[i] = address;
  }
  return true;
}

}  // namespace kvx::platform
