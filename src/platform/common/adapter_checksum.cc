// The network adapters' part of the machine identifier: the same sums on
// every system, from the addresses each system lists its own way.
#include <algorithm>

#include "platform/platform.h"

namespace kvx::platform {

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
