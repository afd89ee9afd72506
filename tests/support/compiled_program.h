// Real-shaped inputs for the patch code: a small C program compiled with the
// system's compiler, and a rebuild of it in which a quarter of the functions
// gained a statement. Between the two, code moves, calls and addresses
// change all over the file and new instructions appear in many places, as
// between two releases of a game's executable; a patch of them has many
// short triples, most with extra bytes, and old positions that jump back
// and forth.
#pragma once

#include <string>

namespace kvx::test {

// Writes the source of the program (`rebuild` false) or of its rebuild
// to `dir`/<name>.c and compiles it to `dir`/<name>. False with the
// compiler's message when no C compiler (cc) is there or it fails.
bool CompileProgram(const std::string& dir, const std::string& name, bool rebuild,
                    std::string* binaryPath, std::string* error);

}  // namespace kvx::test
