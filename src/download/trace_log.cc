#include "download/trace_log.h"

#include "base/file_util.h"
#include "platform/file/file.h"

namespace kvx::download {

void TraceLog::Reset(const std::string& path) {
  path_ = path;
  const std::string parent = base::ParentFolder(path);
  if (!parent.empty()) base::CreateFolderTree(parent);
  platform::File::Open(path, platform::FileAccess::kCreateAlways);
}

void TraceLog::Append(const std::string& line) const {
  if (path_.empty()) return;
  std::string text = line;
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  // Append access writes the whole line at the end in one call.
  platform::File file = platform::File::Open(path_, platform::FileAccess::kAppend);
  file.WriteAll(text.data(), text.size());
}

}  // namespace kvx::download
