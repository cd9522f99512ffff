// SPDX-License-Identifier: MIT
#include "dials/hand_geometry.h"

#include <cmath>
#include <limits>

namespace {

// These constants, the order of the operations below and truncation toward zero decide on
// which pixel each hand ends; the short pi is deliberate and moves the hands that lie on an
// axis by one pixel. The build forbids fused or widened floating-point operations.
constexpr double kDegreesPerMonth = 30.0;
constexpr double kFullTurn = 360.0;
constexpr double kDegreesPerWeekday = 51.42857142857143;
constexpr double kQuarterTurn = 90.0;
constexpr double kPi = 3.1415927;
constexpr double kHalfTurn = 180.0;

bool FitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// The bounds are tested on the truncated value, so 2147483647.5 still fits. The test is negated so
// that a NaN, which fails every comparison, is rejected before the cast.
std::optional<std::int64_t> TruncateToInt32(double value) {
    const double truncated = std::trunc(value);
    if (!(truncated >= std::numeric_limits<std::int32_t>::min() &&
          truncated <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}

}  // namespace

std::optional<CPoint> DialCorner(std::int32_t originX, std::int32_t originY, CDial dial) {
    const std::int64_t x =
        std::int64_t{originX} + std::int64_t{kDialPitch} * static_cast<int>(dial);
    // Only x needs the test, since originY is passed on unchanged from a 32-bit value.
    if (!FitsInt32(x)) {
        return std::nullopt;
    }
    return CPoint{x, originY};
}

std::optional<CPoint> DialCentre(std::int32_t originX, std::int32_t originY, CDial dial) {
    const std::optional<CPoint> corner = DialCorner(originX, originY, dial);
    if (!corner) {
        return std::nullopt;
    }
    const CPoint centre{corner->x + kDialCentreOffset, corner->y + kDialCentreOffset};
    // The corner fits 32 bits, but adding 43 can still leave the range. HandSegment relies on this
    // test when it narrows the centre.
    if (!FitsInt32(centre.x) || !FitsInt32(centre.y)) {
        return std::nullopt;
    }
    return centre;
}

double MonthHandAngle(int month) {
    return month * kDegreesPerMonth;
}

// dayCount must not be zero. The last day of a month comes round to about 360 degrees, straight
// up; day 7 of 28 points at about 90.
double DayHandAngle(int day, int dayCount) {
    const double step = kFullTurn / dayCount;
    return day * step;
}

// Counting from zero puts Sunday at 12 o'clock, whereas month 1 already stands one step past it.
double WeekdayHandAngle(int weekday) {
    return (weekday - 1) * kDegreesPerWeekday;
}

std::optional<CPoint> HandEndPoint(std::int32_t centreX, std::int32_t centreY, double angle,
                                   std::int32_t length) {
    // Turns degrees clockwise from 12 o'clock into degrees anticlockwise from 3 o'clock, as cos
    // and sin expect: 90 becomes 0, so March points right.
    const double a = kQuarterTurn - angle;
    double t = a * kPi;
    t = t / kHalfTurn;
    const double lengthAsDouble = length;
    const double xOffset = std::cos(t) * lengthAsDouble;
    // The centre is added before truncation, so the cut is toward the picture's zero and not
    // toward the centre. For June and centre 43 the offset is about -0.0000006, which gives 42.
    const std::optional<std::int64_t> x = TruncateToInt32(xOffset + centreX);
    const double yOffset = std::sin(t) * lengthAsDouble;
    // Rows count downward, so a positive sine is subtracted to move the end up.
    const std::optional<std::int64_t> y = TruncateToInt32(centreY - yOffset);
    if (!x || !y) {
        return std::nullopt;
    }
    return CPoint{*x, *y};
}

double HandAngle(CDial dial, const CDateFields& date, int dayCount) {
    switch (dial) {
        case CDial::Month:
            return MonthHandAngle(date.month);
        case CDial::Day:
            return DayHandAngle(date.day, dayCount);
        case CDial::Weekday:
            return WeekdayHandAngle(date.weekday);
    }
    // Reached only by a value that is none of the three dials.
    return 0.0;
}

std::optional<CHandSegment> HandSegment(std::int32_t originX, std::int32_t originY, CDial dial,
                                        double angle) {
    const std::optional<CPoint> centre = DialCentre(originX, originY, dial);
    if (!centre) {
        return std::nullopt;
    }
    const std::optional<CPoint> end =
        HandEndPoint(static_cast<std::int32_t>(centre->x), static_cast<std::int32_t>(centre->y),
                     angle, kHandLength);
    if (!end) {
        return std::nullopt;
    }
    return CHandSegment{*centre, *end};
}
