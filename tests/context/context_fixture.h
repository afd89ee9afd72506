// Shared pieces of the context tests: a fresh context in an isolated
// temporary folder per test, and environment variables set for one scope.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/launcher_context.h"
#include "context/overrides.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kvx::test {

// The desktop locale as the launcher reads it, for one scope.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name)
      : all_("LC_ALL", name), messages_("LC_MESSAGES", std::nullopt), lang_("LANG", name) {}

 private:
  ScopedEnv all_;
  ScopedEnv messages_;
  ScopedEnv lang_;
};

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearOverrides();
    ctx_.SetBaseFolder(env_.path());
  }
  void TearDown() override { ClearOverrides(); }

  static void ClearOverrides() {
    context::LanguageOverride().Clear();
    context::PlatformOverride().Clear();
    context::TextRenderOption().Clear();
  }

  std::string SavePath(const std::string& name) const { return "save/" + name; }

  IsolatedEnvironment env_;
  context::LauncherContext ctx_;
};

}  // namespace kvx::test
