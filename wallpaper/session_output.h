// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// One output that shows a picture, as the X server or the compositor tells it, for the setup
// to name and to place the dials within. The name is the connector ("HDMI-1", "Virtual-1"),
// which stays when screens are plugged, unlike an index.
struct CSessionOutput {
    std::string name;
    // Its top-left corner on the desktop and its size, in the pixels that the background of
    // the output is drawn in.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The X server's primary output; under sway, which has none, the focused one.
    bool primary = false;
};
