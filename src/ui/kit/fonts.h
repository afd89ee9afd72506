// Putting the embedded faces in place and telling Qt which faces the skin's
// logical families "system" and "button" stand for.
#pragma once

#include <QFont>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::ui::kit {

struct FontSpec;

struct FontInstallOptions {
  // The per-user fonts folder (platform::FontsFolder()).
  std::string fontsFolder;
  // Runs once all four faces are in place: the font update list of a
  // launcher update. Left out when empty.
  std::function<void()> applyFontUpdateList;
};

// For the four installed faces in table order: writes the embedded bytes to
// the fonts folder when the file is missing (a present file is never
// rewritten), then registers the file with Qt's font database. Stops at the
// first failure with `error` naming it. True when all four are registered;
// then the font update list runs.
bool InstallFonts(const FontInstallOptions& options, std::string* error);

// Unregisters the four faces and deletes their files from the fonts folder.
// Returns one line ("<file>: <reason>") for each file that could not be
// deleted; a missing file is not an error.
std::vector<std::string> RemoveFonts(const std::string& fontsFolder);

// Has fontconfig read its configuration files and map its caches, which it
// otherwise does at the first font lookup (about 3 ms). Safe on any thread:
// fontconfig initialises once per process.
void ReadFontConfiguration();

// Registers the in-process faces (Latin and Arabic fallbacks) from their
// embedded bytes. Safe to call more than once.
bool RegisterFallbackFaces();
// Registers every embedded face from memory, the installed four included,
// without touching the fonts folder (skin previews, tests).
bool RegisterEmbeddedFaces();

// Maps "system" and "button" to the families for `language_code` and makes
// them the application's default font.
void ApplyLogicalFonts(std::string_view languageCode, bool textAntiAlias);

// A concrete font for a global.xml entry in the given language.
QFont MakeFont(const FontSpec& fontSpec, std::string_view languageCode, bool textAntiAlias);

// Families of FamilyChainForLanguage that are registered with Qt.
QStringList AvailableFamilies(std::string_view languageCode);

}  // namespace kvx::ui::kit
