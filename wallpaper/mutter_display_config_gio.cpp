// SPDX-License-Identifier: MIT
#include "wallpaper/mutter_display_config.h"

#include <gio/gio.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "wallpaper/glib_handles.h"

namespace {

constexpr const char* kService = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kObject = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kInterface = "org.gnome.Mutter.DisplayConfig";
// The answer's whole shape: GDBus refuses one of another shape, so that every reading below
// meets the types it asks for.
constexpr const char* kStateType = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
// The compositor answers at once once it runs, but while the shell starts on a busy machine its
// main loop can be held for seconds; it is given GDBus's own time for a call.
constexpr int kCallTimeoutMs = 25000;
// The "layout-mode" property: in the logical layout the compositor counts positions in logical
// pixels, in the physical one in device pixels. Without the property the layout is logical.
constexpr guint32 kLogicalLayout = 1;
// Screens beyond this many pixels a side are not screens; their numbers are refused.
constexpr std::int32_t kMostPixels = 1 << 16;

struct CModeSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The current mode's size of each monitor, by its connector.
std::map<std::string, CModeSize> CurrentModes(GVariant* monitors) {
    std::map<std::string, CModeSize> current;
    GVariantIter monitorIter;
    g_variant_iter_init(&monitorIter, monitors);
    while (CVariantPtr monitor{g_variant_iter_next_value(&monitorIter)}) {
        const gchar* connector = nullptr;
        CVariantPtr spec(g_variant_get_child_value(monitor.get(), 0));
        g_variant_get_child(spec.get(), 0, "&s", &connector);
        CVariantPtr modes(g_variant_get_child_value(monitor.get(), 1));
        GVariantIter modeIter;
        g_variant_iter_init(&modeIter, modes.get());
        while (CVariantPtr mode{g_variant_iter_next_value(&modeIter)}) {
            gint32 width = 0;
            gint32 height = 0;
            g_variant_get_child(mode.get(), 1, "i", &width);
            g_variant_get_child(mode.get(), 2, "i", &height);
            CVariantPtr properties(g_variant_get_child_value(mode.get(), 6));
            gboolean isCurrent = FALSE;
            if (g_variant_lookup(properties.get(), "is-current", "b", &isCurrent) && isCurrent &&
                width > 0 && height > 0 && width <= kMostPixels && height <= kMostPixels) {
                current[connector] = CModeSize{width, height};
            }
        }
    }
    return current;
}

// A position in device pixels. The logical layout counts logical pixels, each `scale` device
// pixels wide on that output; where outputs of different scales sit side by side there is no one
// grid of device pixels for them all, and this is where the output's own pixels would put its
// corner. Numbers far beyond any desktop are refused.
std::optional<std::int32_t> DevicePosition(gint32 position, double scale, bool logical) {
    const double device = logical ? std::round(position * scale) : double(position);
    if (!(std::abs(device) <= kMostPixels * 16.0)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(device);
}

std::vector<CMutterOutput> OutputsOfState(GVariant* state) {
    CVariantPtr monitors(g_variant_get_child_value(state, 1));
    CVariantPtr logicalMonitors(g_variant_get_child_value(state, 2));
    CVariantPtr properties(g_variant_get_child_value(state, 3));
    guint32 layout = kLogicalLayout;
    g_variant_lookup(properties.get(), "layout-mode", "u", &layout);
    const std::map<std::string, CModeSize> modes = CurrentModes(monitors.get());

    std::vector<CMutterOutput> outputs;
    GVariantIter iter;
    g_variant_iter_init(&iter, logicalMonitors.get());
    while (CVariantPtr logical{g_variant_iter_next_value(&iter)}) {
        gint32 x = 0;
        gint32 y = 0;
        gdouble scale = 1;
        guint32 transform = 0;
        gboolean primary = FALSE;
        GVariant* shownBy = nullptr;
        GVariant* ignored = nullptr;
        g_variant_get(logical.get(), "(iidub@a(ssss)@a{sv})", &x, &y, &scale, &transform, &primary,
                      &shownBy, &ignored);
        CVariantPtr ownShownBy(shownBy);
        CVariantPtr ownIgnored(ignored);
        const bool logicalLayout = layout == kLogicalLayout;
        const std::optional<std::int32_t> deviceX = DevicePosition(x, scale, logicalLayout);
        const std::optional<std::int32_t> deviceY = DevicePosition(y, scale, logicalLayout);
        if (!(scale > 0 && scale <= 16) || !deviceX || !deviceY) {
            continue;
        }
        // The first monitor with a current mode names the output and gives its size; mirrored
        // ones show the same part of the desktop.
        GVariantIter monitorIter;
        g_variant_iter_init(&monitorIter, shownBy);
        const gchar* connector = nullptr;
        const gchar* vendor = nullptr;
        const gchar* product = nullptr;
        const gchar* serial = nullptr;
        while (g_variant_iter_next(&monitorIter, "(&s&s&s&s)", &connector, &vendor, &product,
                                   &serial)) {
            const auto mode = modes.find(connector);
            if (mode == modes.end()) {
                continue;
            }
            CMutterOutput output;
            output.connector = connector;
            output.x = *deviceX;
            output.y = *deviceY;
            // Transforms 1, 3, 5 and 7 turn the screen a quarter: its picture is the mode on
            // its side.
            const bool turned = (transform & 1u) != 0;
            output.width = turned ? mode->second.height : mode->second.width;
            output.height = turned ? mode->second.width : mode->second.height;
            output.scale = scale;
            output.primary = primary != FALSE;
            outputs.push_back(std::move(output));
            break;
        }
    }
    return outputs;
}

// Whether the session has a bus of its own to ask: without one GIO would start a bus of its
// own through the X server, and on that no compositor runs.
bool SessionBusIsKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return false;
    }
    CStringPtr bus(g_build_filename(runtime, "bus", nullptr));
    return g_file_test(bus.get(), G_FILE_TEST_EXISTS);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool CalendarDialsReadMutterOutputs(
    std::vector<CMutterOutput>* outputs) {
    if (!SessionBusIsKnown()) {
        return false;
    }
    CConnectionPtr connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!connection) {
        return false;
    }
    // Never start a compositor: a session without one has no outputs of its.
    CVariantPtr state(g_dbus_connection_call_sync(
        connection.get(), kService, kObject, kInterface, "GetCurrentState", nullptr,
        G_VARIANT_TYPE(kStateType), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
        nullptr));
    if (!state) {
        return false;
    }
    *outputs = OutputsOfState(state.get());
    return true;
}
