// A small command-line parser for the publisher's subcommands: positional
// arguments, "--name value" / "--name=value" options (repeatable, kept in
// order) and "--flag" switches.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvx::tools {

struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
};

class ParsedArguments {
 public:
  bool Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
             std::string* error);

  const std::vector<std::string>& positionals() const { return positionals_; }
  bool Has(const std::string& name) const;
  // Every value given for the option, in command-line order.
  std::vector<std::string> Values(const std::string& name) const;
  // The last value given, or `fallback`.
  std::string Value(const std::string& name, const std::string& fallback = "") const;

 private:
  std::vector<std::string> positionals_;
  std::map<std::string, std::vector<std::string>> values_;
  std::set<std::string> flags_;
};

}  // namespace kvx::tools
