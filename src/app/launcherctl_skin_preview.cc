/*
 * Turns the command's arguments into a preview request, has the kit render it under an offscreen
 * Qt application, and prints the findings. Arguments and the language choice are checked before Qt
 * starts, so a usage error costs no rendering. Exit code 2 covers bad arguments and a preview that
 * could not be made, while 1 means it ran and found problems.
 */
#include "app/launcherctl_skin_preview.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <ostream>

#include "base/file_util.h"
#include "context/languages.h"
#include "ui/kit/kit.h"
#include "ui/kit/skin_preview.h"

namespace kvx::app {

namespace {

struct PreviewArgs {
  std::string package;
  std::string language = "all";
  std::string out;
};

bool ParseArgs(const std::vector<std::string>& args, PreviewArgs* parsed, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that comes last without its value fails this test and is reported as unexpected.
    // For {"--lang", "de", "--out", "p"}, i moves from 0 to 1 to take "de", and the loop goes on
    // at 2. A repeated option keeps its last value.
    if ((arg == "--package" || arg == "--lang" || arg == "--out") && i + 1 < args.size()) {
      std::string& target = arg == "--package" ? parsed->package
                            : arg == "--lang"  ? parsed->language
                                               : parsed->out;
      target = args[++i];
      continue;
    }
    err << "skin-preview: unexpected argument \"" << arg << "\"\n";
    return false;
  }
  if (parsed->out.empty()) {
    err << "skin-preview: --out DIR is required\n";
    return false;
  }
  return true;
}

// Appends to `codes`; an unknown code returns false and leaves the list as it was.
bool LanguagesFor(const std::string& choice, std::vector<std::string>* codes) {
  if (choice == "all") {
    for (const auto& language : kvx::context::Languages()) codes->push_back(language.code);
    return true;
  }
  if (kvx::context::LanguageIndexOfCode(choice) < 0) return false;
  codes->push_back(choice);
  return true;
}

}  // namespace

const char* SkinPreviewUsage() {
  return "usage: launcherctl skin-preview [--package ZIP] [--lang CODE|all] --out DIR\n"
         "\n"
         "Renders every window of the skin package (the built-in one unless\n"
         "--package names a resources.zip) offscreen in each language to\n"
         "DIR/<code>/<screen>.png, and lists every text that is cut off and\n"
         "every character without a glyph. Exits 1 when it found any.\n";
}

int RunSkinPreviewCommand(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
  PreviewArgs parsed;
  if (!ParseArgs(args, &parsed, err)) {
    err << SkinPreviewUsage();
    return 2;
  }
  kvx::ui::kit::PreviewOptions options;
  if (!LanguagesFor(parsed.language, &options.languages)) {
    err << "skin-preview: unknown language code \"" << parsed.language << "\"\n";
    return 2;
  }
  options.packageZip = parsed.package;
  options.outDir = parsed.out;
  options.cacheRoot = kvx::base::JoinPath(parsed.out, ".skin-cache");

  // Always offscreen: the preview must look the same on a desktop, over SSH
  // and in CI.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so these locals are declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "launcherctl";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  const kvx::ui::kit::PreviewReport report = kvx::ui::kit::RenderSkinPreview(options);
  // The kit shuts down while the QApplication still exists, and before its cache folder is
  // deleted. Both steps precede the error check, so a failed preview cleans up too.
  kvx::ui::kit::Kit::Get().Shutdown();
  kvx::base::DeleteFolderTree(options.cacheRoot);
  if (!report.error.empty()) {
    err << "skin-preview: " << report.error << "\n";
    return 2;
  }
  for (const auto& finding : report.findings) {
    out << finding.language << " " << finding.screen << " " << finding.control << ": "
        << finding.problem << "\n";
  }
  out << report.images.size() << " screens written to " << parsed.out << ", "
      << report.findings.size() << " findings\n";
  return report.findings.empty() ? 0 : 1;
}

}  // namespace kvx::app
