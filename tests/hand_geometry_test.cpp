// SPDX-License-Identifier: MIT
#include "dials/hand_geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One row of an expected table: a month or weekday number counted from 1, and where its hand must
// end relative to the dial's centre. Y grows downwards, so December, pointing straight up, has dy
// -25.
struct COffsetCase {
    int value;
    int dx;
    int dy;
};

// Takes the centre off the finished end point, so the offset includes the truncation of the whole
// sum, not of the hand's length alone. A missing end records a failure and yields {0, 0}, so the
// test goes on without reading an empty optional.
CPoint EndOffset(double angle, std::int32_t cx = 500, std::int32_t cy = 500) {
    const std::optional<CPoint> end = HandEndPoint(cx, cy, angle, kHandLength);
    EXPECT_TRUE(end.has_value());
    return end ? CPoint{end->x - cx, end->y - cy} : CPoint{};
}

// Compares doubles with EXPECT_EQ on purpose: a hand's last pixel can hang on the final bit of its
// angle. Month 1 is already one step round, while weekday 1 is at zero.
TEST(HandAngleTest, StepsAndTheLastDayLandExactly) {
    EXPECT_EQ(MonthHandAngle(1), 30.0);
    EXPECT_EQ(MonthHandAngle(12), 360.0);
    EXPECT_EQ(WeekdayHandAngle(1), 0.0);
    EXPECT_EQ(WeekdayHandAngle(7), 308.57142857142856);
    EXPECT_EQ(360.0 / 7.0, 51.42857142857143);
    EXPECT_EQ(DayHandAngle(1, 28), 12.857142857142858);
    EXPECT_EQ(DayHandAngle(1, 29), 12.413793103448276);
    EXPECT_EQ(DayHandAngle(1, 30), 12.0);
    EXPECT_EQ(DayHandAngle(1, 31), 11.612903225806452);
    for (int dayCount = 28; dayCount <= 31; ++dayCount) {
        EXPECT_EQ(DayHandAngle(dayCount, dayCount), 360.0) << dayCount;
    }
}

// The offsets are not symmetric, because the sum is truncated. From centre 43, January's 43 -
// 21.65 = 21.35 becomes 21, so dy is -22, while May's 43 + 21.65 = 64.65 becomes 64, so dy is 21.
TEST(HandEndPointTest, MonthHands) {
    const COffsetCase cases[] = {
        {1, 12, -22}, {2, 21, -13},  {3, 25, 0},    {4, 21, 12},   {5, 12, 21},   {6, -1, 25},
        {7, -13, 21}, {8, -22, 12}, {9, -25, -1}, {10, -22, -13}, {11, -13, -22}, {12, 0, -25},
    };
    for (const COffsetCase& c : cases) {
        // 40 is the lowest centre at which June reaches 25 down;
        // HalfTurnRoundsTheSumBeforeTruncating covers the lower ones.
        for (const std::int32_t centre : {40, 43, 129, 215, 100000}) {
            EXPECT_EQ(EndOffset(MonthHandAngle(c.value), centre, centre), (CPoint{c.dx, c.dy}))
                << "month " << c.value << " centre " << centre;
        }
    }
}

// Weekday 1 at 0 degrees ends at dx -1, but December at 360 degrees ends at dx 0. The direction is
// the same; a tiny difference in the sum falls on either side of a whole number and truncation
// makes it a pixel.
TEST(HandEndPointTest, WeekdayHands) {
    const COffsetCase cases[] = {
        {1, -1, -25}, {2, 19, -16}, {3, 24, 5}, {4, 10, 22},
        {5, -11, 22}, {6, -25, 5},  {7, -20, -16},
    };
    for (const COffsetCase& c : cases) {
        EXPECT_EQ(EndOffset(WeekdayHandAngle(c.value)), (CPoint{c.dx, c.dy})) << "weekday " << c.value;
    }
}

TEST(HandEndPointTest, DayHands) {
    // Offsets by day count 28, 29, 30 and 31; days a month lacks are skipped.
    const struct {
        int day;
        CPoint offsets[4];
    } cases[] = {
        {1, {{5, -25}, {5, -25}, {5, -25}, {5, -25}}},
        {7, {{25, 0}, {24, -2}, {24, -3}, {24, -4}}},
        {8, {{24, 5}, {24, 4}, {24, 2}, {24, 1}}},
        {14, {{-1, 25}, {2, 24}, {5, 24}, {7, 23}}},
        {15, {{-6, 24}, {-3, 24}, {-1, 25}, {2, 24}}},
        {16, {{-11, 22}, {-8, 23}, {-6, 24}, {-3, 24}}},
        {21, {{-25, -1}, {-25, 4}, {-24, 7}, {-23, 11}}},
        {22, {{-25, -6}, {-25, -2}, {-25, 2}, {-25, 6}}},
        {23, {{-23, -11}, {-25, -7}, {-25, -3}, {-25, 1}}},
        {28, {{0, -25}, {-6, -25}, {-11, -23}, {-15, -21}}},
        {29, {{}, {0, -25}, {-6, -25}, {-10, -23}}},
        {30, {{}, {}, {0, -25}, {-6, -25}}},
        {31, {{}, {}, {}, {0, -25}}},
    };
    for (const auto& c : cases) {
        for (int dayCount = 28; dayCount <= 31; ++dayCount) {
            if (c.day > dayCount) {
                continue;
            }
            // Column 0 is a month of 28 days and column 3 one of 31. Day 7 of 28 is a quarter
            // turn, hence {25, 0}.
            EXPECT_EQ(EndOffset(DayHandAngle(c.day, dayCount)), c.offsets[dayCount - 28])
                << "day " << c.day << " of " << dayCount;
        }
    }
}

