// Message endpoints as windows, which is what game clients speak: each
// endpoint is a message-only window of its own class that carries the
// property `name` set to its own handle ("walk the windows and compare the
// property with the handle"). Senders post the message numbers and send
// WM_COPYDATA; the window procedure queues what arrives and Receive hands
// it out on the thread that opened the endpoint (a window belongs to its
// thread, and only that thread's message pump delivers to it).
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>

#include "platform/file/win32_text.h"
#include "platform/platform.h"
#include "platform/win32/win32_util.h"

namespace kvx::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KVXMessageEndpoint";
// Larger WM_COPYDATA payloads are refused; no message needs more.
constexpr DWORD kMaxCopyDataSize = 64 * 1024;
// How long a sender waits for a receiver to take WM_COPYDATA.
constexpr UINT kSendWaitMs = 1000;

struct EndpointQueue {
  std::deque<ChannelMessage> messages;
};

bool IsChannelMessage(UINT message) { return message == WM_COPYDATA || message >= WM_USER; }

LRESULT CALLBACK EndpointProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* queue = reinterpret_cast<EndpointQueue*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (queue == nullptr || !IsChannelMessage(message)) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  ChannelMessage received;
  received.message = message;
  received.wParam = static_cast<int64_t>(wParam);
  if (message == WM_COPYDATA) {
    // The data lives only during this call: copy it.
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (copy == nullptr || copy->cbData > kMaxCopyDataSize ||
        (copy->cbData > 0 && copy->lpData == nullptr)) {
      return FALSE;
    }
    received.dwData = static_cast<int64_t>(copy->dwData);
    received.data.assign(static_cast<const char*>(copy->lpData), copy->cbData);
  } else {
    received.lParam = static_cast<int64_t>(lParam);
  }
  queue->messages.push_back(std::move(received));
  return TRUE;
}

bool RegisterEndpointClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = EndpointProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

HWND WindowOf(int64_t handle) { return reinterpret_cast<HWND>(static_cast<intptr_t>(handle)); }

std::wstring ClassNameOf(HWND window) {
  wchar_t name[256] = {};
  int length = ::GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<size_t>(std::max(length, 0)));
}

// A window answers to `name` when its property `name` holds its own handle
// (our endpoints, the game's windows) or its class is `name` (the engine's
// game window).
bool AnswersTo(HWND window, const std::wstring& name) {
  if (::GetPropW(window, name.c_str()) == static_cast<HANDLE>(window)) return true;
  return ClassNameOf(window) == name;
}

struct Search {
  std::wstring name;
  std::vector<int64_t> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (AnswersTo(window, search->name)) {
    search->found.push_back(static_cast<int64_t>(reinterpret_cast<intptr_t>(window)));
  }
  return TRUE;
}

}  // namespace

MessageEndpoint::~MessageEndpoint() { Close(); }

bool MessageEndpoint::Open(const std::string& name) {
  Close();
  std::wstring wide = win32::WideFromUtf8(name);
  if (!win32::IsPlainName(name) || wide.empty() || !RegisterEndpointClass()) return false;
  HWND window = ::CreateWindowExW(0, kWindowClass, wide.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return false;
  // WM_COPYDATA may come from a process of a lower integrity level (the
  // game); let it through the message filter. The posted message numbers
  // are not opened here: the platform layer does not know them.
  ::ChangeWindowMessageFilterEx(window, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  auto* queue = new EndpointQueue;
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue));
  if (!::SetPropW(window, wide.c_str(), static_cast<HANDLE>(window))) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete queue;
    ::DestroyWindow(window);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(window);
  path_ = name;
  return true;
}

void MessageEndpoint::Close() {
  if (handle_ == -1) return;
  HWND window = reinterpret_cast<HWND>(handle_);
  auto* queue = reinterpret_cast<EndpointQueue*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  ::RemovePropW(window, win32::WideFromUtf8(path_).c_str());
  ::DestroyWindow(window);
  delete queue;
  handle_ = -1;
  path_.clear();
}

// A window handle may be sign-extended (its 32 significant bits are what
// count), so only -1 means "none" and any other value is a window.
int64_t MessageEndpoint::Id() const { return handle_ == -1 ? 0 : static_cast<int64_t>(handle_); }

bool MessageEndpoint::Receive(ChannelMessage* out, int timeoutMs) {
  if (handle_ == -1 || out == nullptr) return false;
  HWND window = reinterpret_cast<HWND>(handle_);
  auto* queue = reinterpret_cast<EndpointQueue*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (queue == nullptr) return false;
  const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
  for (;;) {
    // Posted messages wait in the thread's queue; PeekMessage dispatches
    // them and, on the way, the messages other processes send.
    MSG message;
    while (queue->messages.empty() && ::PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
      ::DispatchMessageW(&message);
    }
    if (!queue->messages.empty()) {
      *out = std::move(queue->messages.front());
      queue->messages.pop_front();
      return true;
    }
    const uint64_t now = TickCountMs();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
  }
}

std::vector<int64_t> ListEndpoints(const std::string& name) {
  Search search;
  search.name = win32::WideFromUtf8(name);
  if (!win32::IsPlainName(name) || search.name.empty()) return {};
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  // Message-only windows are not top-level windows; they are found apart.
  HWND window = nullptr;
  while ((window = ::FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr) {
    CollectWindow(window, reinterpret_cast<LPARAM>(&search));
  }
  std::sort(search.found.begin(), search.found.end());
  search.found.erase(std::unique(search.found.begin(), search.found.end()), search.found.end());
  return search.found;
}

bool SendChannelMessage(const std::string& name, int64_t handle, const ChannelMessage& message) {
  HWND window = WindowOf(handle);
  std::wstring wide = win32::WideFromUtf8(name);
  // Only a window that still answers to the name: a handle may have been
  // reused by another window since it was listed.
  if (handle == 0 || wide.empty() || !::IsWindow(window) || !AnswersTo(window, wide)) return false;
  if (message.message == WM_COPYDATA) {
    if (message.data.size() > kMaxCopyDataSize) return false;
    COPYDATASTRUCT copy = {};
    copy.dwData = static_cast<ULONG_PTR>(message.dwData);
    copy.cbData = static_cast<DWORD>(message.data.size());
    copy.lpData = const_cast<char*>(message.data.data());
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, static_cast<WPARAM>(message.wParam),
                                 reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                 kSendWaitMs, &result) != 0;
  }
  return ::PostMessageW(window, message.message, static_cast<WPARAM>(message.wParam),
                        static_cast<LPARAM>(message.lParam)) != 0;
}

}  // namespace kvx::platform
