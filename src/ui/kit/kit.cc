/*
 * Holds the open skin package together with the strings, styles and options in use, and applies
 * them to windows. A package has to be opened first; Start then stores the options and loads
 * styles and strings, after which LoadLayout can build widgets and skin them. ReloadResources and
 * SwitchLanguage repeat parts of that loading with the stored options, then go over the windows
 * that already exist.
 */
#include "ui/kit/kit.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include "base/file_util.h"
#include "platform/platform.h"
#include "ui/kit/embedded_files.h"
#include "ui/kit/font_choice.h"
#include "ui/kit/fonts.h"
#include "ui/kit/skin_attributes.h"
#include "ui/kit/skin_images.h"

namespace kvx::ui::kit {

namespace {

// Names both the file in the working folder and the embedded package.
constexpr char kPackageFileName[] = "resources.zip";
constexpr char kPackageCopyName[] = "update/tmp_resources.zip";

}  // namespace

std::string DefaultSkinCacheFolder() {
  return kvx::base::JoinPath(kvx::platform::RuntimeFolder(), "skin");
}

Kit& Kit::Get() {
  static Kit kit;
  return kit;
}

// A filled `fileError` does not by itself mean failure: with kBuiltin it tells why the file was
// passed over. With kNone it holds both reasons, joined by "; ". It is not cleared here, so it
// should come in empty.
PackageSource Kit::OpenPackage(const std::string& workingFolder, const std::string& cacheRoot,
                               std::string* fileError) {
  const std::string file = kvx::base::JoinPath(workingFolder, kPackageFileName);
  if (kvx::base::FileExists(file)) {
    // The copy leaves "resources.zip" free for an update to replace.
    const std::string copy = kvx::base::JoinPath(workingFolder, kPackageCopyName);
    if (!kvx::base::CreateFolderTree(kvx::base::ParentFolder(copy)) ||
        !kvx::base::CopyFileOver(file, copy)) {
      *fileError = "cannot copy " + file + " to " + copy;
    } else if (OpenPackageFile(copy, cacheRoot, fileError)) {
      return PackageSource::kFile;
    }
  }
  std::string builtinError;
  if (OpenBuiltinPackage(cacheRoot, &builtinError)) return PackageSource::kBuiltin;
  if (!fileError->empty()) *fileError += "; ";
  *fileError += builtinError;
  return PackageSource::kNone;
}

bool Kit::OpenBuiltinPackage(const std::string& cacheRoot, std::string* error) {
  return package_.OpenMemory(EmbeddedFile(kPackageFileName), cacheRoot, error,
                             EmbeddedFileMd5(kPackageFileName));
}

bool Kit::OpenPackageFile(const std::string& zipPath, const std::string& cacheRoot,
                          std::string* error) {
  return package_.OpenFile(zipPath, cacheRoot, error);
}

// The order matters: LoadStrings reads the stored options, and the fonts it sets include only
// families registered by then. A fallback face that fails to register just shortens the chain, so
// that result does not stop the start.
bool Kit::Start(const KitOptions& options, std::string* error) {
  options_ = options;
  RegisterFallbackFaces();
  if (!LoadThemeStyles(error)) return false;
  LoadStrings();
  return true;
}

bool Kit::ReloadResources(std::string* error) {
  if (!LoadThemeStyles(error)) return false;
  LoadStrings();
  RefreshOpenWindows();
  return true;
}

// The prefetched images and the window stack go before the package whose theme they draw on. The
// styles and options keep their values.
void Kit::Shutdown() {
  ForgetPrefetchedImages();
  windows_.Clear();
  strings_.Clear();
  package_.Close();
  QDir::setSearchPaths(QStringLiteral("skin"), {});
}

bool Kit::LoadThemeStyles(std::string* error) {
  if (!package_.IsOpen()) {
    *error = "no skin package is open";
    return false;
  }
  // Set before the style sheet is applied, so that "skin:" names in it resolve to this theme's
  // folder.
  QDir::setSearchPaths(QStringLiteral("skin"), {QString::fromStdString(package_.ThemeFolder())});
  std::string xml;
  std::string qss;
  if (!package_.ReadThemeFile("global.xml", &xml) || !package_.ReadThemeFile("global.qss", &qss)) {
    *error = "the skin package has no global.xml and global.qss";
    return false;
  }
  // Parsed into a separate object, so an unreadable global.xml leaves both the current styles and
  // the application's style sheet as they were.
  GlobalStyle style;
  if (!style.Load(xml, error)) return false;
  style_ = std::move(style);
  qApp->setStyleSheet(style_.ExpandColors(QString::fromStdString(qss)));
  return true;
}

void Kit::LoadStrings() {
  std::string text;
  if (package_.ReadLanguageFile(options_.languageCode, &text)) {
    strings_.Load(text);
  } else {
    // Without this the previous language's strings would remain. Fonts and layout direction follow
    // the new language either way.
    strings_.Clear();
  }
  ApplyLogicalFonts(options_.languageCode, options_.textAntiAlias);
  QApplication::setLayoutDirection(IsRightToLeftLanguage(options_.languageCode) ? Qt::RightToLeft
                                                                                : Qt::LeftToRight);
}

// topLevelWidgets also returns hidden windows, so one shown later is up to date. Channel
// visibility is left alone, since neither caller changes the channel.
void Kit::RefreshOpenWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    ApplyFonts(window, style_, options_.languageCode, options_.textAntiAlias);
    ApplyTextIds(window, strings_);
    ApplyImages(window, package_.ThemeFolder(), options_.imageLanguage);
  }
}

