/*
 * Stores what the core sends in lists guarded by one mutex, and wakes waiting tests when an event
 * arrives. The readers here return copies, so a test can go through them while other threads keep
 * publishing.
 */
#include "support/recording_ui.h"

namespace kvx::test {

void RecordingUi::Publish(context::EngineEvent event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  published_.notify_all();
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
  // Runs after the lock is released: the continuation may publish or show a box, which would
  // deadlock on this non-recursive mutex.
  if (then) then();
}

std::vector<context::EngineEvent> RecordingUi::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

// WaitForEvents counts what is in this list, so after a clear its count starts again from zero.
void RecordingUi::ClearEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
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
