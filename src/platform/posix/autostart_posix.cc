// Login autostart through an XDG autostart desktop entry:
// $XDG_CONFIG_HOME/autostart/<name>.desktop (default ~/.config/autostart).
#include <errno.h>
#include <unistd.h>

#include "base/file_util.h"
#include "platform/platform.h"
#include "platform/posix/desktop_entry.h"
#include "platform/posix/posix_util.h"

namespace kvx::platform {
namespace {

std::string AutoStartFolder() {
  std::string config = posix::XdgFolder("XDG_CONFIG_HOME", ".config");
  return config.empty() ? std::string() : config + "/autostart";
}

std::string AutoStartFile(const std::string& name) {
  if (!posix::IsPlainFileName(name)) return {};
  std::string folder = AutoStartFolder();
  return folder.empty() ? std::string() : folder + "/" + name + ".desktop";
}

// Session managers skip entries marked hidden or disabled; such an entry
// does not start anything, so it counts as absent.
bool IsDisabled(const std::map<std::string, std::string>& keys) {
  auto hidden = keys.find("Hidden");
  if (hidden != keys.end() && hidden->second == "true") return true;
  auto enabled = keys.find("X-GNOME-Autostart-enabled");
  return enabled != keys.end() && enabled->second == "false";
}

std::string EntryContent(const std::string& name, const std::string& command) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         posix::EscapeDesktopString(name) +
         "\n"
         "Exec=" +
         posix::ExecValueForProgram(command) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace

int SetAutoStartEntry(const std::string& name, const std::string& command) {
  std::string path = AutoStartFile(name);
  if (path.empty() || command.empty() || command.find('\0') != std::string::npos) return -1;
  if (ReadAutoStartEntry(name) == command) return 0;
  if (!base::CreateFolderTree(AutoStartFolder())) return -1;
  return base::WriteFileAtomic(path, EntryContent(name, command)) ? 1 : -1;
}

bool RemoveAutoStartEntry(const std::string& name) {
  std::string path = AutoStartFile(name);
  if (path.empty()) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string ReadAutoStartEntry(const std::string& name) {
  std::string path = AutoStartFile(name);
  std::string content;
  if (path.empty() || !base::ReadWholeFile(path, &content)) return {};
  std::map<std::string, std::string> keys = posix::ReadDesktopEntryGroup(content);
  auto exec = keys.find("Exec");
  if (exec == keys.end() || IsDisabled(keys)) return {};
  // Our own entries hold one quoted program path; give it back unquoted.
  // Anything else is returned as written, so it never equals a plain path.
  std::vector<std::string> arguments;
  if (posix::SplitExecValue(exec->second, &arguments) && arguments.size() == 1) {
    return arguments[0];
  }
  return posix::UnescapeDesktopString(exec->second);
}

}  // namespace kvx::platform
