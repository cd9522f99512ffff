#include "wallpaper/desktop_setting_linux.h"

#include "wallpaper/desktop_detect.h"
#include "wallpaper/desktop_setting_feh.h"
#include "wallpaper/desktop_setting_gsettings.h"
#include "wallpaper/desktop_setting_kde.h"
#include "wallpaper/desktop_setting_lxde.h"
#include "wallpaper/desktop_setting_lxqt.h"
#include "wallpaper/desktop_setting_sway.h"
#include "wallpaper/desktop_setting_xfce.h"

std::unique_ptr<IDesktopSetting> CreateDesktopSetting() {
    switch (DetectDesktop(ReadSessionSigns())) {
        case CDesktopKind::Gnome:
            return CreateGSettingsDesktopSetting(kGnomeBackground);
        case CDesktopKind::Cinnamon:
            return CreateGSettingsDesktopSetting(kCinnamonBackground);
        case CDesktopKind::Mate:
            return CreateGSettingsDesktopSetting(kMateBackground);
        case CDesktopKind::Xfce:
            return CreateXfceDesktopSetting();
        case CDesktopKind::Kde:
            return CreateKdeDesktopSetting();
        case CDesktopKind::Lxde:
            return CreateLxdeDesktopSetting();
        case CDesktopKind::Lxqt:
            return CreateLxqtDesktopSetting();
        case CDesktopKind::Sway:
            return CreateSwayDesktopSetting();
        case CDesktopKind::Feh:
            return CreateFehDesktopSetting();
        case CDesktopKind::Unknown:
            break;
    }
    return nullptr;
}
