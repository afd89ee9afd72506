/*
 * Moves bytes between the patch code and a platform file, keeps its own copy of the position and
 * feeds that position to two hint helpers. Write extends the range to be written out, while Seek
 * and Read restart it at the new position; Read also pushes the read-ahead window on. Both helpers
 * point at the file member of the object that holds them, so a move has to aim them at the new
 * owner's file. Read-ahead is armed by OpenForRead alone.
 */
#include "patch/patch_file.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kvx::patch {

void WriteBehind::Wrote(int64_t position) {
  if (position < from_) from_ = position;
  if (file_ == nullptr || position - from_ < kStep) return;
  file_->StartWriteOut(from_, position - from_);
  from_ = position;
}

void ReadAhead::Reached(int64_t position) {
  // With asked_ at 16 MiB nothing happens until the reader passes 8 MiB; a position of 9 MiB then
  // asks for 16 to 25 MiB, cut at the file size.
  if (file_ == nullptr || position + kDistance - kStep <= asked_) return;
  const int64_t from = std::max(position, asked_);
  const int64_t to = std::min(position + kDistance, size_);
  if (to <= from) return;
  // Linux reads no more per request than the device's read-ahead or largest
  // transfer (128 KiB on some disks): larger ranges are asked for in pieces.
  for (int64_t offset = from; offset < to; offset += kAskPiece) {
    file_->AdviseWillNeed(offset, std::min(kAskPiece, to - offset));
  }
  asked_ = to;
}

PatchFile::PatchFile(platform::File file) : file_(std::move(file)) {
  if (file_.valid()) write_behind_.SetFile(&file_);
}

PatchFile::~PatchFile() { Close(); }

PatchFile::PatchFile(PatchFile&& other) noexcept
    : file_(std::move(other.file_)),
      position_(other.position_),
      failed_(other.failed_),
      write_behind_(other.write_behind_),
      read_ahead_(other.read_ahead_) {
  write_behind_.Rebind(&file_);
  read_ahead_.Rebind(&file_);
}

PatchFile& PatchFile::operator=(PatchFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::move(other.file_);
    position_ = other.position_;
    failed_ = other.failed_;
    write_behind_ = other.write_behind_;
    read_ahead_ = other.read_ahead_;
    write_behind_.Rebind(&file_);
    read_ahead_.Rebind(&file_);
  }
  return *this;
}

PatchFile PatchFile::OpenForRead(const std::string& path, int* errorCode) {
  PatchFile opened(platform::File::Open(path, platform::FileAccess::kRead, errorCode));
  // A size of -1 makes each range in Reached empty, so nothing is asked for when the size is
  // unknown.
  if (opened.valid()) opened.read_ahead_.SetFile(&opened.file_, opened.Size());
  return opened;
}

PatchFile PatchFile::CreateAlways(const std::string& path, int* errorCode) {
  return PatchFile(platform::File::Open(path, platform::FileAccess::kCreateAlways, errorCode));
}

int64_t PatchFile::Size() const { return file_.Size(); }

bool PatchFile::Seek(int64_t offset) {
  if (!file_.Seek(offset)) return false;
  position_ = offset;
  write_behind_.MovedTo(position_);
  return true;
}

size_t PatchFile::Read(void* buffer, size_t size) {
  if (!valid() || size == 0) return 0;
  const int64_t got = file_.Read(buffer, size);
  if (got < 0) {
    // Stays set, which lets error() tell this 0 from the end of the file.
    failed_ = true;
    return 0;
  }
  position_ += got;
  write_behind_.MovedTo(position_);
  read_ahead_.Reached(position_);
  return static_cast<size_t>(got);
}

size_t PatchFile::ReadAt(int64_t offset, void* buffer, size_t size) const {
  const int64_t got = file_.ReadAt(offset, buffer, size);
  return got < 0 ? 0 : static_cast<size_t>(got);
}

bool PatchFile::Write(const void* buffer, size_t size) {
  if (!valid()) return size == 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min(kWritePiece, size - done);
    if (!file_.WriteAll(bytes + done, piece)) {
      failed_ = true;
      return false;
    }
    // Advances a piece at a time, so after a failed piece position_ still counts the whole pieces
    // before it.
    position_ += static_cast<int64_t>(piece);
    done += piece;
  }
  write_behind_.Wrote(position_);
  return true;
}

bool PatchFile::Close() { return file_.Close(); }

StdioFile OpenPatchStream(const std::string& path, int* errorCode) {
  // Cleared so that a failure that sets no errno reports 0 and not a stale value.
  errno = 0;
  StdioFile file(platform::OpenStdioFile(path, "rb"));
  if (!file) {
    if (errorCode != nullptr) *errorCode = errno;
    return file;
  }
  // The C library requires this before any other operation on the stream.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

}  // namespace kvx::patch
