/*
 * Builds the machine id as one text: computer name, processor checksum and, if readable, adapter
 * checksum. PcId gathers the platform values and ComposePcId joins them.
 */
#include "context/machine_id.h"

#include <vector>

#include "base/string_util.h"
#include "platform/platform.h"

namespace kvx::context {

std::string ComposePcId(const std::string& computerName, uint32_t processorChecksum,
                        bool adaptersReadable, uint32_t adapterChecksum) {
  // No separators are added: "PC", 12 and 34 give "PC1234".
  std::string id = computerName + std::to_string(processorChecksum);
  // An unreadable list adds nothing, not even the 0 PcId passes for it.
  if (adaptersReadable) id += std::to_string(adapterChecksum);
  return base::TruncateUtf8(id, kMaxPcIdBytes + 1);
}

std::string PcId() {
  // A function-local static: computed once, safely, whichever thread asks first.
  static const std::string id = [] {
    std::vector<std::string> addresses;
    bool readable = platform::HardwareAddresses(&addresses);
    uint32_t adapters = readable ? platform::CombinedAdapterChecksum(addresses) : 0;
    return ComposePcId(platform::ComputerName(), platform::ProcessorLeaf0Checksum(), readable,
                       adapters);
  }();
  return id;
}

}  // namespace kvx::context
