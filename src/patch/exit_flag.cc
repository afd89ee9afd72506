/*
 * Gives the header's extern flag its single definition.
 */
#include "patch/exit_flag.h"

namespace kvx::patch {

// Constant-initialized, so other files' static constructors can already use it.
std::atomic<bool> exitRequested{false};

}  // namespace kvx::patch
