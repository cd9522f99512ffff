// SPDX-License-Identifier: MIT
// Checks the shipped dial pictures against the hands the program draws over them: for every
// set of every language, every month, every day of each month length and every weekday, the
// hand's line, extended just past its end pixel, must run into a mark, and through the middle of
// it. The end points come from the program's own HandEndPoint, so a mark drawn at the exact
// angle rather than where the truncated hand really points is caught as well as a missing or
// misplaced one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dials/hand_geometry.h"
#include "files/span_file.h"
#include "raster/bmp_reader.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kDialSize = 86;
// How far a mark's ink must stand out from the ring around it, in luminance levels of 255.
constexpr double kMinimumContrast = 60.0;
// How far past the hand's end pixel the mark must begin.
constexpr double kLargestGap = 4.0;
// How far the middle of the mark may lie beside the hand's line, in pixels.
constexpr double kLargestOffset = 0.35;
// Where the ring around a mark is sampled, to either side of the hand's line: clear of the
// mark itself and of its neighbours, which on the day dials stand at least 4.5 pixels apart.
constexpr double kRingOffset = 2.6;

const fs::path kDialsFolder = fs::path(CALENDAR_DIALS_SOURCE_DIR) / "data" / "dials";

// The folders of the shipped dial sets, relative to data/dials, as the list that the build
// copies them by names them: a light and a dark set on each line of a language, then its
// locale.
std::vector<std::string> ListedDialSets() {
    std::vector<std::string> sets;
    std::ifstream list(kDialsFolder / "languages.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string light;
        std::string dark;
        std::string locale;
        if (fields >> light >> dark >> locale) {
            sets.push_back(light);
            sets.push_back(dark);
        }
    }
    return sets;
}

// The folders that data/dials holds.
std::vector<std::string> DialSetFolders() {
    std::vector<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(kDialsFolder)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path().filename().string());
        }
    }
    return folders;
}

// A set drawn but not listed would neither ship nor be checked.
TEST(CDialSetListTest, ListsEveryFolderOfPicturesOnce) {
    std::vector<std::string> listed = ListedDialSets();
    std::vector<std::string> folders = DialSetFolders();
    std::sort(listed.begin(), listed.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end());
    EXPECT_EQ(listed, folders);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "light"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "dark"), listed.end());
}

double Luminance(const CRgb& colour) {
    return 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b;
}

// The luminance at a point in continuous coordinates, where pixel (i, j) covers
// [i, i + 1) x [j, j + 1), blended from the four pixels around it.
double LuminanceAt(const CBitmap& picture, double x, double y) {
    const double px = std::clamp(x - 0.5, 0.0, picture.Width() - 1.0);
    const double py = std::clamp(y - 0.5, 0.0, picture.Height() - 1.0);
    const auto x0 = static_cast<std::int32_t>(std::floor(px));
    const auto y0 = static_cast<std::int32_t>(std::floor(py));
    const std::int32_t x1 = std::min(x0 + 1, picture.Width() - 1);
    const std::int32_t y1 = std::min(y0 + 1, picture.Height() - 1);
    const double fx = px - x0;
    const double fy = py - y0;
    const double top =
        (1 - fx) * Luminance(picture.Pixel(x0, y0)) + fx * Luminance(picture.Pixel(x1, y0));
    const double bottom =
        (1 - fx) * Luminance(picture.Pixel(x0, y1)) + fx * Luminance(picture.Pixel(x1, y1));
    return (1 - fy) * top + fy * bottom;
}

// The hand's line in continuous coordinates: from the middle of its first pixel through the
// middle of its end pixel.
struct CHandLine {
    double originX = 0;
    double originY = 0;
    double alongX = 0;
    double alongY = 0;
    double length = 0;

    // A point `radius` along the line and `across` to its right.
    std::pair<double, double> At(double radius, double across) const {
        return {originX + radius * alongX - across * alongY,
                originY + radius * alongY + across * alongX};
    }
};

// The luminance of the ring around the line at this radius, from both sides of it.
double RingLuminance(const CBitmap& picture, const CHandLine& line, double radius) {
    const auto [leftX, leftY] = line.At(radius, -kRingOffset);
    const auto [rightX, rightY] = line.At(radius, kRingOffset);
    return (LuminanceAt(picture, leftX, leftY) + LuminanceAt(picture, rightX, rightY)) / 2;
}

// How far the picture stands out from the ring at this place along and across the line.
double Contrast(const CBitmap& picture, const CHandLine& line, double radius, double across) {
    const auto [x, y] = line.At(radius, across);
    return std::abs(LuminanceAt(picture, x, y) - RingLuminance(picture, line, radius));
}

