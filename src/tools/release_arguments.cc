/*
 * Sorts a command line into positionals, switches and option values, guided by the list of known
 * options. Parse appends to the object's members and stops at the first mistake, keeping what it
 * read before; the lookups work on those members.
 */
#include "tools/release_arguments.h"

#include "base/string_util.h"

namespace kvx::tools {

bool ParsedArguments::Parse(const std::vector<std::string>& args,
                            const std::vector<OptionSpec>& specs, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "--" and arguments with a single dash count as positionals.
    if (!base::StartsWith(arg, "--") || arg == "--") {
      positionals_.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    // Only the first '=' splits: "--a=b=c" gives the name "a" and the value "b=c", and "--a="
    // gives an empty value.
    const size_t equals = name.find('=');
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& candidate : specs) {
      if (name == candidate.name) option = &candidate;
    }
    if (option == nullptr) {
      *error = "unknown option --" + name;
      return false;
    }
    if (!option->takesValue) {
      if (inlineValue) {
        *error = "option --" + name + " takes no value";
        return false;
      }
      flags_.insert(name);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        *error = "option --" + name + " needs a value";
        return false;
      }
      // Takes the next argument whatever it looks like, even one starting with "--", and steps
      // past it.
      value = args[++i];
    }
    values_[name].push_back(value);
  }
  return true;
}

bool ParsedArguments::Has(const std::string& name) const {
  return flags_.count(name) != 0 || values_.count(name) != 0;
}

std::vector<std::string> ParsedArguments::Values(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>() : it->second;
}

std::string ParsedArguments::Value(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() || it->second.empty() ? fallback : it->second.back();
}

}  // namespace kvx::tools
