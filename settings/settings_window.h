// SPDX-License-Identifier: MIT
#pragma once

// The settings window of calendar-dials: the check's verdict and problems, each with the change
// of calendar-dials-setup that mends it, the choices of corner, margin, dial set and blend, and
// a preview of the screen with the dials where they would go. Nothing is written until the user
// applies, and then only by calendar-dials-setup, which runs calendar-dials itself.
//
// Runs the application on the command line's arguments and returns its exit status.
int RunSettingsApplication(int argc, char** argv);
