/*
 * Implements the file operations on Win32 handles, kept as integers in File. Paths come in as
 * UTF-8 and are converted to UTF-16 before the system sees them; a failed conversion gives an
 * empty string, which ends in an error rather than in another file being opened. Transfers run in
 * loops of pieces that fit a DWORD. Error values are Win32 codes, not errno values, and ErrorText
 * turns them into messages.
 */
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>

// <windows.h> maps ReplaceFile to ReplaceFileW; ours is the one declared
// in file.h.
#undef ReplaceFile

#include "platform/file/file.h"
#include "platform/file/win32_text.h"

namespace kvx::platform {
namespace win32 {

// Converts in two passes: the first call measures, the second fills a string of exactly that
// length. The two bytes of "é", for example, become one wide character. An empty result stands for
// empty input as well as for failure, so callers that care must treat both alike.
std::wstring WideFromUtf8(const std::string& text) {
  // The system call rejects a length of 0, so empty text is answered here.
  if (text.empty()) return std::wstring();
  // The call takes its length as an int; a longer text would be cut or turn negative in the cast
  // below.
  if (text.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int wide =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), wide);
  return out;
}

// Measures and then fills, as WideFromUtf8 does, but without a strict flag: an unpaired surrogate
// becomes a replacement character instead of an error, so such a name does not convert back to
// itself.
std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const int size = static_cast<int>(text.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace win32

namespace {

using win32::WideFromUtf8;

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile and WriteFile move at most a DWORD per call.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Splits the offset into the two 32-bit halves that OVERLAPPED holds: 5 GiB, 0x140000000, gives
// OffsetHigh 1 and Offset 0x40000000.
OVERLAPPED At(int64_t offset) {
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xffffffffu);
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return overlapped;
}

void SetError(int* error, DWORD value) {
  if (error != nullptr) *error = static_cast<int>(value);
}

// A file opened for its identity or its size only: any access by others.
HANDLE OpenForQuery(const std::wstring& path, DWORD access) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. OPEN_EXISTING makes sure
  // that a query never creates the file it asks about.
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

File File::Open(const std::string& path, FileAccess access, int* error) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) {
    SetError(error, ERROR_INVALID_NAME);
    return File();
  }
  // These defaults are the kReadWrite case: keep an existing file, create a missing one. The cases
  // below change only what differs, so kAppend also creates a missing file.
  DWORD rights = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_ALWAYS;
  switch (access) {
    case FileAccess::kRead:
      rights = GENERIC_READ;
      disposition = OPEN_EXISTING;
      break;
    case FileAccess::kReadWrite:
      break;
    case FileAccess::kCreateAlways:
      disposition = CREATE_ALWAYS;
      break;
    case FileAccess::kCreateNew:
      disposition = CREATE_NEW;
      break;
    case FileAccess::kAppend:
      // Append data without write data: every write lands at the end.
      rights = FILE_APPEND_DATA | SYNCHRONIZE;
      break;
  }
  // Others may read, write, rename and delete the file while it is open, as
  // on POSIX; the handle is not inherited (no security attributes).
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure with this value, not with null.
  if (handle == INVALID_HANDLE_VALUE) {
    SetError(error, ::GetLastError());
    return File();
  }
  return File(reinterpret_cast<intptr_t>(handle));
}

bool File::valid() const { return handle_ != kInvalid && Handle(handle_) != INVALID_HANDLE_VALUE; }

