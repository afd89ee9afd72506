// A value that one of the launcher's two threads owns, reached only through
// accessors that check the calling thread (KVX_CHECK_THREAD): a "worker
// thread only" field whose rule is code, not a comment. The check reports the
// caller's place. In builds without the checks the accessors are plain
// references.
#pragma once

#include <utility>

#include "base/thread_role.h"

namespace kvx::base {

template <class T, int Owner>
class ThreadOwned {
 public:
  ThreadOwned() = default;
  explicit ThreadOwned(T value) : value_(std::move(value)) {}

  // The defaults name the caller's place (GCC and Clang builtins; the
  // standard's source_location is not in every library the project builds
  // with).
  T& Get(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    Check(file, line);
    return value_;
  }
  const T& Get(const char* file = __builtin_FILE(), int line = __builtin_LINE()) const {
    Check(file, line);
    return value_;
  }

 private:
  static void Check([[maybe_unused]] const char* file, [[maybe_unused]] int line) {
#if defined(KVX_THREAD_CHECKS)
    if (!MayUse(Owner)) ThreadCheckFailed(Owner, file, line);
#endif
  }

  T value_{};
};

}  // namespace kvx::base
