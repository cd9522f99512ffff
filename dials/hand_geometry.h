// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "dials/date_fields.h"
#include "raster/line.h"

// The layout of the three dials, in pixels.
inline constexpr std::int32_t kDialPitch = 86;
inline constexpr std::int32_t kDialCentreOffset = 43;
inline constexpr std::int32_t kHandLength = 25;

enum class CDial { Month = 0, Day = 1, Weekday = 2 };

// The top-left corner of a dial and the centre its hand turns about, for the month dial's
// corner at (originX, originY). Sums that leave the 32-bit range have no position.
std::optional<CPoint> DialCorner(std::int32_t originX, std::int32_t originY, CDial dial);
std::optional<CPoint> DialCentre(std::int32_t originX, std::int32_t originY, CDial dial);

// Hand directions in degrees clockwise from 12 o'clock.
double MonthHandAngle(int month);
double DayHandAngle(int day, int dayCount);
double WeekdayHandAngle(int weekday);

// The pixel where a hand of the given length ends. Empty when the end lies outside the 32-bit
// range.
std::optional<CPoint> HandEndPoint(std::int32_t centreX, std::int32_t centreY, double angle,
                                   std::int32_t length);

// The angle of a dial's hand for a date whose month has dayCount days.
double HandAngle(CDial dial, const CDateFields& date, int dayCount);

// A hand as it is drawn: from its dial's centre to its end point. Empty when either lies
// outside the 32-bit range, and then no hand is drawn.
struct CHandSegment {
    CPoint centre;
    CPoint end;
};
std::optional<CHandSegment> HandSegment(std::int32_t originX, std::int32_t originY, CDial dial,
                                        double angle);
