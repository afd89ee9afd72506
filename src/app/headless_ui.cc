/*
 * Keeps the latest progress figures and renders them as one console line that is overwritten in
 * place. Publish stores what an event brings and asks DrawLine to redraw, which skips the draw if
 * the last one was too recent; FinishLine forces the final figures out. The mutex guards the
 * figures, the open-line flag and the output in Publish, FinishLine and ShowMessageBox. Message
 * boxes close an open progress line before they print.
 */
#include "app/headless_ui.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <variant>

namespace kvx::app {

namespace {

// Limits unforced redraws to about four a second, however fast events arrive.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(250);

// Divides by 1024 * 1024 and keeps one decimal: 1572864 bytes give "1.5 MiB".
std::string Mebibytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// Minutes are not carried into hours: 125 seconds give "2:05" and 3725 give "62:05".
std::string Duration(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

std::string ConsoleText(const context::UiText& text) {
  static const std::map<std::string, std::string> kTexts = {
      {"STRING_ERROR_NOTICE", "NOTICE"},
      {"STRING_ERROR_UPDATE", "Update error. Please try again."},
      {"STRING_ERROR_RETRY", "Retry"},
      {"STRING_CANCEL", "Cancel"},
      {"STRING_CONFIRM", "Confirm"},
      {"STRING_UPDATE_NOTICE", "UPDATE NOTICE"},
      {"STRING_UPDATE_LAUNCHER",
       "A new version of the Launcher has been downloaded. Reset and update?"},
      {"STRING_ERROR_CHECK_GAME_FAILED", "File check failed, please try again."},
      {"STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "You've opened the max number of game windows."},
      {"STRING_ERROR_DLC_CLOSE", "Pre-downloads disabled"},
  };
  // A literal wins over the id and is never looked up.
  if (text.UsesLiteral()) return text.literal;
  auto found = kTexts.find(text.id);
  return found != kTexts.end() ? found->second : text.id;
}

void HeadlessUi::Publish(context::EngineEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto* apply = std::get_if<context::ApplyProgress>(&event)) {
    percent_ = apply->percent;
  } else if (const auto* progress = std::get_if<context::DownloadProgress>(&event)) {
    total_ = progress->totalBytes;
    done_ = progress->doneBytes;
  } else if (const auto* speed = std::get_if<context::DownloadSpeed>(&event)) {
    remaining_ = speed->remainingSeconds;
    speed_ = speed->bytesPerSecond;
  } else {
    // Other events change nothing on the line, so they cause no redraw.
    return;
  }
  DrawLine(false);
}

// The caller must hold mutex_; taking it again here would deadlock, since std::mutex is not
// recursive.
void HeadlessUi::DrawLine(bool force) {
  const auto now = std::chrono::steady_clock::now();
  // A skipped draw loses nothing, because the figures are already stored and the next draw shows
  // them.
  if (!force && now - lastDraw_ < kRedrawPeriod) return;
  lastDraw_ = now;
  std::string line = "\r";
  // percent_ starts at -1, so 0 is shown as a real value and the part is left out until a first
  // percentage arrives.
  if (percent_ >= 0) line += "check " + std::to_string(percent_) + "%";
  if (total_ > 0) {
    line += "  " + Mebibytes(done_) + " / " + Mebibytes(total_);
    if (speed_ > 0) line += "  " + Mebibytes(speed_) + "/s  " + Duration(remaining_) + " left";
  }
  // The carriage return erases nothing, so these blanks cover up to three characters left by a
  // longer line before.
  line += "   ";
  out_ << line << std::flush;
  lineOpen_ = true;
}

void HeadlessUi::FinishLine() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lineOpen_) return;
  DrawLine(true);
  out_ << "\n" << std::flush;
  lineOpen_ = false;
}

void HeadlessUi::ShowMessageBox(context::MessageBoxRequest request) {
  const bool singleButton = request.noButton.empty();
  const int answer = singleButton ? 1 : 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lineOpen_) out_ << "\n";
    lineOpen_ = false;
    out_ << "[" << ConsoleText(request.title) << "] " << ConsoleText(request.content) << "\n";
    if (!request.detail.empty()) out_ << ConsoleText(request.detail) << "\n";
    const context::UiText& chosen = answer == 1 ? request.yesButton : request.noButton;
    if (!chosen.empty()) out_ << "(answered: " << ConsoleText(chosen) << ")\n";
    out_ << std::flush;
  }
  // Called after the lock is released, because the callback may lead back into Publish or another
  // box, which would block on mutex_.
  if (request.done) request.done(answer);
}

void HeadlessUi::ShowOptionsBox(context::OptionsBoxRequest request) {
  // Passes the preselected index back at once; nothing is printed.
  if (request.done) request.done(request.initialIndex);
}

void HeadlessUi::ReloadSkin(std::function<void()> then) {
  if (then) then();
}

}  // namespace kvx::app
