// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The local calendar date of one instant.
struct CDateFields {
    int year = 0;
    int month = 0;    // 1 to 12, 1 = January.
    int day = 0;      // 1 to 31.
    int weekday = 0;  // 1 to 7, 1 = Sunday.
};

// The number of days in a month of the Gregorian calendar, 28 to 31; month is 1 to 12.
int DaysInMonth(int year, int month);