// Only the language code changes; the image language stays as Start received it.
void Kit::SwitchLanguage(const std::string& code) {
  if (code == options_.languageCode) return;
  options_.languageCode = code;
  LoadStrings();
  RefreshOpenWindows();
}

// Changes the table alone: windows already open are not gone over here.
void Kit::OverwriteString(const std::string& id, const std::string& value) {
  strings_.Overwrite(id, value);
}

QWidget* Kit::LoadLayout(const std::string& relative, QWidget* host, std::string* error) {
  if (!package_.IsOpen()) {
    *error = "no skin package is open";
    return nullptr;
  }
  const QString file =
      QString::fromStdString(kvx::base::JoinPath(package_.ThemeFolder(), relative));
  QWidget* content = LoadLayoutFile(file, host, webViewFactory_, error);
  if (content == nullptr) return nullptr;
  // Texts and fonts first: the host takes the size they need.
  ApplySkin(content);
  if (host != nullptr) {
    // A host that has a layout keeps it, and the new content is added after what is there rather
    // than replacing it.
    if (host->layout() == nullptr) {
      auto* layout = new QVBoxLayout(host);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    host->layout()->addWidget(content);
    // Equal limits mean a layout of fixed size, which the host then adopts. Otherwise the host
    // stays resizable and takes the larger value in each direction: a hint of 380x320 with content
    // of 400x300 gives 400x320.
    if (content->minimumSize() == content->maximumSize()) {
      host->setFixedSize(content->minimumSize());
    } else {
      host->resize(host->sizeHint().expandedTo(content->size()));
    }
  }
  return content;
}

void Kit::ApplySkin(QWidget* root) {
  ApplyFonts(root, style_, options_.languageCode, options_.textAntiAlias);
  ApplyTextIds(root, strings_);
  ApplyChannel(root, options_.channelCode);
  ApplyImages(root, package_.ThemeFolder(), options_.imageLanguage);
}

}  // namespace kvx::ui::kit

namespace kvx::ui::kit {

// The captured values, pixel ratio included, are taken on the calling thread at the time of the
// call, so a later language switch does not affect a prefetch under way.
void Kit::PrefetchLayoutImages(const std::string& relative) {
  if (!package_.IsOpen()) return;
  // The layout is read for its images on the helper thread, from copies.
  PrefetchImages([theme = package_.ThemeFolder(), relative,
                  rightToLeft = IsRightToLeftLanguage(options_.languageCode),
                  imageLanguage = options_.imageLanguage, pixelRatio = ScreenPixelRatio()] {
    QStringList files;
    for (const LayoutImage& image : ReadLayoutImages(kvx::base::JoinPath(theme, relative))) {
      // Mirroring needs both an image marked for it and a right-to-left language.
      const std::string chosen = ChooseImage(theme, image.image, image.adapts,
                                             image.mirrors && rightToLeft, imageLanguage);
      const QString file = ImageFileForScreen(
          QString::fromStdString(kvx::base::JoinPath(theme, chosen)), pixelRatio);
      // An image used by several controls is listed once.
      if (!files.contains(file)) files.append(file);
    }
    return files;
  });
}

}  // namespace kvx::ui::kit
