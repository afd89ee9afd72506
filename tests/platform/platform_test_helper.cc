// Child program for the platform tests.
//   record <file> [arguments...]  writes its pid, working folder, open
//                                 descriptors above stdio and argv to <file>,
//                                 fields separated by NUL bytes
//   delete-self                   removes its own executable and exits 0
#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "platform/file/file.h"
#include "platform/platform.h"

namespace {

#ifdef _WIN32

// Handles are not numbered from stdio up; nothing to list.
std::string OpenDescriptors() { return {}; }

#else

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

#endif

int Record(const std::vector<std::string>& arguments) {
  std::string out = std::to_string(kvx::platform::CurrentProcessId());
  out += '\0';
  out += kvx::platform::WorkingDirectory();
  out += '\0';
  out += OpenDescriptors();
  for (const std::string& argument : arguments) {
    out += '\0';
    out += argument;
  }
  // Written beside and renamed, so the test never reads half a record.
  return kvx::base::WriteFileAtomic(arguments[2], out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "record") == 0)
    return Record(kvx::platform::CommandLineArguments(argc, argv));
  if (argc == 2 && std::strcmp(argv[1], "delete-self") == 0) kvx::platform::DeleteSelfAndExit();
  return 2;
}
