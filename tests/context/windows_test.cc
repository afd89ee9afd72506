#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;

// A socket file whose owner is gone: bound, then closed without unlinking.
void MakeStaleEndpoint(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
}

TEST_F(ContextTest, FindGameWindowsListsLiveEndpointsOnly) {
  ctx_.FindGameWindows();
  EXPECT_TRUE(ctx_.GameWindows().empty());

  std::string stale = platform::RuntimeFolder() + "/_KVX_GAME_VN.999999";
  MakeStaleEndpoint(stale);
  platform::MessageEndpoint game;
  ASSERT_TRUE(game.Open(kGameWindowName));

  ctx_.FindGameWindows();
  EXPECT_EQ(ctx_.GameWindows(), std::vector<int64_t>{static_cast<int64_t>(getpid())});

  game.Close();
  ctx_.FindGameWindows();
  EXPECT_TRUE(ctx_.GameWindows().empty());
}

// A game registers on the UI thread while the worker messages the game
// windows: each side sees a whole list (the sanitizer presets catch a torn
// one), and the registered game stays listed.
TEST_F(ContextTest, RegisteringWhileTheWorkerListsGameWindows) {
  platform::MessageEndpoint game;
  ASSERT_TRUE(game.Open(kGameWindowName));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done.load()) {
      for (int64_t window : ctx_.GameWindows()) EXPECT_EQ(window, game.Id());
      ctx_.FindGameWindows();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    ctx_.SetGameWindows({});
    ctx_.RegisterGameWindow(game.Id());
  }
  done = true;
  worker.join();
  EXPECT_EQ(ctx_.GameWindows(), std::vector<int64_t>{game.Id()});
}

TEST_F(ContextTest, BringGameToFrontNeedsARunningGame) {
  EXPECT_FALSE(ctx_.BringGameToFront());

  platform::MessageEndpoint game;
  ASSERT_TRUE(game.Open(kGameWindowName));
  EXPECT_TRUE(ctx_.BringGameToFront());
  EXPECT_EQ(ctx_.GameWindows().size(), 1u);

  // The listed window went away and nothing else runs.
  game.Close();
  EXPECT_FALSE(ctx_.BringGameToFront());
}

TEST_F(ContextTest, BringGameToFrontFallsBackToTheEngineWindowClass) {
  ctx_.SetGameWindows({424242});  // listed earlier, gone now
  platform::MessageEndpoint engineWindow;
  ASSERT_TRUE(engineWindow.Open(kGameWindowClass));
  EXPECT_TRUE(ctx_.BringGameToFront());
}

TEST_F(ContextTest, MainWindowIsReachableWhileSet) {
  ctx_.SetMainWindow(77);
  EXPECT_EQ(ctx_.mainWindow(), 77);
  std::vector<int64_t> launchers = platform::ListEndpoints(kLauncherWindowName);
  ASSERT_EQ(launchers, std::vector<int64_t>{static_cast<int64_t>(getpid())});

  // What a second launcher sends to the first.
  platform::ChannelMessage show;
  show.message = 2026;
  ASSERT_TRUE(platform::SendChannelMessage(kLauncherWindowName, launchers[0], show));
  platform::ChannelMessage received;
  ASSERT_TRUE(ctx_.LauncherEndpoint().Receive(&received, 2000));
  EXPECT_EQ(received.message, 2026u);

  ctx_.SetMainWindow(0);
  EXPECT_EQ(ctx_.mainWindow(), 0);
  EXPECT_TRUE(platform::ListEndpoints(kLauncherWindowName).empty());
}

}  // namespace
}  // namespace kvx::context
