// Images of the main window's content (banners) that the configuration names
// by address. They are fetched off the UI thread (by the download engine on
// the worker) and kept in a cache folder under the launcher folder, so a
// later start shows them at once. A missing or failed image leaves its slot
// as it is: nothing is drawn, nothing is reported to the player.
#pragma once

#include <QImage>
#include <QLabel>
#include <functional>
#include <memory>
#include <string>

namespace kvx::ui {

// Fetches `url` somewhere off the UI thread and calls `done` there with
// whether an answer with status 200 came, and its body.
using ImageFetch = std::function<void(const std::string& url,
                                      std::function<void(bool ok, std::string body)> done)>;

class RemoteImages {
 public:
  RemoteImages(std::string cacheFolder, ImageFetch fetch);
  ~RemoteImages();

  // Shows `image` on `slot`, scaled to the slot: an http(s) address from the
  // cache or, once fetched, from the network; anything else is a package
  // image ("main/banner.png"). UI thread.
  void Show(QLabel* slot, const std::string& image);

  // The cache file of `url` (a digest of the address keeps names safe).
  std::string CachePath(const std::string& url) const;

 private:
  std::string cacheFolder_;
  ImageFetch fetch_;
  // Fetches that end after the owner has gone do nothing on the UI thread.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Draws `image` on `slot`, scaled to the slot's size; a null image leaves
// the slot empty.
void SetSlotImage(QLabel* slot, const QImage& image);

}  // namespace kvx::ui
