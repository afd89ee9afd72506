#include "base/framework_thread.h"

#include <future>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "base/thread_registry.h"

namespace kvx::base {
namespace {

// Shows the name in debuggers and `top -H`. Linux keeps 15 characters.
void SetCurrentThreadName(const std::string& name) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#else
  (void)name;
#endif
}

}  // namespace

FrameworkThread::FrameworkThread(std::string name, int role)
    : name_(std::move(name)), role_(role) {}

FrameworkThread::~FrameworkThread() { Stop(); }

std::unique_ptr<EventLoop> FrameworkThread::CreateEventLoop() {
  return std::make_unique<MessageLoop>();
}

bool FrameworkThread::BeginRun() {
  std::lock_guard lock(mutex_);
  if (running_) return false;
  running_ = true;
  quit_requested_ = false;
  return true;
}

template <typename OnReady>
void FrameworkThread::RunCycle(OnReady onReady) {
  ScopedThreadRole role(role_);
  std::unique_ptr<EventLoop> created = CreateEventLoop();
  EventLoop* loop = created.get();
  {
    std::lock_guard lock(mutex_);
    loop_ = std::move(created);
    if (quit_requested_) loop->Quit();
  }
  Init();
  onReady();
  loop->Run();
  Cleanup();

  UnregisterTaskRunner(loop);
  std::unique_ptr<EventLoop> finished;
  {
    std::lock_guard lock(mutex_);
    finished = std::move(loop_);
    running_ = false;
  }
  // `finished` dies here, outside the lock: the tasks left in it are
  // destroyed on this thread and their destructors may call taskRunner().
}

bool FrameworkThread::Start() {
  if (!BeginRun()) return false;
  // A run that ended by itself (a task called Quit()) leaves a finished
  // thread behind that nobody has joined yet.
  if (thread_.joinable()) thread_.join();

  std::promise<void> ready;
  std::future<void> readyFuture = ready.get_future();
  try {
    // The promise lives on the new thread, so setting it never touches
    // memory that Start() is about to release.
    thread_ = std::thread([this, ready = std::move(ready)]() mutable {
      SetCurrentThreadName(name_);
      RunCycle([&ready] { ready.set_value(); });
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(mutex_);
    running_ = false;
    return false;
  }
  readyFuture.wait();
  return true;
}

void FrameworkThread::Stop() {
  Quit();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void FrameworkThread::Quit() {
  std::lock_guard lock(mutex_);
  if (loop_) {
    loop_->Quit();
  } else if (running_) {
    quit_requested_ = true;
  }
}

bool FrameworkThread::RunOnCurrentThread() {
  if (!BeginRun()) return false;
  RunCycle([] {});
  return true;
}

TaskRunner* FrameworkThread::taskRunner() const {
  std::lock_guard lock(mutex_);
  return loop_.get();
}

}  // namespace kvx::base
