// SPDX-License-Identifier: MIT
#include "encoders/gif_palette.h"

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kCubeSize = kCubeLevels * kCubeLevels * kCubeLevels;
// The grey ramp has 46 levels, 0 to 45, each 17/3 apart; every ninth of them is a cube grey.
constexpr int kGreyLevels = 46;
constexpr int kGreysPerCubeStep = 9;

std::uint8_t GreyOfLevel(int level) {
    return static_cast<std::uint8_t>((level * 17 + 1) / 3);
}

int CubeIndex(int red, int green, int blue) {
    return red * kCubeLevels * kCubeLevels + green * kCubeLevels + blue;
}

// Where a level of the grey ramp sits in the table: in the cube when it is one of the cube's
// greys, otherwise among the 40 entries after it, in order.
int GreyIndex(int level) {
    if (level % kGreysPerCubeStep == 0) {
        const int cube = level / kGreysPerCubeStep;
        return CubeIndex(cube, cube, cube);
    }
    return kCubeSize + level - 1 - level / kGreysPerCubeStep;
}

int SquaredDistance(const CRgb& a, const CRgb& b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

int NearestCubeLevel(std::uint8_t value) {
    return (value + kCubeStep / 2) / kCubeStep;
}

std::array<CRgb, 256> BuildPalette() {
    std::array<CRgb, 256> palette{};
    for (int r = 0; r < kCubeLevels; ++r) {
        for (int g = 0; g < kCubeLevels; ++g) {
            for (int b = 0; b < kCubeLevels; ++b) {
                palette[static_cast<std::size_t>(CubeIndex(r, g, b))] = {
                    static_cast<std::uint8_t>(r * kCubeStep),
                    static_cast<std::uint8_t>(g * kCubeStep),
                    static_cast<std::uint8_t>(b * kCubeStep)};
            }
        }
    }
    for (int level = 0; level < kGreyLevels; ++level) {
        const std::uint8_t grey = GreyOfLevel(level);
        palette[static_cast<std::size_t>(GreyIndex(level))] = {grey, grey, grey};
    }
    return palette;
}

}  // namespace

const std::array<CRgb, 256>& FixedGifPalette() {
    static const std::array<CRgb, 256> palette = BuildPalette();
    return palette;
}

std::uint8_t NearestFixedGifIndex(const CRgb& colour) {
    const std::array<CRgb, 256>& palette = FixedGifPalette();
    // The cube is the same in every channel, so its nearest colour is the nearest level of
    // each channel on its own. The nearest grey to any colour is the one nearest the mean of
    // its channels; the two levels around that mean are both tried, which also settles the
    // rounding of the mean.
    const int cube = CubeIndex(NearestCubeLevel(colour.r), NearestCubeLevel(colour.g),
                               NearestCubeLevel(colour.b));
    int best = cube;
    int bestDistance = SquaredDistance(colour, palette[static_cast<std::size_t>(cube)]);
    const int sum = colour.r + colour.g + colour.b;
    // level = mean / (17/3) = sum / 17, rounded down; its upper neighbour is tried as well.
    const int lower = sum / 17;
    for (int level = lower; level <= lower + 1 && level < kGreyLevels; ++level) {
        const int index = GreyIndex(level);
        const int distance = SquaredDistance(colour, palette[static_cast<std::size_t>(index)]);
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}
