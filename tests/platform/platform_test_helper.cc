// Child program for the platform tests.
//   record <file> [arguments...]  writes its pid, working folder, open
//                                 descriptors above stdio and argv to <file>,
//                                 fields separated by NUL bytes
//   delete-self                   removes its own executable and exits 0
#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

std::string OpenDescriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return "unreadable";
  while (struct dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd <= 2 || fd == dirfd(dir)) continue;
    list += std::string(list.empty() ? "" : ",") + entry->d_name;
  }
  closedir(dir);
  return list;
}

int Record(int argc, char** argv) {
  std::string out = std::to_string(getpid());
  out += '\0';
  out += kvx::platform::WorkingDirectory();
  out += '\0';
  out += OpenDescriptors();
  for (int i = 0; i < argc; ++i) {
    out += '\0';
    out += argv[i];
  }
  // Written beside and renamed, so the test never reads half a record.
  std::string target = argv[2];
  std::string temp = target + ".part";
  FILE* file = fopen(temp.c_str(), "wb");
  if (file == nullptr) return 1;
  bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
  ok = fclose(file) == 0 && ok;
  return ok && rename(temp.c_str(), target.c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "record") == 0) return Record(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "delete-self") == 0) kvx::platform::DeleteSelfAndExit();
  return 2;
}
