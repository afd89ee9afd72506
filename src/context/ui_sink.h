// The one way the core reaches the user interface. Production binds it to the
// main window (posting to the UI thread); tests bind a recorder. Nothing here
// depends on a UI toolkit, so the core builds and tests without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "context/engine_events.h"

namespace kvx::context {

// A dialog text: literal text, or the id of a localised string. The literal
// wins when it is non-empty.
struct UiText {
  std::string literal;
  std::string id;

  static UiText Literal(std::string text) { return UiText{std::move(text), {}}; }
  static UiText Id(std::string stringId) { return UiText{{}, std::move(stringId)}; }
  bool UsesLiteral() const { return !literal.empty(); }
  bool empty() const { return literal.empty() && id.empty(); }
};

// Style bits of a message box.
inline constexpr int32_t kMessageBoxSwapButtons = 1;  // yes looks like no and back

struct MessageBoxRequest {
  int64_t owner = 0;  // window handle; 0: the main window, dropped when none
  UiText title;
  UiText content;
  UiText detail;
  UiText noButton;
  UiText yesButton;  // an empty button text hides the button
  int32_t style = 0;
  std::function<void(int)> done;  // 1 yes, 0 no or closed
};

// The error notice: its title, the text `contentId` and the confirm button.
MessageBoxRequest ErrorNotice(const std::string& contentId);

struct OptionsBoxRequest {
  int64_t owner = 0;  // as for MessageBoxRequest
  UiText question;
  std::string groupName;
  std::vector<UiText> options;
  int32_t initialIndex = 0;
  UiText button;
  int32_t style = 0;
  std::function<void(int)> done;  // the selected index; not called on cancel
};

class UiSink {
 public:
  virtual ~UiSink();

  // Delivers an engine event to the windows on the UI thread; dropped while
  // there is no main window. Any thread.
  virtual void Publish(EngineEvent event) = 0;
  virtual void ShowMessageBox(MessageBoxRequest request) = 0;
  virtual void ShowOptionsBox(OptionsBoxRequest request) = 0;
  // Reopens the skin package, then runs `then` on the UI thread.
  virtual void ReloadSkin(std::function<void()> then) = 0;
};

// The sink before a user interface exists: everything is dropped.
class NullUiSink : public UiSink {
 public:
  void Publish(EngineEvent) override {}
  void ShowMessageBox(MessageBoxRequest) override {}
  void ShowOptionsBox(OptionsBoxRequest) override {}
  void ReloadSkin(std::function<void()>) override {}
};

}  // namespace kvx::context
