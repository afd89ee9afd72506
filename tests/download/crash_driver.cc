// Child process of the crash test: downloads one file the way the launcher's
// worker does (a pump call every couple of milliseconds) until it is done or
// killed.
//
//   kvx_download_crash_driver <base folder> <base URL> <url path> <local path> <md5> <size>
//
// Exit status 0 when the file arrived verified.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "base/file_util.h"
#include "base/string_util.h"
#include "download/http_downloader.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s base url path local md5 size\n", argv[0]);
    return 2;
  }
  int64_t size = 0;
  if (!kvx::base::ParseInt64(argv[6], &size)) return 2;
  kvx::download::DownloaderConfig config;
  config.saveFolder = kvx::base::JoinPath(argv[1], "save");
  kvx::base::CreateFolderTree(config.saveFolder);
  kvx::download::HttpDownloader engine;
  engine.InitDownloader(config);
  engine.SetActiveHosts({argv[2]});
  bool finished = false;
  int code = -100;
  engine.DownloadFile(
      argv[3], argv[4], argv[5], size,
      [&](int, int result, std::string, std::string message) {
        finished = true;
        code = result;
        std::printf("done %d %s\n", result, message.c_str());
      },
      nullptr, 0);
  while (!finished) {
    engine.ProcessTransfers();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return code == 0 ? 0 : 1;
}
