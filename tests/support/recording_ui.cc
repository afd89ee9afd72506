#include "support/recording_ui.h"

namespace kvx::test {

void RecordingUi::PostToMainWindow(uint32_t message, int64_t wParam, int64_t lParam) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back({message, wParam, lParam});
  }
  posted_.notify_all();
}

void RecordingUi::ShowMessageBox(context::MessageBoxRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back(std::move(request));
}

void RecordingUi::ShowOptionsBox(context::OptionsBoxRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  optionBoxes_.push_back(std::move(request));
}

void RecordingUi::ReloadSkin(std::function<void()> then) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reloads_;
  }
  if (then) then();
}

std::vector<UiMessage> RecordingUi::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<UiMessage> RecordingUi::Messages(uint32_t message) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<UiMessage> found;
  for (const UiMessage& posted : messages_) {
    if (posted.message == message) found.push_back(posted);
  }
  return found;
}

void RecordingUi::ClearMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
}

size_t RecordingUi::CountLocked(uint32_t message) const {
  size_t count = 0;
  for (const UiMessage& posted : messages_) {
    if (posted.message == message) ++count;
  }
  return count;
}

bool RecordingUi::WaitForMessages(uint32_t message, size_t count,
                                  std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return posted_.wait_for(lock, timeout, [&] { return CountLocked(message) >= count; });
}

std::vector<std::string> RecordingUi::BoxContents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> ids;
  for (const context::MessageBoxRequest& box : boxes_) ids.push_back(box.content.id);
  return ids;
}

int RecordingUi::reloads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reloads_;
}

}  // namespace kvx::test
