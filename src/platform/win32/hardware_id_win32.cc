// The network adapters of the machine identifier.
// Winsock's header comes before <windows.h>, which would bring the old one.
#include <winsock2.h>
// The adapter list after both.
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <memory>

#include "platform/platform.h"

namespace kvx::platform {

bool HardwareAddresses(std::vector<std::string>* addresses) {
  if (addresses == nullptr) return false;
  addresses->clear();
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                      GAA_FLAG_SKIP_UNICAST;
  // The list may grow between the size query and the read; a few tries.
  ULONG size = 16 * 1024;
  std::unique_ptr<char[]> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<char[]>(size);
    result = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  if (result == ERROR_NO_DATA) return true;
  if (result != ERROR_SUCCESS) return false;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    size_t length = std::min<size_t>(adapter->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
    std::string address(reinterpret_cast<const char*>(adapter->PhysicalAddress), length);
    if (std::all_of(address.begin(), address.end(), [](char c) { return c == 0; })) continue;
    addresses->push_back(address);
  }
  return true;
}

}  // namespace kvx::platform
