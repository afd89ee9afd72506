// Pre-downloads in whole runs: a live release installed from the game
// servers, the next release offered by the pre-download servers (the host
// "pre", below "next/"), and the pre-download machine started as the panel
// starts it.
#pragma once

#include <string>
#include <vector>

#include "update/update_services.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {

struct EndRecord {
  update::PreDownloadEnd end;
  std::string error;
};

class PreDownloadTest : public UpdateEngineTest {
 protected:
  std::string PreUrl() const { return server_.BaseUrl("pre") + "next/"; }
  std::string ReleaseFolder(const std::string& version) const {
    return env_.Join("launcher/update/predownload/" + version);
  }

  // The gate's answer, naming the pre-download servers when `offer`.
  void ServeGateWithOffer(bool offer = true, int patchOption = 2);
  // Publishes `v1` as the live release 1_0_1 and installs it.
  void InstallLive(const BuildFiles& v1, int patchOption = 2);
  // Makes `files` release `version` with patches from the build of 1_0_1
  // and serves it from the pre-download servers only.
  std::string PublishOffer(const std::string& version, const BuildFiles& files);

  // A new launcher process whose machine ends are recorded in `ends`.
  LauncherProcess& StartRecordedProcess();
  // Starts the machine (`wanted`: download, not only check) and ticks until
  // it is gone or waits with its failure box open.
  void RunPreDownload(bool wanted = true);
  // Ticks until the machine is gone or rests (stage 0).
  bool TickUntilMachineRests();
  // Closes the last message box as the player does, then ticks once.
  void ConfirmLastBox();
  // Moves the clock so that the idle launcher's pre-download poll is due.
  void MakePollDue();
  // Ticks until the machine transfers files (its downloads have started).
  bool TickUntilTransferring();

  // Paths of the requests the server saw, in order.
  std::vector<std::string> RequestedPaths(const std::string& host) const;
  context::PreDownloadPageChanged LastPage() const;

  std::vector<EndRecord> ends_;
};

}  // namespace kvx::test
