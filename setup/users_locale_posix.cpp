// SPDX-License-Identifier: MIT
// The user's language on Linux: that of the user's dates, LC_TIME as glibc takes it.
#include <cstdlib>

#include "setup/dial_set_languages.h"

std::string UsersTimeLocaleName() {
    return TimeLocaleName(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
}
