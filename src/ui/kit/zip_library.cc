// libzip, loaded when a package is first unpacked rather than when the
// program starts. A start that finds its package unpacked already (every
// start but the first of a session) never needs it, and libzip with the
// crypto library it brings costs the window about two milliseconds before
// its first paint.
//
// The functions below stand in for the libzip functions the kit uses, with
// their names and types; each forwards to the loaded library. The program
// does not export them, so the library's own calls never reach them.
//
// Should the library be missing, every call fails as libzip does on a
// broken archive, and one line on stderr names the library.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/lazy_library.h"

namespace {

#define KVX_ZIP_FUNCTIONS(X)  \
  X(zip_discard)              \
  X(zip_error_fini)           \
  X(zip_error_init)           \
  X(zip_error_strerror)       \
  X(zip_fclose)               \
  X(zip_file_strerror)        \
  X(zip_fopen_index)          \
  X(zip_fread)                \
  X(zip_get_num_entries)      \
  X(zip_open_from_source)     \
  X(zip_source_buffer_create) \
  X(zip_source_free)          \
  X(zip_stat_index)           \
  X(zip_strerror)

enum Function {
#define KVX_ZIP_INDEX(name) k_##name,
  KVX_ZIP_FUNCTIONS(KVX_ZIP_INDEX)
#undef KVX_ZIP_INDEX
      kFunctionCount
};

constexpr const char* kNames[kFunctionCount] = {
#define KVX_ZIP_NAME(name) #name,
    KVX_ZIP_FUNCTIONS(KVX_ZIP_NAME)
#undef KVX_ZIP_NAME
};

const kvx::platform::LazyLibrary<kFunctionCount>& Library() {
  static const kvx::platform::LazyLibrary<kFunctionCount> library(KVX_ZIP_LIBRARY, kNames);
  return library;
}

// The library's function `name`, null when the library is missing.
#define KVX_REAL(name) reinterpret_cast<decltype(&::name)>(Library().Address(k_##name))

constexpr char kMissing[] = "libzip is not available";

}  // namespace

extern "C" {

void zip_discard(zip_t* archive) {
  if (const auto real = KVX_REAL(zip_discard)) real(archive);
}

void zip_error_fini(zip_error_t* error) {
  if (const auto real = KVX_REAL(zip_error_fini)) real(error);
}

void zip_error_init(zip_error_t* error) {
  if (const auto real = KVX_REAL(zip_error_init)) {
    real(error);
  } else {
    std::memset(error, 0, sizeof(*error));
  }
}

const char* zip_error_strerror(zip_error_t* error) {
  const auto real = KVX_REAL(zip_error_strerror);
  return real ? real(error) : kMissing;
}

int zip_fclose(zip_file_t* file) {
  const auto real = KVX_REAL(zip_fclose);
  return real ? real(file) : ZIP_ER_INTERNAL;
}

const char* zip_file_strerror(zip_file_t* file) {
  const auto real = KVX_REAL(zip_file_strerror);
  return real ? real(file) : kMissing;
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  const auto real = KVX_REAL(zip_fopen_index);
  return real ? real(archive, index, flags) : nullptr;
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
  const auto real = KVX_REAL(zip_fread);
  return real ? real(file, buffer, size) : -1;
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  const auto real = KVX_REAL(zip_get_num_entries);
  return real ? real(archive, flags) : -1;
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  const auto real = KVX_REAL(zip_open_from_source);
  return real ? real(source, flags, error) : nullptr;
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t size, int freeData,
                                       zip_error_t* error) {
  if (const auto real = KVX_REAL(zip_source_buffer_create)) {
    return real(data, size, freeData, error);
  }
  if (error != nullptr) error->zip_err = ZIP_ER_INTERNAL;
  return nullptr;
}

void zip_source_free(zip_source_t* source) {
  if (const auto real = KVX_REAL(zip_source_free)) real(source);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  const auto real = KVX_REAL(zip_stat_index);
  return real ? real(archive, index, flags, stat) : -1;
}

const char* zip_strerror(zip_t* archive) {
  const auto real = KVX_REAL(zip_strerror);
  return real ? real(archive) : kMissing;
}

}  // extern "C"
