// SPDX-License-Identifier: MIT
#include "wallpaper/x_screen.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Asks the X server over XCB for the shown workspace, the active outputs and the monitors, and
// gathers the answers in one CXScreenState. ReadXScreenState opens the connection, finds the root
// window of the display's screen and passes both to three readers in turn. ReadMonitors has to run
// after ReadActiveOutputs, because it replaces the output list that the latter built. The exported
// C function at the end hands the result to a caller that loads the module. Connection and replies
// are held in unique_ptrs, so early returns release them too.
struct CConnectionClose {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
// XCB hands out replies as malloc'ed blocks that the caller owns, so they go back through free,
// not delete.
struct CReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};

using CConnectionPtr = std::unique_ptr<xcb_connection_t, CConnectionClose>;
template <typename T>
using CReplyPtr = std::unique_ptr<T, CReplyFree>;

// The workspace from the root window property that EWMH window managers keep up to date.
std::optional<int> ReadCurrentWorkspace(xcb_connection_t* connection, xcb_window_t root) {
    constexpr const char* kAtomName = "_NET_CURRENT_DESKTOP";
    // The 1 asks for the atom only if it already exists. Where no client has ever named it, the
    // answer is XCB_ATOM_NONE and nothing is created on the server.
    CReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(kAtomName)),
                        kAtomName),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // Offset 0 and length 1 ask for a single 32-bit unit. A missing property comes back with
    // format 0, and one of another type with no value bytes, so the check below turns both away.
    CReplyPtr<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4) {
        return std::nullopt;
    }
    std::uint32_t workspace = 0;
    std::memcpy(&workspace, xcb_get_property_value(property.get()), sizeof workspace);
    // The value is unsigned on the wire: 0xffffffff would turn into -1 as an int, so whatever
    // exceeds the largest int counts as no workspace.
    if (workspace > 0x7fffffffu) {
        return std::nullopt;
    }
    return static_cast<int>(workspace);
}

// The outputs that show a picture, the primary one first, each with the size of its picture.
void ReadActiveOutputs(xcb_connection_t* connection, xcb_window_t root, CXScreenState& state) {
    std::vector<std::string>& names = state.activeOutputs;
    // This reply is cached by the connection and belongs to it, so it must not be put in a
    // CReplyPtr.
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_randr_id);
    if (extension == nullptr || !extension->present) {
        return;
    }
    CReplyPtr<xcb_randr_get_output_primary_reply_t> primary(xcb_randr_get_output_primary_reply(
        connection, xcb_randr_get_output_primary(connection, root), nullptr));
    CReplyPtr<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!resources) {
        return;
    }
    // The array lies inside the resources reply and is valid only while that reply is held.
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int index = 0; index < count; ++index) {
        CReplyPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            connection,
            xcb_randr_get_output_info(connection, outputs[index], resources->config_timestamp),
            nullptr));
        // An output without a CRTC is connected but switched off: it shows no backdrop.
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) {
            continue;
        }
        // Position and size belong to the CRTC, not the output. If this request fails, the output
        // is still listed, but without its geometry.
        CReplyPtr<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
            connection,
            xcb_randr_get_crtc_info(connection, info->crtc, resources->config_timestamp), nullptr));
        const bool sized = crtc && crtc->width != 0 && crtc->height != 0;
        // The name in the reply has no terminating zero, so its length has to be passed along.
        std::string name(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        // True for the first output listed and again for the primary one, wherever it comes. With
        // HDMI-1 at 1920x1080 followed by a primary eDP-1 at 2560x1440, the shown size is first
        // 1920x1080, then overwritten with 2560x1440.
        const bool first = (primary && outputs[index] == primary->output) || names.empty();
        if (first && sized) {
            state.shownWidth = crtc->width;
            state.shownHeight = crtc->height;
        }
        CSessionOutput shown;
        shown.name = name;
        if (sized) {
            shown.x = crtc->x;
            shown.y = crtc->y;
            shown.width = crtc->width;
            shown.height = crtc->height;
        }
        // Both lists get the output at the same end, which keeps their order equal: in the example
        // above, eDP-1 and then HDMI-1.
        if (primary && outputs[index] == primary->output) {
            shown.primary = true;
            names.insert(names.begin(), std::move(name));
            state.outputs.insert(state.outputs.begin(), std::move(shown));
        } else {
            names.push_back(std::move(name));
            state.outputs.push_back(std::move(shown));
        }
    }
}

