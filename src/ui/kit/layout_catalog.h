// Every layout of the skin package that the windows load, with its size
// (windows and fixed components) and the controls the code binds by name.
// The package must match it; the tests and the skin preview walk it.
#pragma once

#include <QSize>
#include <string>
#include <vector>

namespace kvx::ui::kit {

struct LayoutInfo {
  std::string path;                   // below the theme folder
  QSize size;                         // fixed size; empty when the layout stretches
  std::vector<std::string> controls;  // names the code looks up
};

const std::vector<LayoutInfo>& SkinLayouts();

}  // namespace kvx::ui::kit
