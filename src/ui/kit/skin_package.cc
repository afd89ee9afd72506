#include "ui/kit/skin_package.h"

#include <zip.h>

#include <memory>
#include <vector>

#include "base/file_util.h"
#include "patch/md5.h"
#include "ui/kit/svg_raster.h"
#include "versionmap/release_path.h"

namespace kvx::ui::kit {

namespace {

constexpr char kTopFolder[] = "resources/";
// Written last, so a folder without it is a half-finished unpack.
constexpr char kCompleteMarker[] = ".unpacked";

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

std::string ZipErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

bool ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, std::string* out,
               std::string* error) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) {
    *error = zip_strerror(archive);
    return false;
  }
  out->assign(size, '\0');
  zip_int64_t total = 0;
  while (static_cast<zip_uint64_t>(total) < size) {
    const zip_int64_t got = zip_fread(file, out->data() + total, size - total);
    if (got <= 0) break;
    total += got;
  }
  // A short read or a checksum mismatch shows up here or on close.
  char probe = 0;
  const bool at_end = zip_fread(file, &probe, 1) == 0;
  const std::string file_error = zip_file_strerror(file);
  const bool closed = zip_fclose(file) == 0;
  if (static_cast<zip_uint64_t>(total) != size || !at_end || !closed) {
    *error = file_error;
    return false;
  }
  return true;
}

// Writes every entry below `folder`. Entries outside "resources/", or whose
// path could leave the folder, make the whole package unusable.
bool Unpack(zip_t* archive, const std::string& folder, std::string* error) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count <= 0) {
    *error = "the archive is empty";
    return false;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      *error = zip_strerror(archive);
      return false;
    }
    std::string name = stat.name;
    const bool is_folder = !name.empty() && name.back() == '/';
    if (is_folder) name.pop_back();
    if (name + "/" == kTopFolder) continue;
    if (name.rfind(kTopFolder, 0) != 0 || !kvx::versionmap::IsSafeReleasePath(name)) {
      *error = "the archive holds an entry outside \"resources\": " + std::string(stat.name);
      return false;
    }
    const std::string path = kvx::base::JoinPath(folder, name);
    if (is_folder) {
      if (!kvx::base::CreateFolderTree(path)) {
        *error = "cannot create " + path;
        return false;
      }
      continue;
    }
    std::string bytes;
    std::string read_error;
    if (!ReadEntry(archive, i, stat.size, &bytes, &read_error)) {
      *error = "cannot read " + name + ": " + read_error;
      return false;
    }
    if (!kvx::base::CreateFolderTree(kvx::base::ParentFolder(path)) ||
        !kvx::base::WriteWholeFile(path, bytes)) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

// Unpacks the archive into `folder` (emptied first), draws its images and
// writes the marker.
bool UnpackArchive(std::span<const unsigned char> bytes, const std::string& folder,
                   std::string* error) {
  zip_error_t zip_error;
  zip_error_init(&zip_error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zip_error);
  if (source == nullptr) {
    *error = "cannot read the skin package: " + ZipErrorText(&zip_error);
    return false;
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &zip_error));
  if (!archive) {
    zip_source_free(source);
    *error = "the skin package is not a readable ZIP archive: " + ZipErrorText(&zip_error);
    return false;
  }
  zip_error_fini(&zip_error);

  std::string unpack_error;
  kvx::base::DeleteFolderTree(folder);
  if (!kvx::base::CreateFolderTree(folder) || !Unpack(archive.get(), folder, &unpack_error) ||
      !RasterizeSvgTree(folder, &unpack_error) ||
      !kvx::base::WriteWholeFile(kvx::base::JoinPath(folder, kCompleteMarker), "")) {
    kvx::base::DeleteFolderTree(folder);
    *error = "cannot unpack the skin package: " +
             (unpack_error.empty() ? "cannot write to " + folder : unpack_error);
    return false;
  }
  return true;
}

}  // namespace

bool SkinPackage::OpenMemory(std::span<const unsigned char> bytes, const std::string& cache_root,
                             std::string* error, std::string_view md5) {
  Close();
  if (bytes.empty()) {
    *error = "the skin package is empty";
    return false;
  }
  // An archive unpacked before (the marker is written last) was read
  // whole then: it is not opened again.
  const std::string folder = kvx::base::JoinPath(
      cache_root,
      md5.empty() ? kvx::patch::Md5OfBytes(bytes.data(), bytes.size()) : std::string(md5));
  if (!kvx::base::FileExists(kvx::base::JoinPath(folder, kCompleteMarker)) &&
      !UnpackArchive(bytes, folder, error)) {
    return false;
  }
  root_ = kvx::base::JoinPath(folder, "resources");
  return true;
}

bool SkinPackage::OpenFile(const std::string& zip_path, const std::string& cache_root,
                           std::string* error) {
  Close();
  std::string bytes;
  if (!kvx::base::ReadWholeFile(zip_path, &bytes)) {
    *error = "cannot read the skin package " + zip_path;
    return false;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!OpenMemory({data, bytes.size()}, cache_root, error)) {
    *error += " (" + zip_path + ")";
    return false;
  }
  return true;
}

void SkinPackage::Close() { root_.clear(); }

std::string SkinPackage::ThemeFolder() const {
  return is_open() ? kvx::base::JoinPath(root_, "themes/default") : std::string();
}

bool SkinPackage::ReadThemeFile(const std::string& relative, std::string* out) const {
  if (!is_open() || !kvx::versionmap::IsSafeReleasePath(relative)) return false;
  return kvx::base::ReadWholeFile(kvx::base::JoinPath(ThemeFolder(), relative), out);
}

bool SkinPackage::ReadLanguageFile(const std::string& code, std::string* out) const {
  if (!is_open() || !kvx::versionmap::IsSafeReleasePath(code)) return false;
  return kvx::base::ReadWholeFile(kvx::base::JoinPath(root_, "lang/" + code + ".ini"), out);
}

}  // namespace kvx::ui::kit
