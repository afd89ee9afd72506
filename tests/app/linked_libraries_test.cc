// Which shared libraries the programs ask the loader for at start (the
// DT_NEEDED entries of their dynamic section): the browser's libraries must
// come only with its module, never with the launcher or its tools.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process_runner.h"

namespace kvx::test {
namespace {

template <typename T>
bool ReadAt(const std::string& bytes, uint64_t offset, T* value) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(value, bytes.data() + offset, sizeof(T));
  return true;
}

// The DT_NEEDED names of the 64-bit ELF file at `path`; false when it is not
// one or its dynamic section cannot be read.
bool NeededLibraries(const std::string& path, std::vector<std::string>* needed) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (!ReadAt(bytes, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return false;
  }
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr dynamic;
    Elf64_Shdr strings;
    if (!ReadAt(bytes, header.e_shoff + uint64_t{i} * header.e_shentsize, &dynamic)) return false;
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    if (!ReadAt(bytes, header.e_shoff + uint64_t{dynamic.sh_link} * header.e_shentsize, &strings)) {
      return false;
    }
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      if (!ReadAt(bytes, dynamic.sh_offset + at, &entry)) return false;
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED) continue;
      const uint64_t name = strings.sh_offset + entry.d_un.d_val;
      if (name >= bytes.size()) return false;
      needed->push_back(bytes.c_str() + name);
    }
    return true;
  }
  return false;
}

bool NeedsLibraryLike(const std::vector<std::string>& needed, const std::string& part) {
  for (const std::string& name : needed) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(LinkedLibrariesTest, OnlyTheBrowserModuleNeedsQtWebEngine) {
  struct Case {
    std::string path;
    bool webEngine;  // needs libQt6WebEngine*
  };
  std::vector<Case> cases = {
      {BinaryFolder() + "/launcher", false},
      {BinaryFolder() + "/launcherctl", false},
  };
#ifdef KVX_WEBVIEW_MODULE
  cases.push_back({KVX_WEBVIEW_MODULE, true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> needed;
    ASSERT_TRUE(NeededLibraries(c.path, &needed));
    EXPECT_TRUE(NeedsLibraryLike(needed, "libstdc++.so"));  // the reader finds entries
    EXPECT_EQ(NeedsLibraryLike(needed, "libQt6WebEngine"), c.webEngine);
  }
}

TEST(LinkedLibrariesTest, FilesThatAreNotProgramsAreRefused) {
  std::vector<std::string> needed;
  EXPECT_FALSE(NeededLibraries("/nonexistent/launcher", &needed));
  EXPECT_FALSE(NeededLibraries(BinaryFolder() + "/../CMakeCache.txt", &needed));
  EXPECT_TRUE(needed.empty());
}

}  // namespace
}  // namespace kvx::test
