// Login autostart through the per-user Run key: the value `name` holds the
// quoted program path.
#include <windows.h>

#include "platform/file/win32_text.h"
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace kvx::platform {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool IsUsableValueName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos && name.size() <= 200 &&
         !win32::WideFromUtf8(name).empty();
}

}  // namespace

int SetAutoStartEntry(const std::string& name, const std::string& command) {
  if (!IsUsableValueName(name) || command.empty() ||
      command.find_first_of(std::string("\"\0", 2)) != std::string::npos) {
    return -1;
  }
  if (ReadAutoStartEntry(name) == command) return 0;
  // Quoted, so that a path with spaces is one program and not a program
  // followed by arguments.
  std::wstring data = win32::WideFromUtf8("\"" + command + "\"");
  if (data.empty()) return -1;
  LSTATUS status =
      ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, win32::WideFromUtf8(name).c_str(), REG_SZ,
                        data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  return status == ERROR_SUCCESS ? 1 : -1;
}

bool RemoveAutoStartEntry(const std::string& name) {
  if (!IsUsableValueName(name)) return false;
  LSTATUS status =
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, win32::WideFromUtf8(name).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::string ReadAutoStartEntry(const std::string& name) {
  if (!IsUsableValueName(name)) return {};
  std::string value =
      win32::ReadRegistryString(HKEY_CURRENT_USER, kRunKey, win32::WideFromUtf8(name));
  // Our own entries hold one quoted program path; give it back unquoted.
  // Anything else is returned as written, so it never equals a plain path.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
      value.find('"', 1) == value.size() - 1) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace kvx::platform
