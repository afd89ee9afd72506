// Parsers for the system files behind the identity values. Separate from the
// file reading so they can be tested on fixed texts.
#pragma once

#include <string>

namespace kvx::platform::posix {

// "6.1.0-18-amd64" -> "6.1.0"; the leading decimal numbers of a kernel
// release, missing ones as "0" ("5.15" -> "5.15.0", "" -> "0.0.0").
std::string VersionFromKernelRelease(const std::string& release);

// PRETTY_NAME of an os-release file with its shell-style quoting removed;
// empty when absent.
std::string PrettyNameFromOsRelease(const std::string& content);

// The first "model name" of /proc/cpuinfo, trimmed; empty when absent.
std::string ModelNameFromCpuInfo(const std::string& content);

}  // namespace kvx::platform::posix
