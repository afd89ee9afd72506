#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace kvx::test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "kvx-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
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
const char* const kIsolatedVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                          "KVX_RUNTIME_DIR"};
}

IsolatedEnvironment::IsolatedEnvironment() : saved_(new Saved) {
  for (const char* name : kIsolatedVariables) {
    const char* old = getenv(name);
    saved_->values[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  fs::create_directories(Join("xdg-config"));
  fs::create_directories(Join("xdg-data"));
  fs::create_directories(Join("runtime"));
  fs::permissions(Join("runtime"), fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_CONFIG_HOME", Join("xdg-config").c_str(), 1);
  setenv("XDG_DATA_HOME", Join("xdg-data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", Join("runtime").c_str(), 1);
  setenv("KVX_RUNTIME_DIR", Join("runtime").c_str(), 1);
}

IsolatedEnvironment::~IsolatedEnvironment() {
  for (const auto& [name, value] : saved_->values) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  delete saved_;
}

}  // namespace kvx::test
