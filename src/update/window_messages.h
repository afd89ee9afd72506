// Window messages between the update engine, the main window and the game
// client. The main window's handling of each lives with the window; the
// engine only sends them through the context's UI sink or to game windows.
#pragma once

#include <cstdint>

namespace kvx::update {

// To the launcher's main window.
inline constexpr uint32_t LM_SHOW_WINDOW = 2026;
inline constexpr uint32_t LM_HIDE_WINDOW = 2027;
inline constexpr uint32_t LM_REFRESH_STATE = 2126;
inline constexpr uint32_t LM_APPLY_PROGRESS = 2127;  // 0, percent
inline constexpr uint32_t LM_DOWNLOAD_PROGRESS = 2129;  // total bytes, bytes done
inline constexpr uint32_t LM_LANGUAGE_CHANGED = 2225;
inline constexpr uint32_t LM_REMOTE_CONTENT = 2226;
inline constexpr uint32_t LM_GAME_BUTTON = 2325;
inline constexpr uint32_t LM_PREDLC_PAGE = 2326;  // page, status code

// To game windows.
inline constexpr uint32_t LM_GAME_PREDLC_STATE = 2527;  // 0, phase

}  // namespace kvx::update
