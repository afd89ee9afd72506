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

PackageSource Kit::OpenPackage(const std::string& working_folder, const std::string& cache_root,
                               std::string* file_error) {
  const std::string file = kvx::base::JoinPath(working_folder, kPackageFileName);
  if (kvx::base::FileExists(file)) {
    // The copy leaves "resources.zip" free for an update to replace.
    const std::string copy = kvx::base::JoinPath(working_folder, kPackageCopyName);
    if (!kvx::base::CreateFolderTree(kvx::base::ParentFolder(copy)) ||
        !kvx::base::CopyFileOver(file, copy)) {
      *file_error = "cannot copy " + file + " to " + copy;
    } else if (OpenPackageFile(copy, cache_root, file_error)) {
      return PackageSource::kFile;
    }
  }
  std::string builtin_error;
  if (OpenBuiltinPackage(cache_root, &builtin_error)) return PackageSource::kBuiltin;
  if (!file_error->empty()) *file_error += "; ";
  *file_error += builtin_error;
  return PackageSource::kNone;
}

bool Kit::OpenBuiltinPackage(const std::string& cache_root, std::string* error) {
  return package_.OpenMemory(EmbeddedFile(kPackageFileName), cache_root, error,
                             EmbeddedFileMd5(kPackageFileName));
}

bool Kit::OpenPackageFile(const std::string& zip_path, const std::string& cache_root,
                          std::string* error) {
  return package_.OpenFile(zip_path, cache_root, error);
}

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

void Kit::Shutdown() {
  ForgetPrefetchedImages();
  windows_.Clear();
  strings_.Clear();
  package_.Close();
  QDir::setSearchPaths(QStringLiteral("skin"), {});
}

bool Kit::LoadThemeStyles(std::string* error) {
  if (!package_.is_open()) {
    *error = "no skin package is open";
    return false;
  }
  QDir::setSearchPaths(QStringLiteral("skin"), {QString::fromStdString(package_.ThemeFolder())});
  std::string xml;
  std::string qss;
  if (!package_.ReadThemeFile("global.xml", &xml) || !package_.ReadThemeFile("global.qss", &qss)) {
    *error = "the skin package has no global.xml and global.qss";
    return false;
  }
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
    strings_.Clear();
  }
  ApplyLogicalFonts(options_.languageCode, options_.textAntiAlias);
  QApplication::setLayoutDirection(IsRightToLeftLanguage(options_.languageCode) ? Qt::RightToLeft
                                                                                : Qt::LeftToRight);
}

void Kit::RefreshOpenWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    ApplyFonts(window, style_, options_.languageCode, options_.textAntiAlias);
    ApplyTextIds(window, strings_);
    ApplyImages(window, package_.ThemeFolder(), options_.imageLanguage);
  }
}

void Kit::SwitchLanguage(const std::string& code) {
  if (code == options_.languageCode) return;
  options_.languageCode = code;
  LoadStrings();
  RefreshOpenWindows();
}

void Kit::OverwriteString(const std::string& id, const std::string& value) {
  strings_.Overwrite(id, value);
}

QWidget* Kit::LoadLayout(const std::string& relative, QWidget* host, std::string* error) {
  if (!package_.is_open()) {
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
    if (host->layout() == nullptr) {
      auto* layout = new QVBoxLayout(host);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    host->layout()->addWidget(content);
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

void Kit::PrefetchLayoutImages(const std::string& relative) {
  if (!package_.is_open()) return;
  // The layout is read for its images on the helper thread, from copies.
  PrefetchImages([theme = package_.ThemeFolder(), relative,
                  right_to_left = IsRightToLeftLanguage(options_.languageCode),
                  image_language = options_.imageLanguage, pixel_ratio = ScreenPixelRatio()] {
    QStringList files;
    for (const LayoutImage& image : ReadLayoutImages(kvx::base::JoinPath(theme, relative))) {
      const std::string chosen = ChooseImage(theme, image.image, image.adapts,
                                             image.mirrors && right_to_left, image_language);
      const QString file = ImageFileForScreen(
          QString::fromStdString(kvx::base::JoinPath(theme, chosen)), pixel_ratio);
      if (!files.contains(file)) files.append(file);
    }
    return files;
  });
}

}  // namespace kvx::ui::kit
