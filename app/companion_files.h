#pragma once

#include <array>
#include <cstdio>
#include <string>

// The names of the files that the pass reads beside the wallpaper: the placement file and the
// dial pictures of the month, of each length of month, and of the weekday.
inline constexpr const char* kPlacementFileName = "dialset.def";
inline constexpr const char* kMonthDialName = "tuki.bmp";
inline constexpr const char* kWeekdayDialName = "yobi.bmp";

// The day dial's picture for a month of `dayCount` days, 28 to 31.
inline std::string DayDialName(int dayCount) {
    char name[16];
    std::snprintf(name, sizeof name, "hi%02d.bmp", dayCount);
    return name;
}

// The six dial pictures, in the order the dials stand: month, the four day dials, weekday.
inline std::array<std::string, 6> DialPictureNames() {
    return {kMonthDialName,  DayDialName(28), DayDialName(29),
            DayDialName(30), DayDialName(31), kWeekdayDialName};
}
