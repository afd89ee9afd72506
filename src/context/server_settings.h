// "setting.json" (gate, download, activity and tracking addresses, timing)
// and "extra_config.txt" (install package type), both in the "save" folder
// and both optional: without them the built-in deployment defaults apply.
#pragma once

#include <json/value.h>

namespace kvx::context {

class LauncherContext;

// Applies a parsed "setting.json". A key that is absent or null leaves its
// field alone; scalar keys take any string, number or bool converted to the
// field's kind, and ignore objects and arrays; "GateURLs" and "DlcURLs" take
// an array (elements that do not convert are skipped) or a single value and
// append to the list. "CaFile" is taken only as a string.
void ApplyServerSettings(const Json::Value& root, LauncherContext* context);

// Applies a parsed "extra_config.txt": "install_package_type" when a string.
void ApplyExtraConfig(const Json::Value& root, LauncherContext* context);

}  // namespace kvx::context
