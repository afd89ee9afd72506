// The user interface of a test: records every engine event and dialog
// request the core sends. Message boxes stay open (their callbacks are
// kept) until the test answers them; the skin reload continues at once.
// Any thread may publish; a test thread may wait for an event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "context/ui_sink.h"

namespace kvx::test {

class RecordingUi : public context::UiSink {
 public:
  void Publish(context::EngineEvent event) override;
  void ShowMessageBox(context::MessageBoxRequest request) override;
  void ShowOptionsBox(context::OptionsBoxRequest request) override;
  void ReloadSkin(std::function<void()> then) override;

  // Every event published so far, in order.
  std::vector<context::EngineEvent> Events() const;
  // The events of one kind, in order.
  template <class Event>
  std::vector<Event> EventsOf() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> found;
    for (const context::EngineEvent& event : events_) {
      if (const Event* kind = std::get_if<Event>(&event)) found.push_back(*kind);
    }
    return found;
  }
  // Forgets the events published so far.
  void ClearEvents();
  // Blocks until `count` events of this kind were published in all; false
  // after `timeout`.
  template <class Event>
  bool WaitForEvents(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return published_.wait_for(lock, timeout, [&] {
      size_t seen = 0;
      for (const context::EngineEvent& event : events_)
        seen += std::holds_alternative<Event>(event);
      return seen >= count;
    });
  }

  // The requests shown so far; the test answers a box by calling its done.
  // Only the test thread may use these while the core is quiet.
  std::vector<context::MessageBoxRequest>& boxes() { return boxes_; }
  std::vector<context::OptionsBoxRequest>& optionBoxes() { return optionBoxes_; }
  // Content ids of the boxes shown so far.
  std::vector<std::string> BoxContents() const;
  int reloads() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable published_;
  std::vector<context::EngineEvent> events_;
  std::vector<context::MessageBoxRequest> boxes_;
  std::vector<context::OptionsBoxRequest> optionBoxes_;
  int reloads_ = 0;
};

}  // namespace kvx::test
