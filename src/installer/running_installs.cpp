/*
 * Counts the installs running in this process: each living guard holds one unit of an atomic
 * counter.
 */
#include <atomic>

#include "installer/install_game.h"

namespace corvelle::installer {

namespace {
std::atomic<int> g_running{0};
}

int running_install_count() { return g_running.load(); }

RunningInstallGuard::RunningInstallGuard() { g_running.fetch_add(1); }

RunningInstallGuard::~RunningInstallGuard() { g_running.fetch_sub(1); }

}  // namespace corvelle::installer