// The server's monitors, where it tells them (RandR 1.5): one for each output that is on,
// named after it, unless monitors were set up by hand, which then stand for what the user
// sees. They replace the outputs in the list of what shows a picture, the primary one first.
void ReadMonitors(xcb_connection_t* connection, xcb_window_t root, CXScreenState& state) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_randr_id);
    if (extension == nullptr || !extension->present) {
        return;
    }
    CReplyPtr<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // Monitor requests came with RandR 1.5, so 1.4 stops here while 1.5 or 2.0 goes on.
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5)) {
        return;
    }
    // The last argument, 1, limits the answer to active monitors.
    CReplyPtr<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!monitors || xcb_randr_get_monitors_monitors_length(monitors.get()) <= 0) {
        return;
    }
    std::vector<CSessionOutput> read;
    for (xcb_randr_monitor_info_iterator_t monitor =
             xcb_randr_get_monitors_monitors_iterator(monitors.get());
         monitor.rem > 0; xcb_randr_monitor_info_next(&monitor)) {
        const xcb_randr_monitor_info_t* info = monitor.data;
        if (info->width == 0 || info->height == 0) {
            continue;
        }
        // A monitor carries its name as an atom, which takes one more round trip to turn into
        // text.
        CReplyPtr<xcb_get_atom_name_reply_t> atomName(xcb_get_atom_name_reply(
            connection, xcb_get_atom_name(connection, info->name), nullptr));
        if (!atomName) {
            continue;
        }
        CSessionOutput shown;
        shown.name.assign(xcb_get_atom_name_name(atomName.get()),
                          static_cast<std::size_t>(xcb_get_atom_name_name_length(atomName.get())));
        shown.x = info->x;
        shown.y = info->y;
        shown.width = info->width;
        shown.height = info->height;
        shown.primary = info->primary != 0;
        if (shown.primary) {
            read.insert(read.begin(), std::move(shown));
        } else {
            read.push_back(std::move(shown));
        }
    }
    // If no monitor could be read, the outputs found earlier stay. The names in activeOutputs and
    // the shown size are left alone either way.
    if (!read.empty()) {
        state.outputs = std::move(read);
    }
}

}  // namespace

std::optional<CXScreenState> ReadXScreenState() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so the error check is what decides, and
    // the failed connection still needs its disconnect. For ":0.1" it sets screenNumber to 1.
    CConnectionPtr connection(xcb_connect(display, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // Screens can only be reached by stepping through them; rem falls to 0 if the display names a
    // screen that the server doesn't have.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return std::nullopt;
    }
    const xcb_window_t root = screens.data->root;
    CXScreenState state;
    state.currentWorkspace = ReadCurrentWorkspace(connection.get(), root);
    ReadActiveOutputs(connection.get(), root, state);
    ReadMonitors(connection.get(), root, state);
    // With no active output, because RandR is absent or its query failed, the size of the whole
    // screen stands in.
    if (state.activeOutputs.empty()) {
        state.shownWidth = screens.data->width_in_pixels;
        state.shownHeight = screens.data->height_in_pixels;
    }
    return state;
}

// Default visibility keeps the symbol findable in the module even when others are hidden, and C
// linkage keeps its name unmangled. The caller must pass a valid pointer; on false its state is
// untouched.
extern "C" __attribute__((visibility("default"))) bool CalendarDialsReadXScreenState(
    CXScreenState* state) {
    std::optional<CXScreenState> read = ReadXScreenState();
    if (!read) {
        return false;
    }
    *state = std::move(*read);
    return true;
}
