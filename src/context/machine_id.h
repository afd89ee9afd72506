// The machine (device) identifier reported with telemetry and sent to the
// gate: stable across runs of the same machine, no secrets in it.
#pragma once

#include <cstdint>
#include <string>

namespace kvx::context {

inline constexpr size_t kMaxPcIdBytes = 259;

// computerName, the decimal processor checksum and, when the adapter list was
// readable, the decimal adapter checksum; cut to kMaxPcIdBytes on a UTF-8
// character boundary.
std::string ComposePcId(const std::string& computerName, uint32_t processorChecksum,
                        bool adaptersReadable, uint32_t adapterChecksum);

// ComposePcId over this machine's values, computed once per process.
std::string PcId();

}  // namespace kvx::context
