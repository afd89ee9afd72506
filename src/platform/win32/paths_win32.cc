// Executable location, working directory, free space, the clock and the
// per-user folders, from their Win32 sources.
#include <windows.h>
// Needs the types of <windows.h>.
#include <shellapi.h>

#include <filesystem>
#include <string>

#include "platform/file/file.h"
#include "platform/file/win32_text.h"
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace kvx::platform {

using win32::Utf8FromWide;
using win32::WideFromUtf8;

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A full buffer means the path was cut (long paths reach 32767 units).
    if (length < buffer.size()) {
      buffer.resize(length);
      return Utf8FromWide(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  return path.substr(0, separator + 1);
}

bool SetWorkingDirectory(const std::string& folder) {
  std::wstring wide = WideFromUtf8(folder);
  return !wide.empty() && ::SetCurrentDirectoryW(wide.c_str()) != 0;
}

std::string WorkingDirectory() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return {};
  buffer.resize(length);
  return Utf8FromWide(buffer);
}

char PathSeparator() { return kPathSeparator; }

std::string ExecutableName(const std::string& base) { return base + ".exe"; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

bool FreeDiskSpace(const std::string& path, uint64_t* bytes) {
  if (bytes == nullptr) return false;
  std::filesystem::path current = PathFromUtf8(path.empty() ? std::string(".") : path);
  // Walk up to the nearest folder that exists: the volume of a folder that
  // is about to be created is the volume of its existing parent.
  for (;;) {
    ULARGE_INTEGER available = {};
    if (::GetDiskFreeSpaceExW(current.c_str(), &available, nullptr, nullptr) != 0) {
      *bytes = available.QuadPart;
      return true;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND &&
        error != ERROR_DIRECTORY && error != ERROR_INVALID_NAME) {
      return false;
    }
    std::filesystem::path parent = current.parent_path();
    if (parent.empty()) parent = ".";
    if (parent == current) return false;
    current = parent;
  }
}

uint64_t TickCountMs() { return ::GetTickCount64(); }

std::string FontsFolder() {
  // Where Windows 10 (1809) and later install a user's own fonts.
  std::string local = win32::LocalAppDataFolder();
  return local.empty() ? std::string() : local + "\\Microsoft\\Windows\\Fonts";
}

std::string RuntimeFolder() {
  // Locks and message endpoints are kernel objects and windows here; the
  // folder holds only files of the session (the skin cache, trust files).
  std::string folder = win32::EnvironmentVariable(L"KVX_RUNTIME_DIR");
  if (folder.empty()) {
    std::string local = win32::LocalAppDataFolder();
    if (local.empty()) return {};
    folder = local + "\\KVX\\runtime";
  }
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  std::error_code ignored;
  std::filesystem::create_directories(PathFromUtf8(folder), ignored);
  return std::filesystem::is_directory(PathFromUtf8(folder), ignored) ? folder : std::string();
}

}  // namespace kvx::platform
