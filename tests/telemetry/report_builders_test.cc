// The report bodies as the receivers get them: key sets, values, lower-casing,
// the statistics-only keys, "if_install_play" and the click event's query.
#include "telemetry/report_builders.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <set>
#include <string>
#include <vector>

#include "base/json_util.h"

namespace kvx::telemetry {
namespace {

// Fixed input whose values come back literally in the expectations below, so a change here has to
// be carried over there. The processor name has spaces, parentheses and an at sign to give the
// query encoding something to do.
CommonValues SampleCommon() {
  CommonValues common;
  common.machineGuid = "3f2a9c1e-guid";
  common.pcId = "HOST|123|456";
  common.installPackageType = "full";
  common.gid = "gid-7";
  common.language = "en";
  // Exactly midnight in UTC: formatting it in a zone west of Greenwich would give the date
  // 2025-12-12 and fail the date checks.
  SetEventTime(1765584000, &common);  // 2025-12-13 00:00:00 UTC
  common.osVersion = "6.1.0";
  common.cpuName = "Example CPU (TM) @ 3.0GHz";
  common.ipAddress = "192.0.2.7";
  return common;
}

// Leaves the country and the pre-download offer unset, so tests that need them fill them in on
// their own copy.
RunValues SampleRun() {
  RunValues run;
  run.gameVersion = "1_0_1";
  run.remoteGameVersion = "1_0_2";
  run.lastRemoteVersion = "1_0_2";
  run.installGamePath = "/games/Verdanor Game";
  run.installLauncherPath = "/games";
  // Chosen to come out even after division by 1073741824: the report is expected to say "3.500".
  run.leftCapacityBytes = 3.5 * 1073741824.0;
  run.downloadSpeedSetting = 2048;
  run.systemName = "Debian GNU/Linux 12";
  run.systemLanguage = "en";
  // The speeds are whole or half multiples of 1048576, so they are expected as "2.000" and
  // "0.500".
  run.speed.highestSpeed = 2.0 * 1048576.0;
  run.speed.lowestSpeed = 0.5 * 1048576.0;
  run.speed.lowestSpeedLocation = "cdn1";
  return run;
}

// Parses a body and checks the common form: one line, an object whose values
// are all strings.
Json::Value Parsed(const std::string& body) {
  EXPECT_EQ(body.find('\n'), std::string::npos) << body;
  // Catches a writer that puts a space after the colon. The check covers the whole text, so sample
  // values must not contain a colon followed by a space themselves.
  EXPECT_EQ(body.find(": "), std::string::npos) << body;
  Json::Value root;
  EXPECT_TRUE(base::ParseJson(body, &root)) << body;
  EXPECT_TRUE(root.isObject()) << body;
  for (const std::string& key : root.getMemberNames()) {
    // Numbers have to arrive quoted as well: a speed limit of 0 must be the string "0".
    EXPECT_TRUE(root[key].isString()) << key;
  }
  return root;
}

// Gives a set that can be compared as a whole, so that an extra key fails a test just as a missing
// one does.
std::set<std::string> Keys(const Json::Value& root) {
  const std::vector<std::string> names = root.getMemberNames();
  return {names.begin(), names.end()};
}

// Passes "Install" with a capital letter and expects "install". The game id and the log type are
// not part of the sample; the builder has to supply them.
TEST(ReportBuildersTest, UiClickReportLowerCasesTheAction) {
  const std::string body = BuildUiClickReport(SampleCommon(), "click_button", "Install");
  const Json::Value report = Parsed(body);
  EXPECT_EQ(Keys(report),
            (std::set<std::string>{"action", "event_date", "event_time", "game_id",
                                   "install_package_type", "log_type", "pc_id", "uitype"}));
  EXPECT_EQ(report["action"].asString(), "install");
  EXPECT_EQ(report["uitype"].asString(), "click_button");
  EXPECT_EQ(report["log_type"].asString(), "qvrolepcstarteruiclick");
  EXPECT_EQ(report["game_id"].asString(), "_KVX_GAME_VN");
  EXPECT_EQ(report["event_date"].asString(), "2025-12-13");
  EXPECT_EQ(report["event_time"].asString(), "2025-12-13 00:00:00");
  // Sorted keys: the body starts with the first key in byte order.
  EXPECT_EQ(body.rfind("{\"action\":\"install\",\"event_date\":", 0), 0u) << body;
}

TEST(ReportBuildersTest, LauncherDetailCarriesStatisticsOnlyForDownloadSteps) {
  // These six keys must appear together or not at all, depending on the step.
  const std::set<std::string> statistics = {
      "download_time", "highest_speed", "lowest_speed", "lowest_speed_location", "size", "speed"};
  struct Case {
    const char* step;
    bool withStatistics;
  };
  // Steps 15, 17 and 22 are the ones that carry statistics; the others are close neighbours that
  // must not.
  for (const Case c : {Case{"13", false}, Case{"14", false}, Case{"15", true}, Case{"16", false},
                       Case{"17", true}, Case{"22", true}, Case{"23", false}}) {
    // The same three figures are passed for every step, so for step 13, say, the builder has to
    // drop them by itself rather than because they are empty.
    const Json::Value report = Parsed(
        BuildLauncherDetailReport(SampleCommon(), SampleRun(), c.step, "1.500", "0.250", "42"));
    const std::set<std::string> keys = Keys(report);
    for (const std::string& key : statistics) {
      EXPECT_EQ(keys.count(key), c.withStatistics ? 1u : 0u) << c.step << " " << key;
    }
    EXPECT_EQ(report["action_id"].asString(), c.step);
    EXPECT_EQ(keys.count("country"), 0u);  // unknown country: no key
    if (c.withStatistics) {
      // Speed, size and time are expected exactly as passed in, while the highest and lowest
      // speeds are worked out from the run's values: 2097152 divided by 1048576 gives "2.000".
      EXPECT_EQ(report["speed"].asString(), "1.500");
      EXPECT_EQ(report["size"].asString(), "0.250");
      EXPECT_EQ(report["download_time"].asString(), "42");
      EXPECT_EQ(report["highest_speed"].asString(), "2.000");
      EXPECT_EQ(report["lowest_speed"].asString(), "0.500");
      EXPECT_EQ(report["lowest_speed_location"].asString(), "cdn1");
    }
  }
  // With a country set the key must appear, the counterpart of its absence in the loop above.
  RunValues run = SampleRun();
  run.country = "VN";
  const Json::Value report =
      Parsed(BuildLauncherDetailReport(SampleCommon(), run, "13", "", "", ""));
  EXPECT_EQ(report["country"].asString(), "VN");
  // The channel repeats the gid, and one machine GUID fills both idfa and machine_guid.
  EXPECT_EQ(report["channel"].asString(), "gid-7");
  EXPECT_EQ(report["idfa"].asString(), "3f2a9c1e-guid");
  EXPECT_EQ(report["machine_guid"].asString(), "3f2a9c1e-guid");
  EXPECT_EQ(report["download_game_version"].asString(), "1_0_2");
  // A fixed word that does not follow the run's system name, which is a Debian one here.
  EXPECT_EQ(report["system_type"].asString(), "win");
  EXPECT_EQ(report["system_ver"].asString(), "6.1.0");
}

TEST(ReportBuildersTest, LauncherReportHasEveryMemberAndLowerCasesItsWords) {
  // The last two arguments are the action type and the step, both given with capitals to show the
  // lower-casing; the detail text has capitals too but must keep them.
  const Json::Value report = Parsed(BuildLauncherReport(SampleCommon(), SampleRun(), "Detail Text",
                                                        "1.000", "2.000", "DONE", "Play"));
  // The full list for a step other than "pre_install", so it also proves that if_install_play is
  // absent here.
  EXPECT_EQ(Keys(report), (std::set<std::string>{"action_type",
                                                 "download_game_version",
                                                 "event_date",
                                                 "event_time",
                                                 "game_id",
                                                 "game_version",
                                                 "highest_speed",
                                                 "install_game_path",
                                                 "install_launcher_path",
                                                 "install_package_type",
                                                 "ip",
                                                 "language",
                                                 "left_capacity",
                                                 "limit_speed",
                                                 "log_type",
                                                 "lowest_speed",
                                                 "lowest_speed_location",
                                                 "machine_guid",
                                                 "pc_id",
                                                 "print_info",
                                                 "size",
                                                 "speed",
                                                 "step",
                                                 "system",
                                                 "system_language"}));
  EXPECT_EQ(report["action_type"].asString(), "done");
  EXPECT_EQ(report["step"].asString(), "play");
  EXPECT_EQ(report["print_info"].asString(), "Detail Text");
  EXPECT_EQ(report["left_capacity"].asString(), "3.500");
  EXPECT_EQ(report["limit_speed"].asString(), "2048");
  EXPECT_EQ(report["install_game_path"].asString(), "/games/Verdanor Game");
  EXPECT_EQ(report["log_type"].asString(), "qvrolepclauncher");
}

// The key has three answers: "-1" without an admissible offer, "1" when the game runs or is just
// being started, and "0" otherwise.
TEST(ReportBuildersTest, IfInstallPlayFollowsTheOfferAndTheGame) {
  struct Case {
    const char* name;
    const char* preDownloadVersion;
    int admissible;
    bool gameRunning;
    const char* detail;
    const char* expected;
    const char* printInfo;
  };
  // The first two rows have the game running as well, so they show that a missing or refused offer
  // outweighs it. The third and fourth reach "1" separately, one through the detail "rungame" and
  // one through the running flag. In this step "rungame" is a signal and is expected to vanish
  // from print_info, whereas "other" stays.
  const Case cases[] = {
      {"no offer", "", 1, true, "rungame", "-1", ""},
      {"offer not admissible", "1_0_3", -6, true, "rungame", "-1", ""},
      {"game being started", "1_0_3", 1, false, "rungame", "1", ""},
      {"game running", "1_0_3", 1, true, "", "1", ""},
      {"game not running", "1_0_3", 1, false, "other", "0", "other"},
  };
  for (const Case& c : cases) {
    RunValues run = SampleRun();
    run.preDownloadVersion = c.preDownloadVersion;
    run.preDownloadAdmissible = c.admissible;
    run.gameRunning = c.gameRunning;
    // The last argument selects the step "pre_install", the one for which the key is expected.
    const Json::Value report =
        Parsed(BuildLauncherReport(SampleCommon(), run, c.detail, "", "", "", "pre_install"));
    EXPECT_EQ(report["if_install_play"].asString(), c.expected) << c.name;
    EXPECT_EQ(report["print_info"].asString(), c.printInfo) << c.name;
  }
  // Other steps carry no such key, and keep the detail "rungame".
  const Json::Value other =
      Parsed(BuildLauncherReport(SampleCommon(), SampleRun(), "rungame", "", "", "", ""));
  EXPECT_FALSE(other.isMember("if_install_play"));
  EXPECT_EQ(other["print_info"].asString(), "rungame");
}

TEST(ReportBuildersTest, SettingsReportLeavesOutTheSwitchesThatDidNotChange) {
  // An empty string stands for a switch that did not change, and its key is left out. The two
  // speed limits are numbers and stay in the report even at 0.
  const Json::Value onlyClose = Parsed(BuildSettingsReport(SampleCommon(), "", "2", 0, 512));
  EXPECT_FALSE(onlyClose.isMember("if_autostart"));
  EXPECT_EQ(onlyClose["close_set"].asString(), "2");
  EXPECT_EQ(onlyClose["install_speed_limit"].asString(), "0");
  EXPECT_EQ(onlyClose["pre_install_speed_limit"].asString(), "512");
  EXPECT_EQ(onlyClose["log_type"].asString(), "qvrolepcstartersetting");
  // With both switches given, both keys must be there; the values "1" and "1" pass through
  // unchanged.
  const Json::Value both = Parsed(BuildSettingsReport(SampleCommon(), "1", "1", 100, 0));
  EXPECT_EQ(both["if_autostart"].asString(), "1");
  EXPECT_EQ(both["close_set"].asString(), "1");
}

TEST(ReportBuildersTest, ClickEventQueryKeepsItsOrderAndEncodesEveryValue) {
  const std::string plain =
      BuildClickEventQuery(SampleCommon(), SampleRun(), "click_launch_play_game", "a", "b", "c");
  // Compares the entire string, so order counts as much as content. The values "a", "b" and "c"
  // are missing because this event carries no event values. Spaces must become %20, not a plus
  // sign, which the decoder in the collector would leave as it is.
  EXPECT_EQ(plain,
            "activity_kind=pc_starter&install_package_type=full&uuid=3f2a9c1e-guid&gid=gid-7&"
            "app_version=1_0_1&app_id=com.quorvexgames.kvx.pc.vn&"
            "app_name=com.quorvexgames.kvx.pc.vn&package_name=com.quorvexgames.kvx.pc.vn&"
            "created_at=1765584000&store=pc&game_id=_KVX_GAME_VN&ip_address=192.0.2.7&"
            "language=en&os_version=6.1.0&event_name=click_launch_play_game&"
            "cpu_type=Example%20CPU%20%28TM%29%20%40%203.0GHz");
  // These three events do carry the values, between the event name and the processor; "9 s" is
  // expected as "9%20s".
  for (const char* event :
       {"click_launch_pause_game", "download_game_finish", "update_game_finish"}) {
    const std::string query =
        BuildClickEventQuery(SampleCommon(), SampleRun(), event, "1.5", "0.2", "9 s");
    EXPECT_NE(query.find(std::string("&event_name=") + event +
                         "&event_value1=1.5&event_value2=0.2&event_value3=9%20s&cpu_type="),
              std::string::npos)
        << query;
  }
  // Left unencoded, this gid would be read as two pairs, gid=a and b=c; encoded as a%26b%3Dc it
  // stays one value.
  CommonValues odd = SampleCommon();
  odd.gid = "a&b=c";
  EXPECT_NE(BuildClickEventQuery(odd, SampleRun(), "x", "", "", "").find("&gid=a%26b%3Dc&"),
            std::string::npos);
}

}  // namespace
}  // namespace kvx::telemetry
