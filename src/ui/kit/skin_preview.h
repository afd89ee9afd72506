// Renders the windows of a skin package offscreen, per language, to PNG
// files, and reports texts that do not fit and characters without a glyph.
// Each window is shown as a player would see it: the main window with its
// asset and pre-download pages and link bar, the settings window with its
// three pages, the dialogs filled with real messages. Every layout of the
// package is also rendered on its own.
#pragma once

#include <string>
#include <vector>

namespace kvx::ui::kit {

struct PreviewOptions {
  std::string packageZip;              // empty: the built-in package
  std::vector<std::string> languages;  // language codes
  std::string outDir;                  // PNGs go to <outDir>/<code>/<screen>.png
  std::string cacheRoot;               // where the package is unpacked
};

struct PreviewFinding {
  std::string language;
  std::string screen;
  std::string control;
  std::string problem;
};

struct PreviewReport {
  std::string error;  // the package or a style could not be used
  std::vector<std::string> images;
  std::vector<PreviewFinding> findings;
};

// Needs a QApplication (offscreen is enough). Uses the process's kit.
PreviewReport RenderSkinPreview(const PreviewOptions& options);

}  // namespace kvx::ui::kit
