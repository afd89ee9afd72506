// Sets (or, with nullopt, unsets) one environment variable for a scope and
// restores the old value afterwards.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace kvx::test {

// setenv and unsetenv, which Windows' C library spells _putenv_s (an empty
// value removes the variable there).
inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}
inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      SetEnv(name, value->c_str());
    } else {
      UnsetEnv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      SetEnv(name_.c_str(), old_->c_str());
    } else {
      UnsetEnv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kvx::test
