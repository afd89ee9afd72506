#include "ui/kit/font_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace kvx::ui::kit {

FontConfigWarmUp::FontConfigWarmUp() {
  try {
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to spare: fontconfig initialises on first use instead.
  }
}

FontConfigWarmUp::~FontConfigWarmUp() { Wait(); }

void FontConfigWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace kvx::ui::kit
