// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "setup/check_findings.h"
#include "setup/setup_options.h"

// The setup's command, on every system: the check, or the changes that the options ask for in
// their order and the check after them, printed, and the outcome as the exit status.
int RunSetupCommand(const COptions& options);

// Prints the check and tells its outcome as the exit status. After a change that failed, a
// problem whose advice is that very change is left out: it has just been tried.
int Report(const CCheck& check, const std::string& failedOption = "");
