#include "wallpaper/desktop_setting_linux.h"

#include <cstdlib>

#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting_gsettings.h"

std::unique_ptr<IDesktopSetting> CreateDesktopSetting() {
    const char* currentDesktop = std::getenv("XDG_CURRENT_DESKTOP");
    switch (DetectDesktop(currentDesktop != nullptr ? currentDesktop : "")) {
        case CDesktopKind::Gnome:
            return CreateGSettingsDesktopSetting(kGnomeBackground);
        case CDesktopKind::Unknown:
            break;
    }
    return nullptr;
}
