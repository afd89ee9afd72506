#include "ui/game_folder_check.h"

#include <QDir>
#include <QTemporaryFile>

namespace kvx::ui {

bool CanWriteInFolder(const std::string& folder) {
  // Creating a file asks the file system itself, so read-only mounts and
  // access lists count as well as the mode bits.
  QTemporaryFile probe(QDir(QString::fromStdString(folder)).filePath(".kvx_write_check_XXXXXX"));
  return probe.open();
}

GameFolderVerdict CheckGameFolder(const context::LauncherContext& context,
                                  const std::string& folder) {
  if (folder.empty() || !context.IsGameInstalled(folder)) return GameFolderVerdict::kNoGame;
  if (!CanWriteInFolder(folder)) return GameFolderVerdict::kReadOnly;
  return GameFolderVerdict::kAccepted;
}

const char* RefusalTextId(GameFolderVerdict verdict) {
  switch (verdict) {
    case GameFolderVerdict::kNoGame:
      return "STRING_ERROR_INVALID_GAME_PATH";
    case GameFolderVerdict::kReadOnly:
      return "STRING_ERROR_GAME_PATH_READ_ONLY";
    case GameFolderVerdict::kAccepted:
      break;
  }
  return "";
}

}  // namespace kvx::ui
