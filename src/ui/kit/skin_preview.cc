/*
 * Renders each preview screen in each requested language to a PNG file and gathers text problems
 * in a report. The package is opened and the kit started once, with the first language; after that
 * the language is switched and each screen is built anew. A problem with one screen becomes a
 * finding and the run goes on, while a package or output folder that cannot be used sets
 * report.error and ends it.
 */
#include "ui/kit/skin_preview.h"

#include <QApplication>
#include <QWidget>
#include <memory>

#include "base/file_util.h"
#include "ui/kit/fonts.h"
#include "ui/kit/kit.h"
#include "ui/kit/preview_screens.h"
#include "ui/kit/text_check.h"

namespace kvx::ui::kit {

namespace {

void Check(QWidget* window, const GlyphCoverage& coverage, const std::string& language,
           const std::string& screen, PreviewReport* report) {
  for (const TextIssue& issue : FindCutOffTexts(window)) {
    report->findings.push_back({language, screen, issue.control, "cut off: " + issue.problem});
  }
  for (const TextIssue& issue : FindMissingGlyphs(window, coverage)) {
    report->findings.push_back({language, screen, issue.control, issue.problem});
  }
}

void RenderScreen(const PreviewScreen& screen, const std::string& language,
                  const std::string& folder, const GlyphCoverage& coverage, PreviewReport* report) {
  std::unique_ptr<QWidget> window(screen.build());
  if (!window) {
    report->findings.push_back({language, screen.name, "", "the layout cannot be loaded"});
    return;
  }
  // Has to be set before show(). The window must count as shown, because FindCutOffTexts skips
  // invisible widgets, yet nothing should appear on a display.
  window->setAttribute(Qt::WA_DontShowOnScreen);
  window->show();
  // Lets pending layout events run, so that the picture and the measurements see final sizes.
  QApplication::processEvents();
  const std::string file = kvx::base::JoinPath(folder, screen.name + ".png");
  if (window->grab().save(QString::fromStdString(file), "PNG")) {
    report->images.push_back(file);
  } else {
    report->findings.push_back({language, screen.name, "", "cannot write " + file});
  }
  Check(window.get(), coverage, language, screen.name, report);
  // Variants run in order on the same window, each starting from the state the last one left.
  // Their texts are checked, but no image is saved.
  for (const ScreenVariant& variant : screen.variants) {
    variant(window.get());
    QApplication::processEvents();
    Check(window.get(), coverage, language, screen.name, report);
  }
}

bool OpenAndStart(const PreviewOptions& options, const std::string& language,
                  PreviewReport* report) {
  Kit& kit = Kit::Get();
  std::string error;
  const bool opened = options.packageZip.empty()
                          ? kit.OpenBuiltinPackage(options.cacheRoot, &error)
                          : kit.OpenPackageFile(options.packageZip, options.cacheRoot, &error);
  KitOptions kitOptions;
  kitOptions.languageCode = language;
  kitOptions.channelCode = "VN";
  kitOptions.imageLanguage = "en";
  kitOptions.textAntiAlias = true;
  // Start is reached only with an open package, so `error` holds the message of the step that
  // failed.
  if (!opened || !kit.Start(kitOptions, &error)) {
    report->error = error;
    return false;
  }
  return true;
}

}  // namespace

PreviewReport RenderSkinPreview(const PreviewOptions& options) {
  PreviewReport report;
  // front() below needs at least one language.
  if (options.languages.empty()) return report;
  RegisterEmbeddedFaces();
  if (!OpenAndStart(options, options.languages.front(), &report)) return report;
  for (const std::string& language : options.languages) {
    Kit::Get().SwitchLanguage(language);
    const std::string folder = kvx::base::JoinPath(options.outDir, language);
    if (!kvx::base::CreateFolderTree(folder)) {
      report.error = "cannot create " + folder;
      return report;
    }
    // Loads the language's fonts, so one object serves all screens of that language.
    const GlyphCoverage coverage(language);
    for (const PreviewScreen& screen : PreviewScreens()) {
      RenderScreen(screen, language, folder, coverage, &report);
    }
  }
  return report;
}

}  // namespace kvx::ui::kit
