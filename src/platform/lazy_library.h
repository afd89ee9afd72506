// A shared library opened at the first use of one of its symbols, for
// libraries the program calls through stand-in functions instead of
// linking them (so that they cost nothing at start-up). The symbols are
// looked up together; when the library or one of them is missing, every
// address is null and one line on stderr says why.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace kvx::platform {

template <size_t N>
class LazyLibrary {
 public:
  // `name` and `symbols` must outlive the object (string literals).
  LazyLibrary(const char* name, const char* const (&symbols)[N]) : name_(name), symbols_(symbols) {}

  // The address of symbols[index]; null when the library is unusable.
  void* Address(size_t index) const {
    std::call_once(loaded_, [this] {
      std::string error;
      if (!LoadLibrarySymbols(name_, symbols_, addresses_, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
      }
    });
    return addresses_[index];
  }

 private:
  const char* name_;
  const char* const (&symbols_)[N];
  mutable std::once_flag loaded_;
  mutable std::array<void*, N> addresses_{};
};

}  // namespace kvx::platform