int64_t File::Size() const {
  LARGE_INTEGER size;
  if (!valid() || !::GetFileSizeEx(Handle(handle_), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int64_t File::Read(void* buffer, size_t size) {
  if (!valid()) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    // The minimum is taken in size_t before the cast, so no bits are lost: 3 GiB goes out as three
    // reads of 1 GiB.
    const auto want = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
    if (!::ReadFile(Handle(handle_), bytes + done, want, &got, nullptr)) return -1;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop with the count
    // so far.
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

// After a failure part of the data may already be in the file, and the caller is not told how
// much.
bool File::WriteAll(const void* data, size_t size) {
  if (!valid()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    DWORD wrote = 0;
    const auto piece = static_cast<DWORD>(std::min(size, kMaxTransfer));
    if (!::WriteFile(Handle(handle_), bytes, piece, &wrote, nullptr) || wrote == 0) return false;
    bytes += wrote;
    size -= wrote;
  }
  return true;
}

bool File::Seek(int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  // A position past the end is accepted; the file grows only when something is written there.
  return valid() && ::SetFilePointerEx(Handle(handle_), distance, nullptr, FILE_BEGIN);
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t size) const {
  if (!valid()) return -1;
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    // On a handle opened for synchronous access, a read at a given offset also moves the file's
    // position, unlike pread. Code that mixes ReadAt or WriteAt with Read or WriteAll must Seek in
    // between.
    OVERLAPPED at = At(offset + static_cast<int64_t>(done));
    const auto want = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
    if (!::ReadFile(Handle(handle_), bytes + done, want, &got, &at)) {
      // A read at or past the end of a file opened for synchronous access.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

// Returns the bytes written before any failure, so a count below `size` is the sign to look at
// `error`.
int64_t File::WriteAt(int64_t offset, const void* data, size_t size, int* error) {
  if (!valid()) {
    SetError(error, ERROR_INVALID_HANDLE);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t written = 0;
  while (written < size) {
    DWORD wrote = 0;
    OVERLAPPED at = At(offset + static_cast<int64_t>(written));
    const auto piece = static_cast<DWORD>(std::min(size - written, kMaxTransfer));
    if (!::WriteFile(Handle(handle_), bytes + written, piece, &wrote, &at)) {
      SetError(error, ::GetLastError());
      break;
    }
    if (wrote == 0) {
      // The call succeeded and left no error code of its own, so the short count gets this one as
      // its reason.
      SetError(error, ERROR_DISK_FULL);
      break;
    }
    written += wrote;
  }
  return static_cast<int64_t>(written);
}

File File::Duplicate() const {
  if (!valid()) return File();
  HANDLE copy = nullptr;
  // DUPLICATE_SAME_ACCESS makes the access argument of 0 ignored, and FALSE keeps child processes
  // from inheriting the copy. Both handles share one file position.
  if (!::DuplicateHandle(::GetCurrentProcess(), Handle(handle_), ::GetCurrentProcess(), &copy, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    return File();
  }
  return File(reinterpret_cast<intptr_t>(copy));
}

bool File::Truncate(int64_t size) {
  if (!valid()) return false;
  // Sets the end without moving the file's position.
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  return ::SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof(end));
}

// FlushFileBuffers needs write access, so this returns false for a file opened with kRead.
bool File::Flush() { return valid() && ::FlushFileBuffers(Handle(handle_)); }

bool File::FlushData() { return Flush(); }

// Windows takes its read-ahead hint when a file is opened, and writes out
// dirty pages on its own schedule; these have nothing to ask.
void File::AdviseSequential() const {}
void File::AdviseWillNeed(int64_t, int64_t) const {}
void File::StartWriteOut(int64_t, int64_t) const {}

bool File::Close() {
  if (!valid()) return true;
  // The handle is cleared before it is closed, so a second Close returns true and cannot hit a
  // handle value that the system has given out again.
  return ::CloseHandle(Handle(std::exchange(handle_, kInvalid)));
}

bool ReplaceFile(const std::string& from, const std::string& to, int* error) {
  const std::wstring wideFrom = WideFromUtf8(from);
  const std::wstring wideTo = WideFromUtf8(to);
  // An empty name means a missing or unconvertible path. Moves between volumes fail too, because
  // copying is not among the flags below.
  if (wideFrom.empty() || wideTo.empty()) {
    SetError(error, ERROR_INVALID_NAME);
    return false;
  }
  // Write-through: the rename is on the disk when the call returns.
  if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  SetError(error, ::GetLastError());
  return false;
}

// ReplaceFile already waits for its rename to reach the disk, so callers can keep the same
// sequence on both systems.
void SyncFolder(const std::string&) {}

// Both files stay open until they have been compared, because an id can be reused once its file is
// gone. A path that cannot be opened gives false, even when `a` and `b` are equal.
bool IsSameFile(const std::string& a, const std::string& b) {
  const HANDLE first = OpenForQuery(WideFromUtf8(a), 0);
  if (first == INVALID_HANDLE_VALUE) return false;
  const HANDLE second = OpenForQuery(WideFromUtf8(b), 0);
  bool same = false;
  if (second != INVALID_HANDLE_VALUE) {
    // The 128-bit file id with the volume's serial number identifies a file
    // on every file system (the older 64-bit index is not unique on ReFS).
    FILE_ID_INFO idA, idB;
    if (::GetFileInformationByHandleEx(first, FileIdInfo, &idA, sizeof(idA)) &&
        ::GetFileInformationByHandleEx(second, FileIdInfo, &idB, sizeof(idB))) {
      same = idA.VolumeSerialNumber == idB.VolumeSerialNumber &&
             std::equal(std::begin(idA.FileId.Identifier), std::end(idA.FileId.Identifier),
                        std::begin(idB.FileId.Identifier));
    } else {
      // Some file systems do not support FileIdInfo. If either query fails, both files are asked
      // again for the older index, so the two kinds of id are never mixed.
      BY_HANDLE_FILE_INFORMATION infoA, infoB;
      same = ::GetFileInformationByHandle(first, &infoA) &&
             ::GetFileInformationByHandle(second, &infoB) &&
             infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
             infoA.nFileIndexHigh == infoB.nFileIndexHigh &&
             infoA.nFileIndexLow == infoB.nFileIndexLow;
    }
    ::CloseHandle(second);
  }
  ::CloseHandle(first);
  return same;
}

bool TruncateFile(const std::string& path, int64_t size) {
  // An existing file only, as truncate(2): kReadWrite would create one.
  const HANDLE handle = OpenForQuery(WideFromUtf8(path), GENERIC_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  const bool ok = ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof(end));
  ::CloseHandle(handle);
  return ok;
}

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return nullptr;
  // "N": not inherited by child processes.
  std::wstring flags = WideFromUtf8(mode);
  // Without 'b' the C library would translate line ends and treat Ctrl-Z as the end of the file. A
  // mode of "r" becomes "rbN".
  if (flags.find(L'b') == std::wstring::npos) flags += L'b';
  flags += L'N';
  return ::_wfopen(wide.c_str(), flags.c_str());
}

std::filesystem::path PathFromUtf8(const std::string& path) {
  // A path built from the narrow string itself would be read in the ANSI code page, hence the
  // conversion first.
  return std::filesystem::path(WideFromUtf8(path));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  return win32::Utf8FromWide(path.native());
}

std::string GenericUtf8FromPath(const std::filesystem::path& path) {
  // The generic form uses forward slashes: C:\a\b comes out as C:/a/b.
  return win32::Utf8FromWide(path.generic_wstring());
}

std::string ErrorText(int error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, which is
  // why the address of the pointer is passed and LocalFree must follow. IGNORE_INSERTS leaves
  // placeholders such as %1 alone, as there are no arguments to fill them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) out = win32::Utf8FromWide(std::wstring(text, length));
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a line break, which would split a log line.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  // A code without a message still gives text, such as "system error 12345".
  return out.empty() ? "system error " + std::to_string(error) : out;
}

int CurrentProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

size_t PageSize() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  // This is the page size, not the larger granularity at which Windows places mappings.
  return info.dwPageSize;
}

}  // namespace kvx::platform
