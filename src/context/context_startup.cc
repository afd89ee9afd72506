// The context's start-up on the UI thread, before the worker exists.
#include "base/file_util.h"
#include "context/languages.h"
#include "context/launcher_context.h"
#include "context/overrides.h"

namespace kvx::context {

namespace {

// The player's language at the very first start follows the desktop locale.
void ChooseFirstRunDefaults(LauncherContext* context) {
  context->flow.SetFirstRun(true);
  context->settings.languageType = LanguageTypeOfLocale(platform::DefaultLocaleId());
  // A launcher unpacked beside an existing game adopts that game.
  std::string launcherFolder = context->LauncherFolder();
  context->SetGamePath(context->IsGameInstalled(launcherFolder) ? launcherFolder
                                                                : context->DefaultInstallFolder());
  context->SaveSettings();
}

// "gid.txt" from the launcher's "save" folder, else from the game's.
void ReadGid(LauncherContext* context) {
  context->gid.clear();
  if (base::ReadWholeFile(base::JoinPath(context->SaveFolder(), "gid.txt"), &context->gid)) {
    return;
  }
  // Without a game folder the second place would be relative to the process.
  if (context->settings.gamePath.empty()) return;
  std::string gameSave = base::JoinPath(context->settings.gamePath, "save");
  if (!base::ReadWholeFile(base::JoinPath(gameSave, "gid.txt"), &context->gid)) {
    context->gid.clear();
  }
}

void ChooseLanguage(LauncherContext* context) {
  LocalSettings& settings = context->settings;
  if (LanguageOverride().IsSet()) {
    int index = LanguageIndexOfCode(LanguageOverride().value());
    if (index >= 0) settings.languageType = index;
  }
  context->skinKit.channelCode = "VN";
  // This edition serves index 2 in Vietnamese.
  if (settings.languageType == 2) settings.languageType = 5;
  context->skinKit.imageLanguage = LanguageCodeAt(0);
  settings.languageCode = LanguageCodeAt(settings.languageType);
  context->skinKit.startLanguage = settings.languageCode;
}

void SetUpFonts(LauncherContext* context) {
  bool installed = context->hooks.installFonts && context->hooks.installFonts();
  context->skinKit.textAntiAlias = installed && TextAntiAliasFor(TextRenderOption());
}

}  // namespace

void LauncherContext::ContextStartup() {
  base::CreateFolderTree(SaveFolder());
  flow.SetFirstRun(false);
  if (!LoadExtraConfig()) server.installPackageType.clear();
  if (!LoadSettings()) ChooseFirstRunDefaults(this);
  if (!LoadInstallLog()) {
    installLog = InstallLog();
    SaveInstallLog();
  }
  ReadGid(this);
  if (settings.gamePath.empty()) SetGamePath(DefaultInstallFolder());
  ChooseLanguage(this);
  LoadServerSettings();
  SetUpFonts(this);
  pathAliases.clear();
  pathAliases["KORV_Data/Resources/unity_default_resources"] =
      "KORV_Data/Resources/unity default resources";
  pathAliases["KORV_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex"] =
      "KORV_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex";
}

}  // namespace kvx::context
