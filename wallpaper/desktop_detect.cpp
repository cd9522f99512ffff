#include "wallpaper/desktop_detect.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Desktops built on the same shell and settings share a backend.
constexpr std::array<std::pair<std::string_view, CDesktopKind>, 5> kDesktops = {{
    {"GNOME", CDesktopKind::Gnome},
    {"Unity", CDesktopKind::Gnome},
    {"Budgie", CDesktopKind::Gnome},
    {"Pantheon", CDesktopKind::Gnome},
    {"ubuntu", CDesktopKind::Gnome},
}};

}  // namespace

CDesktopKind DetectDesktop(std::string_view currentDesktop) {
    while (!currentDesktop.empty()) {
        const std::size_t end = currentDesktop.find(':');
        const std::string_view name = currentDesktop.substr(0, end);
        for (const auto& [known, kind] : kDesktops) {
            if (EqualIgnoringCase(name, known)) {
                return kind;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        currentDesktop.remove_prefix(end + 1);
    }
    return CDesktopKind::Unknown;
}
