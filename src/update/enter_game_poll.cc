// The idle launcher's pre-download poll: EnterGameState's chain of requests
// from the gate to the offered release's patch list, one request per answer,
// and the availability check at its end. Every failure ends the poll
// quietly; the next one comes after the poll interval.
#include <json/value.h>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/engine_events.h"
#include "download/http_downloader.h"
#include "download/url_join.h"
#include "update/enter_game_state.h"
#include "update/gate_answer.h"
#include "update/gate_query.h"
#include "update/predownload_folders.h"
#include "update/state_machine.h"
#include "update/update_flow.h"
#include "update/update_services.h"
#include "versionmap/version_map.h"

namespace kvx::update {

namespace {

using context::VersionSlot;

// The release version a release map names in its "version" entry, or empty.
std::string ReleaseOfMap(const std::string& text) {
  Json::Value root;
  // Text that does not parse, a missing entry or a wrong type gives an empty string, and
  // OnPollGameMap then keeps the remote version it already has.
  if (!base::ParseJson(text, &root)) return std::string();
  const Json::Value* version = FindMember(root, versionmap::kVersionEntryKey);
  if (version == nullptr || !version->isObject()) return std::string();
  // The entry carries the version in its "md5" member: {"md5": "1.4.0"} gives "1.4.0".
  const Json::Value* md5 = FindMember(*version, "md5");
  return md5 != nullptr && md5->isString() ? md5->asString() : std::string();
}

}  // namespace

void EnterGameState::StartPoll(uint32_t now) {
  // Stamped at the start of the chain, not at its end, so a poll that fails halfway also waits a
  // whole interval before the next one.
  services().lastPreDownloadPollTick = now;
  PollRequest(2, engine().gateHosts(), BuildGateQuery(context()));
}

void EnterGameState::PollRequest(int32_t step, const std::vector<std::string>& hosts,
                                 const std::string& urlPath) {
  // The step is how OnMemoryDownloaded tells the answers apart. While it is not 0, Update also
  // holds back queued reports and the periodic checks, so two polls do not overlap.
  pollStep_ = step;
  engine().SetActiveHosts(hosts);
  engine().DownloadMemory(urlPath, "", MemoryForwarder(*this), UserValue(*this));
}

void EnterGameState::OnMemoryDownloaded(int code, const std::string&, const char* data, size_t size,
                                        const std::string&) {
  const int32_t step = pollStep_;
  // Reset before the answer is handled, because the handlers set the next step through
  // PollRequest. Clearing it afterwards would wipe that step, and the next answer would be
  // dropped.
  pollStep_ = 0;
  // A pre-download that started meanwhile owns the offered release's maps.
  if (step >= 4 && context().preDownloadMachine) return;
  if (code < 0) {
    // Without a patch list the offer is measured in whole files.
    if (step == 5) OnPollPatchList("{}");
    return;
  }
  // Missing data becomes an empty answer, which then goes through the same parsing as any other
  // text.
  const std::string answer = data != nullptr ? std::string(data, size) : std::string();
  switch (step) {
    case 2:
      OnPollGate(answer);
      return;
    case 3:
      OnPollGameMap(answer);
      return;
    case 4:
      OnPollOfferedMap(answer);
      return;
    case 5:
      OnPollPatchList(answer);
      return;
    default:
      return;
  }
}

void EnterGameState::OnPollGate(const std::string& answer) {
  if (!ParseGateAddresses(answer, &dlcHosts_, &preDlcHosts_)) return;
  engine().SetCdnHosts(dlcHosts_);
  // The poll keeps its own lists: a pre-download machine beside it uses the
  // engine's CDN list too.
  dlcHosts_ = engine().cdnHosts();
  PollRequest(3, dlcHosts_, "version_map.txt");
}

void EnterGameState::OnPollGameMap(const std::string& answer) {
  context::LauncherContext& ctx = context();
  const std::string release = ReleaseOfMap(answer);
  if (!release.empty()) {
    // The game's own release is recorded before the pre-download tests below, so an update is
    // announced even while a pre-download runs or is paused by the player.
    ctx.UpdateVersions([&release](context::Versions& v) { v.remoteGame = release; });
    if (ctx.versions.IsGameUpdateAvailable()) ctx.Publish(context::GameUpdateFound{});
  }
  if (ctx.preDownloadMachine || ctx.preDownload.pausedByUser) return;
  if (!ctx.preDownload.folders.Get().empty() && CleanPreDownloadFolders(ctx) <= 0) {
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
  }
  // A gate answer without pre-download hosts means that nothing is offered, so the panel's page is
  // taken away and the chain ends.
  if (preDlcHosts_.empty()) {
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
    return;
  }
  engine().SetCdnHosts(preDlcHosts_);
  preDlcHosts_ = engine().cdnHosts();
  PollRequest(4, preDlcHosts_, "version_map.txt");
}

void EnterGameState::OnPollOfferedMap(const std::string& answer) {
  context::LauncherContext& ctx = context();
  versionmap::VersionMap& offered = ctx.VersionMapSlot(VersionSlot::kRemotePreDownload);
  // The map is parsed straight into the shared slot that a pre-download uses too. This is why
  // answers from step 4 on are dropped once a machine exists.
  if (!versionmap::ParseVersionMap(answer, &offered, nullptr)) return;
  const std::string version = versionmap::VersionOf(offered);
  if (version.empty()) return;
  // The version names a folder: only a release version is taken.
  if (IsReleaseVersionName(version)) ctx.preDownload.SetVersion(version);
  // The offer stands on a result of exactly 1 against both the installed and the current release;
  // any other result hides the page.
  if (versionmap::CompareReleaseVersions(version, ctx.versions.game, ctx.versions.remoteGame) !=
      1) {
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
    return;
  }
  // When the gate forbids patches, step 5 is skipped and the availability check runs at once.
  if (ctx.gate.patchOption > 0) {
    PollRequest(5, preDlcHosts_,
                download::EncodeUrlPath(PatchPath(ctx, kGameTarget, "patch_list.txt")));
    return;
  }
  CheckPreDownloadAvailability();
}

void EnterGameState::OnPollPatchList(const std::string& answer) {
  versionmap::VersionMap& patches = context().VersionMapSlot(VersionSlot::kPreDownloadPatch);
  // A list that cannot be parsed is emptied, so no leftover entries count towards the offer's
  // size.
  if (!versionmap::ParseVersionMap(answer, &patches, nullptr)) patches.clear();
  CheckPreDownloadAvailability();
}

void EnterGameState::CheckPreDownloadAvailability() {
  context::LauncherContext& ctx = context();
  // The local status decides first: below 0 hides the page, 0 shows it as complete, and above 0
  // means that there is still something to fetch.
  const int status = LocalPreDownloadStatus(ctx);
  if (status < 0) {
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
    return;
  }
  if (status == 0) {
    ctx.Publish(
        context::PreDownloadPageChanged{kPreDownloadPageFinish, 0});  // completely pre-downloaded
    return;
  }
  // A pre-download the player already asked for starts here without an offer, so the size is not
  // worked out on this path.
  if (ctx.preDownload.wanted) {
    StartPreDownload(services());
    return;
  }
  // The installed map is read from disk into a local variable, which leaves the context's slot for
  // the local map as it is.
  versionmap::VersionMap installed;
  const std::string game = ctx.GamePath();
  if (game.empty() || !versionmap::LoadVersionMapFile(base::JoinPath(game, "version_map.txt"),
                                                      &installed, nullptr)) {
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageNone, 0});
    return;
  }
  versionmap::VersionMap& plan = ctx.VersionMapSlot(VersionSlot::kUpdatePreDownload);
  std::vector<std::string> removed;
  versionmap::CompareVersionMaps(&installed, ctx.VersionMapSlot(VersionSlot::kRemotePreDownload),
                                 &plan, &removed);
  // No difference between the two maps means that there is nothing to fetch, so the page shows the
  // finished state and not an offer of 0 bytes.
  if (plan.empty()) {
    ctx.Publish(context::PreDownloadPageChanged{kPreDownloadPageFinish, 0});
    return;
  }
  const versionmap::VersionMap& patches = ctx.VersionMapSlot(VersionSlot::kPreDownloadPatch);
  // Stored before the page is published, so the size is in place when the offer appears. Patches
  // count under the same condition that StartDownloads uses: allowed by the gate and a list with
  // entries.
  ctx.preDownload.size = static_cast<uint64_t>(
      PlannedBytes(plan, patches, ctx.gate.patchOption > 0 && !patches.empty()));
  ctx.Publish(
      context::PreDownloadPageChanged{kPreDownloadPageOffer, 0});  // the offer, with its size
}

}  // namespace kvx::update
