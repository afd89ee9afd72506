// The operating-system layer. One header of operations, implemented once per
// OS (posix/ here, win32/ later). Nothing in this interface names a POSIX or
// Win32 type, so the rest of the launcher builds unchanged on both.
//
// Paths are UTF-8 std::string. Failures are return values, never exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kvx::platform {

// ---- process and folders -------------------------------------------------

// Full path of the running executable; empty when it cannot be determined.
std::string ExecutablePath();
// Folder of the running executable with a trailing separator; empty when it
// cannot be determined.
std::string ExecutableFolder();
bool SetWorkingDirectory(const std::string& folder);
std::string WorkingDirectory();
// The platform's path separator ('/' here, '\\' on Win32).
char PathSeparator();
// Executable names carry the platform suffix: "launcher" -> "launcher" here,
// "launcher.exe" on Win32.
std::string ExecutableName(const std::string& base);
// The program's arguments in UTF-8, argv[0] first: main's own here; on
// Win32 the UTF-16 command line split again (main's argv there is in the
// ANSI code page, which cannot hold every folder name).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Bytes available to the calling user on the volume that holds `path`. The
// path need not exist: its nearest existing ancestor is asked. False only
// when the volume cannot be queried.
bool FreeDiskSpace(const std::string& path, uint64_t* bytes);

// Milliseconds from an arbitrary start, never going backwards.
uint64_t TickCountMs();

// Per-user folder for locks and message endpoints: $KVX_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR, else /tmp/kvx-<uid> (created with mode 0700). No
// trailing separator. Empty when the fallback folder is unsafe to use (a
// link, not a folder, or owned by another user); locks and endpoints then
// fail.
std::string RuntimeFolder();

// ---- single instance -----------------------------------------------------

// A named lock held for the life of the object (or the process). The kernel
// releases it when the process dies, so a crash never leaves it taken.
class InstanceLock {
 public:
  enum class Result { kAcquired, kHeldElsewhere, kError };

  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries to take the lock `name` without waiting.
  Result Acquire(const std::string& name);
  void Release();
  bool held() const { return handle_ != -1; }

 private:
  // A descriptor here, a kernel handle on Windows; -1 when not held.
  intptr_t handle_ = -1;
};

// Whether some process currently holds the lock `name`.
bool IsInstanceLockHeld(const std::string& name);

// ---- message channel (window messages between processes) ----------------

constexpr uint32_t kCopyDataMessage = 0x004A;

struct ChannelMessage {
  uint32_t message = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
  // Only for kCopyDataMessage.
  int64_t dwData = 0;
  std::string data;
};

// Datagram layout, little-endian: uint32 message, uint32 0, int64 wParam,
// int64 lParam (24 bytes); kCopyDataMessage appends int64 dwData and the
// data bytes.
std::string EncodeChannelMessage(const ChannelMessage& message);
bool DecodeChannelMessage(const std::string& datagram, ChannelMessage* out);

// The receiving end of a "window": <runtime>/<name>.<pid>, whose handle, as
// other processes see it, is the pid; on Windows a message-only window with
// the property `name`, whose handle is the window's.
class MessageEndpoint {
 public:
  MessageEndpoint() = default;
  ~MessageEndpoint();
  MessageEndpoint(const MessageEndpoint&) = delete;
  MessageEndpoint& operator=(const MessageEndpoint&) = delete;

  bool Open(const std::string& name);
  void Close();
  bool IsOpen() const { return handle_ != -1; }
  // A descriptor to watch for readability (e.g. with a socket notifier);
  // on Windows the endpoint's window.
  intptr_t NativeHandle() const { return handle_; }
  // The handle other processes use to address this endpoint.
  int64_t Id() const;
  // Waits up to timeout_ms (0: do not wait) for one message.
  bool Receive(ChannelMessage* out, int timeoutMs);

 private:
  intptr_t handle_ = -1;
  std::string path_;
};

// Handles (pids) of the live endpoints named `name`, in ascending order.
// Endpoints whose owner is gone are removed on the way.
std::vector<int64_t> ListEndpoints(const std::string& name);
bool SendChannelMessage(const std::string& name, int64_t handle, const ChannelMessage& message);

// ---- processes -----------------------------------------------------------

// Starts `program` with argv = {program, arguments...} (no shell), in
// `working_folder` when non-empty. Does not wait. Returns false when the
// process could not be started; *pid receives its id when given.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, int64_t* pid = nullptr);

// Removes the running executable's file and ends the process with code 0.
[[noreturn]] void DeleteSelfAndExit();

// ---- autostart -----------------------------------------------------------

// The login autostart entry `name` running `command`:
// -1 failed, 0 already set to exactly that command, 1 written.
int SetAutoStartEntry(const std::string& name, const std::string& command);
// Removes the entry; true when it is gone afterwards.
bool RemoveAutoStartEntry(const std::string& name);
// The command of the entry, empty when there is none.
std::string ReadAutoStartEntry(const std::string& name);

// ---- identity and locale -------------------------------------------------

// The per-user fonts folder, without a trailing separator.
std::string FontsFolder();
std::string MachineGuid();
std::string OsProductName();
// "major.minor.build".
std::string OsVersion();
std::string CpuName();
std::string ComputerName();
// Installed physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemoryBytes();

// Sum, as uint32, of the high and low 16-bit halves of the four registers of
// processor identification leaf 0 (0 where there is no such instruction).
uint32_t ProcessorLeaf0Checksum();
// Hardware addresses of the network adapters, loopback and all-zero left out.
// False when the adapter list cannot be read.
bool HardwareAddresses(std::vector<std::string>* addresses);
// 16-bit sum of an address read as little-endian 16-bit words; a trailing odd
// byte is added as it is.
uint16_t AdapterAddressChecksum(const std::string& address);
// One adapter: its checksum; two or more: smaller << 16 | larger of the first
// two; none: 0.
uint32_t CombinedAdapterChecksum(const std::vector<std::string>& addresses);

// The user's default locale as a Windows locale identifier (0 when unknown),
// from LC_ALL, LC_MESSAGES, LANG in that order.
uint32_t DefaultLocaleId();
// Two-letter country of the default locale, empty when it has none.
std::string DefaultLocaleCountry();
// "es_ES.UTF-8", "es-ES", "es_ES@euro" -> 3082; language alone -> the
// language's primary identifier; unknown -> 0.
uint32_t LocaleIdFromName(const std::string& name);

// First IPv4 address of the host name in dotted form; empty when none.
std::string LocalIpAddress();

// ---- trust

// The system's trusted root certificates as PEM text, where the system
// keeps them in a store rather than a file (Windows' "ROOT" store). False
// where a bundle file is the system's form (the TLS library reads it).
bool SystemRootCertificates(std::string* pem);

// ---- shared libraries loaded at run time

// Opens the shared library `name` (as the system's loader finds it) and
// looks up `symbols` into `addresses`, in order. True when the library
// opened and had every symbol; otherwise `error` says why and `addresses`
// stay null. An opened library stays loaded.
bool LoadLibrarySymbols(const char* name, std::span<const char* const> symbols,
                        std::span<void*> addresses, std::string* error);

}  // namespace kvx::platform
