#pragma once
// The shared test support under the names the platform and actions tests use.
#include "support/files.h"
#include "support/status_text.h"
#include "support/temp_folder.h"
#ifndef _WIN32
#include "support/posix/run_unprivileged.h"
#endif
