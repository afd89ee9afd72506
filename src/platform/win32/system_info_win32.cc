// Identity values of the machine and the user's session, from the registry
// values and calls Windows keeps them in.
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock's headers, which it would otherwise precede with the old one.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/file/win32_text.h"
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace kvx::platform {
namespace {

// The identifier is read into a fixed buffer of 260 units (259 characters
// and a terminator); longer values are cut the same way.
constexpr size_t kMachineGuidMax = 259;

std::string Trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// RtlGetVersion tells the true version; GetVersionEx answers what the
// program's manifest claims to support.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

bool StartWinsock() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    WSADATA data;
    started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

}  // namespace

std::string MachineGuid() {
  // The 64-bit view: a 32-bit view would read another (redirected) key.
  std::string id =
      Trimmed(win32::ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                                        L"MachineGuid", RRF_SUBKEY_WOW6464KEY));
  return id.substr(0, std::min(id.size(), kMachineGuidMax));
}

std::string OsProductName() {
  return Trimmed(win32::ReadRegistryString(HKEY_LOCAL_MACHINE,
                                           L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                           L"ProductName", RRF_SUBKEY_WOW6464KEY));
}

std::string OsVersion() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(ntdll ? ::GetProcAddress(ntdll, "RtlGetVersion") : nullptr));
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) return "0.0.0";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

std::string CpuName() {
  return Trimmed(win32::ReadRegistryString(HKEY_LOCAL_MACHINE,
                                           L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                           L"ProcessorNameString"));
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return {};
  return win32::Utf8FromWide(std::wstring(name, size));
}

uint64_t PhysicalMemoryBytes() {
  ULONGLONG kilobytes = 0;
  if (::GetPhysicallyInstalledSystemMemory(&kilobytes) && kilobytes > 0) return kilobytes * 1024u;
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

std::string LocalIpAddress() {
  if (!StartWinsock()) return {};
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0) return {};
  ADDRINFOA hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOA* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return {};
  std::string address;
  char text[INET_ADDRSTRLEN] = {};
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (found->ai_family == AF_INET &&
      ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) != nullptr) {
    address = text;
  }
  ::freeaddrinfo(found);
  return address;
}

}  // namespace kvx::platform