// Where across the line the ink at this radius has its middle.
double InkMiddle(const CBitmap& picture, const CHandLine& line, double radius) {
    std::vector<double> contrasts;
    for (int step = -20; step <= 20; ++step) {
        contrasts.push_back(Contrast(picture, line, radius, step * 0.1));
    }
    const double cutOff = 0.2 * *std::max_element(contrasts.begin(), contrasts.end());
    double weight = 0;
    double moment = 0;
    for (int step = -20; step <= 20; ++step) {
        const double contrast = contrasts[static_cast<std::size_t>(step + 20)] - cutOff;
        if (contrast > 0) {
            weight += contrast;
            moment += contrast * step * 0.1;
        }
    }
    return moment / weight;
}

// Checks one hand direction; describes what is wrong, or gives nothing.
std::optional<std::string> CheckHand(const CBitmap& picture, double angle) {
    const CPoint centre{kDialCentreOffset, kDialCentreOffset};
    const std::optional<CPoint> end =
        HandEndPoint(kDialCentreOffset, kDialCentreOffset, angle, kHandLength);
    if (!end) {
        return "no end point";
    }
    CHandLine line;
    line.originX = static_cast<double>(centre.x) + 0.5;
    line.originY = static_cast<double>(centre.y) + 0.5;
    const auto dx = static_cast<double>(end->x - centre.x);
    const auto dy = static_cast<double>(end->y - centre.y);
    line.length = std::hypot(dx, dy);
    line.alongX = dx / line.length;
    line.alongY = dy / line.length;

    // The mark's ink begins just past the end pixel; the middle of the mark is judged over the
    // stretch of the line that runs through its ink.
    std::ostringstream problem;
    problem.precision(3);
    double peak = 0;
    std::vector<double> inked;
    for (double radius = line.length + 0.5; radius <= line.length + 6.0; radius += 0.25) {
        const double contrast = Contrast(picture, line, radius, 0.0);
        peak = std::max(peak, contrast);
        if (contrast >= kMinimumContrast) {
            inked.push_back(radius);
        } else if (!inked.empty()) {
            break;
        }
    }
    if (inked.empty() || inked.front() > line.length + kLargestGap) {
        problem << "no mark within " << kLargestGap << " px past the end point (" << end->x << ", "
                << end->y << "): the strongest ink there stands out by " << peak;
        return problem.str();
    }
    double offset = 0;
    for (const double radius : inked) {
        offset += InkMiddle(picture, line, radius) / static_cast<double>(inked.size());
    }
    if (std::abs(offset) > kLargestOffset) {
        problem << "the mark past the end point (" << end->x << ", " << end->y << ") lies "
                << offset << " px beside the hand's line";
        return problem.str();
    }
    return std::nullopt;
}

struct CHand {
    std::string name;
    double angle;
};

struct CPicture {
    std::string file;
    std::vector<CHand> hands;
};

std::vector<CPicture> Pictures() {
    std::vector<CPicture> pictures;
    CPicture month{"tuki.bmp", {}};
    for (int m = 1; m <= 12; ++m) {
        month.hands.push_back({"month " + std::to_string(m), MonthHandAngle(m)});
    }
    pictures.push_back(month);
    for (int dayCount = 28; dayCount <= 31; ++dayCount) {
        CPicture day{"hi" + std::to_string(dayCount) + ".bmp", {}};
        for (int d = 1; d <= dayCount; ++d) {
            day.hands.push_back({"day " + std::to_string(d), DayHandAngle(d, dayCount)});
        }
        pictures.push_back(day);
    }
    CPicture weekday{"yobi.bmp", {}};
    for (int w = 1; w <= 7; ++w) {
        weekday.hands.push_back({"weekday " + std::to_string(w), WeekdayHandAngle(w)});
    }
    pictures.push_back(weekday);
    return pictures;
}

class CDialSetTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CDialSetTest, EveryHandPointsAtTheMiddleOfItsMark) {
    for (const CPicture& entry : Pictures()) {
        SCOPED_TRACE(entry.file);
        const fs::path path = kDialsFolder / GetParam() / entry.file;
        ASSERT_TRUE(fs::exists(path)) << path;
        const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
        CSpanFile file(bytes);
        const CBmpResult<CBitmap> picture = LoadBmp(file);
        ASSERT_TRUE(picture) << path << " is not a BMP file the program reads";
        ASSERT_EQ(picture->Width(), kDialSize);
        ASSERT_EQ(picture->Height(), kDialSize);
        for (const CHand& hand : entry.hands) {
            const std::optional<std::string> problem = CheckHand(*picture, hand.angle);
            EXPECT_FALSE(problem) << hand.name << ": " << problem.value_or("");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CDialSetTest, ::testing::ValuesIn(ListedDialSets()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
