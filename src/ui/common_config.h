// The common configuration of the skin package ("common_config_<channel>.json",
// else "common_config.json"): titles, replaced strings and the link bar for
// the current language, and the banner and news lists. UI thread.
#pragma once

#include <functional>
#include <string>

#include "context/remote_content.h"

namespace kvx::ui {

inline constexpr const char* kChannelWord = "CHANNEL_VN";

// Fills `content` from the configuration `text` for `language`; each
// "OverwriteStrings" pair goes to `overwrite`. False, with `content`
// unchanged, when the text does not parse.
bool ApplyCommonConfig(
    const std::string& text, const std::string& language, context::RemoteContent* content,
    const std::function<void(const std::string&, const std::string&)>& overwrite);

// Reads the file from the kit's open package and applies it, replacing
// strings in the kit's table. False when no file was found or it is
// malformed.
bool LoadCommonConfig(const std::string& language, context::RemoteContent* content);

}  // namespace kvx::ui
