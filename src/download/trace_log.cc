#include "download/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/file_util.h"

namespace kvx::download {

void TraceLog::Reset(const std::string& path) {
  path_ = path;
  const std::string parent = base::ParentFolder(path);
  if (!parent.empty()) base::CreateFolderTree(parent);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void TraceLog::Append(const std::string& line) const {
  if (path_.empty()) return;
  std::string text = line;
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // O_APPEND writes the whole line at the end in one call.
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace kvx::download
