// The network adapters of the machine identifier.
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace kvx::platform {

// Collects the raw bytes of each adapter's link-layer address, in the order the system lists them.
// True with an empty list means the query worked but no adapter qualified.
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
    // sll_addr holds 8 bytes, so a longer reported length, such as 20, is cut to 8.
    size_t length = std::min<size_t>(link.sll_halen, sizeof(link.sll_addr));
    std::string address(reinterpret_cast<const char*>(link.sll_addr), length);
    // all_of is also true for an empty string, so adapters without an address are skipped too.
    if (std::all_of(address.begin(), address.end(), [](char c) { return c == 0; })) continue;
    addresses->push_back(address);
  }
  ::freeifaddrs(list);
  return true;
}

}  // namespace kvx::platform
