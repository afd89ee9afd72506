// The pre-download machine in whole runs: what the gate and the offered
// release map decide, what lands in the release folder, interruption,
// pause, the game run that wins over it, and the update that takes its
// files on release day.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/misc_thread.h"
#include "base/file_util.h"
#include "base/string_util.h"
#include "context/window_messages.h"
#include "download/http_downloader.h"
#include "update/predownload_folders.h"
#include "update/predownload_state.h"
#include "update/state_machine.h"
#include "update/update_flow.h"
#include "update_engine/predownload_fixture.h"

namespace kvx::test {
namespace {

using update::PreDownloadEnd;
using update::StateKind;

// Runs the pre-download machine from the gate's answer to its end and checks what each outcome
// leaves behind. A typical test installs a build, publishes a newer release under next/, starts
// the machine, and then reads the recorded ends, the panel's pages, the boxes and the release
// folder. The server's log tells the game's servers ("cdn") from the pre-download's ("pre"), which
// shows where a file came from. Later tests cut in during a transfer with a quit, a pause or a
// game run, and the last ones call the folder functions directly.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The cast gives null for a state of another type, so callers test the result before they read its
// stage.
const update::PreDownloadState* Machine(const LauncherProcess& launcher) {
  return dynamic_cast<const update::PreDownloadState*>(
      update::AsState(launcher.context.preDownloadMachine));
}

// With no pre-download servers in the gate's answer there is nothing to tell the player: the panel
// goes from checking to empty, without a box and without a request to next/.
TEST_F(PreDownloadTest, GateWithoutPreDownloadServersEndsSilently) {
  PublishGame("1_0_1", SampleBuild(1));
  ServeGateWithOffer(false);
  ASSERT_EQ(StartRecordedProcess().RunGame(), StateKind::kEnterGame);

  RunPreDownload();

  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  EXPECT_TRUE(ui_->boxes().empty());
  const std::vector<context::PreDownloadPageChanged> pages =
      ui_->EventsOf<context::PreDownloadPageChanged>();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].page, update::kPreDownloadPageProgress);  // checking
  EXPECT_EQ(pages[1].page, update::kPreDownloadPageNone);      // nothing
  // The wish has to be dropped here, since the idle poll starts a machine for as long as it is
  // set.
  EXPECT_FALSE(process_->context.preDownload.wanted);
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kNothingOffered);
  EXPECT_TRUE(base::ListSubfolders(env_.Join("launcher/update/predownload")).empty());
  EXPECT_TRUE(RequestedPaths("pre").empty());
}

// One row of the admission table. An empty pending leaves the remote version as the launcher check
// set it, and an empty error means that the offer must be fetched to its end.
struct OfferCase {
  const char* name;
  const char* installed;
  const char* pending;  // the server's game release, when it differs
  const char* offered;
  const char* error;  // empty: admissible
};

