/*
 * Checks the message channel that carries window-style messages between processes over Unix
 * datagram sockets. The codec tests fix the byte layout of a datagram and the inputs that decoding
 * refuses. The endpoint tests open a socket named "<window>.<pid>" in the runtime folder, send to
 * it by window name and pid, and receive with a time limit. The listing tests check that live
 * endpoints are found and that sockets left by dead processes are deleted. Some tests fork a child
 * to act as the other process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace kvx::platform {
namespace {

constexpr char kWindow[] = "_KVX_LAUNCHER_VN";

// Compares the copy-data fields as well. Encoding drops these for a plain message, so a plain
// message equals its decoded copy only if it left dwData and data at their defaults.
bool SameMessage(const ChannelMessage& a, const ChannelMessage& b) {
  return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
         a.dwData == b.dwData && a.data == b.data;
}

// Sends raw bytes to a socket path, bypassing the encoder.
bool SendRaw(const std::string& path, const std::string& bytes) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Zeroed first, and the copy below stops one byte short of the array, so the path is terminated
  // even if it fills the field.
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ssize_t sent = sendto(fd, bytes.data(), bytes.size(), 0,
                        reinterpret_cast<struct sockaddr*>(&address), sizeof(address));
  close(fd);
  // A datagram goes out whole or not at all, so any other count, including -1, is a failure.
  return sent == static_cast<ssize_t>(bytes.size());
}

// Leaves a socket file behind with nobody bound to it, as a crashed
// process would.
void MakeStaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)), 0);
  // Closing the descriptor does not delete the file that bind created, which is what makes the
  // socket stale.
  close(fd);
}

// The layout is a 4-byte message number, a 4-byte zero word, then wParam and lParam with 8 bytes
// each. 2026 is 0x07EA and so starts with EA 07; -2 is FE followed by seven FF bytes.
TEST(ChannelCodecTest, PlainMessageIsTwentyFourLittleEndianBytes) {
  ChannelMessage message;
  message.message = 2026;
  message.wParam = 0x0102030405060708;
  message.lParam = -2;
  message.dwData = 99;  // not part of a plain message
  message.data = "ignored";
  const std::string expected(
      "\xEA\x07\x00\x00"
      "\x00\x00\x00\x00"
      "\x08\x07\x06\x05\x04\x03\x02\x01"
      "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
      24);
  EXPECT_EQ(EncodeChannelMessage(message), expected);
}

TEST(ChannelCodecTest, CopyDataAppendsDwDataAndBytes) {
  ChannelMessage message;
  message.message = kCopyDataMessage;
  message.wParam = 7;
  message.lParam = 0;
  message.dwData = 0x11223344;
  message.data = std::string("ab\0c", 4);
  // 36 bytes: the 24-byte header, 8 for dwData and 4 of data. The text stands in a literal of its
  // own because a hex escape takes in all the hex digits that follow, and "ab" would become part
  // of the last one.
  const std::string expected(
      "\x4A\x00\x00\x00"
      "\x00\x00\x00\x00"
      "\x07\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x44\x33\x22\x11\x00\x00\x00\x00"
      "ab\0c",
      36);
  EXPECT_EQ(EncodeChannelMessage(message), expected);
}

// The negative and extreme values show that all 64 bits and the sign survive. The copy-data
// message without data is the shortest valid one of its kind, 32 bytes.
TEST(ChannelCodecTest, RoundTrips) {
  ChannelMessage plain;
  plain.message = 2525;
  plain.wParam = -1;
  plain.lParam = INT64_MIN;
  ChannelMessage copy;
  copy.message = kCopyDataMessage;
  copy.wParam = 1;
  copy.lParam = 2;
  copy.dwData = -3;
  copy.data = std::string(1000, '\xFF');
  ChannelMessage emptyCopy;
  emptyCopy.message = kCopyDataMessage;
  for (const ChannelMessage& message : {plain, copy, emptyCopy}) {
    ChannelMessage decoded;
    ASSERT_TRUE(DecodeChannelMessage(EncodeChannelMessage(message), &decoded));
    EXPECT_TRUE(SameMessage(decoded, message)) << message.message;
  }
}

TEST(ChannelCodecTest, MalformedDatagramsAreRefused) {
  ChannelMessage plain;
  plain.message = 2026;
  std::string good = EncodeChannelMessage(plain);
  std::string padded = good;
  padded[5] = 1;
  ChannelMessage copy;
  copy.message = kCopyDataMessage;
  std::string copyBytes = EncodeChannelMessage(copy);
  // Each case breaks one rule. The padded one changes byte 5, inside the zero word at bytes 4 to
  // 7, and the last one cuts a 32-byte copy-data message to 31.
  const std::string cases[] = {
      "",
      good.substr(0, 23),       // short header
      good + "x",               // trailing bytes on a plain message
      padded,                   // the zero word is not zero
      copyBytes.substr(0, 31),  // copy-data without a whole dwData
  };
  for (const std::string& bytes : cases) {
    ChannelMessage out;
    // A marker value, so that the check below notices any write to the output before decoding has
    // succeeded.
    out.message = 12345;
    EXPECT_FALSE(DecodeChannelMessage(bytes, &out)) << bytes.size();
    EXPECT_EQ(out.message, 12345u) << "output touched on failure";
  }
}

TEST(MessageEndpointTest, OpenCreatesPrivateSocketNamedByPid) {
  test::IsolatedEnvironment env;
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  EXPECT_EQ(endpoint.Id(), getpid());
  EXPECT_GE(endpoint.NativeHandle(), 0);
  std::string path = env.Join("runtime/" + std::string(kWindow) + "." + std::to_string(getpid()));
  struct stat info;
  // lstat looks at the entry itself, so a symbolic link to a socket would not pass.
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Only the owner may read or write, so other users cannot send messages to this socket.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  endpoint.Close();
  EXPECT_FALSE(endpoint.IsOpen());
  EXPECT_NE(lstat(path.c_str(), &info), 0) << "socket file left behind";
}

TEST(MessageEndpointTest, OpenReplacesLeftoverFileOfSamePid) {
  test::IsolatedEnvironment env;
  std::string path = env.Join("runtime/" + std::string(kWindow) + "." + std::to_string(getpid()));
  // Binding to a path that already exists fails, so opening has to remove the leftover first. The
  // message sent below proves that the new socket is really the one being reached.
  MakeStaleSocket(path);
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  ChannelMessage message;
  message.message = 2026;
  ASSERT_TRUE(SendChannelMessage(kWindow, endpoint.Id(), message));
  ChannelMessage received;
  EXPECT_TRUE(endpoint.Receive(&received, 5000));
}

TEST(MessageEndpointTest, ReceiveWaitsOnlyUntilTimeout) {
  test::IsolatedEnvironment env;
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  ChannelMessage out;
  EXPECT_FALSE(endpoint.Receive(&out, 0));
  EXPECT_FALSE(endpoint.Receive(&out, 30));
  MessageEndpoint closed;
  // An endpoint that was never opened returns false as well.
  EXPECT_FALSE(closed.Receive(&out, 0));
}

TEST(MessageEndpointTest, MalformedAndOversizedDatagramsAreSkipped) {
  test::IsolatedEnvironment env;
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  std::string path = env.Join("runtime/" + std::string(kWindow) + "." + std::to_string(getpid()));
  // Both raw sends succeed, because the kernel queues any bytes; it is the receiver that has to
  // reject them.
  ASSERT_TRUE(SendRaw(path, "garbage"));
  ASSERT_TRUE(SendRaw(path, std::string(70000, 'x')));
  ChannelMessage out;
  // With a limit of 0 this one call passes over both bad datagrams and reports that nothing valid
  // was waiting.
  EXPECT_FALSE(endpoint.Receive(&out, 0));

  ASSERT_TRUE(SendRaw(path, "more garbage"));
  ChannelMessage real;
  real.message = 2026;
  real.wParam = 5;
  ASSERT_TRUE(SendChannelMessage(kWindow, getpid(), real));
  // The valid message is queued behind garbage, so a single call has to go on past the bad
  // datagram instead of giving up on it.
  ASSERT_TRUE(endpoint.Receive(&out, 5000));
  EXPECT_TRUE(SameMessage(out, real));
}

TEST(MessageEndpointTest, MessagesCrossProcesses) {
  test::IsolatedEnvironment env;
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child finds the window the way a second launcher does.
    std::vector<int64_t> handles = ListEndpoints(kWindow);
    // The exit code tells the parent which step failed: 1 for finding the endpoint, 2 for sending.
    if (handles.size() != 1) _exit(1);
    ChannelMessage show;
    show.message = 2026;
    ChannelMessage copy;
    copy.message = kCopyDataMessage;
    // Carries the child's pid, which the parent compares with the value returned by fork.
    copy.wParam = getpid();
    copy.dwData = 42;
    copy.data = "payload from child";
    bool ok = SendChannelMessage(kWindow, handles[0], show) &&
              SendChannelMessage(kWindow, handles[0], copy);
    // Leaves at once without running destructors, so the child's copy of the parent's endpoint is
    // not torn down here and the test framework does not continue in the child.
    _exit(ok ? 0 : 2);
  }
  ChannelMessage first;
  ChannelMessage second;
  ASSERT_TRUE(endpoint.Receive(&first, 10000));
  ASSERT_TRUE(endpoint.Receive(&second, 10000));
  // The exit code is collected after both messages have been received; if the child failed
  // earlier, the receives above run into their limit instead of hanging.
  EXPECT_EQ(test::WaitForExit(child), 0);
  EXPECT_EQ(first.message, 2026u);
  EXPECT_EQ(first.wParam, 0);
  EXPECT_EQ(second.message, kCopyDataMessage);
  EXPECT_EQ(second.wParam, child);
  EXPECT_EQ(second.dwData, 42);
  EXPECT_EQ(second.data, "payload from child");
}

TEST(MessageEndpointTest, SendingToAMissingWindowFails) {
  test::IsolatedEnvironment env;
  ChannelMessage message;
  message.message = 2026;
  EXPECT_FALSE(SendChannelMessage(kWindow, 999999, message));
  // Zero and negative values are no valid window ids, and "../x" below is no valid window name.
  EXPECT_FALSE(SendChannelMessage(kWindow, 0, message));
  EXPECT_FALSE(SendChannelMessage(kWindow, -1, message));
  EXPECT_FALSE(SendChannelMessage("../x", getpid(), message));
  // Here the socket file exists but nobody is bound to it, so the send must fail just as it does
  // for an absent file.
  MakeStaleSocket(env.Join("runtime/" + std::string(kWindow) + ".4242"));
  EXPECT_FALSE(SendChannelMessage(kWindow, 4242, message));
}

TEST(MessageEndpointTest, OversizedMessageIsNotSent) {
  test::IsolatedEnvironment env;
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  ChannelMessage big;
  big.message = kCopyDataMessage;
  // The data alone is 65536 bytes, and the 32 bytes in front of it come on top.
  big.data = std::string(64 * 1024, 'x');
  EXPECT_FALSE(SendChannelMessage(kWindow, endpoint.Id(), big));
}

// A receiver that never reads must not hang the sender.
TEST(MessageEndpointTest, FullReceiverQueueMakesSendFailInsteadOfBlocking) {
  test::IsolatedEnvironment env;
  MessageEndpoint endpoint;
  ASSERT_TRUE(endpoint.Open(kWindow));
  ChannelMessage message;
  message.message = 2128;
  int sent = 0;
  while (sent < 10000 && SendChannelMessage(kWindow, endpoint.Id(), message)) ++sent;
  // The limit of 10000 only ends the loop if sending never fails. Stopping before it shows that a
  // full queue is reported as a failure, and the next check that the endpoint did accept messages
  // first.
  EXPECT_LT(sent, 10000);
  EXPECT_GT(sent, 0);
  // Draining one makes room again.
  ChannelMessage out;
  ASSERT_TRUE(endpoint.Receive(&out, 0));
  EXPECT_TRUE(SendChannelMessage(kWindow, endpoint.Id(), message));
}

TEST(ListEndpointsTest, KeepsLiveRemovesStaleIgnoresOthers) {
  test::IsolatedEnvironment env;
  MessageEndpoint mine;
  ASSERT_TRUE(mine.Open(kWindow));
  std::string prefix = "runtime/" + std::string(kWindow);
  MakeStaleSocket(env.Join(prefix + ".4242"));
  // Entries that are not "<name>.<pid>" are neither listed nor removed.
  MakeStaleSocket(env.Join(prefix + ".abc"));
  // A leading zero or a plus sign is not how a pid is written, so these names do not count as
  // endpoints although they could be parsed as numbers. "X.77" belongs to another window whose
  // name merely starts the same way.
  MakeStaleSocket(env.Join(prefix + ".0123"));
  MakeStaleSocket(env.Join(prefix + ".+77"));
  MakeStaleSocket(env.Join(prefix + "X.77"));
  // The name has the right form, but the entry is no socket and must be left alone.
  env.Write(prefix + ".78", "a regular file, not an endpoint");
  env.Write(prefix + ".lock", "");

  EXPECT_EQ(ListEndpoints(kWindow), std::vector<int64_t>{getpid()});
  // Listing also tidies up: the stale socket with a valid pid name is gone after the call.
  EXPECT_FALSE(env.Exists(prefix + ".4242"));
  for (const char* kept : {".abc", ".0123", ".+77", "X.77", ".78", ".lock"}) {
    EXPECT_TRUE(env.Exists(prefix + kept)) << kept;
  }
}

TEST(ListEndpointsTest, EndpointOfAKilledProcessIsRemoved) {
  test::IsolatedEnvironment env;
  MessageEndpoint mine;
  ASSERT_TRUE(mine.Open("_KVX_GAME_VN"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MessageEndpoint game;
    char state = game.Open("_KVX_GAME_VN") ? 'y' : 'n';
    // The child reports only after trying to open its endpoint, so the parent lists when both
    // sockets are in place.
    if (write(ready[1], &state, 1) != 1) _exit(1);
    for (;;) pause();
  }
  // Without this the read below would never see the end of the pipe if the child died before
  // writing.
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');

  std::vector<int64_t> both = {getpid(), child};
  // The list is expected in ascending order, and a child's pid may be smaller than its parent's
  // once pids have wrapped around.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(ListEndpoints("_KVX_GAME_VN"), both);
  EXPECT_EQ(ListEndpoints(kWindow), std::vector<int64_t>{}) << "other names are not listed";

  kill(child, SIGKILL);
  // After this wait the child's descriptors are closed, so its socket has no owner and can be
  // recognised as stale.
  test::WaitForExit(child);
  std::string childSocket = "runtime/_KVX_GAME_VN." + std::to_string(child);
  EXPECT_TRUE(env.Exists(childSocket)) << "a killed process leaves its socket file";
  // The first listing after the kill leaves out the dead process and deletes its file, as the next
  // check shows.
  EXPECT_EQ(ListEndpoints("_KVX_GAME_VN"), std::vector<int64_t>{getpid()});
  EXPECT_FALSE(env.Exists(childSocket));
}

}  // namespace
}  // namespace kvx::platform
