/*
 * Turns a failed state's error members into one text, reports it and asks for the error box. The
 * text is composed before anything else, and the box's callback holds only `answer`, so it does
 * not need the state to be alive when the player presses a button.
 */
#include "update/update_error.h"

#include "update/state.h"
#include "update/update_services.h"

namespace kvx::update {

std::string ComposeErrorText(int32_t errorCode, const std::string& errorText,
                             const std::string& errorDetail) {
  std::string text;
  // Code 12 with text "disk full" and detail "D:" gives "12", a line feed and "disk full(D:)".
  if (errorCode != 0) text = std::to_string(errorCode) + "\n";
  text += errorText;
  if (!errorDetail.empty()) text += "(" + errorDetail + ")";
  return text;
}

void ShowUpdateError(State& state, const std::string& noButtonId, const std::string& yesButtonId,
                     std::function<void(bool yes)> answer) {
  const std::string detail = ComposeErrorText(state.errorCode, state.errorText, state.errorDetail);
  UpdateServices& services = state.services();
  if (services.hooks.launcherReport) services.hooks.launcherReport("exception", detail);
  // The constructor of the next State clears this flag again.
  services.context.flow.SetStateFailed(true);

  context::MessageBoxRequest request;
  request.title = context::UiText::Id("STRING_ERROR_NOTICE");
  request.content = context::UiText::Id("STRING_ERROR_UPDATE");
  request.detail = context::UiText::Literal(detail);
  if (!noButtonId.empty()) request.noButton = context::UiText::Id(noButtonId);
  if (!yesButtonId.empty()) request.yesButton = context::UiText::Id(yesButtonId);
  request.done = [answer = std::move(answer)](int pressed) {
    // Only the value 1 counts as yes; any other value passes false to `answer`.
    if (answer) answer(pressed == 1);
  };
  services.context.ShowMessageBox(std::move(request));
}

}  // namespace kvx::update