// An offer must be newer than the installed release, and when the server already has a newer game
// release, it must be that very release. With 1_0_1 installed and 1_0_3 pending, 1_0_2 is too old,
// 1_0_4 has to wait for the game update, and 1_0_3 is accepted.
TEST_F(PreDownloadTest, OfferIsJudgedAgainstTheInstalledAndThePendingRelease) {
  const OfferCase cases[] = {
      {"older than installed", "1_0_2", "", "1_0_1", "Your game is up-to-date."},
      {"equal to installed", "1_0_2", "", "1_0_2", "Your game is up-to-date."},
      {"newer than installed", "1_0_2", "", "1_0_3", ""},
      {"older than pending", "1_0_1", "1_0_3", "1_0_2", "Pre-download version is too old."},
      {"newer than pending", "1_0_1", "1_0_3", "1_0_4",
       "Please update the game before commencing pre-download."},
      {"equal to pending", "1_0_1", "1_0_3", "1_0_3", ""},
      {"not a release version", "1_0_1", "", "next", "PreDlc check failed:-2"},
  };
  ServeGateWithOffer(true, 0);
  server_.AddFile("next/KORV", "new game");
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one environment, so each rewrites the installed game and its map and starts a
    // new process; the recorded ends, events and boxes are emptied for the same reason.
    env_.Write("game/KORV", "old game");
    env_.Write("game/version_map.txt", FlatMapText({{"KORV", "old game"}}, c.installed));
    server_.AddFile("next/version_map.txt", FlatMapText({{"KORV", "new game"}}, c.offered));
    ui_->ClearEvents();
    ui_->boxes().clear();
    ends_.clear();
    LauncherProcess& launcher = StartRecordedProcess();
    launcher.RunLauncherCheck();
    // Set after the launcher check and before the run, so that the offer is judged against this
    // version.
    if (*c.pending) launcher.context.versions.remoteGame = c.pending;

    RunPreDownload();

    ASSERT_EQ(ends_.size(), 1u);
    if (*c.error) {
      EXPECT_EQ(ends_[0].end, PreDownloadEnd::kFailed);
      EXPECT_EQ(ends_[0].error, c.error);
      ASSERT_EQ(ui_->boxes().size(), 1u);
      EXPECT_EQ(ui_->boxes()[0].content.id, "STRING_ERROR_UPDATE");
      EXPECT_EQ(ui_->boxes()[0].detail.literal, c.error);
      EXPECT_EQ(ui_->boxes()[0].yesButton.id, "STRING_CONFIRM");
      // The refusal has a single button, because there is nothing for the player to choose.
      EXPECT_TRUE(ui_->boxes()[0].noButton.empty());
      EXPECT_EQ(LastPage().page, update::kPreDownloadPageNone);
      // A refused offer must not leave a release folder, which would later look like an
      // interrupted pre-download.
      EXPECT_FALSE(env_.Exists("launcher/update/predownload/" + std::string(c.offered)));
      // After a failure the machine stays in the context until the player closes the box; only
      // then does the pointer become null.
      ConfirmLastBox();
      EXPECT_EQ(launcher.context.preDownloadMachine, nullptr);
    } else {
      EXPECT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;
      EXPECT_EQ(env_.Read("launcher/update/predownload/" + std::string(c.offered) + "/KORV"),
                "new game");
      EXPECT_EQ(LastPage().page, update::kPreDownloadPageFinish);
    }
    EXPECT_FALSE(launcher.context.preDownload.wanted);
  }
}

TEST_F(PreDownloadTest, RefusalTextsComeInThePlayersLanguage) {
  ServeGateWithOffer(true, 0);
  env_.Write("game/KORV", "old game");
  env_.Write("game/version_map.txt", FlatMapText({{"KORV", "old game"}}, "1_0_2"));
  server_.AddFile("next/version_map.txt", FlatMapText({{"KORV", "old game"}}, "1_0_2"));
  LauncherProcess& launcher = StartRecordedProcess();
  // The hook wraps the id in angle brackets, which proves that the text went through it. The same
  // refusal reads "Your game is up-to-date." in the table above, where no hook is set.
  launcher.services->hooks.localText = [](const std::string& id) { return "<" + id + ">"; };
  RunPreDownload();
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].error, "<STRING_ERROR_DLC_LAST>");
}

TEST_F(PreDownloadTest, FetchesPatchesIntoTheReleaseFolderAndMarksItFinished) {
  const BuildFiles v1 = SampleBuild(10);
  const BuildFiles v2 = ChangedBuild(v1, 11);
  InstallLive(v1);
  PublishOffer("1_0_2", v2);
  // The installation itself fetched files from the game's servers; without the reset they would be
  // reported below.
  server_.ResetCounters();

  RunPreDownload();

  ASSERT_EQ(ends_.size(), 1u);
  ASSERT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;
  const std::string folder = ReleaseFolder("1_0_2");
  // The changed files come as patches, the new one whole.
  EXPECT_TRUE(base::FileExists(folder + "/KORV_Data/level0.patch"));
  EXPECT_FALSE(base::FileExists(folder + "/KORV_Data/level0"));
  EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/data/added.bin"), v2.at("data/added.bin"));
  // The map's name is the completion mark: the offered map lies under the temporary name while
  // files are missing and under the final name once they are all in.
  EXPECT_TRUE(base::FileExists(folder + "/" + update::kPreDownloadMapName));
  EXPECT_FALSE(base::FileExists(folder + "/" + update::kPreDownloadTmpMapName));
  EXPECT_TRUE(Contains(process_->context.preDownload.folders.Get(), "1_0_2"));
  EXPECT_EQ(update::LocalPreDownloadStatus(process_->context), 0);
  EXPECT_FALSE(update::PreDownloadUnfinished(process_->context));
  // Nothing reached the game's own servers or the game folder.
  EXPECT_TRUE(InstalledMatches(v1));
  // Reports each stray path by name instead of only a wrong count.
  for (const std::string& path : RequestedPaths("cdn")) ADD_FAILURE() << path;
  const std::vector<context::PreDownloadPageChanged> pages =
      ui_->EventsOf<context::PreDownloadPageChanged>();
  // The number of checking pages before the download is left open, so the last two pages are read
  // from the end.
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages[pages.size() - 2].page, update::kPreDownloadPageProgress);  // downloading
  EXPECT_EQ(pages[pages.size() - 2].code, 1);
  EXPECT_EQ(pages.back().page, update::kPreDownloadPageFinish);  // complete
  EXPECT_FALSE(ui_->EventsOf<context::DownloadProgress>().empty());
}

