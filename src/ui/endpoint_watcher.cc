/*
 * Watches the endpoint's native handle with a socket notifier and drains waiting messages into the
 * main form when it becomes readable. Copy-data messages go to HandleCopyData, the others through
 * the kit's window messages.
 */
#include "ui/endpoint_watcher.h"

#include "ui/kit/window_stack.h"
#include "ui/main_form.h"

namespace kvx::ui {

EndpointWatcher::EndpointWatcher(platform::MessageEndpoint& endpoint) : endpoint_(endpoint) {
  if (!endpoint_.IsOpen()) return;
  notifier_ = std::make_unique<QSocketNotifier>(endpoint_.NativeHandle(), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
}

EndpointWatcher::~EndpointWatcher() = default;

int EndpointWatcher::Drain() {
  int count = 0;
  platform::ChannelMessage message;
  // stopped_ is tested again before each receive, because delivering the previous message may have
  // called Stop().
  while (!stopped_ && endpoint_.IsOpen() && endpoint_.Receive(&message, 0)) {
    ++count;
    MainForm* form = MainForm::Instance();
    // Without a main form the message is still taken and counted, but dropped.
    if (form == nullptr) continue;
    if (message.message == platform::kCopyDataMessage) {
      form->HandleCopyData(message.dwData, message.data);
    } else {
      kit::SendWindowMessage(form, message.message, message.wParam, message.lParam);
    }
  }
  return count;
}

void EndpointWatcher::Stop() {
  stopped_ = true;
  if (notifier_ != nullptr) notifier_->setEnabled(false);
}

}  // namespace kvx::ui
