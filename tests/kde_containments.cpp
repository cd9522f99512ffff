// SPDX-License-Identifier: MIT
#include "tests/kde_containments.h"

// Builds the text of Plasma configuration groups by joining strings; each containment ends in a
// blank line, so that a test can put several one after another in a single file. The panel's
// applet takes the next number: KdePanel(1) writes [Containments][1][Applets][2].
std::string KdePanel(int id) {
    const std::string group = "[Containments][" + std::to_string(id) + "]";
    return group +
           "\nactivityId=\nformfactor=2\nimmutability=1\nlastScreen=0\nlocation=4\n"
           "plugin=org.kde.panel\nwallpaperplugin=org.kde.image\n\n" +
           group + "[Applets][" + std::to_string(id + 1) +
           "]\nimmutability=1\nplugin=org.kde.plasma.kickoff\n\n" + group +
           "[Wallpaper][org.kde.image][General]\nImage=file:///panel.bmp\n\n";
}

std::string KdeDesktop(int id, const char* activity, int screen, const char* plugin,
                       const std::string& imageLine) {
    const std::string group = "[Containments][" + std::to_string(id) + "]";
    std::string text = group + "\nactivityId=" + activity +
                       "\nformfactor=0\nimmutability=1\nlastScreen=" + std::to_string(screen) +
                       "\nlocation=0\nplugin=org.kde.plasma.folder\n";
    if (plugin != nullptr) {
        text += std::string("wallpaperplugin=") + plugin + "\n";
    }
    // Keys belong to the group header above them, so the plugin must be added before this header.
    text += "\n" + group + "[General]\npositions={}\n\n";
    // An empty line leaves out the whole image group, SlidePaths too.
    if (!imageLine.empty()) {
        text += group + "[Wallpaper][org.kde.image][General]\n" + imageLine +
                "\nSlidePaths=/usr/share/wallpapers/\n\n";
    }
    return text;
}

// The given activity is written unchecked, so a test can name an unlisted one.
std::string KdeActivities(const char* current) {
    return std::string("[activities]\n") + kKdeActivityA + "=Default\n" + kKdeActivityB +
           "=Work\n\n[main]\ncurrentActivity=" + current + "\n";
}
