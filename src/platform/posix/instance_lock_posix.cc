// Single-instance locks: flock on <runtime>/<name>.lock. flock belongs to the
// open file description, so the kernel drops it when the holder dies, and two
// descriptors opened separately conflict even inside one process.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/posix_util.h"

namespace kvx::platform {
namespace {

constexpr int kProbeRetries = 3;
constexpr useconds_t kProbeRetryDelayUs = 5000;

std::string LockPath(const std::string& name) {
  if (!posix::IsPlainFileName(name)) return {};
  return posix::RuntimeFile(name + ".lock");
}

int FlockRetrying(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
  Release();
  std::string path = LockPath(name);
  if (path.empty()) return Result::kError;
  // O_NOFOLLOW: the lock file is ours; a link in its place is not followed.
  posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Result::kError;
  // IsInstanceLockHeld probes with a brief shared lock; a few short retries
  // keep such a probe from being mistaken for a running instance.
  for (int attempt = 0; FlockRetrying(fd.get(), LOCK_EX | LOCK_NB) != 0; ++attempt) {
    if (errno != EWOULDBLOCK) return Result::kError;
    if (attempt == kProbeRetries) return Result::kHeldElsewhere;
    ::usleep(kProbeRetryDelayUs);
  }
  handle_ = fd.release();
  return Result::kAcquired;
}

void InstanceLock::Release() {
  if (handle_ < 0) return;
  // Closing the only descriptor of the open file description drops the lock.
  // The file stays: removing it would let a waiter lock an unlinked inode
  // while a newcomer locks a fresh file of the same name.
  ::close(handle_);
  handle_ = -1;
}

bool IsInstanceLockHeld(const std::string& name) {
  std::string path = LockPath(name);
  if (path.empty()) return false;
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  // A shared probe on a fresh descriptor conflicts only with an exclusive
  // holder, and is dropped again when the descriptor closes.
  if (FlockRetrying(fd.get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  return false;
}

}  // namespace kvx::platform
