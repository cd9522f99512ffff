// SPDX-License-Identifier: MIT
// Prints where the program puts its dials and hands, worked out by the program's own code, so
// that the scripts and tests that check its pictures never restate the geometry or the reading
// of the placement file:
//
//   calendar-dials-geometry (--placement FILE | --origin X,Y) [--date YYYY-MM-DD] [--all-hands]
//
// One key=value line each, points as "x,y" and "none" for a point outside the 32-bit range:
//   origin                              the dial origin, as the program reads FILE
//   DIAL.corner, DIAL.centre            for DIAL month, day and weekday
// With --date, for that local date:
//   weekday, day_count, day_picture     1 = Sunday; the day dial picture the program loads
//   DIAL.end                            the end point of the dial's hand
// With --all-hands, every end point a hand can have about the dials at that origin:
//   hand.month.M, hand.day.N.D, hand.weekday.W
//
// Built in the build tree for the tests and scripts only; never installed.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/placement_file.h"
#include "dials/date_fields.h"
#include "dials/hand_geometry.h"

namespace {

constexpr CDial kDials[] = {CDial::Month, CDial::Day, CDial::Weekday};

const char* DialKey(CDial dial) {
    switch (dial) {
        case CDial::Month:
            return "month";
        case CDial::Day:
            return "day";
        case CDial::Weekday:
            return "weekday";
    }
    return "";
}

std::string Text(const std::optional<CPoint>& point) {
    return point ? std::to_string(point->x) + "," + std::to_string(point->y) : "none";
}

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && last == end;
}

std::optional<CDialOrigin> ParseOriginArgument(std::string_view text) {
    const std::size_t comma = text.find(',');
    CDialOrigin origin;
    if (comma == std::string_view::npos || !ParseWhole(text.substr(0, comma), origin.x) ||
        !ParseWhole(text.substr(comma + 1), origin.y)) {
        return std::nullopt;
    }
    return origin;
}

// The whole file through the program's parser, in pieces as the program reads it.
std::optional<CDialOrigin> ReadPlacement(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    CDialOriginParser parser;
    std::vector<char> buffer(64 * 1024);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto count = static_cast<std::size_t>(file.gcount());
        if (count == 0) {
            break;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        if (!parser.Feed(std::span(bytes, count))) {
            break;
        }
    }
    if (file.bad()) {
        return std::nullopt;
    }
    return parser.Finish();
}

// The date fields of a calendar date given as YYYY-MM-DD, as the program's date reading gives
// them for an instant of that local day.
std::optional<CDateFields> ParseDate(std::string_view text) {
    if (text.size() < 10 || text[text.size() - 3] != '-' || text[text.size() - 6] != '-') {
        return std::nullopt;
    }
    CDateFields date;
    if (!ParseWhole(text.substr(0, text.size() - 6), date.year) ||
        !ParseWhole(text.substr(text.size() - 5, 2), date.month) ||
        !ParseWhole(text.substr(text.size() - 2), date.day)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day civil{std::chrono::year{date.year},
                                            std::chrono::month{static_cast<unsigned>(date.month)},
                                            std::chrono::day{static_cast<unsigned>(date.day)}};
    if (!civil.ok()) {
        return std::nullopt;
    }
    date.weekday =
        static_cast<int>(std::chrono::weekday{std::chrono::sys_days{civil}}.c_encoding()) + 1;
    return date;
}

void PrintEnd(const std::string& key, const CDialOrigin& origin, CDial dial, double angle) {
    const std::optional<CHandSegment> hand = HandSegment(origin.x, origin.y, dial, angle);
    std::cout << key << "=" << Text(hand ? std::optional(hand->end) : std::nullopt) << "\n";
}

int Usage(const char* problem) {
    std::cerr << "calendar-dials-geometry: " << problem << "\n"
              << "usage: calendar-dials-geometry (--placement FILE | --origin X,Y)"
                 " [--date YYYY-MM-DD] [--all-hands]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<CDialOrigin> origin;
    std::optional<CDateFields> date;
    bool allHands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--placement" && hasValue) {
            origin = ReadPlacement(argv[++i]);
            if (!origin) {
                std::cerr << "calendar-dials-geometry: cannot read " << argv[i] << "\n";
                return 1;
            }
        } else if (argument == "--origin" && hasValue) {
            origin = ParseOriginArgument(argv[++i]);
            if (!origin) {
                return Usage("--origin takes two integers, X,Y");
            }
        } else if (argument == "--date" && hasValue) {
            date = ParseDate(argv[++i]);
            if (!date) {
                return Usage("--date takes a calendar date, YYYY-MM-DD");
            }
        } else if (argument == "--all-hands") {
            allHands = true;
        } else {
            return Usage("unknown argument");
        }
    }
    if (!origin) {
        return Usage("no placement file or origin given");
    }

    // The layout's own numbers, so that no script restates them.
    std::cout << "pitch=" << kDialPitch << "\n"
              << "centre_offset=" << kDialCentreOffset << "\n"
              << "hand_length=" << kHandLength << "\n";
    std::cout << "origin=" << origin->x << "," << origin->y << "\n";
    for (const CDial dial : kDials) {
        std::cout << DialKey(dial) << ".corner=" << Text(DialCorner(origin->x, origin->y, dial))
                  << "\n"
                  << DialKey(dial) << ".centre=" << Text(DialCentre(origin->x, origin->y, dial))
                  << "\n";
    }
    if (date) {
        const int dayCount = DaysInMonth(date->year, date->month);
        std::cout << "weekday=" << date->weekday << "\n"
                  << "day_count=" << dayCount << "\n"
                  << "day_picture=" << DayDialName(dayCount) << "\n";
        for (const CDial dial : kDials) {
            PrintEnd(std::string(DialKey(dial)) + ".end", *origin, dial,
                     HandAngle(dial, *date, dayCount));
        }
    }
    if (allHands) {
        for (int month = 1; month <= 12; ++month) {
            PrintEnd("hand.month." + std::to_string(month), *origin, CDial::Month,
                     MonthHandAngle(month));
        }
        for (int dayCount = 28; dayCount <= 31; ++dayCount) {
            for (int day = 1; day <= dayCount; ++day) {
                PrintEnd("hand.day." + std::to_string(dayCount) + "." + std::to_string(day),
                         *origin, CDial::Day, DayHandAngle(day, dayCount));
            }
        }
        for (int weekday = 1; weekday <= 7; ++weekday) {
            PrintEnd("hand.weekday." + std::to_string(weekday), *origin, CDial::Weekday,
                     WeekdayHandAngle(weekday));
        }
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
