/*
 * Text from the registry, the environment and the known folders is read here as UTF-16 and handed
 * on as UTF-8. Failure comes back as an empty string, so a caller cannot tell a missing value from
 * an empty one. The name check stands apart and asks the system nothing.
 */
#include "platform/win32/win32_util.h"

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/file/win32_text.h"

namespace kvx::platform::win32 {

std::string ReadRegistryString(HKEY root, const wchar_t* subkey, const std::wstring& value,
                               DWORD flags) {
  // REG_EXPAND_SZ values come expanded, as REG_SZ (asking for the expand
  // type itself is refused unless expansion is turned off).
  const DWORD type = RRF_RT_REG_SZ | flags;
  DWORD bytes = 0;
  if (::RegGetValueW(root, subkey, value.c_str(), type, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return {};
  }
  // The value may grow between the two calls; one more try covers that.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // One unit more than reported: 10 bytes give 6 units, so the second call is offered 12 bytes.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    LSTATUS status = ::RegGetValueW(root, subkey, value.c_str(), type, nullptr, text.data(), &size);
    if (status == ERROR_SUCCESS) {
      // Cuts at the first NUL, which drops the terminator and the spare unit.
      text.resize(wcsnlen(text.c_str(), text.size()));
      return Utf8FromWide(text);
    }
    if (status != ERROR_MORE_DATA) return {};
    bytes = size;
  }
  return {};
}

std::string EnvironmentVariable(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  // The first call counted the terminator and this one does not on success, so a length of `size`
  // or more means the variable grew in between.
  DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return Utf8FromWide(value);
}

std::string LocalAppDataFolder() {
  wchar_t* path = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path)) &&
      path != nullptr) {
    folder = Utf8FromWide(path);
  }
  ::CoTaskMemFree(path);
  return folder;
}

bool IsPlainName(const std::string& name) {
  // The explicit length 3 keeps the NUL in the searched set; a plain literal would end before it.
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/\0", 3)) == std::string::npos;
}

}  // namespace kvx::platform::win32
