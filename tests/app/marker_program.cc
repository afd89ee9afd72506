// A stand-in for a started program: records where it was started and with
// which arguments in "marker.txt" in its working directory (first line the
// working directory, then one line per argv element), then exits 0.
#include <stdio.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd)) == nullptr) return 1;
  std::string text = std::string(cwd) + "\n";
  for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
  // Written beside and renamed, so a polling test never reads half of it.
  FILE* file = fopen("marker.txt.part", "wb");
  if (file == nullptr) return 1;
  fwrite(text.data(), 1, text.size(), file);
  if (fclose(file) != 0) return 1;
  return rename("marker.txt.part", "marker.txt") == 0 ? 0 : 1;
}