// Below zero, truncating and rounding down part ways: -44.5 must give -44, where rounding down
// would give -45.
TEST(HandEndPointTest, TruncatesTowardZeroForNegativeCoordinates) {
    // Month dial origin X = -100 puts the centre at x = -57; January ends at -44.500000...
    EXPECT_EQ(HandEndPoint(-57, 500, MonthHandAngle(1), kHandLength)->x, -44);
    // Origin Y = -40 puts the centre at y = 3; January ends at -18.65...
    EXPECT_EQ(HandEndPoint(500, 3, MonthHandAngle(1), kHandLength)->y, -18);
}

TEST(HandEndPointTest, HalfTurnRoundsTheSumBeforeTruncating) {
    // 33 - (-24.999999999999993) is 57.99999999999999 in doubles; from a centre y of 40 on the
    // sum rounds to a whole number.
    for (std::int32_t cy = 0; cy < 80; ++cy) {
        const std::optional<CPoint> end = HandEndPoint(500, cy, MonthHandAngle(6), kHandLength);
        ASSERT_TRUE(end);
        // Up to cy 39 the sum stays under 64, where doubles are fine enough to keep it just short
        // of whole. From 64 on they lie twice as far apart, so 40 + 24.999999999999993 becomes 65.
        EXPECT_EQ(end->y - cy, cy < 40 ? 24 : 25) << "centre y " << cy;
    }
}

TEST(DialPlacementTest, CornersAndCentresStepByThePitch) {
    EXPECT_EQ(DialCorner(0, 0, CDial::Month), (CPoint{0, 0}));
    EXPECT_EQ(DialCorner(0, 0, CDial::Day), (CPoint{86, 0}));
    EXPECT_EQ(DialCorner(0, 0, CDial::Weekday), (CPoint{172, 0}));
    EXPECT_EQ(DialCentre(0, 0, CDial::Month), (CPoint{43, 43}));
    EXPECT_EQ(DialCentre(0, 0, CDial::Day), (CPoint{129, 43}));
    EXPECT_EQ(DialCentre(0, 0, CDial::Weekday), (CPoint{215, 43}));
    EXPECT_EQ(DialCentre(-100, -40, CDial::Month), (CPoint{-57, 3}));
}

TEST(DialPlacementTest, PositionsPastThe32BitRangeHaveNone) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // The weekday corner adds 172, so this one lands exactly on the maximum and the next is one
    // past it.
    EXPECT_TRUE(DialCorner(kMax - 172, 0, CDial::Weekday));
    EXPECT_FALSE(DialCorner(kMax - 171, 0, CDial::Weekday));
    EXPECT_FALSE(DialCentre(kMax - 42, 0, CDial::Month));
    EXPECT_FALSE(DialCentre(0, kMax - 42, CDial::Month));
    EXPECT_TRUE(DialCentre(kMin, kMin, CDial::Month));
    // A centre that fits can still have an end that does not.
    EXPECT_FALSE(HandEndPoint(kMax - 10, 0, MonthHandAngle(3), kHandLength));
    EXPECT_FALSE(HandEndPoint(0, kMin + 10, MonthHandAngle(12), kHandLength));
    // March's hand adds 25 and ends exactly on the maximum, which still counts as in range.
    EXPECT_TRUE(HandEndPoint(kMax - 25, 0, MonthHandAngle(3), kHandLength));
}

}  // namespace

TEST(HandSegmentTest, EachDialTakesItsOwnFieldOfTheDate) {
    // 29 February 2024, a Thursday: February's hand, the last day's and Thursday's.
    const CDateFields date{2024, 2, 29, 5};
    // With the corner at (40, 40) the centres are 40 + 43 = 83, then 86 further for each dial. The
    // offsets are those of month 2, day 29 of 29 and weekday 5 in the tables above.
    const struct {
        CDial dial;
        CPoint centre;
        CPoint end;
    } cases[] = {
        {CDial::Month, {83, 83}, {83 + 21, 83 - 13}},
        {CDial::Day, {169, 83}, {169 + 0, 83 - 25}},
        {CDial::Weekday, {255, 83}, {255 - 11, 83 + 22}},
    };
    for (const auto& c : cases) {
        const std::optional<CHandSegment> hand =
            HandSegment(40, 40, c.dial, HandAngle(c.dial, date, DaysInMonth(2024, 2)));
        ASSERT_TRUE(hand) << static_cast<int>(c.dial);
        EXPECT_EQ(hand->centre, c.centre) << static_cast<int>(c.dial);
        EXPECT_EQ(hand->end, c.end) << static_cast<int>(c.dial);
    }
}

TEST(HandSegmentTest, NoSegmentWithoutACentreOrAnEnd) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    EXPECT_FALSE(HandSegment(kMax - 42, 0, CDial::Month, MonthHandAngle(1)));
    // Wednesday's hand ends 10 pixels right of its centre.
    EXPECT_FALSE(HandSegment(kMax - 172 - 43 - 9, 0, CDial::Weekday, WeekdayHandAngle(4)));
    // The centre is at the maximum less 10 and the exact reach is about 10.85, so the sum passes
    // the maximum by a fraction. It must be judged after truncation to be accepted.
    EXPECT_TRUE(HandSegment(kMax - 172 - 43 - 10, 0, CDial::Weekday, WeekdayHandAngle(4)));
}
