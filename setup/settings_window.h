// SPDX-License-Identifier: MIT
#pragma once

// The settings window: the check's verdict with a button for each mend and one for all of them,
// the corner and margin, the dial set, the blend and the monitor, and a preview of the picture
// that the desktop shows with the dials where the check puts them. Returns when the user closes
// it, with the exit status of the process.
int RunSettingsWindow();
