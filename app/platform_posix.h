#pragma once

#include <memory>

#include "app/platform.h"

// The platform of a POSIX system with a Linux desktop.
std::unique_ptr<IPlatform> CreatePosixPlatform();