TEST_F(PreDownloadTest, FailingPatchListMeansWholeFiles) {
  const BuildFiles v1 = SampleBuild(20);
  const BuildFiles v2 = ChangedBuild(v1, 21);
  InstallLive(v1);
  PublishOffer("1_0_2", v2);
  // Replaces the published list after PublishOffer. The patches themselves stay on the server, so
  // the machine must leave them alone for want of a list, not because they are missing.
  server_.AddFile("next/patchs/1_0_1/patch_list.txt", "gone", 404);

  RunPreDownload();

  ASSERT_EQ(ends_.size(), 1u);
  ASSERT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;
  for (const std::string path : {"KORV", "KORV_Data/level0", "data/small.txt"}) {
    EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/" + path), v2.at(path)) << path;
    EXPECT_FALSE(base::FileExists(ReleaseFolder("1_0_2") + "/" + path + ".patch")) << path;
  }
  for (const std::string& path : RequestedPaths("pre")) {
    // KORV.patch is the one patch that may be asked for: the engine uses it to probe the server,
    // and the folder check above shows that it is not kept.
    EXPECT_FALSE(base::EndsWith(path, ".patch") && path != "next/patchs/1_0_1/KORV.patch") << path;
  }
}

TEST_F(PreDownloadTest, CheckOnlyWritesNothingAndOffers) {
  const BuildFiles v1 = SampleBuild(30);
  InstallLive(v1);
  PublishOffer("1_0_2", ChangedBuild(v1, 31));
  server_.ResetCounters();

  // With false the player has not asked for the download: the machine stops at the offer. It does
  // not even read the patch list, which the idle poll fetches to work out the size.
  RunPreDownload(false);

  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kOffered);
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageOffer);
  EXPECT_TRUE(base::ListFilesRecursive(ReleaseFolder("1_0_2")).empty());
  EXPECT_EQ(RequestedPaths("pre"), std::vector<std::string>{"next/version_map.txt"});
  // A listed folder without a finished map would count as an unfinished pre-download, so a mere
  // check must not list it.
  EXPECT_FALSE(Contains(process_->context.preDownload.folders.Get(), "1_0_2"));
}

// Only the version differs, so there is no file to fetch. The run must still list the folder and
// write the finished map, because the status is read from these two and not from the number of
// files.
TEST_F(PreDownloadTest, EmptyPlanIsCompleteAtOnce) {
  const BuildFiles v1 = SampleBuild(40);
  InstallLive(v1);
  PublishOffer("1_0_2", v1);  // the same files, a new version

  RunPreDownload();

  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kComplete);
  EXPECT_EQ(LastPage().page, update::kPreDownloadPageFinish);
  EXPECT_TRUE(Contains(process_->context.preDownload.folders.Get(), "1_0_2"));
  // The release is marked finished, not left looking interrupted.
  EXPECT_EQ(update::LocalPreDownloadStatus(process_->context), 0);
  EXPECT_FALSE(update::PreDownloadUnfinished(process_->context));
}

TEST_F(PreDownloadTest, OfferedPathLeavingTheFolderFailsBeforeAnyFileIsWritten) {
  const BuildFiles v1 = SampleBuild(50);
  InstallLive(v1);
  BuildFiles evil = v1;
  // One such path makes the whole offer fail while its map is parsed; the entry is not skipped.
  // That is why the map is the single request and the release folder is never created.
  evil["../../escaped.txt"] = "x";
  server_.AddFile("next/version_map.txt", FlatMapText(evil, "1_0_2"));
  server_.ResetCounters();

  RunPreDownload();

  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kFailed);
  EXPECT_EQ(ends_[0].error, "PreDlc parse remote Failed: :invalid release path(../../escaped.txt)");
  EXPECT_FALSE(env_.Exists("launcher/update/predownload/1_0_2"));
  EXPECT_FALSE(env_.Exists("launcher/escaped.txt"));
  EXPECT_FALSE(env_.Exists("escaped.txt"));
  EXPECT_EQ(RequestedPaths("pre").size(), 1u);
}

