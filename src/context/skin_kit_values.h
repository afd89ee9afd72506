// Values handed to the skin kit, which reads them when it starts.
#pragma once

#include <string>

namespace kvx::context {

struct SkinKitValues {
  std::string channelCode;    // controls listing another channel are hidden
  std::string imageLanguage;  // language of language-specific images
  bool textAntiAlias = false;
  // The language the kit starts with (reported with telemetry; a later
  // switch does not change it).
  std::string startLanguage;
};

}  // namespace kvx::context
