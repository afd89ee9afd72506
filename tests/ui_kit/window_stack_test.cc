/*
 * Checks which window a WindowStack tells that it is on top as windows join, leave and are
 * destroyed. The recording windows append their own address and the message to one shared log, so
 * its order shows who was told. The test clears the log between steps, so each expectation covers
 * one change.
 */
#include "ui/kit/window_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "context/window_messages.h"

namespace kvx::ui::kit {
namespace {

// A window that records the launcher messages it receives.
class RecordingWindow : public QWidget {
 public:
  explicit RecordingWindow(std::vector<std::pair<const QWidget*, uint32_t>>* log) : log_(log) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == WindowMessageEvent::Type()) {
      // The receiver's address is logged with the message, because several windows share one log.
      log_->emplace_back(this, static_cast<WindowMessageEvent*>(event)->message());
      return true;
    }
    return QWidget::event(event);
  }

 private:
  // Not owned; the log must outlive the windows.
  std::vector<std::pair<const QWidget*, uint32_t>>* log_;
};

using Entry = std::pair<const QWidget*, uint32_t>;

TEST(WindowStackTest, JoiningAndLeavingTellTheTopWindow) {
  std::vector<std::pair<const QWidget*, uint32_t>> log;
  // Declared before the windows, so it is destroyed after them and they can still leave it.
  WindowStack stack;
  auto main = std::make_unique<RecordingWindow>(&log);
  auto settings = std::make_unique<RecordingWindow>(&log);
  auto dialog = std::make_unique<RecordingWindow>(&log);

  stack.Add(main.get());
  stack.Add(settings.get());
  stack.Add(settings.get());  // already there: nothing new
  stack.Add(dialog.get());
  // No event loop runs here, so the messages must arrive before Add returns.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], Entry(main.get(), LM_WINDOW_ON_TOP));
  EXPECT_EQ(log[1].first, settings.get());
  EXPECT_EQ(log[2].first, dialog.get());

  log.clear();
  stack.Remove(settings.get());  // the most recent remaining one is the dialog
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, dialog.get());

  log.clear();
  dialog.reset();  // a destroyed window leaves by itself
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], Entry(main.get(), LM_WINDOW_ON_TOP));
  EXPECT_EQ(stack.windows(), std::vector<QWidget*>{main.get()});

  log.clear();
  stack.Remove(main.get());
  EXPECT_TRUE(log.empty()) << "no window left to tell";
  EXPECT_TRUE(stack.windows().empty());
}

}  // namespace
}  // namespace kvx::ui::kit
