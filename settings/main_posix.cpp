// SPDX-License-Identifier: MIT
// calendar-dials-settings: the window that shows where the dials go and sets them up with a
// click, through calendar-dials-setup.

#include "settings/settings_window.h"

int main(int argc, char** argv) {
    return RunSettingsApplication(argc, argv);
}
