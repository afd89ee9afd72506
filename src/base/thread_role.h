// Which of the launcher's two threads the calling thread is, and checks that
// a value is used only by the thread that owns it.
//
// The UI thread and the worker each take their role for as long as they run
// their loop (ScopedThreadRole). A value owned by one of them states it with
// KVX_CHECK_THREAD(id) in the functions that read or change it; a call from
// the other role's thread then stops the process with the place of the call.
// Threads without a role (tests that drive both sides on one thread, short
// helpers) pass, and so does any thread while no thread holds the owner's
// role (before the worker starts and after it has been joined, the UI thread
// may set up and save the worker's values): the check is about the two loops
// meeting one value, which is where a race can happen.
//
// The checks are built when KVX_THREAD_CHECKS is defined (debug and
// sanitizer builds); elsewhere the macro compiles to nothing.
#pragma once

namespace kvx::base {

constexpr int kNoThreadRole = -1;

// Gives the calling thread `role` until the object is destroyed; the
// previous role comes back then.
class ScopedThreadRole {
 public:
  explicit ScopedThreadRole(int role);
  ~ScopedThreadRole();
  ScopedThreadRole(const ScopedThreadRole&) = delete;
  ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;

 private:
  int previous_;
};

// True while some thread holds `role`.
bool RoleLive(int role);

// True when the calling thread may use a value owned by `owner`.
bool MayUse(int owner);

// Reports the misuse (owner, caller's role, place) and aborts.
[[noreturn]] void ThreadCheckFailed(int owner, const char* file, int line);

}  // namespace kvx::base

#if defined(KVX_THREAD_CHECKS)
#define KVX_CHECK_THREAD(owner)                                    \
  do {                                                             \
    if (!::kvx::base::MayUse(owner)) {                             \
      ::kvx::base::ThreadCheckFailed((owner), __FILE__, __LINE__); \
    }                                                              \
  } while (false)
#else
#define KVX_CHECK_THREAD(owner) \
  do {                          \
  } while (false)
#endif
