// SPDX-License-Identifier: MIT
#include "setup/screen_size.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Asks the X server named by DISPLAY how large the picture area is, in pixels. ReadScreenSize
// connects and finds the screen that the display name selects; MonitorSize then asks RandR for the
// primary output and, failing that, for the first output with a usable size, each measured by
// OutputSize. Where RandR gives no size, the size of the whole X screen is the answer. The
// connection and the replies are held by owning pointers, so an early return releases them too.
struct CConnectionClose {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct CReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};
using CConnectionPtr = std::unique_ptr<xcb_connection_t, CConnectionClose>;
template <typename T>
using CReplyPtr = std::unique_ptr<T, CReplyFree>;

std::optional<CSize> OutputSize(xcb_connection_t* connection, xcb_randr_output_t output,
                                xcb_timestamp_t timestamp) {
    CReplyPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, output, timestamp), nullptr));
    // An output can have a monitor plugged in and yet be switched off; it then has no CRTC, and so
    // no size to read.
    if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) {
        return std::nullopt;
    }
    CReplyPtr<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, info->crtc, timestamp), nullptr));
    if (!crtc || crtc->width == 0 || crtc->height == 0) {
        return std::nullopt;
    }
    return CSize{crtc->width, crtc->height};
}

std::optional<CSize> MonitorSize(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_randr_id);
    if (extension == nullptr || !extension->present) {
        return std::nullopt;
    }
    CReplyPtr<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!resources) {
        return std::nullopt;
    }
    CReplyPtr<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
        connection, xcb_randr_get_output_primary(connection, root), nullptr));
    // A primary output that is unset or switched off is no failure: the search goes on through all
    // the outputs below.
    if (primary && primary->output != XCB_NONE) {
        if (std::optional<CSize> size =
                OutputSize(connection, primary->output, resources->config_timestamp)) {
            return size;
        }
    }
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int index = 0; index < count; ++index) {
        if (std::optional<CSize> size =
                OutputSize(connection, outputs[index], resources->config_timestamp)) {
            return size;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<CSize> ReadScreenSize() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    int screenNumber = 0;
    CConnectionPtr connection(xcb_connect(display, &screenNumber));
    // A failed xcb_connect still returns an object, so the error must be asked for, and the owning
    // pointer disconnects it in that case as well.
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // For a display such as ":0.1" the screen number is 1, so the iterator takes one step; rem
    // reaches 0 when the server has fewer screens.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return std::nullopt;
    }
    if (std::optional<CSize> monitor = MonitorSize(connection.get(), screens.data->root)) {
        return monitor;
    }
    return CSize{screens.data->width_in_pixels, screens.data->height_in_pixels};
}
