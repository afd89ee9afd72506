/*
 * Turns command lines into calls to the patch library and the release builder, and their results
 * into exit codes. A command answers a help request first, then parses and checks its arguments,
 * and only then starts to diff, apply or publish. For a game release the options fill a request
 * and, with --gate-out, the gate options as well; the release is built from the first, and the
 * gate answer is formatted from the second and written afterwards. Error texts end in UsageError
 * or Failure, whose return value is the command's exit code.
 */
#include "tools/release_commands.h"

#include <cstdio>
#include <optional>
#include <ostream>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/string_util.h"
#include "patch/patch_apply.h"
#include "patch/patch_writer.h"
#include "platform/platform.h"
#include "tools/release_arguments.h"
#include "tools/release_builder.h"
#include "tools/release_gate_answer.h"
#include "tools/release_progress.h"

namespace kvx::tools {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int UsageError(std::ostream& err, const std::string& message, const char* usage) {
  err << "launcherctl: " << message << "\n\n" << usage;
  return kExitUsage;
}

int Failure(std::ostream& err, const std::string& message) {
  err << "launcherctl: " << message << "\n";
  return kExitFailed;
}

// Scans the raw arguments before any parsing, so help is given even when required options are
// missing or others are unknown. A match counts at any position, also where an option's value
// would stand.
bool WantsHelp(const CommandArgs& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// The returned function holds `out` by reference and must not outlive it. When quiet it is an
// empty function, which a receiver can test before calling, as HashReleaseFiles does. Each line is
// flushed so that progress shows during long work.
ReleaseLog MakeLog(std::ostream& out, bool quiet) {
  if (quiet) return {};
  return [&out](const std::string& line) { out << line << "\n" << std::flush; };
}

bool IsHttpUrl(const std::string& url) {
  return (base::StartsWith(url, "http://") && url.size() > 7) ||
         (base::StartsWith(url, "https://") && url.size() > 8);
}

bool CheckUrls(const std::vector<std::string>& urls, const char* option, std::string* error) {
  for (const std::string& url : urls) {
    if (!IsHttpUrl(url)) {
      *error =
          std::string("--") + option + " needs an http:// or https:// address, not \"" + url + "\"";
      return false;
    }
  }
  return true;
}

// Options that only make sense in a gate answer.
const std::vector<OptionSpec>& GateOptionSpecs() {
  // One list with two uses: the release command accepts these options, and ParseReleaseRequest
  // refuses them without --gate-out, so a new gate switch has to be added here. RunReleaseCommand
  // takes begin() and end() from two separate calls, which is valid only because both return the
  // same static vector.
  static const std::vector<OptionSpec> specs = {
      {"dlc-addr", true},       {"launcher-dlc-addr", true},
      {"patch-option", true},   {"use-web-extra-param", false},
      {"pre-dlc-check", false}, {"force-update-launcher", true},
      {"activity-addr", true},  {"pre-dlc-addr", true},
      {"trans-to-game", true}};
  return specs;
}

bool ReadGateOptions(const ParsedArguments& parsed, GateAnswerOptions* gate, std::string* error) {
  gate->gameHosts = parsed.Values("dlc-addr");
  gate->launcherHosts = parsed.Values("launcher-dlc-addr");
  gate->preDownloadHosts = parsed.Values("pre-dlc-addr");
  if (gate->gameHosts.empty()) {
    *error =
        "--gate-out needs at least one --dlc-addr (the launcher refuses a gate answer "
        "without file servers)";
    return false;
  }
  if (!CheckUrls(gate->gameHosts, "dlc-addr", error) ||
      !CheckUrls(gate->launcherHosts, "launcher-dlc-addr", error) ||
      !CheckUrls(gate->preDownloadHosts, "pre-dlc-addr", error)) {
    return false;
  }
  // Without the option, patchOption keeps its default of 2.
  if (parsed.Has("patch-option") &&
      !base::ParseInt32(parsed.Value("patch-option"), &gate->patchOption)) {
    *error = "--patch-option needs an integer (0 no patches, 1 in-memory, 2 streaming)";
    return false;
  }
  // Set only when the switch is given: an unset optional leaves the key out of the answer, which
  // is not the same as writing false.
  if (parsed.Has("use-web-extra-param")) gate->useWebExtraParam = true;
  if (parsed.Has("pre-dlc-check")) gate->preDownloadCheck = true;
  gate->forceUpdateLauncher = parsed.Value("force-update-launcher");
  gate->activityAddress = parsed.Value("activity-addr");
  // Parsed here so that malformed JSON is a usage error before the release is built, and so that
  // the answer's "Others" object gets a JSON value rather than plain text.
  if (parsed.Has("trans-to-game")) {
    Json::Value value;
    std::string jsonError;
    if (!base::ParseJson(parsed.Value("trans-to-game"), &value, &jsonError)) {
      *error = "--trans-to-game needs JSON: " + jsonError;
      return false;
    }
    gate->transToGame = value;
  }
  return true;
}

}  // namespace

const char* DiffUsage() {
  return "usage: launcherctl diff OLD NEW PATCH [--quiet]\n"
         "  Writes a BSDIFN40 patch that turns the file OLD into NEW.\n";
}

const char* ApplyUsage() {
  return "usage: launcherctl apply OLD NEW PATCH [--in-memory]\n"
         "  Applies PATCH to OLD and writes NEW, with the streaming applier (or the\n"
         "  in-memory one). On failure prints the applier's code and detail.\n";
}

const char* ReleaseUsage() {
  return "usage: launcherctl release --new DIR --version V --out ROOT\n"
         "                          [--old DIR --old-version V0]... [--game-exe NAME]\n"
         "                          [--gate-out FILE --dlc-addr URL... [gate switches]]\n"
         "                          [--memory-budget MIB] [--quiet]\n"
         "  Publishes the game build in DIR as release V into the new folder ROOT:\n"
         "  the files, version_map.txt and, for each older build, patchs/<V0>/ with\n"
         "  patch_list.txt and one patch per changed file. Versions are A_B_C.\n"
         "  --game-exe NAME      release path of the game executable (default: KORV,\n"
         "                       KORV.exe on Windows); when it has a patch every patch\n"
         "                       ends in .patch, otherwise in .qvdiff (the launcher probes it)\n"
         "  --memory-budget MIB  memory the patch diffs may hold at once (default: half\n"
         "                       the installed memory); changed files are diffed in\n"
         "                       parallel, each needing about 5x its old and 3x its new size\n"
         "  --gate-out FILE      also write a gate answer, to be served as get/urls\n"
         "  gate switches:       --dlc-addr URL (game file servers, repeatable)\n"
         "                       --launcher-dlc-addr URL (launcher file servers; default: "
         "--dlc-addr)\n"
         "                       --patch-option N (0 none, 1 in-memory, 2 streaming; default 2)\n"
         "                       --use-web-extra-param  --pre-dlc-check\n"
         "                       --force-update-launcher TEXT  --activity-addr URL\n"
         "                       --pre-dlc-addr URL (repeatable)  --trans-to-game JSON\n";
}

const char* ReleaseLauncherUsage() {
  return "usage: launcherctl release-launcher --dir DIR --version V --out ROOT [--quiet]\n"
         "  Publishes the launcher files in DIR as launcher release V into the new\n"
         "  folder ROOT, with launcher_version_map.txt. V is A_B_C or A.B.C.\n";
}

int RunDiffCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  // The comma operator prints the usage text and then yields kExitOk as the return value;
  // requested help is no error and goes to `out`.
  if (WantsHelp(args)) return out << DiffUsage(), kExitOk;
  ParsedArguments parsed;
  std::string error;
  if (!parsed.Parse(args, {{"quiet", false}}, &error)) return UsageError(err, error, DiffUsage());
  if (parsed.positionals().size() != 3) {
    return UsageError(err, "diff needs OLD, NEW and PATCH", DiffUsage());
  }
  const auto& files = parsed.positionals();
  patch::PatchWriterOptions options;
  options.progress = StageProgress(MakeLog(out, parsed.Has("quiet")), "");
  if (!patch::WritePatchFile(files[0], files[1], files[2], &error, options)) {
    return Failure(err, error);
  }
  return kExitOk;
}

int RunApplyCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) return out << ApplyUsage(), kExitOk;
  ParsedArguments parsed;
  std::string error;
  if (!parsed.Parse(args, {{"in-memory", false}}, &error)) {
    return UsageError(err, error, ApplyUsage());
  }
  if (parsed.positionals().size() != 3) {
    return UsageError(err, "apply needs OLD, NEW and PATCH", ApplyUsage());
  }
  const auto& files = parsed.positionals();
  // The in-memory applier reports a single code, while the streaming one also fills `detail`;
  // StreamingResultText takes both to describe the failure.
  if (parsed.Has("in-memory")) {
    const int rc = patch::ApplyPatchInMemory(files[0], files[1], files[2]);
    std::fflush(stdout);  // its diagnostics come before our summary
    if (rc != 0) return Failure(err, "apply failed: code " + std::to_string(rc));
    return kExitOk;
  }
  int detail = 0;
  const int rc = patch::ApplyPatchStreaming(files[0], files[1], files[2], &detail);
  if (rc != 0) {
    return Failure(err, "apply failed: code " + std::to_string(rc) + ", detail " +
                            std::to_string(detail) + " (" + patch::StreamingResultText(rc, detail) +
                            ")");
  }
  return kExitOk;
}

namespace {

// A whole number of MiB, 1 to 2^24 (16 TiB).
bool ParseMebibytes(const std::string& text, uint64_t* mib) {
  // These checks must precede std::stoull, which would throw on text without digits and would
  // accept a sign or trailing letters. Eight digits are enough for the upper limit, 16777216, and
  // cannot overflow 64 bits.
  if (text.empty() || text.size() > 8 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *mib = std::stoull(text);
  // Eight digits still allow values above the limit: "16777217" gets this far and is refused here,
  // as is "0".
  return *mib >= 1 && *mib <= (uint64_t{1} << 24);
}

// Reads the release options into a request (and a gate answer when
// --gate-out is given). False with a usage message.
bool ParseReleaseRequest(const ParsedArguments& parsed, GameReleaseRequest* request,
                         std::optional<GateAnswerOptions>* gate, std::string* error) {
  if (!parsed.positionals().empty()) {
    *error = "unexpected argument " + parsed.positionals()[0];
    return false;
  }
  // An empty value counts as missing, so --out "" is refused like an absent --out.
  for (const char* required : {"new", "version", "out"}) {
    if (parsed.Value(required).empty()) {
      *error = std::string("missing --") + required;
      return false;
    }
  }
  request->newFolder = parsed.Value("new");
  request->version = parsed.Value("version");
  request->outRoot = parsed.Value("out");
  request->gameExecutable = parsed.Value("game-exe", platform::ExecutableName("KORV"));
  const auto oldFolders = parsed.Values("old");
  const auto oldVersions = parsed.Values("old-version");
  // Folders and versions are matched by position, so only their counts can be compared: --old a
  // --old b --old-version 1_0_0 --old-version 1_0_1 gives {a, 1_0_0} and {b, 1_0_1}.
  if (oldFolders.size() != oldVersions.size()) {
    *error = "every --old needs one --old-version";
    return false;
  }
  for (size_t i = 0; i < oldFolders.size(); ++i) {
    request->oldBuilds.push_back({oldFolders[i], oldVersions[i]});
  }
  if (parsed.Has("memory-budget")) {
    const std::string text = parsed.Value("memory-budget");
    uint64_t mib = 0;
    if (!ParseMebibytes(text, &mib)) {
      *error = "--memory-budget needs a number of MiB from 1 to 16777216, not \"" + text + "\"";
      return false;
    }
    // From MiB to bytes: 512 becomes 536870912, and the largest accepted value, 2^24, becomes
    // 2^44, well within 64 bits. The result is at least 2^20, so it cannot be mistaken for the 0
    // that selects the default budget.
    request->diffMemoryBudget = mib << 20;
  }
  if (parsed.Has("gate-out")) {
    gate->emplace();
    return ReadGateOptions(parsed, &**gate, error);
  }
  // Without --gate-out these switches would have no effect, so they are refused rather than
  // silently dropped.
  for (const OptionSpec& option : GateOptionSpecs()) {
    if (parsed.Has(option.name)) {
      *error = std::string("--") + option.name + " belongs to the gate answer: add --gate-out FILE";
      return false;
    }
  }
  return true;
}

// Patches can be fewer than changed files, because a file whose patch is not smaller than itself
// is shipped whole. With 26 changed files, two of them without a patch, the line reads "24 of 26
// changed files as patches".
void PrintReleaseSummary(const GameReleaseRequest& request, const ReleaseSummary& summary,
                         std::ostream& out) {
  out << "release " << request.version << " written to " << request.outRoot << ": " << summary.files
      << " files, " << summary.bytes << " bytes\n";
  for (const PatchSetSummary& set : summary.patchSets) {
    out << "  from " << set.oldVersion << ": " << set.patches << " of " << set.changedFiles
        << " changed files as patches (" << set.suffix << ")\n";
  }
}

}  // namespace

int RunReleaseCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) return out << ReleaseUsage(), kExitOk;
  std::vector<OptionSpec> specs = {{"new", true},      {"version", true},       {"out", true},
                                   {"old", true},      {"old-version", true},   {"game-exe", true},
                                   {"gate-out", true}, {"memory-budget", true}, {"quiet", false}};
  specs.insert(specs.end(), GateOptionSpecs().begin(), GateOptionSpecs().end());
  ParsedArguments parsed;
  GameReleaseRequest request;
  std::optional<GateAnswerOptions> gate;
  std::string error;
  // The order matters: ParseReleaseRequest reads what Parse stored and runs only when Parse
  // succeeded. Whichever fails leaves its message in `error`.
  if (!parsed.Parse(args, specs, &error) || !ParseReleaseRequest(parsed, &request, &gate, &error)) {
    return UsageError(err, error, ReleaseUsage());
  }
  const bool quiet = parsed.Has("quiet");
  ReleaseSummary summary;
  if (!BuildGameRelease(request, MakeLog(out, quiet), &summary, &error)) return Failure(err, error);
  // Written once the release exists, so the answer never points at a
  // release that is not there.
  const std::string gatePath = parsed.Value("gate-out");
  // Without --gate-out neither string is used, as `gate` is tested first below. An empty folder
  // means there is none to create.
  const std::string gateFolder = base::ParentFolder(gatePath);
  if (gate && ((!gateFolder.empty() && !base::CreateFolderTree(gateFolder)) ||
               !base::WriteFileAtomic(gatePath, FormatGateAnswer(*gate)))) {
    // The release stays in place, and the message says so because exit code 1 alone would suggest
    // that nothing was published. As ROOT must be a new folder, the same command cannot simply be
    // repeated.
    return Failure(err, "the release is complete in " + request.outRoot +
                            ", but the gate answer cannot be written to " + gatePath);
  }
  if (!quiet) {
    PrintReleaseSummary(request, summary, out);
    if (gate) out << "gate answer written to " << gatePath << "\n";
  }
  return kExitOk;
}

int RunReleaseLauncherCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (WantsHelp(args)) return out << ReleaseLauncherUsage(), kExitOk;
  ParsedArguments parsed;
  std::string error;
  if (!parsed.Parse(args, {{"dir", true}, {"version", true}, {"out", true}, {"quiet", false}},
                    &error)) {
    return UsageError(err, error, ReleaseLauncherUsage());
  }
  if (!parsed.positionals().empty()) {
    return UsageError(err, "unexpected argument " + parsed.positionals()[0],
                      ReleaseLauncherUsage());
  }
  for (const char* required : {"dir", "version", "out"}) {
    if (parsed.Value(required).empty()) {
      return UsageError(err, std::string("missing --") + required, ReleaseLauncherUsage());
    }
  }
  // Filled by position in the order folder, version, outRoot. All three are strings, so a swapped
  // pair would still compile.
  LauncherReleaseRequest request{parsed.Value("dir"), parsed.Value("version"), parsed.Value("out")};
  const bool quiet = parsed.Has("quiet");
  ReleaseSummary summary;
  if (!BuildLauncherRelease(request, MakeLog(out, quiet), &summary, &error)) {
    return Failure(err, error);
  }
  // --quiet silences both the progress lines and this summary; errors still go to `err`.
  if (!quiet) {
    out << "launcher release " << request.version << " written to " << request.outRoot << ": "
        << summary.files << " files, " << summary.bytes << " bytes\n";
  }
  return kExitOk;
}

}  // namespace kvx::tools
