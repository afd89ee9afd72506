/*
 * Enter empties the patch slot and requests the list, OnMemoryDownloaded fills the slot, and
 * Update moves on to DownloadFilesState. Success and failure take the same way out, so what the
 * next state can see of the outcome is the slot's content.
 */
#include "update/request_patch_state.h"

#include <memory>

#include "download/http_downloader.h"
#include "download/url_join.h"
#include "update/download_files_state.h"
#include "update/gate_query.h"
#include "update/state_machine.h"
#include "update/target_files.h"
#include "update/update_services.h"
#include "versionmap/version_map.h"

namespace kvx::update {

RequestPatchState::RequestPatchState(UpdateServices& services, int32_t runTarget)
    : State(services, runTarget) {}

void RequestPatchState::Enter(State*) {
  patchKey_ = FilesOf(context(), target).patchKey;
  // Emptied before the request, so a failed download can't leave an earlier run's patches in the
  // slot.
  context().VersionMapSlot(patchKey_).clear();
  result = StateResult::kPending;
  engine().SetActiveHosts(engine().cdnHosts());
  // The installed version names a folder; it comes from a local file and
  // may hold any character.
  engine().DownloadMemory(download::EncodeUrlPath(PatchPath(context(), target, "patch_list.txt")),
                          "", MemoryForwarder(*this), UserValue(*this));
}

void RequestPatchState::OnMemoryDownloaded(int code, const std::string&, const char* data,
                                           size_t size, const std::string&) {
  if (code < 0) {
    result = StateResult::kFailed;
    return;
  }
  versionmap::VersionMap& patches = context().VersionMapSlot(patchKey_);
  const std::string answer = data != nullptr ? std::string(data, size) : std::string();
  // A parse that fails midway may have added entries; clearing drops them, and the run goes on
  // without patches.
  if (!versionmap::ParseVersionMap(answer, &patches, nullptr)) patches.clear();
  result = StateResult::kDone;
}

// Only kPending holds the run back; kFailed is not told apart from kDone.
void RequestPatchState::Update() {
  if (result == StateResult::kPending) return;
  ChangeState(services(), std::make_unique<DownloadFilesState>(services(), target));
}

}  // namespace kvx::update
