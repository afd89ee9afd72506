// Identity values of the machine and the user's session.
#include <arpa/inet.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

#include "base/file_util.h"
#include "platform/platform.h"
#include "platform/posix/system_info_parse.h"

namespace kvx::platform {
namespace {

// The identifier was read into a fixed buffer of 260 units (259 characters
// and a terminator); longer values are cut the same way.
constexpr size_t kMachineGuidMax = 259;

// The first path that can be read wins, whatever it contains; later paths are tried only after a
// failed read.
std::string ReadFirstFile(std::initializer_list<const char*> paths) {
  std::string content;
  for (const char* path : paths) {
    if (base::ReadWholeFile(path, &content)) return content;
  }
  return {};
}

}  // namespace

std::string MachineGuid() {
  std::string id = ReadFirstFile({"/etc/machine-id", "/var/lib/dbus/machine-id"});
  size_t begin = id.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = id.find_last_not_of(" \t\r\n");
  // The cut comes after trimming, so surrounding whitespace does not use up the limit.
  return id.substr(begin, std::min(end - begin + 1, kMachineGuidMax));
}

std::string OsProductName() {
  return posix::PrettyNameFromOsRelease(ReadFirstFile({"/etc/os-release", "/usr/lib/os-release"}));
}

std::string OsVersion() {
  struct utsname names;
  // Parsing an empty release yields "0.0.0", so a failed uname still gives a well-formed version.
  if (::uname(&names) != 0) return posix::VersionFromKernelRelease("");
  return posix::VersionFromKernelRelease(names.release);
}

std::string CpuName() { return posix::ModelNameFromCpuInfo(ReadFirstFile({"/proc/cpuinfo"})); }

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back: a truncated name may arrive without a terminator, and the zeroed last
  // byte then ends it.
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

// Resolves the machine's own host name and reports the first IPv4 result. The answer depends on
// the resolver setup, so it can be a loopback address when the hosts file maps the name to one.
std::string LocalIpAddress() {
  std::string host = ComputerName();
  if (host.empty()) return {};
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  std::string address;
  char text[INET_ADDRSTRLEN] = {};
  const auto* ipv4 = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr);
  if (found->ai_family == AF_INET &&
      ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) != nullptr) {
    // Copied into a string before the result list is released.
    address = text;
  }
  ::freeaddrinfo(found);
  return address;
}

}  // namespace kvx::platform

namespace kvx::platform {

uint64_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, which the casts below would turn into a huge unsigned number.
  if (pages <= 0 || pageSize <= 0) return 0;
  // Both factors are widened before multiplying, since a 32-bit long would overflow: 2097152 pages
  // of 4096 bytes are 8 GiB.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace kvx::platform
