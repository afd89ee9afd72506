// The Win32 side of the platform layer against the real system (wine in
// CI): folders with names in any script, the named mutex, the message
// windows, processes with hard arguments, the Run key, identity values.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "platform/file/file.h"
#include "platform/platform.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace kvx::platform {
namespace {

// The helper program beside the test binary (the build's own path is a
// path of the build machine, which Windows does not see).
std::string HelperPath() { return ExecutableFolder() + "kvx_platform_test_helper.exe"; }

TEST(Win32PathsTest, ExecutableAndWorkingFolderInAnyScript) {
  const std::string self = ExecutablePath();
  // The substr below needs at least four characters, and something has to stand before the
  // extension.
  ASSERT_GT(self.size(), 4u);
  EXPECT_EQ(self.substr(self.size() - 4), ".exe");
  // The + 1 keeps the trailing backslash: for "C:\b\t.exe" the last one is at index 4, so the
  // folder is the five characters "C:\b\".
  EXPECT_EQ(ExecutableFolder(), self.substr(0, self.find_last_of('\\') + 1));
  EXPECT_EQ(ExecutableName("KORV"), "KORV.exe");
  EXPECT_EQ(PathSeparator(), '\\');

  test::TempDir dir;
  const std::string folder = dir.Join("Jürgen/Игры/Verdanor Game");
  ASSERT_TRUE(base::CreateFolderTree(folder));
  const std::string before = WorkingDirectory();
  ASSERT_TRUE(SetWorkingDirectory(folder));
  // Compared as files, not as text: the folder was joined with forward slashes, and the system may
  // spell the same path differently.
  EXPECT_TRUE(IsSameFile(WorkingDirectory(), folder)) << WorkingDirectory();
  // Windows does not let a process's working folder be removed, so staying inside would keep the
  // temporary folder from being deleted.
  ASSERT_TRUE(SetWorkingDirectory(before));
  EXPECT_FALSE(SetWorkingDirectory(dir.Join("missing")));
}

TEST(Win32PathsTest, FreeSpaceOfAFolderNotMadeYetIsItsDrives) {
  test::TempDir dir;
  uint64_t existing = 0, planned = 0;
  ASSERT_TRUE(FreeDiskSpace(dir.path(), &existing));
  ASSERT_TRUE(FreeDiskSpace(dir.Join("Игры/not/yet"), &planned));
  EXPECT_GT(existing, 0u);
  // The same drive; other writers may change it a little in between.
  EXPECT_NEAR(static_cast<double>(planned), static_cast<double>(existing), 64.0 * 1024 * 1024);
  uint64_t none = 0;
  // Relies on the machine having no drive Q.
  EXPECT_FALSE(FreeDiskSpace("Q:\\no\\such\\drive", &none));
}

TEST(Win32PathsTest, TickCountNeverGoesBack) {
  const uint64_t first = TickCountMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t second = TickCountMs();
  // Asks for less than the 20 ms slept, because the Windows tick count typically moves in steps of
  // 10 to 16 ms and the sleep may show up as a single step.
  EXPECT_GE(second, first + 10);
}

TEST(Win32InstanceLockTest, OneHolderAtATimeAndGoneWithItsHandle) {
  // Mutex names are shared between processes, so the process id keeps parallel test runs apart.
  const std::string name = "_KVX_TEST_LOCK_" + std::to_string(::GetCurrentProcessId());
  EXPECT_FALSE(IsInstanceLockHeld(name));
  InstanceLock first;
  ASSERT_EQ(first.Acquire(name), InstanceLock::Result::kAcquired);
  EXPECT_TRUE(IsInstanceLockHeld(name));
  InstanceLock second;
  // Both objects live in one thread, and Windows lets a thread take a mutex it already owns again.
  // The refusal therefore cannot rest on mutex ownership alone.
  EXPECT_EQ(second.Acquire(name), InstanceLock::Result::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  first.Release();
  // Also shows that the refused attempt left no handle behind: a named mutex exists until its last
  // handle is closed, and existing is enough to count as held, as the next test shows.
  EXPECT_FALSE(IsInstanceLockHeld(name));
  EXPECT_EQ(second.Acquire(name), InstanceLock::Result::kAcquired);
  EXPECT_EQ(InstanceLock().Acquire("a\\b"), InstanceLock::Result::kError)
      << "a name may not reach into another namespace";
}

TEST(Win32InstanceLockTest, TheGamesOwnMutexCountsAsHeld) {
  // The game marks itself with a plain named mutex; the launcher must see it.
  const std::wstring name = L"_KVX_TEST_GAME_" + std::to_wstring(::GetCurrentProcessId());
  // FALSE creates the mutex without an owner, so what the launcher detects is its existence, not
  // that a thread holds it.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  // Copying character by character is only correct because the name is plain ASCII.
  const std::string utf8(name.begin(), name.end());
  EXPECT_TRUE(IsInstanceLockHeld(utf8));
  ::CloseHandle(mutex);
  EXPECT_FALSE(IsInstanceLockHeld(utf8));
}

TEST(Win32MessageChannelTest, PostedAndCopiedMessagesArriveAndListsFindTheWindow) {
  const std::string name = "_KVX_TEST_WINDOW_" + std::to_string(::GetCurrentProcessId());
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(name));
  const std::vector<int64_t> listed = ListEndpoints(name);
  // Compares the whole list, so a second window would fail too. It has to be an ASSERT because
  // listed.front() is used at the end.
  ASSERT_EQ(listed, std::vector<int64_t>{endpoint.Id()});

  ChannelMessage posted;
  posted.message = 2026;
  posted.wParam = 7;
  // A negative value shows that the sign survives the trip through the window message.
  posted.lParam = -3;
  ASSERT_TRUE(SendChannelMessage(name, endpoint.Id(), posted));
  ChannelMessage copied;
  copied.message = kCopyDataMessage;
  copied.dwData = 0x7FFF0001;
  // The explicit length carries the NUL along (3 + 1 + 4 = 8), so a receiver that treated the data
  // as a C string would return only "gid".
  copied.data = std::string("gid\0text", 8);
  ASSERT_TRUE(SendChannelMessage(name, endpoint.Id(), copied));

  // The copy is delivered while it is sent (same thread); the post waits in
  // the queue.
  ChannelMessage first, second;
  ASSERT_TRUE(endpoint.Receive(&first, 1000));
  ASSERT_TRUE(endpoint.Receive(&second, 1000));
  // Sorts the two by message number, so the checks below do not depend on which one Receive hands
  // out first.
  const ChannelMessage& gotPost = first.message == 2026 ? first : second;
  const ChannelMessage& gotCopy = first.message == 2026 ? second : first;
  EXPECT_EQ(gotPost.message, 2026u);
  EXPECT_EQ(gotPost.wParam, 7);
  EXPECT_EQ(gotPost.lParam, -3);
  EXPECT_EQ(gotCopy.message, kCopyDataMessage);
  EXPECT_EQ(gotCopy.dwData, 0x7FFF0001);
  EXPECT_EQ(gotCopy.data, std::string("gid\0text", 8));
  ChannelMessage none;
  // Nothing may be left over, so neither message was delivered twice.
  EXPECT_FALSE(endpoint.Receive(&none, 50));

  EXPECT_FALSE(SendChannelMessage(name + "_other", endpoint.Id(), posted))
      << "a window that does not answer to the name is not sent to";
  endpoint.Close();
  EXPECT_TRUE(ListEndpoints(name).empty());
  // Uses the id listed before Close, as a sender with an outdated list would; the window is gone,
  // so sending has to fail.
  EXPECT_FALSE(SendChannelMessage(name, listed.front(), posted));
}

TEST(Win32MessageChannelTest, EngineWindowsAreFoundByClass) {
  const std::wstring className = L"KVXTestEngineClass" + std::to_wstring(::GetCurrentProcessId());
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  // The default procedure is enough, since the window only has to exist and be found.
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className.c_str();
  ASSERT_NE(::RegisterClassExW(&windowClass), 0);
  // HWND_MESSAGE makes a message-only window, which is never shown and which EnumWindows does not
  // report. Its title differs from the class name, so a match can only come from the class.
  HWND window = ::CreateWindowExW(0, className.c_str(), L"game", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  const std::string name(className.begin(), className.end());
  EXPECT_EQ(ListEndpoints(name),
            std::vector<int64_t>{static_cast<int64_t>(reinterpret_cast<intptr_t>(window))});
  ::DestroyWindow(window);
  EXPECT_TRUE(ListEndpoints(name).empty());
}

TEST(Win32ProcessTest, StartsWithHardArgumentsInAFolderOfAnyScript) {
  test::TempDir dir;
  const std::string folder = dir.Join("Verdanor Game/Игры");
  ASSERT_TRUE(base::CreateFolderTree(folder));
  const std::string record = dir.Join("record");
  // A Windows process receives one command line and splits it itself, so StartProcess has to quote
  // these. Unquoted, "two words" would arrive as two arguments and the empty one would vanish.
  const std::vector<std::string> arguments = {"record",    record,       "",           "two words",
                                              "quote\"in", "trailing\\", "Jürgen 游戏"};
  int64_t pid = 0;
  ASSERT_TRUE(StartProcess(HelperPath(), arguments, folder, &pid));
  EXPECT_GT(pid, 0);
  ASSERT_TRUE(test::WaitForFile(record));
  std::string content;
  ASSERT_TRUE(base::ReadWholeFile(record, &content));
  std::vector<std::string> fields;
  size_t start = 0;
  // Same splitting as for the POSIX record. The descriptor field is empty on Windows but its
  // separator is still written, so the seven arguments make 3 + 1 + 7 = 11 fields.
  for (size_t end; (end = content.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(content.substr(start, end - start));
  }
  fields.push_back(content.substr(start));
  // pid, working folder, descriptors, then argv.
  ASSERT_EQ(fields.size(), 3 + 1 + arguments.size()) << content;
  EXPECT_EQ(fields[0], std::to_string(pid));
  EXPECT_TRUE(IsSameFile(fields[1], folder)) << fields[1];
  // Skips pid, folder, descriptors and argv[0]; the spelling of the program name is not compared.
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 4, fields.end()), arguments);

  EXPECT_FALSE(StartProcess(dir.Join("missing.exe"), {}, "", nullptr));
  EXPECT_FALSE(StartProcess(HelperPath(), {}, dir.Join("missing"), nullptr));
}

// Windows refuses to delete the file of a running program but allows renaming it, so the test
// looks for the old name to disappear and one renamed file to remain.
TEST(Win32ProcessTest, ARunningExecutableIsMovedAsideNotDeleted) {
  test::TempDir dir;
  const std::string copy = dir.Join("helper copy.exe");
  ASSERT_TRUE(base::CopyFileOver(HelperPath(), copy));
  ASSERT_TRUE(StartProcess(copy, {"delete-self"}, "", nullptr));
  // Its name is free once it ran; the file itself waits beside it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls because no handle to the child is kept. The loop also ends at the deadline, so the check
  // after it decides the result.
  while (base::FileExists(copy) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(base::FileExists(copy));
  size_t aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(dir.path()))) {
    if (entry.path().extension() == ".old") ++aside;
  }
  EXPECT_EQ(aside, 1u);
}

