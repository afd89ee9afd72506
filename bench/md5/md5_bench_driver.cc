// Hashes the files named on the command line with ComputeFileMd5 and prints
// them in md5sum's format, so its output can be compared with the peers'.
#include <cstdint>
#include <cstdio>
#include <string>

#include "patch/md5.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string digest;
    int64_t count = 0;
    if (!kvx::patch::ComputeFileMd5(argv[i], &digest, &count)) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", digest.c_str(), argv[i]);
  }
  return status;
}
