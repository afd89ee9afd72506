/*
 * Generates a C program as text, writes it out and runs the system's cc on it through the shell.
 * ProgramSource builds the text from fixed formulas, so the same flag gives the same source, and
 * ReadAll fetches the compiler's output for the error message. On Windows a stub reports failure
 * and leaves the disk and the binary path alone.
 */
#include "support/compiled_program.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kvx::test {

#ifdef _WIN32

bool CompileProgram(const std::string&, const std::string&, bool, std::string*,
                    std::string* error) {
  *error = "a Windows test machine has no C compiler";
  return false;
}

#else

namespace {

constexpr int kFunctions = 300;
constexpr int kTables = 10;

std::string ProgramSource(bool rebuild) {
  std::ostringstream c;
  c << "#include <stdio.h>\n#include <string.h>\n";
  for (int t = 0; t < kTables; ++t) {
    c << "static unsigned table_" << t << "[8] = {";
    for (int k = 0; k < 8; ++k) c << (k ? ", " : "") << (t * 31 + k * 17) % 251;
    c << "};\n";
  }
  for (int i = 0; i < kFunctions; ++i) {
    // For i = 0 the remainder of 2654435761 by 13 is 3, so the line becomes v = x * 6u + 0. The
    // noinline attribute keeps the functions from being folded into main.
    c << "__attribute__((noinline)) unsigned f" << i << "(unsigned x) {\n"
      << "  unsigned v = x * " << 2654435761u % static_cast<unsigned>(i * 7 + 13) + 3 << "u + " << i
      << ";\n"
      << "  for (int k = 0; k < (int)(x % " << i % 5 + 2 << "); ++k) v = (v << 3) ^ (v >> "
      << i % 7 + 1 << ") ^ table_" << i % kTables << "[k % 8];\n";
    // Picks functions 1, 5, 9 and so on, 75 of the 300; f1 gains "v ^= v >> 4; v *= 3u;".
    if (rebuild && i % 4 == 1)
      c << "  v ^= v >> " << i % 13 + 3 << "; v *= " << i * 2 + 1 << "u;\n";
    c << "  return v + (unsigned)strlen(\"function " << i << "\");\n}\n";
  }
  c << "int main(int argc, char** argv) {\n  (void)argv;\n  unsigned s = 0;\n";
  for (int i = 0; i < kFunctions; ++i) c << "  s += f" << i << "((unsigned)argc + " << i << ");\n";
  c << "  printf(\"%u\\n\", s);\n  return 0;\n}\n";
  return c.str();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

bool CompileProgram(const std::string& dir, const std::string& name, bool rebuild,
                    std::string* binaryPath, std::string* error) {
  const std::string source = dir + "/" + name + ".c";
  *binaryPath = dir + "/" + name;
  // The temporary stream dies at the end of this statement, which flushes and closes the source
  // before cc opens it.
  std::ofstream(source, std::ios::binary) << ProgramSource(rebuild);
  // Quoted for the shell; a test's temporary folder holds no quote.
  const std::string log = dir + "/" + name + ".log";
  const std::string command =
      "cc -O2 -o '" + *binaryPath + "' '" + source + "' >'" + log + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    *error = "cc failed: " + ReadAll(log);
    return false;
  }
  return true;
}

#endif  // _WIN32

}  // namespace kvx::test
