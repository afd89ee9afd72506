// Message endpoints: one Unix datagram socket per receiving "window", bound
// at <runtime>/<name>.<pid>. The pid is the handle senders address.
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/string_util.h"
#include "platform/platform.h"
#include "platform/posix/posix_util.h"

namespace kvx::platform {
namespace {

// Larger datagrams are refused on both ends; no message needs more.
constexpr size_t kMaxDatagramSize = 64 * 1024;
// How long a sender waits for room in a busy receiver's queue.
constexpr int kSendWaitMs = 1000;

std::string EndpointPath(const std::string& name, int64_t pid) {
  if (!posix::IsPlainFileName(name)) return {};
  return posix::RuntimeFile(name + "." + std::to_string(pid));
}

bool FillAddress(const std::string& path, struct sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

int ConnectTo(int fd, const struct sockaddr_un& address) {
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  return result;
}

// The pid of "<name>.<pid>", or 0 when the entry is not exactly that form
// (decimal digits, no sign, no leading zero).
int64_t PidOfEntry(const std::string& entry, const std::string& prefix) {
  if (!base::StartsWith(entry, prefix)) return 0;
  std::string digits = entry.substr(prefix.size());
  if (digits.empty() || digits[0] < '1' || digits[0] > '9') return 0;
  uint64_t pid = 0;
  if (!base::ParseUint64(digits, &pid) || pid > INT_MAX) return 0;
  return static_cast<int64_t>(pid);
}

enum class Liveness { kLive, kStale, kUnknown };

// A bound socket accepts a connection; a socket file left by a dead process
// refuses it.
Liveness ProbeEndpoint(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return Liveness::kUnknown;
  struct sockaddr_un address;
  if (!FillAddress(path, &address)) return Liveness::kUnknown;
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Liveness::kUnknown;
  if (ConnectTo(fd.get(), address) == 0) return Liveness::kLive;
  return errno == ECONNREFUSED ? Liveness::kStale : Liveness::kUnknown;
}

int RemainingMs(uint64_t deadline) {
  uint64_t now = TickCountMs();
  return now >= deadline ? 0 : static_cast<int>(deadline - now);
}

int PollFor(int fd, short events, int timeoutMs) {
  struct pollfd entry = {fd, events, 0};
  uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  for (;;) {
    int result = ::poll(&entry, 1, RemainingMs(deadline));
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

MessageEndpoint::~MessageEndpoint() { Close(); }

bool MessageEndpoint::Open(const std::string& name) {
  Close();
  std::string path = EndpointPath(name, ::getpid());
  struct sockaddr_un address;
  if (!FillAddress(path, &address)) return false;
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return false;
  // A socket file of our own pid can only be left over from an earlier
  // process that had the same pid.
  ::unlink(path.c_str());
  // The socket file takes the socket inode's mode at bind time; 0600 keeps
  // other users from sending. The chmod afterwards covers kernels that apply
  // the umask only.
  ::fchmod(fd.get(), 0600);
  if (::bind(fd.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) != 0) {
    return false;
  }
  if (::chmod(path.c_str(), 0600) != 0) {
    ::unlink(path.c_str());
    return false;
  }
  handle_ = fd.release();
  path_ = path;
  return true;
}

void MessageEndpoint::Close() {
  if (handle_ < 0) return;
  ::close(handle_);
  ::unlink(path_.c_str());
  handle_ = -1;
  path_.clear();
}

int64_t MessageEndpoint::Id() const {
  if (handle_ < 0) return 0;
  int64_t pid = 0;
  base::ParseInt64(path_.substr(path_.rfind('.') + 1), &pid);
  return pid;
}

bool MessageEndpoint::Receive(ChannelMessage* out, int timeoutMs) {
  if (handle_ < 0 || out == nullptr) return false;
  uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  std::string buffer(kMaxDatagramSize, '\0');
  // A malformed or oversized datagram is dropped and waiting goes on: a
  // stray sender must not be able to make us miss a real message.
  for (;;) {
    ssize_t size = ::recv(handle_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (size >= 0) {
      if (static_cast<size_t>(size) <= buffer.size() &&
          DecodeChannelMessage(buffer.substr(0, static_cast<size_t>(size)), out)) {
        return true;
      }
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int remaining = RemainingMs(deadline);
    if (remaining == 0 || PollFor(handle_, POLLIN, remaining) <= 0) return false;
  }
}

std::vector<int64_t> ListEndpoints(const std::string& name) {
  std::vector<int64_t> live;
  if (!posix::IsPlainFileName(name)) return live;
  std::string folder = RuntimeFolder();
  if (folder.empty()) return live;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return live;
  std::string prefix = name + ".";
  std::vector<int64_t> candidates;
  while (struct dirent* entry = ::readdir(dir)) {
    int64_t pid = PidOfEntry(entry->d_name, prefix);
    if (pid != 0) candidates.push_back(pid);
  }
  ::closedir(dir);
  for (int64_t pid : candidates) {
    std::string path = folder + "/" + prefix + std::to_string(pid);
    switch (ProbeEndpoint(path)) {
      case Liveness::kLive:
        live.push_back(pid);
        break;
      case Liveness::kStale:
        ::unlink(path.c_str());
        break;
      case Liveness::kUnknown:
        break;
    }
  }
  std::sort(live.begin(), live.end());
  return live;
}

bool SendChannelMessage(const std::string& name, int64_t handle, const ChannelMessage& message) {
  if (handle <= 0 || handle > INT_MAX) return false;
  std::string datagram = EncodeChannelMessage(message);
  if (datagram.size() > kMaxDatagramSize) return false;
  struct sockaddr_un address;
  if (!FillAddress(EndpointPath(name, handle), &address)) return false;
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() || ConnectTo(fd.get(), address) != 0) return false;
  // Window messages are posted, not sent: never block for long on a
  // receiver whose queue is full, but give it a moment to drain.
  uint64_t deadline = TickCountMs() + kSendWaitMs;
  for (;;) {
    ssize_t sent = ::send(fd.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent) == datagram.size();
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int remaining = RemainingMs(deadline);
    if (remaining == 0 || PollFor(fd.get(), POLLOUT, remaining) <= 0) return false;
  }
}

}  // namespace kvx::platform
