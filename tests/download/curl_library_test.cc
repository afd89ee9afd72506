// libcurl loads with the engine's first transfer, not with the program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "download/curl_util.h"
#include "download/http_downloader.h"

namespace kvx::download {
namespace {

bool CurlMapped() { return dlopen(CurlLibraryName(), RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// Run in a fresh process: another test of this binary may have loaded
// libcurl already.
TEST(CurlLibraryDeathTest, LoadsWithTheFirstTransferNotWithTheEngine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int failures = CurlMapped() ? 1 : 0;
        HttpDownloader engine;
        DownloaderConfig config;
        config.saveFolder = ::testing::TempDir();  // the trace file goes there
        engine.InitDownloader(config);
        engine.ProcessTransfers();  // nothing to do
        engine.Wakeup();
        if (CurlMapped()) failures |= 2;
        CURL* handle = curl_easy_init();
        if (handle == nullptr || !CurlMapped()) failures |= 4;
        // A value of each kind a setopt call passes on.
        if (curl_easy_setopt(handle, CURLOPT_TIMEOUT, 5L) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1/") != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t{1} << 40) !=
                CURLE_OK) {
          failures |= 8;
        }
        curl_easy_cleanup(handle);
        engine.Shutdown();
        std::exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kvx::download
