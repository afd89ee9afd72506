// Helpers shared by the Win32 implementation files of the platform layer.
// Internal: nothing outside src/platform/win32 includes this.
#pragma once

#include <windows.h>

#include <string>

namespace kvx::platform::win32 {

// A string value of the registry (REG_SZ, or REG_EXPAND_SZ expanded) in
// UTF-8; empty when the key or value is missing or not a string. `flags`
// adds RRF_ flags (such as RRF_SUBKEY_WOW6464KEY).
std::string ReadRegistryString(HKEY root, const wchar_t* subkey, const std::wstring& value,
                               DWORD flags = 0);

// An environment variable in UTF-8 (read as UTF-16, so that a folder with
// any name comes through); empty when it is not set.
std::string EnvironmentVariable(const wchar_t* name);

// The per-user local application data folder (%LOCALAPPDATA%), no trailing
// separator; empty when the system cannot say.
std::string LocalAppDataFolder();

// A name usable as one path component and as a kernel object's name:
// non-empty, no '\\' or '/', no NUL, not "." or "..", at most 200 bytes.
bool IsPlainName(const std::string& name);

// Owns one kernel handle and closes it on scope exit.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace kvx::platform::win32
