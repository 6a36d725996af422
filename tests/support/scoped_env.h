#pragma once
#include <optional>
#include <string>

namespace corvelle::testing {

// Sets (or, with nullopt, removes) an environment variable of this process
// for the object's lifetime and restores the previous state afterwards. The
// name and value are UTF-8; on Windows they reach both the C runtime's copy
// (getenv) and the process environment that GetEnvironmentVariableW and child
// processes see.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  // nullptr removes the variable, as with the older helper.
  ScopedEnv(const char* name, const char* value)
      : ScopedEnv(std::string(name), value ? std::optional<std::string>(value) : std::nullopt) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string m_name;
  std::optional<std::string> m_previous;
};

// The variable's value now (UTF-8), nullopt when unset.
std::optional<std::string> environment_value(const std::string& name);

// Sets or removes (nullopt) a variable for good; ScopedEnv is built on it.
void set_environment_value(const std::string& name, const std::optional<std::string>& value);

}  // namespace corvelle::testing
