// Shared set-up of the kit's tests: the process's kit started on the
// built-in package in a temporary cache, and ZIP archives made on the spot.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/temp_dir.h"
#include "ui/kit/kit.h"

namespace kvx::ui::kit::test {

// Writes a ZIP archive holding `files` (archive path -> bytes).
void WriteZip(const std::string& path, const std::map<std::string, std::string>& files);

// Every file of the built-in package (archive path -> bytes).
std::map<std::string, std::string> BuiltinPackageFiles();

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the kit on the built-in package in `language`.
  void StartKit(const std::string& language, const std::string& imageLanguage = "en");

  kvx::test::IsolatedEnvironment env_;
  std::string cache_;
};

}  // namespace kvx::ui::kit::test
