// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "setup/check_findings.h"
#include "setup/setup_options.h"

// Every change that the check's problems name, as one set of options: each option once, the
// first corner named where several are. `fixes` tells whether any problem names one.
struct CFixes {
    COptions options;
    bool fixes = false;
};
CFixes FixesOfCheck(const CCheck& check);