TEST_F(PreDownloadTest, FailedFileStopsTheOtherTransfersAndKeepsTheReleaseUnfinished) {
  const BuildFiles v1 = SampleBuild(60);
  BuildFiles v2 = v1;
  v2["big.bin"] = MakeContent(4 << 20, 61);
  v2["broken.bin"] = MakeContent(1000, 62);
  InstallLive(v1);
  PublishOffer("1_0_2", v2);
  // The size stays at 1000 bytes, so only the digest can give the file away.
  server_.AddFile("next/broken.bin", MakeContent(1000, 63));  // another digest
  server_.SetSlowFile("next/big.bin");
  // At 256 KiB/s the 4 MiB file needs about 16 seconds, so it is still under way when broken.bin
  // fails.
  server_.SetSlowRate(256 * 1024);

  RunPreDownload();

  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kFailed);
  EXPECT_NE(ends_[0].error.find("broken.bin"), std::string::npos) << ends_[0].error;
  // The big file is not left running in the engine.
  EXPECT_EQ(process_->engine->pendingTaskCount() + process_->engine->activeTaskCount(), 0u);
  // The files that did arrive are worth keeping, so the release stays marked for a later run to
  // continue.
  EXPECT_TRUE(update::PreDownloadUnfinished(process_->context));
  ConfirmLastBox();
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
}

TEST_F(PreDownloadTest, InterruptedPreDownloadResumesAndASecondRunFetchesNothing) {
  const BuildFiles v1 = SampleBuild(70);
  BuildFiles v2 = ChangedBuild(v1, 71);
  v2["big.bin"] = MakeContent(8 << 20, 72);
  InstallLive(v1);
  PublishOffer("1_0_2", v2);
  server_.SetSlowRate(1 << 20, true);
  process_->RunLauncherCheck();
  process_->context.preDownload.wanted = true;
  update::StartPreDownload(*process_->services);
  ASSERT_TRUE(TickUntilTransferring());
  // Half of the big file must be in before the quit, so that the rerun's byte count can show
  // whether it was used.
  ASSERT_TRUE(process_->TickUntil([&] { return process_->engine->doneBytes() >= (4 << 20); }));
  EndProcess();  // the player quits mid-download
  EXPECT_TRUE(env_.Exists("launcher/update/predownload/1_0_2/big.bin.cfg"));
  EXPECT_TRUE(env_.Exists("launcher/update/predownload/1_0_2/" +
                          std::string(update::kPreDownloadTmpMapName)));

  server_.SetSlowRate(1 << 30, false);
  server_.ResetCounters();
  StartRecordedProcess();
  process_->RunLauncherCheck();
  // The new process has not asked the gate yet, and the unfinished check looks at the folder of
  // the version set here.
  process_->context.preDownload.SetVersion("1_0_2");
  EXPECT_TRUE(update::PreDownloadUnfinished(process_->context));
  RunPreDownload();
  // The quit recorded no end, so the rerun's is the first.
  ASSERT_EQ(ends_.size(), 1u);
  ASSERT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;
  EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/big.bin"), v2.at("big.bin"));
  // What arrived before the quit is not fetched again (the resume file lags
  // the data by at most a second).
  EXPECT_LT(server_.BytesSent(), 6 << 20);

  server_.ResetCounters();
  RunPreDownload();
  ASSERT_EQ(ends_.size(), 2u);
  EXPECT_EQ(ends_[1].end, PreDownloadEnd::kComplete);
  // Even a complete release is checked against the server's documents, and the engine probes with
  // one patch, but no file is transferred.
  EXPECT_EQ(RequestedPaths("pre"),
            (std::vector<std::string>{"next/version_map.txt", "next/patchs/1_0_1/patch_list.txt",
                                      "next/patchs/1_0_1/KORV.patch"}));
}

