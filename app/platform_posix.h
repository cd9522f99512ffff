#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/platform.h"

// The platform of a POSIX system with a Linux desktop.
std::unique_ptr<IPlatform> CreatePosixPlatform();

// The running executable's path with every link resolved, as the system names it.
std::optional<std::string> PosixExecutablePath();
