// A value that one of the launcher's two threads owns, reached only through
// accessors that check the calling thread (KVX_CHECK_THREAD): a "worker
// thread only" field whose rule is code, not a comment. The check reports the
// caller's place. In builds without the checks the accessors are plain
// references.
#pragma once

#include <source_location>
#include <utility>

#include "base/thread_role.h"

namespace kvx::base {

template <class T, int Owner>
class ThreadOwned {
 public:
  ThreadOwned() = default;
  explicit ThreadOwned(T value) : value_(std::move(value)) {}

  T& Get(std::source_location where = std::source_location::current()) {
    Check(where);
    return value_;
  }
  const T& Get(std::source_location where = std::source_location::current()) const {
    Check(where);
    return value_;
  }

 private:
  static void Check([[maybe_unused]] const std::source_location& where) {
#if defined(KVX_THREAD_CHECKS)
    if (!MayUse(Owner)) ThreadCheckFailed(Owner, where.file_name(), static_cast<int>(where.line()));
#endif
  }

  T value_{};
};

}  // namespace kvx::base