// Writes to the real Run key of the current user, so the entry name carries the process id and the
// test removes the entry at the end.
TEST(Win32AutoStartTest, TheRunKeyHoldsTheQuotedProgram) {
  const std::string name = "KVX Test " + std::to_string(::GetCurrentProcessId());
  const std::string program = "C:\\Games\\Verdanor Game\\launcher.exe";
  EXPECT_EQ(ReadAutoStartEntry(name), "");
  // The result tells three cases apart: 1 for a written entry, 0 for one that was already right,
  // -1 for a refused program.
  EXPECT_EQ(SetAutoStartEntry(name, program), 1);
  EXPECT_EQ(SetAutoStartEntry(name, program), 0) << "already set to exactly that";
  // Reading gives the path without the stored quotes, so the quoting itself has to be checked in
  // the registry below.
  EXPECT_EQ(ReadAutoStartEntry(name), program);
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            0, KEY_READ, &key),
            ERROR_SUCCESS);
  wchar_t value[512] = {};
  // Counts bytes, not characters: 512 wide characters of two bytes make 1024. RegGetValueW takes
  // it as the buffer size.
  DWORD bytes = sizeof(value);
  const std::wstring wideName(name.begin(), name.end());
  ASSERT_EQ(::RegGetValueW(key, nullptr, wideName.c_str(), RRF_RT_REG_SZ, nullptr, value, &bytes),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  // Without the quotes the space in the path would leave open where the program name ends.
  EXPECT_EQ(std::wstring(value), L"\"C:\\Games\\Verdanor Game\\launcher.exe\"");
  // A quote inside the path would close the quoted program name early, so such a path is refused.
  EXPECT_EQ(SetAutoStartEntry(name, "C:\\a\"b.exe"), -1);
  EXPECT_TRUE(RemoveAutoStartEntry(name));
  EXPECT_TRUE(RemoveAutoStartEntry(name)) << "gone already counts as removed";
  EXPECT_EQ(ReadAutoStartEntry(name), "");
}

