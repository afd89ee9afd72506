// The install path dialog: the folder the game goes to, the disk space it
// needs and the space there is. Picking another folder takes effect at
// once; confirming starts the install into the current install folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/launcher_context.h"
#include "ui/engine_controller.h"
#include "ui/modal_dialog.h"

namespace kvx::ui {

inline constexpr const char* kGameFolderName = "Verdanor Game";
// The install needs a fixed 8 GiB.
inline constexpr uint64_t kRequiredInstallBytes = 8ull << 30;

// The install folder for a chosen folder: "<folder>/Verdanor Game" (the
// root gives "/Verdanor Game").
std::string InstallTargetFor(const std::string& folder);
// Free bytes for the user at `folder`, or at its nearest existing parent
// (the install folder need not exist yet). False when nothing can tell.
bool FreeSpaceFor(const std::string& folder, uint64_t* bytes);

// The colour of the free space: red below the required space.
const char* FreeSpaceColor(uint64_t freeBytes);

class SetupPathForm : public ModalDialog {
 public:
  // `done` gets 1 to install, 0 on cancel. A confirmed folder reaches the
  // engine through `controller`.
  SetupPathForm(QWidget* owner, context::LauncherContext& context, EngineController& controller,
                std::function<void(int)> done);
  bool Build(std::string* error);
  // A folder chosen in the picker: shows its target and, with `apply`,
  // makes it the install folder. False when its free space is unknown (an
  // error box is shown and nothing changes).
  bool ShowTarget(const std::string& folder, bool apply);

 protected:
  void OnClicked(const QString& name) override;
  void OnSystemClose() override { Answer(0); }
  void OnReturn() override { Answer(1); }

 private:
  void Answer(int result);
  void PickFolder();

  context::LauncherContext& context_;
  EngineController& controller_;
  std::function<void(int)> done_;
};

}  // namespace kvx::ui
