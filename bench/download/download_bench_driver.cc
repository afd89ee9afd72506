// Downloads every file of a manifest with HttpDownloader, each with its MD5,
// and waits for every result, so the time includes verification. The engine
// runs as in the launcher: ProcessTransfers on a task loop, paced like the
// worker's beat.
//
//   download_bench_driver [--no-verify] <manifest> <base URL> <output folder> [CA file]
//
// Manifest lines: "<size> <md5> <relative path>". With --no-verify the
// digests are not handed to the engine (for comparison with unverified
// peers). Exit status 0 when every file arrived (verified).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/message_loop.h"
#include "base/thread_registry.h"
#include "download/http_downloader.h"

namespace {

struct Entry {
  int64_t size = 0;
  std::string md5;
  std::string path;
};

bool ReadManifest(const std::string& file, std::vector<Entry>* entries) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry entry;
    if (!(fields >> entry.size >> entry.md5 >> entry.path)) continue;
    entries->push_back(entry);
  }
  return !entries->empty();
}

}  // namespace

int main(int argc, char** argv) {
  const bool verify = !(argc > 1 && std::string(argv[1]) == "--no-verify");
  if (!verify) {
    --argc;
    ++argv;
  }
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr,
                 "usage: download_bench_driver [--no-verify] MANIFEST BASE_URL OUTPUT [CA_FILE]\n");
    return 2;
  }
  std::vector<Entry> entries;
  if (!ReadManifest(argv[1], &entries)) {
    std::fprintf(stderr, "empty or unreadable manifest %s\n", argv[1]);
    return 2;
  }
  const std::string output = argv[3];
  kvx::download::DownloaderConfig config;
  config.saveFolder = kvx::base::JoinPath(output, ".launcher/save");
  kvx::base::CreateFolderTree(config.saveFolder);
  if (argc == 5) config.caFile = argv[4];

  kvx::base::MessageLoop loop;
  kvx::base::RegisterThread(kvx::base::kWorkerThreadId, &loop);
  kvx::download::HttpDownloader engine;
  engine.InitDownloader(config);
  engine.SetActiveHosts({argv[2]});

  size_t remaining = entries.size();
  int failures = 0;
  int64_t total = 0;
  for (const Entry& entry : entries) total += entry.size;
  engine.SetTotalBytes(total);
  for (const Entry& entry : entries) {
    engine.DownloadFile(
        entry.path, kvx::base::JoinPath(output, entry.path), verify ? entry.md5 : "", entry.size,
        [&](int, int code, std::string urlPath, std::string message) {
          if (code != 0) {
            ++failures;
            std::fprintf(stderr, "%s: %d %s\n", urlPath.c_str(), code, message.c_str());
          }
          if (--remaining == 0) loop.Quit();
        },
        [&engine](int, double speed) { engine.AddSpeedSample(speed); }, 0);
  }
  if (remaining > 0) {
    // Paced like the launcher's worker: back to back while transfers run,
    // the pump waiting on the sockets itself.
    kvx::base::PostPacedTask(kvx::base::kWorkerThreadId, [&engine] {
      engine.ProcessTransfers(std::chrono::milliseconds(10));
      return engine.HasWork() ? std::chrono::milliseconds(0) : std::chrono::milliseconds(2);
    });
    loop.Run();
  }
  engine.Shutdown();
  kvx::base::UnregisterThread(kvx::base::kWorkerThreadId);
  kvx::base::DeleteFolderTree(kvx::base::JoinPath(output, ".launcher"));
  std::printf("files=%zu bytes=%lld failures=%d\n", entries.size(), static_cast<long long>(total),
              failures);
  return failures == 0 ? 0 : 1;
}
