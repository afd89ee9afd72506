#include "context/ui_sink.h"

namespace kvx::context {

// Anchors the vtable in one object file.
UiSink::~UiSink() = default;

MessageBoxRequest ErrorNotice(const std::string& contentId) {
  MessageBoxRequest request;
  request.title = UiText::Id("STRING_ERROR_NOTICE");
  request.content = UiText::Id(contentId);
  request.yesButton = UiText::Id("STRING_CONFIRM");
  return request;
}

}  // namespace kvx::context
