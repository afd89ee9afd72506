// `launcherctl predownload` in this process against the in-process server:
// its exit codes and what it prints for each outcome of the machine.
#include "app/launcherctl_predownload.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/file_util.h"
#include "update_engine/predownload_fixture.h"

namespace kvx::test {
namespace {

// Run may be called several times in one test; the release installed by SetUp and whatever an
// earlier run stored stay on disk between the calls.
class LauncherctlPreDownloadTest : public PreDownloadTest {
 protected:
  // v1 installed; no launcher process left (the command runs its own).
  void SetUp() override {
    // Leaves 1_0_1 installed and the gate already naming the pre-download servers, so a test only
    // sets up what differs from that.
    InstallLive(v1_);
    EndProcess();
  }

  int Run(const std::vector<std::string>& extra = {}) {
    // Both streams start empty, so a search after a second Run can't match text printed by the
    // first.
    out_.str("");
    err_.str("");
    std::vector<std::string> args = {"--root", LauncherFolder()};
    // The extra arguments follow a complete --root pair, so an extra "--root" ends the list with
    // no value behind it.
    args.insert(args.end(), extra.begin(), extra.end());
    return app::RunPreDownloadCommand(args, out_, err_);
  }

  const BuildFiles v1_ = SampleBuild(5);
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(LauncherctlPreDownloadTest, GateWithoutAnOfferExitsThree) {
  // Replaces the answer SetUp left at the gate, which did name the pre-download servers.
  ServeGateWithOffer(false);
  EXPECT_EQ(Run(), app::kExitNothingOffered) << err_.str();
  EXPECT_NE(out_.str().find("the gate offers no pre-download"), std::string::npos);
}

TEST_F(LauncherctlPreDownloadTest, RefusedOfferExitsOneWithTheMachinesText) {
  // The offered map carries 1_0_1, the release already installed, so there is nothing newer to
  // fetch.
  server_.AddFile("next/version_map.txt", FlatMapText(v1_, "1_0_1"));
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err_.str().find("Your game is up-to-date."), std::string::npos) << err_.str();
}

TEST_F(LauncherctlPreDownloadTest, OfferBeyondAPendingUpdateIsRefused) {
  // The server already has 1_0_2 for the game; the offer is 1_0_3.
  PublishGame("1_0_2", ChangedBuild(v1_, 6));
  PublishOffer("1_0_3", ChangedBuild(v1_, 7));
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(err_.str().find("Please update the game before commencing pre-download."),
            std::string::npos)
      << err_.str();
  // The refusal has to come before anything of the offered release is stored.
  EXPECT_FALSE(env_.Exists("launcher/update/predownload/1_0_3/KORV"));
}

TEST_F(LauncherctlPreDownloadTest, CheckDownloadAndASecondRun) {
  const BuildFiles v2 = ChangedBuild(v1_, 8);
  PublishOffer("1_0_2", v2);
  int64_t wholeBytes = 0;
  for (const auto& [path, content] : v2) {
    // Unchanged files add nothing, while a new or changed one adds its full new size: a file going
    // from 100 to 120 bytes adds 120, not 20. The count test comes first because at() throws for a
    // path v1 lacks.
    if (v1_.count(path) == 0 || v1_.at(path) != content) {
      wholeBytes += static_cast<int64_t>(content.size());
    }
  }

  ASSERT_EQ(Run({"--check"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("release 1_0_2 is offered; " + std::to_string(wholeBytes) +
                            " bytes still to fetch"),
            std::string::npos)
      << out_.str();
  // A check reports the size but must not fetch the files.
  EXPECT_FALSE(env_.Exists("launcher/update/predownload/1_0_2/data/added.bin"));

  ASSERT_EQ(Run(), 0) << err_.str();
  EXPECT_NE(
      out_.str().find("release 1_0_2 is completely pre-downloaded in " + ReleaseFolder("1_0_2")),
      std::string::npos)
      << out_.str();
  EXPECT_EQ(env_.Read("launcher/update/predownload/1_0_2/data/added.bin"), v2.at("data/added.bin"));

  server_.ResetCounters();
  ASSERT_EQ(Run(), 0) << err_.str();
  // The second run may ask only for the files that describe the release and its patches; a request
  // for a data file would mean that finished work was fetched again.
  for (const std::string& path : RequestedPaths("pre")) {
    EXPECT_TRUE(path == "next/version_map.txt" || path == "next/patchs/1_0_1/patch_list.txt" ||
                path == "next/patchs/1_0_1/KORV.patch")
        << path;
  }
  ASSERT_EQ(Run({"--check"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("release 1_0_2 is offered; 0 bytes still to fetch"), std::string::npos)
      << out_.str();
}

TEST_F(LauncherctlPreDownloadTest, BadUsageExitsTwo) {
  EXPECT_EQ(Run({"--bogus"}), 2);
  EXPECT_NE(err_.str().find("usage: launcherctl predownload"), std::string::npos);
  EXPECT_EQ(Run({"--root"}), 2);
}

}  // namespace
}  // namespace kvx::test
