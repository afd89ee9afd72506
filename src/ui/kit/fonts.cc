/*
 * Puts the font faces on disk and into Qt's font database, then turns a language code into the
 * fonts that text is drawn with. InstallFonts and RemoveFonts work through the fonts folder, while
 * RegisterFaces works from the embedded bytes; they share one map of font ids, so a face
 * registered one way is skipped by the other. AvailableFamilies filters a language's family chain
 * by what Qt knows at that moment. ApplyLogicalFonts and MakeFont build on that filter, so faces
 * must be registered before these two run.
 */
#include "ui/kit/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QByteArray>
#include <QFontDatabase>
#include <map>

#include "base/file_util.h"
#include "context/languages.h"
#include "ui/kit/embedded_files.h"
#include "ui/kit/font_choice.h"
#include "ui/kit/global_style.h"

namespace kvx::ui::kit {

namespace {

// Application font ids of the faces registered by this process, by file.
std::map<std::string, int>& RegisteredFaces() {
  // An entry stands for an id that Qt still holds. RemoveFonts erases it along with the
  // registration, which lets a later install register the face again.
  static std::map<std::string, int> faces;
  return faces;
}

bool WriteFace(const std::string& path, std::span<const unsigned char> bytes) {
  return kvx::base::WriteWholeFile(
      path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void SetStrategy(QFont* font, bool textAntiAlias) {
  font->setStyleStrategy(textAntiAlias ? QFont::PreferAntialias : QFont::NoAntialias);
  font->setHintingPreference(QFont::PreferDefaultHinting);
}

// Whether fontconfig listed `path` among the system's fonts when it was
// initialised: Qt knows such a face already, and registering it again would
// read its character map (tens of thousands of entries for the CJK faces)
// at every start. A face written after that moment is not listed.
bool ListedByFontconfig(const std::string& path) {
  // Qt lists its faces from the same fontconfig state, on first use.
  QFontDatabase::families();
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
  if (fonts == nullptr) return false;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    // The string belongs to the pattern and must not be freed. The comparison is exact, so the
    // same file under another spelling of its path counts as not listed.
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
        path == reinterpret_cast<const char*>(file)) {
      return true;
    }
  }
  return false;
}

// A face that has no bytes or that Qt refuses makes the result false, but the loop goes on so that
// the remaining faces still become usable.
bool RegisterFaces(bool includeInstalled) {
  bool all = true;
  for (const EmbeddedFace& face : EmbeddedFaces()) {
    if ((face.installed && !includeInstalled) || RegisteredFaces().count(face.file) != 0) continue;
    const std::span<const unsigned char> bytes = EmbeddedFile(face.file);
    // fromRawData does not copy, so the font data rests on the embedded bytes, which stay in place
    // for the life of the process.
    const int id = bytes.empty()
                       ? -1
                       : QFontDatabase::addApplicationFontFromData(
                             QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<qsizetype>(bytes.size())));
    if (id < 0) {
      all = false;
      continue;
    }
    RegisteredFaces()[face.file] = id;
  }
  return all;
}

}  // namespace

// A failure leaves the faces handled before it on disk and registered. Calling again resumes from
// there: a present file skips the write and a recorded id skips the registration.
bool InstallFonts(const FontInstallOptions& options, std::string* error) {
  if (!kvx::base::CreateFolderTree(options.fontsFolder)) {
    *error = "cannot create the fonts folder " + options.fontsFolder;
    return false;
  }
  for (const kvx::context::FontFile& font : kvx::context::Fonts()) {
    const std::string path = kvx::base::JoinPath(options.fontsFolder, font.file);
    if (!kvx::base::FileExists(path)) {
      const std::span<const unsigned char> bytes = EmbeddedFile(font.file);
      if (bytes.empty()) {
        *error = std::string("the program carries no face ") + font.file;
        return false;
      }
      if (!WriteFace(path, bytes)) {
        *error = "cannot write " + path;
        return false;
      }
    }
    // A face that fontconfig listed gets no entry in the map, so RemoveFonts later deletes its
    // file without unregistering anything.
    if (RegisteredFaces().count(font.file) != 0 || ListedByFontconfig(path)) continue;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) {
      *error = "cannot register " + path;
      return false;
    }
    RegisteredFaces()[font.file] = id;
  }
  // Calling an empty std::function throws, hence the test.
  if (options.applyFontUpdateList) options.applyFontUpdateList();
  return true;
}

std::vector<std::string> RemoveFonts(const std::string& fontsFolder) {
  std::vector<std::string> failures;
  for (const kvx::context::FontFile& font : kvx::context::Fonts()) {
    const auto registered = RegisteredFaces().find(font.file);
    // The id is used before the erase, which invalidates the iterator. The registration goes
    // before the file does.
    if (registered != RegisteredFaces().end()) {
      QFontDatabase::removeApplicationFont(registered->second);
      RegisteredFaces().erase(registered);
    }
    const std::string path = kvx::base::JoinPath(fontsFolder, font.file);
    if (kvx::base::FileExists(path) && !kvx::base::RemoveFile(path)) {
      failures.push_back(std::string(font.file) + ": cannot delete " + path);
    }
  }
  return failures;
}

void ReadFontConfiguration() { FcInit(); }

bool RegisterFallbackFaces() { return RegisterFaces(false); }

bool RegisterEmbeddedFaces() { return RegisterFaces(true); }

// Keeps the order of the chain: for "th" with just Loma and Noto Sans known, the result is Loma,
// then Noto Sans.
QStringList AvailableFamilies(std::string_view languageCode) {
  const QStringList known = QFontDatabase::families();
  QStringList families;
  for (const std::string& family : FamilyChainForLanguage(languageCode)) {
    const QString name = QString::fromStdString(family);
    if (known.contains(name)) families << name;
  }
  return families;
}

void ApplyLogicalFonts(std::string_view languageCode, bool textAntiAlias) {
  const QStringList families = AvailableFamilies(languageCode);
  for (const char* logical : {"system", "button"}) {
    // insertSubstitutions appends to a list that already exists. Without the removal, the previous
    // language's families would stay in front after a switch.
    QFont::removeSubstitutions(QString::fromLatin1(logical));
    if (!families.isEmpty()) QFont::insertSubstitutions(QString::fromLatin1(logical), families);
  }
  // Starting from the current application font keeps its size and weight; with no known family it
  // keeps its family too.
  QFont font = QApplication::font();
  if (!families.isEmpty()) font.setFamilies(families);
  SetStrategy(&font, textAntiAlias);
  QApplication::setFont(font);
}

QFont MakeFont(const FontSpec& fontSpec, std::string_view languageCode, bool textAntiAlias) {
  QFont font;
  // The concrete families, not the logical name: Qt caches a resolved
  // family, so a language switch must change the name it looks up.
  const QStringList families = AvailableFamilies(languageCode);
  if (families.isEmpty()) {
    font.setFamily(QString::fromStdString(fontSpec.family));
  } else {
    font.setFamilies(families);
  }
  font.setPixelSize(fontSpec.pixelSize);
  font.setBold(fontSpec.bold);
  font.setUnderline(fontSpec.underline);
  SetStrategy(&font, textAntiAlias);
  return font;
}

}  // namespace kvx::ui::kit
