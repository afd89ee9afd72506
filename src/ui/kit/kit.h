// The skin kit: the open skin package, the language string table, the shared
// styles and the window stack, for every window of the launcher. It lives on
// the UI thread for the whole run; the launcher hands it the values it needs
// (language, channel, image language, text anti-aliasing) as plain values.
#pragma once

#include <QWidget>
#include <string>

#include "ui/kit/global_style.h"
#include "ui/kit/layout_loader.h"
#include "ui/kit/skin_package.h"
#include "ui/kit/string_table.h"
#include "ui/kit/window_stack.h"

namespace kvx::ui::kit {

struct KitOptions {
  std::string languageCode = "zh_CN";    // which string table is loaded
  std::string channelCode = "AppStore";  // controls with a "channel" list lacking it are hidden
  std::string imageLanguage;             // inserted into language-specific image names
  bool textAntiAlias = false;
};

enum class PackageSource { kNone, kBuiltin, kFile };

// Where the unpacked packages are kept: "<runtime folder>/skin".
std::string DefaultSkinCacheFolder();

class Kit {
 public:
  static Kit& Get();

  // Chooses and opens the skin package: "resources.zip" in
  // `working_folder`, copied to "update/tmp_resources.zip" there and opened
  // from the copy, when it exists; otherwise, or when that file cannot be
  // used (`file_error` then says why), the built-in package.
  PackageSource OpenPackage(const std::string& workingFolder, const std::string& cacheRoot,
                            std::string* fileError);
  bool OpenBuiltinPackage(const std::string& cacheRoot, std::string* error);
  bool OpenPackageFile(const std::string& zipPath, const std::string& cacheRoot,
                       std::string* error);

  // Loads the theme's styles and the language's string table, registers the
  // "skin:" search path and the fallback faces, sets the fonts and the
  // layout direction. False when the package is closed or its styles are
  // unreadable; a missing string table only leaves the language without
  // strings.
  bool Start(const KitOptions& options, std::string* error);
  // After the package was reopened: styles and string table again, with the
  // current language, and every open window refreshed.
  bool ReloadResources(std::string* error);
  // Forgets the package, the strings and the window stack.
  void Shutdown();

  // Reloads the string table for `code` and re-applies the text ids and
  // fonts of every open window. Nothing happens when `code` is current.
  void SwitchLanguage(const std::string& code);
  const std::string& Text(const std::string& id) const { return strings_.Get(id); }
  // One string replaced after loading ("OverwriteStrings").
  void OverwriteString(const std::string& id, const std::string& value);

  // Loads the layout `relative` ("main/skin.xml") of the theme into `host`
  // (which then shows it, taking its size), applies the skin attributes and
  // returns the layout's top widget. With a null host the top widget is a
  // window of its own. A missing layout returns null and leaves `host` empty.
  QWidget* LoadLayout(const std::string& relative, QWidget* host, std::string* error);
  // Applies text ids, fonts, channel and images below `root` (for controls
  // made after loading).
  void ApplySkin(QWidget* root);
  // Starts decoding the images of the layout `relative` on a helper thread,
  // so that loading and showing it later does not wait for them.
  void PrefetchLayoutImages(const std::string& relative);
  void SetWebViewFactory(WebViewFactory factory) { webViewFactory_ = std::move(factory); }

  WindowStack& windows() { return windows_; }
  const SkinPackage& package() const { return package_; }
  const StringTable& strings() const { return strings_; }
  const GlobalStyle& style() const { return style_; }
  const KitOptions& options() const { return options_; }
  const std::string& language() const { return options_.languageCode; }

 private:
  bool LoadThemeStyles(std::string* error);
  void LoadStrings();
  void RefreshOpenWindows();

  SkinPackage package_;
  StringTable strings_;
  GlobalStyle style_;
  KitOptions options_;
  WindowStack windows_;
  WebViewFactory webViewFactory_;
};

}  // namespace kvx::ui::kit
