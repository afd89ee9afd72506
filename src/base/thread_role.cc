#include "base/thread_role.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/thread_registry.h"

namespace kvx::base {

namespace {

thread_local int currentRole = kNoThreadRole;
// How many threads hold each of the two roles (a test may start several
// workers one after another; only one runs at a time).
std::atomic<int> holders[2];

std::atomic<int>* HoldersOf(int role) {
  return role == kUiThreadId || role == kWorkerThreadId ? &holders[role] : nullptr;
}

const char* RoleName(int role) {
  if (role == kUiThreadId) return "the UI thread";
  if (role == kWorkerThreadId) return "the worker";
  return "a thread without a role";
}

}  // namespace

ScopedThreadRole::ScopedThreadRole(int role) : previous_(currentRole) {
  currentRole = role;
  if (std::atomic<int>* count = HoldersOf(role)) ++*count;
}

ScopedThreadRole::~ScopedThreadRole() {
  if (std::atomic<int>* count = HoldersOf(currentRole)) --*count;
  currentRole = previous_;
}

bool RoleLive(int role) {
  const std::atomic<int>* count = HoldersOf(role);
  return count != nullptr && count->load() > 0;
}

bool MayUse(int owner) {
  return currentRole == kNoThreadRole || currentRole == owner || !RoleLive(owner);
}

void ThreadCheckFailed(int owner, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: a value owned by %s used on %s\n", file, line, RoleName(owner),
               RoleName(currentRole));
  std::fflush(stderr);
  std::abort();
}

}  // namespace kvx::base
