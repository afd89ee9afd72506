// Reading fontconfig's configuration ahead of the first font lookup.
#pragma once

#include <thread>

namespace kvx::ui::kit {

// fontconfig parses its configuration files and maps its caches the first
// time anything asks it for a font: about 3 ms, which Qt's font database
// would otherwise spend on the UI thread right before the window's first
// layout. A FontConfigWarmUp does it on a thread of its own, started before
// QApplication connects to the display, and Wait() joins it before Qt's
// first use of fonts. fontconfig initialises once per process and safely
// from any thread, so the warm-up changes nothing but where the time goes.
class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Returns once fontconfig is initialised (or the warm-up did not start,
  // in which case Qt initialises it as usual). Safe to call more than once.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace kvx::ui::kit
