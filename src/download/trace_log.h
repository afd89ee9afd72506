// "dltrace.log": a plain-text record of download failures, one line per
// event, started afresh at every launch and never sent anywhere.
#pragma once

#include <string>

namespace kvx::download {

class TraceLog {
 public:
  // Uses `path` from now on and empties the file (creating it).
  void Reset(const std::string& path);
  // Appends `line` and a line break (unless it ends with one). Failures are
  // ignored: the trace must never disturb a download.
  void Append(const std::string& line) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kvx::download
