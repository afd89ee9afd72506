/*
 * Creates a randomly named folder for a test, offers file access below it and deletes it at the
 * end. IsolatedEnvironment builds on that: it remembers four environment variables, points them
 * into the folder and puts them back. Its destructor body runs before the base destructor, so the
 * variables are restored before the folder they name is removed.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "support/scoped_env.h"

namespace fs = std::filesystem;

namespace kvx::test {

// A new folder of its own below the system's temporary folder: made with a
// fresh random name until one did not exist yet (what mkdtemp does, on every
// system).
TempDir::TempDir() {
  std::random_device seed;
  // Two draws fill the upper and lower 32 bits of the seed, so that test processes running side by
  // side are unlikely to try the same names.
  std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The mask keeps 48 bits, which is 12 hex digits; with the 9-character prefix and the
    // terminator that takes 22 of the 32 bytes.
    std::snprintf(name, sizeof(name), "kvx-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    std::error_code error;
    // Returns false when the folder already exists, so a name in use leads to another attempt
    // instead of a shared folder.
    if (fs::create_directory(base / name, error)) {
      path_ = (base / name).generic_string();
      fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, error);
      return;
    }
  }
  ADD_FAILURE() << "no new temporary folder below " << base;
}

TempDir::~TempDir() {
  // The error code overload does not report a failed removal by throwing, which would end the
  // process from a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Join(const std::string& relative) const { return path_ + "/" + relative; }

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = Join(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << p;
}

// A missing file reads as an empty string, just like an empty one; use Exists to tell them apart.
std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(Join(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& relative) const { return fs::exists(Join(relative)); }

struct IsolatedEnvironment::Saved {
  std::map<std::string, std::optional<std::string>> values;
};

namespace {
// Holds the names whose old values are saved. A variable set in the constructor below has to be
// listed here too, or its new value outlives the test.
const char* const kIsolatedVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                          "KVX_RUNTIME_DIR"};
}

IsolatedEnvironment::IsolatedEnvironment() : saved_(new Saved) {
  for (const char* name : kIsolatedVariables) {
    const char* old = getenv(name);
    // An unset variable is kept as nullopt, apart from one set to an empty string, so the
    // destructor knows whether to set or unset it.
    saved_->values[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  fs::create_directories(Join("xdg-config"));
  fs::create_directories(Join("xdg-data"));
  fs::create_directories(Join("runtime"));
  fs::permissions(Join("runtime"), fs::perms::owner_all, fs::perm_options::replace);
  SetEnv("XDG_CONFIG_HOME", Join("xdg-config").c_str());
  SetEnv("XDG_DATA_HOME", Join("xdg-data").c_str());
  SetEnv("XDG_RUNTIME_DIR", Join("runtime").c_str());
  SetEnv("KVX_RUNTIME_DIR", Join("runtime").c_str());
}

IsolatedEnvironment::~IsolatedEnvironment() {
  for (const auto& [name, value] : saved_->values) {
    if (value) {
      SetEnv(name.c_str(), value->c_str());
    } else {
      UnsetEnv(name.c_str());
    }
  }
  delete saved_;
}

}  // namespace kvx::test
