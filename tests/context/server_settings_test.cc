/*
 * Checks how save/setting.json and save/extra_config.txt end up in ctx_.server: which keys are
 * taken, how values of another JSON type are converted or passed over, and when a built-in default
 * stays in force. Apart from the cases without a file, a test writes the file, loads it and
 * compares plain fields or the accessors GateHostList, TrackUrl and CallbackUrl, which fall back
 * to the built-ins. Loading merges into what ctx_.server already holds, so tests that loop over
 * several inputs build a new LauncherContext for each one.
 */
#include "context/server_settings.h"

#include <gtest/gtest.h>

#include "context/deployment_defaults.h"
#include "context_fixture.h"

namespace kvx::context {
namespace {

using test::ContextTest;
using Strings = std::vector<std::string>;

class ServerSettingsTest : public ContextTest {
 protected:
  // Nothing is reset before the load, so a value that a test puts into ctx_.server first shows
  // whether a key was applied, appended or ignored.
  void Load(const std::string& json) {
    env_.Write("save/setting.json", json);
    ctx_.LoadServerSettings();
  }
  // The default gate URL stands in the list twice. The comparison covers order and repetition, so
  // a load that dropped duplicates would fail it.
  static Strings BuiltInGates() {
    return {kDefaultGateUrl, kDefaultGateUrl, kDefaultGlobalGateUrl};
  }
};

TEST_F(ServerSettingsTest, WithoutAFileTheBuiltInsApply) {
  ctx_.LoadServerSettings();
  EXPECT_EQ(ctx_.server.GateHostList(), BuiltInGates());
  EXPECT_EQ(ctx_.server.TrackUrl(), kDefaultTrackUrl);
  EXPECT_EQ(ctx_.server.CallbackUrl(), kDefaultCallbackUrl);
  EXPECT_EQ(ctx_.server.GateHostList().size(), 3u);
}

TEST_F(ServerSettingsTest, EveryKeyIsTaken) {
  Load(R"({"GateKey": "key", "GateURLs": ["https://a/", "https://b/"], "QaGate": true,
           "DlcURLs": "https://cdn/", "ActivityURL": "https://act/", "RefreshInterval": 5,
           "UpdateInterval": 60, "TrackURL": "https://track/?token=t", "CaFile": "/etc/ca.pem"})");
  EXPECT_EQ(ctx_.server.gateKey, "key");
  EXPECT_EQ(ctx_.server.GateHostList(), (Strings{"https://a/", "https://b/"}));
  EXPECT_TRUE(ctx_.server.qaGate);
  EXPECT_EQ(ctx_.server.dlcUrls, Strings{"https://cdn/"});
  EXPECT_EQ(ctx_.server.activityUrl, "https://act/");
  EXPECT_EQ(ctx_.server.refreshInterval, 5);
  EXPECT_EQ(ctx_.server.updateInterval, 60);
  EXPECT_EQ(ctx_.server.TrackUrl(), "https://track/?token=t");
  EXPECT_EQ(ctx_.server.caFile, "/etc/ca.pem");
}

TEST_F(ServerSettingsTest, SingleGateValueGivesOneEntry) {
  Load(R"({"GateURLs": "x"})");
  EXPECT_EQ(ctx_.server.GateHostList(), Strings{"x"});
}

TEST_F(ServerSettingsTest, EmptyGateArrayKeepsTheBuiltInList) {
  Load(R"({"GateURLs": []})");
  EXPECT_EQ(ctx_.server.GateHostList(), BuiltInGates());
}

TEST_F(ServerSettingsTest, ListElementsAreConvertedOrSkippedAndAppended) {
  // Seeded to tell appending from replacing: "earlier" stays first, then come "a", 5 as "5", true
  // as "true", and "b". The object, the null and the nested array add nothing.
  ctx_.server.dlcUrls = {"earlier"};
  Load(R"({"DlcURLs": ["a", 5, {"x": 1}, null, [2], true, "b"], "GateURLs": {"x": "y"}})");
  EXPECT_EQ(ctx_.server.dlcUrls, (Strings{"earlier", "a", "5", "true", "b"}));
  EXPECT_EQ(ctx_.server.GateHostList(), BuiltInGates());
}

TEST_F(ServerSettingsTest, ScalarsAreConvertedLeniently) {
  // The number 42 becomes the text "42", a nonzero number counts as true, true counts as 1, and
  // 2.7 is cut to 2 instead of being rounded to 3.
  Load(R"({"GateKey": 42, "QaGate": 1, "RefreshInterval": true, "UpdateInterval": 2.7})");
  EXPECT_EQ(ctx_.server.gateKey, "42");
  EXPECT_TRUE(ctx_.server.qaGate);
  EXPECT_EQ(ctx_.server.refreshInterval, 1);
  EXPECT_EQ(ctx_.server.updateInterval, 2);
}

TEST_F(ServerSettingsTest, ObjectsAndNullsAreIgnoredWhileTheRestApplies) {
  // Preset values separate a key that was ignored from one that reset its field to empty or zero.
  ctx_.server.gateKey = "before";
  ctx_.server.refreshInterval = 9;
  Load(R"({"GateKey": {"nested": 1}, "ActivityURL": null, "RefreshInterval": [1],
           "QaGate": "yes", "TrackURL": "https://t/", "CaFile": 5})");
  EXPECT_EQ(ctx_.server.gateKey, "before");
  EXPECT_EQ(ctx_.server.activityUrl, "");
  EXPECT_EQ(ctx_.server.refreshInterval, 9);
  // The word "yes" leaves QaGate off. The number in CaFile is dropped as well, although GateKey
  // turns 42 into "42".
  EXPECT_FALSE(ctx_.server.qaGate);
  EXPECT_EQ(ctx_.server.TrackUrl(), "https://t/");
  EXPECT_EQ(ctx_.server.caFile, "");
}

