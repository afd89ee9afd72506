// The processor's part of the machine identifier: an instruction of the
// processor, the same on every system.
#include "platform/platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kvx::platform {
namespace {

[[maybe_unused]] uint32_t HalvesSum(uint32_t value) { return (value >> 16) + (value & 0xFFFFu); }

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

}  // namespace kvx::platform
