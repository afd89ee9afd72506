// Single-instance locks as named mutexes in the session's namespace, the
// way the game marks its own instance: the mutex exists while a process
// holds a handle to it, and the kernel closes the handle when the process
// dies, so a crash never leaves it taken.
#include <windows.h>

#include "platform/file/win32_text.h"
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace kvx::platform {
namespace {

// IsInstanceLockHeld probes by making the mutex for a moment; a few short
// retries keep such a probe from being mistaken for a running instance.
constexpr int kProbeRetries = 3;
constexpr DWORD kProbeRetryDelayMs = 5;

// The mutex `name`, made if it does not exist; *existed tells which.
HANDLE CreateNamedMutex(const std::string& name, bool* existed) {
  std::wstring wide = win32::WideFromUtf8(name);
  if (!win32::IsPlainName(name) || wide.empty()) return nullptr;
  // Not owned: the mutex marks a running instance, nobody waits on it.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide.c_str());
  *existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  return mutex;
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
  Release();
  if (!win32::IsPlainName(name)) return Result::kError;
  for (int attempt = 0;; ++attempt) {
    bool existed = false;
    HANDLE mutex = CreateNamedMutex(name, &existed);
    if (mutex == nullptr) {
      // A holder in another security context makes the open fail this way.
      return ::GetLastError() == ERROR_ACCESS_DENIED ? Result::kHeldElsewhere : Result::kError;
    }
    if (!existed) {
      handle_ = reinterpret_cast<intptr_t>(mutex);
      return Result::kAcquired;
    }
    ::CloseHandle(mutex);
    if (attempt == kProbeRetries) return Result::kHeldElsewhere;
    ::Sleep(kProbeRetryDelayMs);
  }
}

void InstanceLock::Release() {
  if (handle_ == -1) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool IsInstanceLockHeld(const std::string& name) {
  if (!win32::IsPlainName(name)) return false;
  // Made without ownership and closed at once: it existed before only when
  // someone holds it.
  bool existed = false;
  HANDLE mutex = CreateNamedMutex(name, &existed);
  if (mutex == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  ::CloseHandle(mutex);
  return existed;
}

}  // namespace kvx::platform