TEST_F(ServerSettingsTest, MalformedOrNonObjectFileChangesNothing) {
  // An unclosed object, an empty file, an array and a bare string. The last two are valid JSON, so
  // parsing alone is not enough: the top level must be an object.
  for (const char* text : {"{\"GateKey\": \"k\"", "", "[\"GateKey\"]", "\"GateKey\""}) {
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    env_.Write("save/setting.json", text);
    fresh.LoadServerSettings();
    EXPECT_EQ(fresh.server.gateKey, "") << text;
    EXPECT_EQ(fresh.server.GateHostList(), BuiltInGates()) << text;
  }
}

TEST_F(ServerSettingsTest, EmptyTrackUrlKeepsTheBuiltIn) {
  Load(R"({"TrackURL": ""})");
  EXPECT_EQ(ctx_.server.TrackUrl(), kDefaultTrackUrl);
}

TEST_F(ServerSettingsTest, CallbackUrlReplacesTheBuiltInLikeTrackUrl) {
  Load(R"({"CallbackURL": "https://cb.example/v1/adjust"})");
  EXPECT_EQ(ctx_.server.CallbackUrl(), "https://cb.example/v1/adjust");
  EXPECT_EQ(ctx_.server.TrackUrl(), kDefaultTrackUrl);

  for (const char* text : {R"({"CallbackURL": ""})", R"({"CallbackURL": null})"}) {
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    env_.Write("save/setting.json", text);
    fresh.LoadServerSettings();
    EXPECT_EQ(fresh.server.CallbackUrl(), kDefaultCallbackUrl) << text;
  }
}

TEST_F(ServerSettingsTest, TelemetrySwitch) {
  struct Case {
    const char* json;
    bool on;
  };
  // The switch is on by default and goes off for false, 0 and the listed words, with "Off" showing
  // that a capital letter is accepted. A null, an unknown word, an object or an array leaves it
  // on, even when a false is nested inside.
  const Case cases[] = {
      {"{}", true},
      {R"({"Telemetry": false})", false},
      {R"({"Telemetry": true})", true},
      {R"({"Telemetry": 0})", false},
      {R"({"Telemetry": 1})", true},
      {R"({"Telemetry": "false"})", false},
      {R"({"Telemetry": "Off"})", false},
      {R"({"Telemetry": "no"})", false},
      {R"({"Telemetry": "0"})", false},
      {R"({"Telemetry": "yes"})", true},
      {R"({"Telemetry": null})", true},
      {R"({"Telemetry": "maybe"})", true},
      {R"({"Telemetry": {"on": false}})", true},
      {R"({"Telemetry": [false]})", true},
  };
  for (const Case& c : cases) {
    LauncherContext fresh;
    fresh.SetBaseFolder(env_.path());
    env_.Write("save/setting.json", c.json);
    fresh.LoadServerSettings();
    EXPECT_EQ(fresh.server.telemetry, c.on) << c.json;
  }
}

// The result tells whether the file could be read and parsed, not whether it held a usable key:
// the number 5 and the array [1] both give true while installPackageType gets no value from them.
TEST_F(ServerSettingsTest, ExtraConfig) {
  EXPECT_FALSE(ctx_.LoadExtraConfig());  // missing

  env_.Write("save/extra_config.txt", "{");
  EXPECT_FALSE(ctx_.LoadExtraConfig());

  env_.Write("save/extra_config.txt", R"({"install_package_type": 5})");
  EXPECT_TRUE(ctx_.LoadExtraConfig());
  EXPECT_EQ(ctx_.server.installPackageType, "");

  env_.Write("save/extra_config.txt", "[1]");
  EXPECT_TRUE(ctx_.LoadExtraConfig());

  env_.Write("save/extra_config.txt", R"({"install_package_type": "lite"})");
  EXPECT_TRUE(ctx_.LoadExtraConfig());
  EXPECT_EQ(ctx_.server.installPackageType, "lite");
}

}  // namespace
}  // namespace kvx::context
