// Window messages between the launcher's main window, a second launcher, the
// tray icon and the game client: the one list of their numbers. They travel
// over the platform's message channel (the tray's within the process). What
// the engine tells the windows is typed instead (engine_events.h).
#pragma once

#include <cstdint>

namespace kvx {

// To the launcher's main window.
inline constexpr uint32_t LM_TRAY_NOTIFY = 2025;  // mouse event
inline constexpr uint32_t LM_SHOW_WINDOW = 2026;  // 1 = start a run, 1 = launch after it
inline constexpr uint32_t LM_HIDE_WINDOW = 2027;
inline constexpr uint32_t LM_EXIT = 2028;
inline constexpr uint32_t LM_WINDOW_ON_TOP = 3025;

// From the game client to the launcher.
inline constexpr uint32_t LM_GAME_REGISTER = 2525;  // 0, game window handle
inline constexpr uint32_t LM_GAME_PREDLC_REQUEST = 2526;
inline constexpr uint32_t LM_GAME_PREDLC_SIZE_QUERY = 2528;
inline constexpr uint32_t LM_GAME_PREDLC_SPEED_QUERY = 2530;
inline constexpr uint32_t LM_GAME_BROADCAST = 2532;  // also the answer, to every game window

// From the launcher to game windows.
inline constexpr uint32_t LM_GAME_PREDLC_STATE = 2527;  // 0, phase 0..4
inline constexpr uint32_t LM_GAME_PREDLC_SIZE = 2529;   // total bytes, bytes done
inline constexpr uint32_t LM_GAME_PREDLC_SPEED = 2531;  // remaining seconds, bytes per second

// The copy-data kind of the main window's automation commands (a debug aid
// that only exists with KVX_UI_AUTOMATION set; ui/ui_automation.h).
inline constexpr int64_t kAutomationCopyData = 0x4B565841;

}  // namespace kvx
