#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Several changes, undone in the reverse order when the object goes: on
// Windows names that differ only in letter case are one variable, so the
// order of restoring matters.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();
  void set(std::string name, std::optional<std::string> value);

 private:
  std::vector<std::unique_ptr<ScopedEnv>> m_changes;
};

// The variable's value now (UTF-8), nullopt when unset.
std::optional<std::string> environment_value(const std::string& name);

// Sets or removes (nullopt) a variable for good; ScopedEnv is built on it.
void set_environment_value(const std::string& name, const std::optional<std::string>& value);

}  // namespace corvelle::testing
