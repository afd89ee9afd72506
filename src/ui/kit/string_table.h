// The language string tables of the skin package: "lang/<code>.ini", one
// "KEY = value" entry a line, ";" starting a comment line, UTF-8 with or
// without a byte-order mark. Values are UTF-8 and may hold printf
// placeholders ("%ls", "%s", "%d") that the windows fill in.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::ui::kit {

// Entries of one table text. A line is "KEY = value": the key is the text
// before the first " = " (trimmed), the value everything after it, so a
// value may itself contain " = ". Lines without " = " are skipped, and a
// later entry with the same key replaces an earlier one. A trailing "\r" is
// dropped.
std::map<std::string, std::string> ParseStringTable(std::string_view text);

class StringTable {
 public:
  // Replaces the entries with those of `text`.
  void Load(std::string_view text);
  // Forgets every entry (a language whose table is missing has no strings).
  void Clear();

  // The value of `id`; empty when the table has no such entry.
  const std::string& Get(const std::string& id) const;
  bool Has(const std::string& id) const;
  // Replaces (or adds) one entry, as the common configuration's
  // "OverwriteStrings" does after loading.
  void Overwrite(const std::string& id, const std::string& value);

  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
};

}  // namespace kvx::ui::kit
