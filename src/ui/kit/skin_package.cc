/*
 * Unpacks a ZIP archive of skin resources into a cache folder named by its MD5 and serves files
 * from there. OpenFile reads the archive and passes it to OpenMemory, which either reuses a folder
 * that has the marker file or lets UnpackArchive fill it: entries first, then the PNG images, then
 * the marker. root_ is set only after that succeeded, and a non-empty root_ is what the reading
 * methods take as "open".
 */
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

// zip_discard closes the archive without writing anything back, and frees the source the archive
// owns.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

std::string ZipErrorText(zip_error_t* error) {
  // Copied before zip_error_fini, which frees the memory the message may live in.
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
  // `size` is the uncompressed size from the archive's directory. zip_fread may deliver less than
  // asked, so the loop goes on until that many bytes are in.
  out->assign(size, '\0');
  zip_int64_t total = 0;
  while (static_cast<zip_uint64_t>(total) < size) {
    const zip_int64_t got = zip_fread(file, out->data() + total, size - total);
    if (got <= 0) break;
    total += got;
  }
  // A short read or a checksum mismatch shows up here or on close.
  char probe = 0;
  // One more read must return 0: a 1 means the entry is longer than the directory said, a negative
  // result means a read error.
  const bool atEnd = zip_fread(file, &probe, 1) == 0;
  // Copied now, because zip_fclose frees `file` and its message.
  const std::string fileError = zip_file_strerror(file);
  const bool closed = zip_fclose(file) == 0;
  if (static_cast<zip_uint64_t>(total) != size || !atEnd || !closed) {
    *error = fileError;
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
    // ZIP marks a folder by a trailing slash. It is cut off so that the path check and the join
    // see "resources/lang", not "resources/lang/".
    const bool isFolder = !name.empty() && name.back() == '/';
    if (isFolder) name.pop_back();
    // The entry "resources/" itself is passed over: without its slash it would fail the prefix
    // test below. The folder comes into being with the first entry inside it.
    if (name + "/" == kTopFolder) continue;
    if (name.rfind(kTopFolder, 0) != 0 || !kvx::versionmap::IsSafeReleasePath(name)) {
      *error = "the archive holds an entry outside \"resources\": " + std::string(stat.name);
      return false;
    }
    const std::string path = kvx::base::JoinPath(folder, name);
    if (isFolder) {
      if (!kvx::base::CreateFolderTree(path)) {
        *error = "cannot create " + path;
        return false;
      }
      continue;
    }
    std::string bytes;
    std::string readError;
    if (!ReadEntry(archive, i, stat.size, &bytes, &readError)) {
      *error = "cannot read " + name + ": " + readError;
      return false;
    }
    // An archive need not list its folders, so the parent is created for each file.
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
  zip_error_t zipError;
  zip_error_init(&zipError);
  // The 0 leaves `bytes` in the caller's hands: nothing is copied, and the buffer must outlive the
  // archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  if (source == nullptr) {
    *error = "cannot read the skin package: " + ZipErrorText(&zipError);
    return false;
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &zipError));
  if (!archive) {
    // Only a successful open takes over the source; after a failure it is still ours to free.
    zip_source_free(source);
    *error = "the skin package is not a readable ZIP archive: " + ZipErrorText(&zipError);
    return false;
  }
  zip_error_fini(&zipError);

  std::string unpackError;
  kvx::base::DeleteFolderTree(folder);
  // The order matters. Each step runs only if the ones before it succeeded, so the marker vouches
  // for both the entries and the drawn images.
  if (!kvx::base::CreateFolderTree(folder) || !Unpack(archive.get(), folder, &unpackError) ||
      !RasterizeSvgTree(folder, &unpackError) ||
      !kvx::base::WriteWholeFile(kvx::base::JoinPath(folder, kCompleteMarker), "")) {
    kvx::base::DeleteFolderTree(folder);
    *error = "cannot unpack the skin package: " +
             (unpackError.empty() ? "cannot write to " + folder : unpackError);
    return false;
  }
  return true;
}

}  // namespace

bool SkinPackage::OpenMemory(std::span<const unsigned char> bytes, const std::string& cacheRoot,
                             std::string* error, std::string_view md5) {
  // Closing first means that a failed open leaves the package closed, even if another one was open
  // before.
  Close();
  if (bytes.empty()) {
    *error = "the skin package is empty";
    return false;
  }
  // An archive unpacked before (the marker is written last) was read
  // whole then: it is not opened again.
  const std::string folder = kvx::base::JoinPath(
      cacheRoot,
      md5.empty() ? kvx::patch::Md5OfBytes(bytes.data(), bytes.size()) : std::string(md5));
  if (!kvx::base::FileExists(kvx::base::JoinPath(folder, kCompleteMarker)) &&
      !UnpackArchive(bytes, folder, error)) {
    return false;
  }
  root_ = kvx::base::JoinPath(folder, "resources");
  return true;
}

bool SkinPackage::OpenFile(const std::string& zipPath, const std::string& cacheRoot,
                           std::string* error) {
  Close();
  std::string bytes;
  if (!kvx::base::ReadWholeFile(zipPath, &bytes)) {
    *error = "cannot read the skin package " + zipPath;
    return false;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // No digest is passed, so OpenMemory computes it. `bytes` is needed only during this call, since
  // later reads go to the unpacked files.
  if (!OpenMemory({data, bytes.size()}, cacheRoot, error)) {
    *error += " (" + zipPath + ")";
    return false;
  }
  return true;
}

// The unpacked folder stays on disk, where the next open of the same archive finds it.
void SkinPackage::Close() { root_.clear(); }

std::string SkinPackage::ThemeFolder() const {
  return IsOpen() ? kvx::base::JoinPath(root_, "themes/default") : std::string();
}

bool SkinPackage::ReadThemeFile(const std::string& relative, std::string* out) const {
  if (!IsOpen() || !kvx::versionmap::IsSafeReleasePath(relative)) return false;
  return kvx::base::ReadWholeFile(kvx::base::JoinPath(ThemeFolder(), relative), out);
}

bool SkinPackage::ReadLanguageFile(const std::string& code, std::string* out) const {
  // The code becomes part of a path, so it is checked like one before it is used: "en" leads to
  // "lang/en.ini" below the root.
  if (!IsOpen() || !kvx::versionmap::IsSafeReleasePath(code)) return false;
  return kvx::base::ReadWholeFile(kvx::base::JoinPath(root_, "lang/" + code + ".ini"), out);
}

}  // namespace kvx::ui::kit
