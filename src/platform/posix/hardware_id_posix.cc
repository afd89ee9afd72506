// Processor and network adapter checksums that make up the machine
// identifier.
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/platform.h"

namespace kvx::platform {
namespace {

uint32_t HalvesSum(uint32_t value) { return (value >> 16) + (value & 0xFFFFu); }

}  // namespace

uint32_t ProcessorLeaf0Checksum() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return HalvesSum(eax) + HalvesSum(ebx) + HalvesSum(ecx) + HalvesSum(edx);
#else
  return 0;
#endif
}

bool HardwareAddresses(std::vector<std::string>* addresses) {
  if (addresses == nullptr) return false;
  addresses->clear();
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    struct sockaddr_ll link;
    std::memcpy(&link, entry->ifa_addr, sizeof(link));
    size_t length = std::min<size_t>(link.sll_halen, sizeof(link.sll_addr));
    std::string address(reinterpret_cast<const char*>(link.sll_addr), length);
    if (std::all_of(address.begin(), address.end(), [](char c) { return c == 0; })) continue;
    addresses->push_back(address);
  }
  ::freeifaddrs(list);
  return true;
}

uint16_t AdapterAddressChecksum(const std::string& address) {
  uint16_t sum = 0;
  size_t i = 0;
  for (; i + 1 < address.size(); i += 2) {
    uint16_t word = static_cast<uint16_t>(static_cast<unsigned char>(address[i]) |
                                          (static_cast<unsigned char>(address[i + 1]) << 8));
    sum = static_cast<uint16_t>(sum + word);
  }
  if (i < address.size()) sum = static_cast<uint16_t>(sum + static_cast<unsigned char>(address[i]));
  return sum;
}

uint32_t CombinedAdapterChecksum(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return 0;
  uint32_t first = AdapterAddressChecksum(addresses[0]);
  if (addresses.size() == 1) return first;
  uint32_t second = AdapterAddressChecksum(addresses[1]);
  return (std::min(first, second) << 16) | std::max(first, second);
}

}  // namespace kvx::platform
