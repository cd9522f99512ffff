// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Writes a whole file of the user's through a temporary one beside it, so that a run of
// calendar-dials at the same time reads either the old file or the new one.
bool WriteFileAtomically(const std::string& path, const std::string& content);
