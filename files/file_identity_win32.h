// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include "files/file_io.h"

// The identity of the file behind an open file handle (a HANDLE): its volume, its file index,
// its size and the time of its last write. Empty when the system cannot say.
std::optional<CFileIdentity> IdentityOfHandle(void* file);
