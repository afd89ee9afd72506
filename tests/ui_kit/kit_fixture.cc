/*
 * Packs and unpacks ZIP archives in memory or on disk with libzip, and runs the process-wide kit
 * for one test at a time. SetUp only chooses the cache path; a test calls StartKit itself, which
 * opens the built-in package before starting the kit. TearDown deletes the remaining windows
 * first, while the kit they were built with is still running.
 */
#include "ui_kit/kit_fixture.h"

#include <zip.h>

#include <QApplication>

#include "base/file_util.h"
#include "ui/kit/embedded_files.h"

namespace kvx::ui::kit::test {

void WriteZip(const std::string& path, const std::map<std::string, std::string>& files) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const auto& [name, bytes] : files) {
    // The last argument 0 leaves the bytes owned by the caller. libzip reads them only in
    // zip_close, so the map must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

std::map<std::string, std::string> BuiltinPackageFiles() {
  std::map<std::string, std::string> files;
  const auto bytes = EmbeddedFile("resources.zip");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // ASSERT macros need a void function, so the failure is recorded and an empty map returned.
    ADD_FAILURE() << "the built-in package does not open";
    return files;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    std::string name = stat.name;
    // Names ending in a slash are folder entries and carry no bytes.
    if (name.empty() || name.back() == '/') continue;
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    files[name] = content;
  }
  zip_discard(archive);
  return files;
}

void KitTest::SetUp() { cache_ = env_.Join("skin-cache"); }

void KitTest::TearDown() {
  for (QWidget* window : QApplication::topLevelWidgets()) delete window;
  Kit::Get().Shutdown();
}

void KitTest::StartKit(const std::string& language, const std::string& imageLanguage) {
  std::string error;
  ASSERT_TRUE(Kit::Get().OpenBuiltinPackage(cache_, &error)) << error;
  KitOptions options;
  options.languageCode = language;
  options.channelCode = "VN";
  options.imageLanguage = imageLanguage;
  options.textAntiAlias = true;
  ASSERT_TRUE(Kit::Get().Start(options, &error)) << error;
}

}  // namespace kvx::ui::kit::test
