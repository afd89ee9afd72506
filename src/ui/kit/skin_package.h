// The skin package: a ZIP archive whose top folder "resources" holds the
// string tables ("lang") and the theme ("themes/default": layouts, styles,
// images, common configuration). It is unpacked into a cache folder named by
// the archive's MD5, so an unchanged package is unpacked once; the SVG
// sources of the images are drawn to PNG (1x and @2x) there.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kvx::ui::kit {

class SkinPackage {
 public:
  // Opens the archive held in `bytes` (the built-in package) or the file at
  // `zip_path` ("resources.zip"), unpacking it below `cache_root`. On
  // failure the package stays closed and `error` says why; the caller then
  // falls back to the built-in package. The unpacked copy is named by the
  // archive's MD5: `md5` when the caller knows it already, else taken here.
  bool OpenMemory(std::span<const unsigned char> bytes, const std::string& cacheRoot,
                  std::string* error, std::string_view md5 = {});
  bool OpenFile(const std::string& zipPath, const std::string& cacheRoot, std::string* error);
  void Close();

  bool IsOpen() const { return !root_.empty(); }
  // The unpacked "resources" folder, without a trailing separator.
  const std::string& root() const { return root_; }
  // "resources/themes/default" inside the cache: the "skin:" search path.
  std::string ThemeFolder() const;

  // Reads `relative` below the theme folder ("common_config.json",
  // "main/skin.xml"). False when the package is closed or has no such file.
  bool ReadThemeFile(const std::string& relative, std::string* out) const;
  // Reads the string table "lang/<code>.ini".
  bool ReadLanguageFile(const std::string& code, std::string* out) const;

 private:
  std::string root_;
};

}  // namespace kvx::ui::kit
