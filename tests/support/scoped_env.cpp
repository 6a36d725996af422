/*
 * Changes environment variables and puts them back: ScopedEnv reads the old value before it sets
 * the new one, and its destructor writes the old one back, with nullopt standing for an unset
 * variable. ScopedEnvironment stacks such objects so that they unwind last first.
 */
#include "support/scoped_env.h"

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_text.h"
#endif

namespace corvelle::testing {

#ifdef _WIN32
std::optional<std::string> environment_value(const std::string& name) {
  const std::wstring wide_name = platform::wide_from_utf8(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  // The first size counts the terminator, the second length does not: abc gives 4, then 3. A
  // variable set to nothing gives 1, then 0, and so stays distinct from an unset one.
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(length < size ? length : 0);
  return platform::utf8_from_wide(value);
}

void set_environment_value(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = platform::wide_from_utf8(name);
  // SetEnvironmentVariableW must come second, since _wputenv_s with an empty value also drops the
  // variable from the process environment.
  const std::wstring wide_value = value ? platform::wide_from_utf8(*value) : std::wstring();
  // An empty value removes the variable from the C runtime's copy; the process
  // environment keeps an empty variable only through SetEnvironmentVariableW.
  if (_wputenv_s(wide_name.c_str(), wide_value.c_str()) != 0 ||
      !SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr)) {
    throw std::runtime_error("cannot set the environment variable " + name);
  }
}
#else
std::optional<std::string> environment_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_environment_value(const std::string& name, const std::optional<std::string>& value) {
  const int result = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  if (result != 0) throw std::runtime_error("cannot set the environment variable " + name);
}
#endif

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)), m_previous(environment_value(m_name)) {
  set_environment_value(m_name, value);
}

ScopedEnv::~ScopedEnv() { set_environment_value(m_name, m_previous); }

void ScopedEnvironment::set(std::string name, std::optional<std::string> value) {
  m_changes.push_back(std::make_unique<ScopedEnv>(std::move(name), std::move(value)));
}

// Popping from the back fixes the order: if A was 1 and is set to 2, then 3, it returns to 2, then
// to 1.
ScopedEnvironment::~ScopedEnvironment() {
  while (!m_changes.empty()) m_changes.pop_back();
}

}  // namespace corvelle::testing