TEST(Win32IdentityTest, ValuesComeFromTheSystem) {
  EXPECT_FALSE(ComputerName().empty());
  EXPECT_GT(PhysicalMemoryBytes(), uint64_t{64} << 20);
  const std::string version = OsVersion();
  // Two dots mean three numbers, as in "10.0.19045". "0.0.0" has that shape too, so it is ruled
  // out separately.
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_NE(version, "0.0.0");
  EXPECT_NE(ProcessorLeaf0Checksum(), 0u);
  std::vector<std::string> addresses;
  // Only success is required; the list itself is not checked, as a machine may have no network
  // adapter.
  EXPECT_TRUE(HardwareAddresses(&addresses));
  EXPECT_FALSE(FontsFolder().empty());
  EXPECT_NE(DefaultLocaleId(), 0u);
  EXPECT_FALSE(RuntimeFolder().empty());
}

TEST(Win32TrustTest, TheRootStoreComesOutAsPem) {
  std::string pem;
  ASSERT_TRUE(SystemRootCertificates(&pem));
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  size_t blocks = 0;
  // Searching on from at + 1 steps past the marker just found, so each certificate is counted
  // once.
  for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    ++blocks;
    EXPECT_NE(pem.find(end, at), std::string::npos);
  }
  EXPECT_GT(blocks, 0u) << "a system without a single trusted root";
  // The text has to start with a certificate, with nothing in front of the first marker.
  EXPECT_EQ(pem.compare(0, begin.size(), begin), 0);
}

}  // namespace
}  // namespace kvx::platform
