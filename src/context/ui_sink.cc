#include "context/ui_sink.h"

namespace kvx::context {

// Anchors the vtable in one object file.
UiSink::~UiSink() = default;

}  // namespace kvx::context
