// How a failed update reaches the player.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvx::update {

class State;

// The error box's detail: the code and a line feed (when the code is not 0),
// the error text, then "(" + detail + ")" when there is a detail.
std::string ComposeErrorText(int32_t errorCode, const std::string& errorText,
                             const std::string& errorDetail);

// Reports the failure, marks the state failed in the flow flags and asks
// the UI for the error box with the two buttons given by text id (empty: no
// such button). `answer` receives true when the yes button was pressed.
void ShowUpdateError(State& state, const std::string& noButtonId, const std::string& yesButtonId,
                     std::function<void(bool yes)> answer);

}  // namespace kvx::update
