// startup_bench_driver [--content] FOLDER PROGRAM [ARGS...]: starts PROGRAM
// in FOLDER with $KVX_STARTUP_MARK set, waits for the mark its first paint
// writes, prints the nanoseconds from just before exec to that paint, then
// ends the program (SIGTERM) and waits for it. With --content the mark is
// $KVX_CONTENT_MARK's: the first paint of the window's content. Exit code 1
// when no paint came within 30 seconds.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long ReadMark(const std::string& path) {
  long long value = 0;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    if (std::fscanf(file, "%lld", &value) != 1) value = 0;
    std::fclose(file);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const bool content = argc > 1 && std::string(argv[1]) == "--content";
  if (content) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench_driver [--content] FOLDER PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::string mark = std::string(argv[1]) + "/.startup_mark";
  unlink(mark.c_str());
  setenv(content ? "KVX_CONTENT_MARK" : "KVX_STARTUP_MARK", mark.c_str(), 1);
  const long long start = NowNs();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(argv[1]) != 0) _exit(126);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  long long painted = 0;
  while ((painted = ReadMark(mark)) == 0 && NowNs() - start < 30000000000LL) usleep(1000);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (painted == 0) {
    std::fprintf(stderr, "no first paint from %s\n", argv[2]);
    return 1;
  }
  std::printf("%lld\n", painted - start);
  return 0;
}
