// What the main window shows beside the game: the release's titles and the
// link bar from the common configuration, and the banner and news lists.
// The UI thread owns it (LauncherContext::remoteContent checks the caller).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kvx::context {

// One button of the main window's link bar.
struct LinkButton {
  std::string normalImage;
  std::string hoverImage;
  std::string tooltip;  // UTF-8
  std::string linkKey;  // key into RemoteContent::linkUrls
};

struct BannerEntry {
  std::string image;
  std::string linkKey;
};

struct NewsEntry {
  std::string content;
  std::string date;
  std::string tooltip;
  std::string linkKey;
};

struct NewsTab {
  std::string name;
  std::vector<NewsEntry> entries;
};

struct RemoteContent {
  std::map<std::string, std::string> titleTexts;
  std::map<std::string, std::string> linkUrls;
  std::vector<LinkButton> linkButtons;
  std::vector<BannerEntry> banners;
  std::vector<NewsTab> newsTabs;
};

}  // namespace kvx::context
