// SPDX-License-Identifier: MIT
#include "raster/line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace {

constexpr CRgb kWhite{255, 255, 255};
constexpr CRgb kBlack{0, 0, 0};

CBitmap White(std::int32_t width, std::int32_t height) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, CPixelFormat::Rgb24(), {});
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bitmap->SetPixel(x, y, kWhite);
        }
    }
    return std::move(*bitmap);
}

std::set<std::pair<std::int32_t, std::int32_t>> BlackPixels(const CBitmap& bitmap) {
    std::set<std::pair<std::int32_t, std::int32_t>> black;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) == kBlack) {
                black.insert({x, y});
            }
        }
    }
    return black;
}

TEST(LineTest, SetsTheStartAndNotTheEnd) {
    CBitmap bitmap = White(60, 60);
    DrawLine(bitmap, {10, 20}, {35, 20}, kBlack);
    const auto black = BlackPixels(bitmap);
    EXPECT_EQ(black.size(), 25u);
    EXPECT_TRUE(black.contains({10, 20}));
    EXPECT_TRUE(black.contains({34, 20}));
    EXPECT_FALSE(black.contains({35, 20}));
}

TEST(LineTest, EveryDirectionIsOneConnectedPixelPerStep) {
    // All hand-like lines of length 25 from the centre: one pixel per step of the major axis,
    // each next to the last, from the start up to but not including the end.
    for (int dx = -25; dx <= 25; ++dx) {
        for (int dy = -25; dy <= 25; ++dy) {
            if (std::max(std::abs(dx), std::abs(dy)) != 25) {
                continue;
            }
            CBitmap bitmap = White(60, 60);
            DrawLine(bitmap, {30, 30}, {30 + dx, 30 + dy}, kBlack);
            const auto black = BlackPixels(bitmap);
            EXPECT_EQ(black.size(), 25u) << dx << "," << dy;
            EXPECT_TRUE(black.contains({30, 30}));
            EXPECT_FALSE(black.contains({30 + dx, 30 + dy})) << dx << "," << dy;
            for (const auto& [x, y] : black) {
                // Within half a pixel of the ideal line, measured across the major axis.
                const double along = std::abs(dx) >= std::abs(dy) ? (x - 30) / static_cast<double>(dx) : (y - 30) / static_cast<double>(dy);
                const double ideal = std::abs(dx) >= std::abs(dy) ? 30 + along * dy : 30 + along * dx;
                const double actual = std::abs(dx) >= std::abs(dy) ? y : x;
                EXPECT_LE(std::abs(actual - ideal), 0.5) << dx << "," << dy << " at " << x << "," << y;
            }
        }
    }
}

TEST(LineTest, ClipsAtTheEdgesAndAcceptsFarCoordinates) {
    CBitmap bitmap = White(10, 10);
    DrawLine(bitmap, {-5, 3}, {20, 3}, kBlack);
    EXPECT_EQ(BlackPixels(bitmap).size(), 10u);
    CBitmap untouched = White(10, 10);
    DrawLine(untouched, {-2147483648LL, -2147483648LL}, {-2147483648LL + 25, -2147483648LL}, kBlack);
    DrawLine(untouched, {5, 30}, {5, 55}, kBlack);
    EXPECT_TRUE(BlackPixels(untouched).empty());
}

TEST(LineTest, WhereALinePassesBetweenTwoPixelsItTakesTheOneTheSystemsLinesTake) {
    // The same slope both ways: going right and down the line keeps its row at the halfway
    // point, going left and up it steps at once. The pixels are the ones GDI draws.
    struct CCase {
        CPoint from;
        CPoint to;
        std::set<std::pair<std::int32_t, std::int32_t>> pixels;
    };
    const CCase cases[] = {
        {{10, 10}, {14, 12}, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {{14, 17}, {10, 15}, {{14, 17}, {13, 16}, {12, 16}, {11, 15}}},
        {{5, 5}, {7, 9}, {{5, 5}, {5, 6}, {6, 7}, {6, 8}}},
        {{7, 9}, {5, 5}, {{7, 9}, {6, 8}, {6, 7}, {5, 6}}},
    };
    for (const CCase& c : cases) {
        CBitmap bitmap = White(20, 20);
        DrawLine(bitmap, c.from, c.to, kBlack);
        EXPECT_EQ(BlackPixels(bitmap), c.pixels) << c.from.x << "," << c.from.y << " to " << c.to.x
                                                 << "," << c.to.y;
    }
}

TEST(LineTest, OnTwoColoursWithoutBlackThePenTakesTheColourThatWhiteDoesNot) {
    // Grey is the nearer colour to black, but also to the white background, so the line is red.
    std::optional<CBitmap> bitmap =
        CBitmap::Create(8, 1, CPixelFormat::Indexed(1), {{128, 128, 128}, {255, 0, 0}});
    DrawLine(*bitmap, {0, 0}, {8, 0}, kBlack);
    for (std::int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(bitmap->RawPixel(x, 0), 1u);
    }
}

TEST(LineTest, BlackOnAColourTableIsItsNearestColour) {
    std::optional<CBitmap> bitmap = CBitmap::Create(4, 1, CPixelFormat::Indexed(4),
                                                    {{255, 255, 255}, {40, 40, 40}, {90, 0, 0}});
    DrawLine(*bitmap, {0, 0}, {4, 0}, kBlack);
    for (std::int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(bitmap->RawPixel(x, 0), 1u);
    }
}

}  // namespace
