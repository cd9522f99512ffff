// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "files/file_io.h"

// The identity of the file behind an open descriptor, or behind a path with its symbolic links
// followed; empty when the system cannot say.
std::optional<CFileIdentity> IdentityOfDescriptor(int descriptor);
std::optional<CFileIdentity> IdentityOfPath(const std::string& path);