TEST_F(PreDownloadTest, PauseByThePlayerHoldsTheFilesAndARunDoesNotResumeIt) {
  const BuildFiles v1 = SampleBuild(80);
  BuildFiles v2 = v1;
  v2["big.bin"] = MakeContent(4 << 20, 81);
  InstallLive(v1);
  PublishOffer("1_0_2", v2);
  // At 512 KiB/s the 4 MiB take about 8 seconds, so the pause falls well inside the transfer.
  server_.SetSlowRate(512 * 1024, true);
  process_->context.preDownload.wanted = true;
  update::StartPreDownload(*process_->services);
  ASSERT_TRUE(TickUntilTransferring());

  // The panel's pause button posts the toggle; the panel then records the
  // player's pause from the engine's answer.
  process_->engine->TogglePause();
  process_->context.preDownload.pausedByUser = true;
  // Data already on its way may still arrive after the pause. The count is therefore read after
  // 300 ms and must then stand still for 500 ms.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  process_->TickUntil([&] { return std::chrono::steady_clock::now() > settle; });
  const int64_t held = process_->engine->doneBytes();
  const auto wait = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  process_->TickUntil([&] { return std::chrono::steady_clock::now() > wait; });
  EXPECT_EQ(process_->engine->doneBytes(), held);
  EXPECT_EQ(process_->context.preDownload.stage, update::kStageDownload);

  // A game run stops the machine; the player's pause keeps it stopped.
  ASSERT_EQ(process_->RunGame(), StateKind::kEnterGame);
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  // A run that interrupts a paused pre-download also clears the wish. Without the pause the wish
  // survives, as the next test shows, and the poll would resume what the player had stopped.
  EXPECT_FALSE(process_->context.preDownload.wanted);
  server_.ResetCounters();
  MakePollDue();
  // A request to the game's servers proves that the poll really ran; the 50 ticks after it give a
  // wrongly started machine time to show itself.
  ASSERT_TRUE(process_->TickUntil([&] { return server_.RequestCount("cdn") > 0; }));
  for (int i = 0; i < 50; ++i) process_->Tick();
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  EXPECT_TRUE(RequestedPaths("pre").empty());

  // The panel's continue button.
  process_->context.preDownload.pausedByUser = false;
  RunPreDownload();
  // The run that was broken off may or may not have recorded an end, so only the last one is
  // judged.
  ASSERT_FALSE(ends_.empty());
  EXPECT_EQ(ends_.back().end, PreDownloadEnd::kComplete) << ends_.back().error;
  EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/big.bin"), v2.at("big.bin"));
}

TEST_F(PreDownloadTest, GameRunWinsAndThePreDownloadResumesAfterIt) {
  const BuildFiles v1 = SampleBuild(90);
  BuildFiles v2 = v1;
  v2["big.bin"] = MakeContent(4 << 20, 91);
  InstallLive(v1);
  PublishOffer("1_0_2", v2);
  server_.SetSlowRate(1 << 20, true);
  process_->context.preDownload.wanted = true;
  update::StartPreDownload(*process_->services);
  ASSERT_TRUE(TickUntilTransferring());
  // Makes the first page found below the one that the game run caused.
  ui_->ClearEvents();

  update::StartRun(*process_->services, false);
  // One tick is enough for the run to remove the machine and take the engine back to mode 0; the
  // two never share the engine.
  process_->Tick();
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  EXPECT_EQ(process_->engine->mode(), 0);
  // The wish is what the idle poll acts on afterwards, so it has to outlive the interruption.
  EXPECT_TRUE(process_->context.preDownload.wanted);
  const std::vector<context::PreDownloadPageChanged> pages =
      ui_->EventsOf<context::PreDownloadPageChanged>();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].page, update::kPreDownloadPageKept);

  // While the run is under way a start from the panel waits for its end.
  update::StartPreDownload(*process_->services);
  process_->Tick();
  EXPECT_EQ(process_->context.preDownloadMachine, nullptr);
  ASSERT_EQ(process_->RunToRest(), StateKind::kEnterGame);

  // The idle launcher's poll starts it again.
  server_.SetSlowRate(1 << 30, false);
  MakePollDue();
  ASSERT_TRUE(process_->TickUntil([&] { return process_->context.preDownloadMachine != nullptr; }));
  ASSERT_TRUE(TickUntilMachineRests());
  // Giving way to a game run is not an end: the one recorded here comes from the second machine.
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;
  EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/big.bin"), v2.at("big.bin"));
}

