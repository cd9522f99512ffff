// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "app/platform.h"

// The platform of a Windows desktop.
std::unique_ptr<IPlatform> CreateWin32Platform();
