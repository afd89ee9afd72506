#include "update_engine/predownload_fixture.h"

#include "context/window_messages.h"
#include "update/enter_game_state.h"
#include "update/update_flow.h"

namespace kvx::test {

void PreDownloadTest::ServeGateWithOffer(bool offer, int patchOption) {
  tools::GateAnswerOptions gate;
  gate.patchOption = patchOption;
  if (offer) gate.preDownloadHosts = {PreUrl()};
  ServeGate(gate);
}

void PreDownloadTest::InstallLive(const BuildFiles& v1, int patchOption) {
  PublishGame("1_0_1", v1);
  ServeGateWithOffer(true, patchOption);
  ASSERT_EQ(StartRecordedProcess().RunGame(), update::StateKind::kEnterGame);
  ASSERT_TRUE(InstalledMatches(v1));
  // Resting, the launcher polls for a pre-download at once: a test starts
  // after that poll.
  ASSERT_TRUE(process_->TickUntilFirstPollEnded());
}

std::string PreDownloadTest::PublishOffer(const std::string& version, const BuildFiles& files) {
  const std::string root = MakeRelease(version, files, {{env_.Join("builds/1_0_1"), "1_0_1"}});
  ServeFolder(root, "next/");
  return root;
}

LauncherProcess& PreDownloadTest::StartRecordedProcess() {
  LauncherProcess& launcher = StartProcess();
  launcher.services->hooks.preDownloadEnded = [this](update::PreDownloadEnd end,
                                                     const std::string& error) {
    ends_.push_back({end, error});
  };
  return launcher;
}

bool PreDownloadTest::TickUntilMachineRests() {
  return process_->TickUntil([this] {
    return process_->context.preDownloadMachine == nullptr ||
           process_->context.preDownload.stage == update::kStageIdle;
  });
}

void PreDownloadTest::RunPreDownload(bool wanted) {
  // The launcher's own check comes first, as in the launcher: its run would
  // stop a machine started before it.
  if (!process_->context.flow.flowStarted()) process_->RunLauncherCheck();
  process_->context.preDownload.wanted = wanted;
  update::StartPreDownload(*process_->services);
  process_->Tick();  // the posted start: the machine enters and asks the gate
  ASSERT_TRUE(TickUntilMachineRests());
}

void PreDownloadTest::ConfirmLastBox() {
  ASSERT_FALSE(ui_->boxes().empty());
  context::MessageBoxRequest box = ui_->boxes().back();
  if (box.done) box.done(1);
  process_->Tick();
}

void PreDownloadTest::MakePollDue() {
  clock_->Advance(update::PreDownloadPollIntervalMs(process_->context.server.updateInterval));
}

bool PreDownloadTest::TickUntilTransferring() {
  // The pre-download's mode and a fresh count of bytes: the files run.
  return process_->TickUntil([this] {
    return process_->context.preDownload.stage == update::kStageDownload &&
           process_->engine->mode() == 1 && process_->engine->doneBytes() > 0;
  });
}

std::vector<std::string> PreDownloadTest::RequestedPaths(const std::string& host) const {
  std::vector<std::string> paths;
  for (const RequestRecord& request : server_.Requests()) {
    if (request.host == host) paths.push_back(request.path);
  }
  return paths;
}

context::PreDownloadPageChanged PreDownloadTest::LastPage() const {
  const std::vector<context::PreDownloadPageChanged> pages =
      ui_->EventsOf<context::PreDownloadPageChanged>();
  return pages.empty() ? context::PreDownloadPageChanged{} : pages.back();
}

}  // namespace kvx::test
