/*
 * Enter asks the CDN hosts for the release map, OnMemoryDownloaded parses it into the remote slot,
 * saves the raw text and updates the version fields, and Update picks the next state.
 * CheckVersionState follows only a map that parsed. On failure a game run goes to ExceptionState,
 * while a launcher run goes on to EnterGameState.
 */
#include "update/request_remote_state.h"

#include <memory>

#include "base/file_util.h"
#include "context/engine_events.h"
#include "download/http_downloader.h"
#include "update/check_version_state.h"
#include "update/enter_game_state.h"
#include "update/exception_state.h"
#include "update/install_file.h"
#include "update/state_machine.h"
#include "update/update_services.h"
#include "versionmap/version_map.h"

namespace kvx::update {

RequestRemoteState::RequestRemoteState(UpdateServices& services, int32_t runTarget)
    : State(services, runTarget) {}

void RequestRemoteState::Enter(State*) {
  context().Publish(context::StateChanged{});
  files_ = FilesOf(context(), target);
  result = StateResult::kPending;
  // Needs the CDN hosts to be set already; for a game run PrepareState does that from the gate's
  // answer.
  engine().SetActiveHosts(engine().cdnHosts());
  engine().DownloadMemory(files_.remoteMapName, "", MemoryForwarder(*this), UserValue(*this));
  context().Publish(context::ApplyProgress{95});
}

void RequestRemoteState::OnMemoryDownloaded(int code, const std::string& requestPath,
                                            const char* data, size_t size,
                                            const std::string& message) {
  // Stays failed until the map is parsed and the versions are stored, so each early return counts
  // as a failure.
  result = StateResult::kFailed;
  if (code < 0) {
    Fail(code, "Request Failed:" + message, requestPath);
    return;
  }
  const std::string answer = data != nullptr ? std::string(data, size) : std::string();
  versionmap::VersionMap& remote = context().VersionMapSlot(files_.remoteKey);
  std::string error;
  if (!versionmap::ParseVersionMap(answer, &remote, &error)) {
    // Leaves no half-parsed map in the shared slot.
    remote.clear();
    Fail(0, "Load Failed:" + error, answer);
    return;
  }
  // A copy that cannot be written only means the map is not promoted at the
  // end of this run; the next run plans again.
  CreateParentFolder(files_.tmpMapPath);  // a fresh install has no folder yet
  base::WriteFileAtomic(files_.tmpMapPath, answer);
  const std::string remoteGame = versionmap::VersionOf(remote);
  // Reads the version back from the file, so it has to come after the write above.
  const std::string lastRemote =
      versionmap::ReadVersionField(files_.tmpMapPath, context().versions.lastRemote);
  context().UpdateVersions([&](context::Versions& v) {
    // A launcher run leaves the game's remote version alone but still updates `lastRemote`.
    if (target == kGameTarget) v.remoteGame = remoteGame;
    v.lastRemote = lastRemote;
  });
  result = StateResult::kDone;
}

void RequestRemoteState::Update() {
  if (result == StateResult::kPending) return;
  if (result == StateResult::kDone) {
    ChangeState(services(), std::make_unique<CheckVersionState>(services(), target));
  } else if (target == kGameTarget) {
    ChangeState(services(), std::make_unique<ExceptionState>(services(), *this));
  } else {
    ChangeState(services(), std::make_unique<EnterGameState>(services()));
  }
}

}  // namespace kvx::update