TEST_F(PreDownloadTest, PreDownloadSpeedCapHoldsItsOwnTransfersOnly) {
  const BuildFiles v1 = SampleBuild(95);
  BuildFiles v2 = v1;
  v2["big.bin"] = MakeContent(2 << 20, 96);
  InstallLive(v1);
  const std::string release = PublishOffer("1_0_2", v2);
  // 2 MB/s from the server: without the cap the file is in after a second.
  server_.SetSlowFile("next/big.bin");
  server_.SetSlowRate(2000000);
  process_->context.settings.predlcLimit = true;
  process_->context.settings.predlcSpeed = 100;  // KB/s over the five transfers
  process_->engine->ApplySpeedLimit(1);
  process_->context.preDownload.wanted = true;
  update::StartPreDownload(*process_->services);
  ASSERT_TRUE(TickUntilTransferring());
  const auto second = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  process_->TickUntil([&] { return std::chrono::steady_clock::now() > second; });
  // Uncapped, a second at 2,000,000 bytes/s would bring about four times this bound, which leaves
  // room for what arrived before the second began.
  EXPECT_LT(process_->engine->doneBytes(), 500000);

  // The release comes out: the game run takes the engine over, and the
  // pre-download's cap does not hold its files (at the cap the run would
  // outlast the time limit).
  ServeFolder(release);
  ASSERT_EQ(process_->RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
}

TEST_F(PreDownloadTest, MachineKeepsItsServersWhenThePollSetsTheGameServers) {
  const BuildFiles v1 = SampleBuild(100);
  InstallLive(v1);
  PublishOffer("1_0_2", ChangedBuild(v1, 101));
  process_->context.preDownload.wanted = true;
  update::StartPreDownload(*process_->services);
  ASSERT_TRUE(process_->TickUntil([&] {
    const update::PreDownloadState* machine = Machine(*process_);
    // At this stage the machine has its servers from the gate but still needs them for the map and
    // the files. Had it used the engine's shared list, it would now turn to the game's servers,
    // which hold 1_0_1.
    return machine != nullptr && machine->stage() == update::kStageReleaseMap;
  }));
  // What the idle poll's gate answer does beside the machine.
  process_->engine->SetCdnHosts({CdnUrl()});
  ASSERT_TRUE(TickUntilMachineRests());
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;
}

TEST_F(PreDownloadTest, LateErrorBoxLeavesANewerMachineAlone) {
  const BuildFiles v1 = SampleBuild(110);
  InstallLive(v1);
  server_.AddFile("next/version_map.txt", FlatMapText(v1, "1_0_1"));  // up to date
  // Offering the installed release is the simplest way to a refusal whose box stays open.
  RunPreDownload();
  ASSERT_EQ(ui_->boxes().size(), 1u);
  // Waiting for the player is no work: the worker sleeps between beats.
  ASSERT_NE(process_->context.preDownloadMachine, nullptr);
  EXPECT_EQ(app::WorkerBeatDelay(*process_->services), app::kIdleBeatPeriod);
  // A game run replaces the waiting machine; a newer offer starts another.
  ASSERT_EQ(process_->RunGame(), StateKind::kEnterGame);
  BuildFiles v2 = v1;
  v2["big.bin"] = MakeContent(1 << 20, 111);
  PublishOffer("1_0_2", v2);
  server_.SetSlowFile("next/big.bin");
  // 1 MiB at 64 KiB/s takes about 16 seconds, so the new machine is still downloading when the old
  // box is answered.
  server_.SetSlowRate(64 * 1024);
  process_->context.preDownload.wanted = true;
  update::StartPreDownload(*process_->services);
  ASSERT_TRUE(process_->TickUntil(
      [&] { return process_->context.preDownload.stage == update::kStageDownload; }));
  // Still the first box: the new machine has raised none, so the answer below belongs to the old
  // one.
  ASSERT_EQ(ui_->boxes().size(), 1u) << ends_.back().error;
  ConfirmLastBox();  // the old box closes only now
  // Gives the answer time to be handled. It must clear only the machine that opened the box;
  // otherwise the running download would vanish here.
  for (int i = 0; i < 10; ++i) process_->Tick();
  EXPECT_NE(process_->context.preDownloadMachine, nullptr);
}

TEST_F(PreDownloadTest, UpdateOnReleaseDayTakesEveryFileFromThePreDownload) {
  const BuildFiles v1 = SampleBuild(120);
  const BuildFiles v2 = ChangedBuild(v1, 121);
  InstallLive(v1);
  const std::string release = PublishOffer("1_0_2", v2);
  RunPreDownload();
  ASSERT_EQ(ends_.size(), 1u);
  ASSERT_EQ(ends_[0].end, PreDownloadEnd::kComplete) << ends_[0].error;

  // Release day: the game servers serve 1_0_2.
  ServeFolder(release);
  server_.ResetCounters();
  ASSERT_EQ(process_->RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  EXPECT_EQ(process_->context.versions.game, "1_0_2");
  // Only the documents and the probe: not one file or patch.
  EXPECT_EQ(RequestedPaths("cdn"),
            (std::vector<std::string>{"version_map.txt", "patchs/1_0_1/patch_list.txt",
                                      "patchs/1_0_1/KORV.patch"}));
  // A finished pre-download is used silently; the box about closing one appears only when it was
  // interrupted.
  EXPECT_TRUE(ui_->BoxContents().empty());

  // The next poll forgets the release folder the game has caught up with.
  MakePollDue();
  ASSERT_TRUE(
      process_->TickUntil([&] { return !env_.Exists("launcher/update/predownload/1_0_2"); }));
  // The folder goes when the installed version equals its own, and its entry leaves the list with
  // it.
  EXPECT_TRUE(process_->context.preDownload.folders.Get().empty());
}

TEST_F(PreDownloadTest, PreDownloadedPatchThatMissesTheReleaseDigestGivesWayToTheWholeFile) {
  const BuildFiles v1 = SampleBuild(130);
  const BuildFiles v2 = ChangedBuild(v1, 131);
  InstallLive(v1);
  const std::string release = PublishOffer("1_0_2", v2);
  RunPreDownload();
  ASSERT_EQ(ends_.size(), 1u);
  ASSERT_TRUE(base::FileExists(ReleaseFolder("1_0_2") + "/KORV_Data/level0.patch"));
  // The installed file was damaged after the pre-download.
  std::string damaged = v1.at("KORV_Data/level0");
  // Changes one byte and keeps the size, so the patch still lies ready but cannot produce the
  // release's digest from this file.
  damaged[10] = static_cast<char>(damaged[10] ^ 0x5a);
  env_.Write("game/KORV_Data/level0", damaged);

  ServeFolder(release);
  server_.ResetCounters();
  ASSERT_EQ(process_->RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  const std::vector<std::string> fetched = RequestedPaths("cdn");
  // The whole file is fetched, as it does not depend on the damaged one. Fetching the patch again
  // would only repeat the mismatch.
  EXPECT_TRUE(Contains(fetched, "KORV_Data/level0"));
  EXPECT_FALSE(Contains(fetched, "patchs/1_0_1/KORV_Data/level0.patch"));
}

TEST_F(PreDownloadTest, FilesOfAnInterruptedPreDownloadAreCheckedBeforeTheyAreTaken) {
  const BuildFiles v1 = SampleBuild(140);
  BuildFiles v2 = v1;
  v2["big.bin"] = MakeContent(300000, 141);
  v2["whole.bin"] = MakeContent(30000, 142);
  InstallLive(v1);
  const std::string release = MakeRelease("1_0_2", v2, {{env_.Join("builds/1_0_1"), "1_0_1"}});
  // What a pre-download killed early leaves: its offered map, a complete
  // file, and a partial one whose resume file was not written yet.
  const std::string folder = "launcher/update/predownload/1_0_2/";
  env_.Write(folder + update::kPreDownloadTmpMapName, env_.Read("releases/1_0_2/version_map.txt"));
  env_.Write(folder + "whole.bin", v2.at("whole.bin"));
  // 65536 of 300000 bytes with no resume file look just like a complete file, so only hashing
  // shows that it is short. Without the check it would be installed as it is.
  env_.Write(folder + "big.bin", v2.at("big.bin").substr(0, 65536));

  ServeFolder(release);
  server_.ResetCounters();
  ASSERT_EQ(process_->RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(v2));
  const std::vector<std::string> fetched = RequestedPaths("cdn");
  EXPECT_TRUE(Contains(fetched, "big.bin"));
  // The check must not throw away good files either: this one matches its digest and is taken
  // without a request.
  EXPECT_FALSE(Contains(fetched, "whole.bin"));
  EXPECT_EQ(ui_->BoxContents(), std::vector<std::string>{"STRING_ERROR_DLC_CLOSE"});
}

TEST_F(PreDownloadTest, StaleReleaseFoldersAreDeletedNewerKeptForeignForgotten) {
  for (const char* name : {"9_0_1", "9_0_3", "x"}) {
    env_.Write("launcher/update/predownload/" + std::string(name) + "/data/f.bin", "f");
  }
  LauncherProcess& launcher = StartRecordedProcess();
  context::LauncherContext& ctx = launcher.context;
  ASSERT_EQ(ctx.preDownload.folders.Get().size(), 3u);
  // Lies between the two releases, so that one folder is stale and the other still ahead.
  ctx.versions.game = "9_0_2";

  // The result goes by what stays listed, not by what was deleted: 9_0_1 is deleted, x is dropped
  // from the list, and 9_0_3 remains. The later call that deletes 9_0_3 returns 0.
  EXPECT_EQ(update::CleanPreDownloadFolders(ctx), 1);
  EXPECT_EQ(ctx.preDownload.folders.Get(), std::vector<std::string>{"9_0_3"});
  EXPECT_FALSE(env_.Exists("launcher/update/predownload/9_0_1"));
  EXPECT_TRUE(env_.Exists("launcher/update/predownload/9_0_3/data/f.bin"));
  // A name that is not a release version only leaves the list; its files are not the launcher's to
  // delete.
  EXPECT_TRUE(env_.Exists("launcher/update/predownload/x/data/f.bin"));

  ctx.preDownload.folders.Get() = {"9_0_3"};
  ctx.versions.game = "";
  // Without a usable installed version nothing can be judged stale: an empty one gives -1, and one
  // written with dots gives -2.
  EXPECT_EQ(update::CleanPreDownloadFolders(ctx), -1);
  ctx.versions.game = "9.0.2";
  EXPECT_EQ(update::CleanPreDownloadFolders(ctx), -2);
  ctx.versions.game = "9_0_3";
  EXPECT_EQ(update::CleanPreDownloadFolders(ctx), 0);  // equal counts as caught up
  EXPECT_FALSE(env_.Exists("launcher/update/predownload/9_0_3"));
  EXPECT_EQ(update::CleanPreDownloadFolders(ctx), 0);
}

// Walks through the answers in order: -1 without a version, 1 while the release is not complete,
// and 0 once the folder is listed and holds a finished map of the same version.
TEST_F(PreDownloadTest, StatusNeedsTheListedFolderAndItsFinishedMap) {
  LauncherProcess& launcher = StartRecordedProcess();
  context::LauncherContext& ctx = launcher.context;
  EXPECT_EQ(update::LocalPreDownloadStatus(ctx), -1);
  ctx.preDownload.SetVersion("2_0_0");
  EXPECT_EQ(update::LocalPreDownloadStatus(ctx), 1);  // not listed
  ctx.preDownload.folders.Get() = {"2_0_0"};
  EXPECT_EQ(update::LocalPreDownloadStatus(ctx), 1);  // no finished map
  env_.Write("launcher/update/predownload/2_0_0/predownload_version_map.txt",
             FlatMapText({{"a", "a"}}, "2_0_1"));
  EXPECT_EQ(update::LocalPreDownloadStatus(ctx), 1);  // another release's map
  env_.Write("launcher/update/predownload/2_0_0/predownload_version_map.txt",
             FlatMapText({{"a", "a"}}, "2_0_0"));
  EXPECT_EQ(update::LocalPreDownloadStatus(ctx), 0);
  EXPECT_FALSE(update::PreDownloadUnfinished(ctx));
  env_.Write("launcher/update/predownload/2_0_0/tmp_predownload_version_map.txt", "{}");
  // The temporary map decides even beside a finished one, which is still in the folder here.
  EXPECT_TRUE(update::PreDownloadUnfinished(ctx));
  ctx.preDownload.SetVersion("../2_0_0");
  // With the changed version the answer is false, although 2_0_0 itself still holds its temporary
  // map.
  EXPECT_FALSE(update::PreDownloadUnfinished(ctx));
}

}  // namespace
}  // namespace kvx::test
