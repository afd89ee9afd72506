/*
 * Turns one engine event into one Qt signal. Publish visits the variant and selects the branch for
 * the held type at compile time; events that carry data pass it as the signal's argument, the
 * others emit a bare signal.
 */
#include "ui/engine_model.h"

#include <type_traits>
#include <variant>

namespace kvx::ui {

void EngineModel::Publish(const context::EngineEvent& event) {
  std::visit(
      [this](const auto& value) {
        using Event = std::decay_t<decltype(value)>;
        // The branches must be "if constexpr": the lambda is compiled once per event type, and a
        // member such as percent exists only in some of them.
        if constexpr (std::is_same_v<Event, context::StateChanged>) {
          emit stateChanged();
        } else if constexpr (std::is_same_v<Event, context::ApplyProgress>) {
          emit applyProgress(value.percent);
        } else if constexpr (std::is_same_v<Event, context::DownloadSpeed>) {
          // The argument refers into the event, so a directly connected slot must copy what it
          // wants to keep after Publish returns.
          emit downloadSpeed(value);
        } else if constexpr (std::is_same_v<Event, context::DownloadProgress>) {
          emit downloadProgress(value);
        } else if constexpr (std::is_same_v<Event, context::DownloadPaused>) {
          emit downloadPaused(value);
        } else if constexpr (std::is_same_v<Event, context::LanguageChanged>) {
          emit languageChanged();
        } else if constexpr (std::is_same_v<Event, context::RemoteContentChanged>) {
          emit remoteContentChanged();
        } else if constexpr (std::is_same_v<Event, context::GameUpdateFound>) {
          emit gameUpdateFound();
        } else if constexpr (std::is_same_v<Event, context::PreDownloadPageChanged>) {
          emit preDownloadPageChanged(value);
        } else if constexpr (std::is_same_v<Event, context::ShowWindowRequested>) {
          emit showWindowRequested();
        } else {
          // The last branch receives whatever type is left. A new event type without a branch of
          // its own stops the build here instead of being sent as hideWindowRequested.
          static_assert(std::is_same_v<Event, context::HideWindowRequested>,
                        "every engine event has its signal");
          emit hideWindowRequested();
        }
      },
      event);
}

}  // namespace kvx::ui
