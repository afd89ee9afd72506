// The screens the skin preview renders: each window as a player sees it,
// filled with sample figures and real messages, and every layout alone.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace kvx::ui::kit {

using ScreenVariant = std::function<void(QWidget* window)>;

struct PreviewScreen {
  std::string name;
  std::function<QWidget*()> build;  // null when the package lacks the layout
  // Further states checked on the same window (other messages, other button
  // texts); only the first state is saved as an image.
  std::vector<ScreenVariant> variants;
};

// Needs the kit started on a package.
std::vector<PreviewScreen> PreviewScreens();

}  // namespace kvx::ui::kit
