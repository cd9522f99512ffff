// SPDX-License-Identifier: MIT
#include "wallpaper/kde_wallpaper_choice.h"

#include <glib.h>

#include <algorithm>
#include <climits>

#include "files/ascii_text.h"
#include "wallpaper/config_text.h"
#include "wallpaper/glib_handles.h"

namespace {

constexpr const char* kImagePlugin = "org.kde.image";

// A desktop containment: the desktop of one activity on one screen.
struct CDesktopContainment {
    int id = 0;
    std::string activity;
    // Screens count from 0, the primary one first; a desktop on no screen sorts last.
    int screen = INT_MAX;
    std::string wallpaperPlugin;
    std::optional<std::string> image;
    std::optional<int> fillMode;
};

// Panels and the system tray are containments too, but they belong to no activity.
std::vector<CDesktopContainment> DesktopContainments(const CKConfigFile& applets) {
    std::vector<CDesktopContainment> desktops;
    for (const CKConfigFile::CGroupName& group : applets.Groups()) {
        if (group.size() != 2 || group[0] != "Containments") {
            continue;
        }
        const std::optional<int> id = ParseWholeInteger(group[1]);
        const std::string activity = applets.Value(group, "activityId").value_or("");
        if (!id || *id < 0 || activity.empty() ||
            applets.Value(group, "plugin") == "org.kde.panel") {
            continue;
        }
        CDesktopContainment desktop;
        desktop.id = *id;
        desktop.activity = activity;
        const std::optional<int> screen =
            ParseWholeInteger(applets.Value(group, "lastScreen").value_or(""));
        if (screen && *screen >= 0) {
            desktop.screen = *screen;
        }
        // A containment that never chose a plugin shows the image plugin, the shell's default.
        desktop.wallpaperPlugin = applets.Value(group, "wallpaperplugin").value_or(kImagePlugin);
        const CKConfigFile::CGroupName general = {"Containments", group[1], "Wallpaper",
                                                  kImagePlugin, "General"};
        desktop.image = applets.Value(general, "Image");
        desktop.fillMode = ParseWholeInteger(applets.Value(general, "FillMode").value_or(""));
        desktops.push_back(std::move(desktop));
    }
    return desktops;
}

// The desktop that the user sees: that of the current activity on the primary screen. Where the
// activity manager's state names no activity that has a desktop, any activity's desktop will do.
const CDesktopContainment* ShownDesktop(const std::vector<CDesktopContainment>& desktops,
                                        const std::optional<std::string>& currentActivity,
                                        std::optional<int> screen) {
    const bool activityKnown =
        currentActivity && std::any_of(desktops.begin(), desktops.end(), [&](const auto& desktop) {
            return desktop.activity == *currentActivity;
        });
    const CDesktopContainment* shown = nullptr;
    for (const CDesktopContainment& desktop : desktops) {
        if (activityKnown && desktop.activity != *currentActivity) {
            continue;
        }
        // The chosen screen sorts before every other.
        auto rank = [screen](const CDesktopContainment& each) {
            return screen && each.screen == *screen ? INT_MIN : each.screen;
        };
        if (shown == nullptr || rank(desktop) < rank(*shown) ||
            (rank(desktop) == rank(*shown) && desktop.id < shown->id)) {
            shown = &desktop;
        }
    }
    return shown;
}

}  // namespace

std::optional<CKdeWallpaperChoice> ChooseKdeWallpaper(const CKConfigFile& applets,
                                                      const std::optional<CKConfigFile>& activities,
                                                      std::optional<int> screen) {
    const std::vector<CDesktopContainment> desktops = DesktopContainments(applets);
    std::optional<std::string> currentActivity;
    if (activities) {
        currentActivity = activities->Value({"main"}, "currentActivity");
    }
    const CDesktopContainment* shown = ShownDesktop(desktops, currentActivity, screen);
    if (shown == nullptr || shown->wallpaperPlugin != kImagePlugin || !shown->image) {
        return std::nullopt;
    }
    std::optional<std::string> path = LocalPathOfKdeImage(*shown->image);
    if (!path) {
        return std::nullopt;
    }
    CKdeWallpaperChoice choice{std::move(*path), *shown->image, {shown->id}, shown->fillMode};
    for (const CDesktopContainment& desktop : desktops) {
        if (desktop.id != shown->id && desktop.wallpaperPlugin == kImagePlugin &&
            desktop.image == choice.image) {
            choice.containmentIds.push_back(desktop.id);
        }
    }
    return choice;
}

std::optional<int> KdeScreenOfConnector(const CKConfigFile& shellSettings,
                                        std::string_view connector) {
    // The shell numbers its screens from 0 and keeps a few; a number beyond these is not one
    // of a desktop in use.
    constexpr int kMaxScreens = 64;
    for (int screen = 0; screen < kMaxScreens; ++screen) {
        if (shellSettings.Value({"ScreenConnectors"}, std::to_string(screen)) == connector) {
            return screen;
        }
    }
    return std::nullopt;
}

std::optional<int> KdeScreenInOutputOrder(const std::vector<std::string>& outputs,
                                          std::string_view connector) {
    const auto found = std::find(outputs.begin(), outputs.end(), connector);
    if (found == outputs.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - outputs.begin());
}

std::optional<std::string> LocalPathOfKdeImage(std::string_view value) {
    if (value.empty() || value.back() == '/') {
        return std::nullopt;
    }
    const std::size_t colon = value.find(':');
    const std::string_view scheme = value.substr(0, colon);
    const bool hasScheme =
        colon != std::string_view::npos && colon > 0 && g_ascii_isalpha(scheme[0]) &&
        std::all_of(scheme.begin(), scheme.end(),
                    [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!hasScheme) {
        return std::string(value);
    }
    if (!EqualIgnoringAsciiCase(scheme, "file")) {
        return std::nullopt;
    }
    std::string_view rest = value.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        if (pathStart == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, pathStart);
        if (!host.empty() && !EqualIgnoringAsciiCase(host, "localhost")) {
            return std::nullopt;
        }
        rest.remove_prefix(pathStart);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    // An escaped slash or zero byte cannot be part of a file name.
    CStringPtr path(g_uri_unescape_segment(rest.data(), rest.data() + rest.size(), "/"));
    if (!path || path.get()[0] == '\0' || std::string_view(path.get()).ends_with('/')) {
        return std::nullopt;
    }
    return std::string(path.get());
}
