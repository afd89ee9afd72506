// The idle launcher's pre-download poll: its pace on the clock, the game
// button when the server has a newer release, and the pre-download panel's
// page with the offer's size.
#include <gtest/gtest.h>

#include "base/file_util.h"
#include "context/window_messages.h"
#include "update/enter_game_state.h"
#include "update/predownload_folders.h"
#include "update/state_machine.h"
#include "update_engine/predownload_fixture.h"
#include "versionmap/version_map.h"

namespace kvx::test {
namespace {

using update::StateKind;

class PreDownloadPollTest : public PreDownloadTest {
 protected:
  const update::EnterGameState* Idle() const {
    return dynamic_cast<const update::EnterGameState*>(process_->Current());
  }

  // Ticks until a poll that is due has asked the gate and run to its end.
  void RunDuePoll() {
    const int asked = server_.RequestCount("gate");
    ASSERT_TRUE(process_->TickUntil([&] {
      return server_.RequestCount("gate") > asked && Idle() != nullptr && Idle()->pollStep() == 0;
    }));
  }

  // The offer's bytes as the release tool published it: the patch of each
  // changed file that has one, the others whole.
  int64_t OfferBytes(const std::string& release, const BuildFiles& installed, bool patches) {
    versionmap::VersionMap offered;
    versionmap::VersionMap patchList;
    EXPECT_TRUE(versionmap::LoadVersionMapFile(release + "/version_map.txt", &offered, nullptr));
    EXPECT_TRUE(versionmap::LoadVersionMapFile(release + "/patchs/1_0_1/patch_list.txt", &patchList,
                                               nullptr));
    versionmap::VersionMap local;
    versionmap::LoadVersionMapFile(env_.Join("game/version_map.txt"), &local, nullptr);
    versionmap::VersionMap plan;
    std::vector<std::string> removed;
    versionmap::CompareVersionMaps(&local, offered, &plan, &removed);
    EXPECT_FALSE(plan.empty());
    EXPECT_FALSE(installed.empty());
    return update::PlannedBytes(plan, patchList, patches);
  }
};

TEST_F(PreDownloadPollTest, PollsEveryIntervalOnTheClock) {
  InstallLive(SampleBuild(1));
  const int asked = server_.RequestCount("gate");
  ASSERT_EQ(process_->context.server.updateInterval, 0);
  const uint64_t interval = update::PreDownloadPollIntervalMs(0);
  ASSERT_EQ(interval, 1860000u);  // 31 minutes

  MakePollDue();
  RunDuePoll();
  EXPECT_EQ(server_.RequestCount("gate"), asked + 1);

  clock_->Advance(interval - 2000);
  for (int i = 0; i < 20; ++i) process_->Tick();
  EXPECT_EQ(server_.RequestCount("gate"), asked + 1);
  clock_->Advance(3000);
  RunDuePoll();
  EXPECT_EQ(server_.RequestCount("gate"), asked + 2);
  EXPECT_EQ(process_->CurrentKind(), StateKind::kEnterGame);
}

// The clock's tick counts from the system's start (the fixture's starts a
// second after it): a launcher started soon after the system polls as soon
// as it rests, not one interval after the system started.
TEST_F(PreDownloadPollTest, FirstPollComesAtOnceSoonAfterTheSystemStarted) {
  const BuildFiles v1 = SampleBuild(10);
  PublishGame("1_0_1", v1);
  ServeGateWithOffer();
  PublishOffer("1_0_2", ChangedBuild(v1, 11));
  ASSERT_EQ(StartRecordedProcess().RunGame(), StateKind::kEnterGame);
  ASSERT_LT(process_->services->NowTick(), update::PreDownloadPollIntervalMs(0));
  ASSERT_TRUE(process_->TickUntilFirstPollEnded());
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageOffer);
  EXPECT_EQ(process_->context.preDownload.Version(), "1_0_2");
}

TEST_F(PreDownloadPollTest, NoPollWithoutAnInstalledGame) {
  ServeGateWithOffer();
  StartRecordedProcess().RunLauncherCheck();
  ASSERT_TRUE(process_->context.versions.game.empty());
  const int asked = server_.RequestCount("gate");
  MakePollDue();
  for (int i = 0; i < 50; ++i) process_->Tick();
  EXPECT_EQ(server_.RequestCount("gate"), asked);
  EXPECT_EQ(Idle()->pollStep(), 0);
}

TEST_F(PreDownloadPollTest, NewerGameReleaseRefreshesTheGameButton) {
  const BuildFiles v1 = SampleBuild(10);
  InstallLive(v1);
  MakePollDue();
  RunDuePoll();
  EXPECT_TRUE(ui_->EventsOf<context::GameUpdateFound>().empty());

  PublishGame("1_0_2", ChangedBuild(v1, 11));
  MakePollDue();
  RunDuePoll();
  EXPECT_EQ(ui_->EventsOf<context::GameUpdateFound>().size(), 1u);
  EXPECT_EQ(process_->context.versions.remoteGame, "1_0_2");
  EXPECT_TRUE(process_->context.versions.IsGameUpdateAvailable());
  EXPECT_TRUE(InstalledMatches(v1));
}

TEST_F(PreDownloadPollTest, OfferPageCarriesThePatchSizeOrTheWholeSize) {
  const BuildFiles v1 = SampleBuild(20);
  const BuildFiles v2 = ChangedBuild(v1, 21);
  InstallLive(v1);
  const std::string release = PublishOffer("1_0_2", v2);
  server_.ResetCounters();

  MakePollDue();
  RunDuePoll();
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageOffer);
  EXPECT_EQ(process_->context.preDownload.Version(), "1_0_2");
  const int64_t patched = OfferBytes(release, v1, true);
  EXPECT_EQ(process_->context.preDownload.size, static_cast<uint64_t>(patched));
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  EXPECT_EQ(RequestedPaths("pre"),
            (std::vector<std::string>{"next/version_map.txt", "next/patchs/1_0_1/patch_list.txt"}));

  server_.AddFile("next/patchs/1_0_1/patch_list.txt", "gone", 404);
  MakePollDue();
  RunDuePoll();
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageOffer);
  const int64_t whole = OfferBytes(release, v1, false);
  EXPECT_GT(whole, patched);
  EXPECT_EQ(process_->context.preDownload.size, static_cast<uint64_t>(whole));
}

TEST_F(PreDownloadPollTest, PagesForNoOfferACompleteOneAndAWantedOne) {
  const BuildFiles v1 = SampleBuild(30);
  InstallLive(v1);
  server_.AddFile("next/version_map.txt", FlatMapText(v1, "1_0_1"));  // the installed release
  MakePollDue();
  RunDuePoll();
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageNone);

  // The player asked for the pre-download: the poll starts it.
  PublishOffer("1_0_2", ChangedBuild(v1, 31));
  process_->context.preDownload.wanted = true;
  MakePollDue();
  ASSERT_TRUE(process_->TickUntil([&] { return process_->context.preDownloadMachine != nullptr; }));
  ASSERT_TRUE(TickUntilMachineRests());
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, update::PreDownloadEnd::kComplete) << ends_[0].error;

  // Complete: the finished page, and nothing is fetched.
  ui_->ClearEvents();
  server_.ResetCounters();
  MakePollDue();
  RunDuePoll();
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageFinish);
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  EXPECT_EQ(RequestedPaths("pre"),
            (std::vector<std::string>{"next/version_map.txt", "next/patchs/1_0_1/patch_list.txt"}));
}

}  // namespace
}  // namespace kvx::test
