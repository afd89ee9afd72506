// Starting processes and leaving the own executable behind.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/common/command_line.h"
#include "platform/file/win32_text.h"
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace kvx::platform {

bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, int64_t* pid) {
  std::string line;
  if (!common::BuildCommandLine(program, arguments, &line)) return false;
  if (workingFolder.find('\0') != std::string::npos) return false;
  std::wstring application = win32::WideFromUtf8(program);
  std::wstring commandLine = win32::WideFromUtf8(line);
  std::wstring folder = win32::WideFromUtf8(workingFolder);
  if (application.empty() || commandLine.empty()) return false;
  if (!workingFolder.empty() && folder.empty()) return false;
  // The program is named apart from the command line, so that Windows never
  // searches for a program the command line's first word might mean.
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // No handle is inherited: the game sees none of the launcher's files.
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (pid != nullptr) *pid = static_cast<int64_t>(process.dwProcessId);
  return true;
}

void DeleteSelfAndExit() {
  // A running executable cannot be deleted on Windows, but it can be
  // renamed: it is moved aside (its name is free at once) and removed at
  // the next restart where the system allows that.
  std::wstring self = win32::WideFromUtf8(ExecutablePath());
  if (!self.empty()) {
    std::wstring aside = self + L"." + std::to_wstring(::GetCurrentProcessId()) + L".old";
    if (::MoveFileExW(self.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      ::MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
  }
  std::fflush(nullptr);
  ::ExitProcess(0);
}

}  // namespace kvx::platform
