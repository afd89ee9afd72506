// Taking files a pre-download already fetched, on its own and within a run;
// and the repair, which rebuilds the installed map by hashing.
#include "update/predownload_take.h"

#include <gtest/gtest.h>

#include "base/file_util.h"
#include "patch/md5.h"
#include "update/prepare_state.h"
#include "update_engine/update_fixture.h"

namespace kvx::test {
namespace {

using update::StateKind;

// Checks how files from a pre-download reach an update, first by single calls and then by whole
// runs. The parameterised cases lay out a pre-download folder and an update folder in a temporary
// directory, call TakeFromPreDownload once, and compare its answer and what the update folder then
// holds. The two runs drive a launcher process against the test server and judge it by the request
// log as well as by the installed files, so a file that was fetched needlessly fails them too.
std::string Md5(const std::string& bytes) { return patch::Md5OfBytes(bytes.data(), bytes.size()); }

// The range is the same in each resume file, so only the digest tells a partial of the wanted file
// from a partial of another one.
std::string Resume(const std::string& md5) {
  return "{\"infoList\": [{\"begin\": 0, \"end\": 9, \"index\": 0}], \"md5\": \"" + md5 + "\"}";
}

// In the notes below P is the pre folder, U the upd folder and f the file d/f. A false answer does
// not mean that nothing moved: a partial source lands in U with its resume file and still gives
// false, because the engine has to finish it.
struct TakeCase {
  const char* name;
  bool source;             // P/f exists
  bool sourcePartial;      // P/f.cfg exists
  const char* dest;        // content of U/f, null: none
  const char* destCfgMd5;  // md5 recorded in U/f.cfg, null: none; "same": the wanted one
  // The one case that sets this has a corrupt source: the bad bytes still end up in U, but the
  // answer is false.
  bool checkMd5;
  bool sourceCorrupt;
  bool taken;
  const char* destAfter;  // content of U/f afterwards, null: none
  bool destCfgAfter;
};

class TakeTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeTest, MovesWhatHelps) {
  const TakeCase& c = GetParam();
  TempDir dir;
  const std::string good = "pre-downloaded content";
  const std::string md5 = Md5(good);
  if (c.source) dir.Write("pre/d/f", c.sourceCorrupt ? "corrupted content" : good);
  if (c.sourcePartial) dir.Write("pre/d/f.cfg", Resume(md5));
  if (c.dest) dir.Write("upd/d/f", c.dest);
  if (c.destCfgMd5) {
    dir.Write("upd/d/f.cfg", Resume(std::string(c.destCfgMd5) == "same" ? md5 : c.destCfgMd5));
  }
  EXPECT_EQ(update::TakeFromPreDownload(dir.Join("pre"), dir.Join("upd"), "d/f", md5, c.checkMd5),
            c.taken);
  if (c.destAfter) {
    EXPECT_EQ(dir.Read("upd/d/f"), c.destAfter);
  } else {
    EXPECT_FALSE(dir.Exists("upd/d/f"));
  }
  EXPECT_EQ(dir.Exists("upd/d/f.cfg"), c.destCfgAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakeTest,
    ::testing::Values(TakeCase{"no source", false, false, nullptr, nullptr, false, false, false,
                               nullptr, false},
                      TakeCase{"complete into empty place", true, false, nullptr, nullptr, false,
                               false, true, "pre-downloaded content", false},
                      TakeCase{"partial brings its resume file", true, true, nullptr, nullptr,
                               false, false, false, "pre-downloaded content", true},
                      TakeCase{"checked and corrupt", true, false, nullptr, nullptr, true, true,
                               false, "corrupted content", false},
                      TakeCase{"complete beats same partial", true, false, "part", "same", false,
                               false, true, "pre-downloaded content", false},
                      TakeCase{"partial leaves same partial", true, true, "part", "same", false,
                               false, false, "part", true},
                      TakeCase{"other partial is replaced", true, false, "other",
                               "00000000000000000000000000000000", false, false, true,
                               "pre-downloaded content", false},
                      TakeCase{"finished file is left to the engine", true, false, "finished",
                               nullptr, false, false, false, "finished", false}),
    [](const ::testing::TestParamInfo<TakeCase>& param) {
      // gtest accepts only letters, digits and underscores in a parameter name, so "no source"
      // becomes "no_source". Two cases must not become equal by this.
      std::string name = param.param.name;
      for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

class PreDownloadRunTest : public UpdateEngineTest {};

TEST_F(PreDownloadRunTest, RunUsesPreDownloadedFilesAndClosesTheInterruptedPreDownload) {
  const BuildFiles build = SampleBuild(70);
  PublishGame("1_0_1", build);
  ServeGate();
  // A pre-download of this release was interrupted: one file is complete.
  env_.Write("launcher/update/predownload/1_0_1/KORV_Data/level0", build.at("KORV_Data/level0"));
  // The temporary map marks the pre-download as interrupted; the box expected at the end tells the
  // player that it was closed.
  env_.Write("launcher/update/predownload/1_0_1/tmp_predownload_version_map.txt", "{}");
  LauncherProcess& launcher = StartProcess();
  launcher.RunLauncherCheck();
  // The remote version is known from an earlier poll.
  launcher.context.versions.remoteGame = "1_0_1";
  ASSERT_EQ(launcher.RunGame(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
  for (const RequestRecord& request : server_.Requests()) {
    EXPECT_NE(request.path, "KORV_Data/level0");
  }
  EXPECT_EQ(ui_->BoxContents(), std::vector<std::string>{"STRING_ERROR_DLC_CLOSE"});
}

TEST_F(PreDownloadRunTest, RepairRehashesTheInstallationAndHealsDamagedFiles) {
  const BuildFiles build = SampleBuild(80);
  PublishGame("1_0_1", build);
  ServeGate();
  ASSERT_EQ(StartProcess().RunGame(), StateKind::kEnterGame);
  env_.Write("game/KORV_Data/level0", "damaged");
  // Resetting after the damage keeps the first installation's requests out of the list checked
  // below.
  server_.ResetCounters();

  update::RepairGame(*process_->services);
  EXPECT_FALSE(env_.Exists("game/version_map.txt"));
  EXPECT_FALSE(env_.Exists("game/KORV_Data/Resources/unity default resources"));
  // A repair must not end by launching the game.
  EXPECT_FALSE(process_->context.flow.launchAfter());
  process_->Tick();
  ASSERT_EQ(process_->RunToRest(), StateKind::kEnterGame);
  EXPECT_TRUE(InstalledMatches(build));
  EXPECT_TRUE(env_.Exists("game/version_map.txt"));
  EXPECT_TRUE(env_.Exists("game/KORV_Data/Resources/unity default resources"));
  std::vector<std::string> fetched;
  for (const RequestRecord& request : server_.Requests()) {
    // File transfers carry a range. Requests without one, and the one-byte bytes=0-0 request, are
    // left out, so the list holds file downloads alone.
    if (!request.range.empty() && request.range != "bytes=0-0") fetched.push_back(request.path);
  }
  EXPECT_EQ(fetched, std::vector<std::string>{"KORV_Data/level0"});
}

}  // namespace
}  // namespace kvx::test
