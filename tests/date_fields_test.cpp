// SPDX-License-Identifier: MIT
#include "dials/date_fields.h"

#include <gtest/gtest.h>

namespace {

// Checks month lengths against the century rule: 1900 and 2100 divide by 100 but not by 400 and
// get 28 days, while 2000 and 2400 get 29; year -4 counts as leap too.
TEST(DaysInMonthTest, FollowsTheGregorianRule) {
    const struct {
        int year;
        int month;
        int days;
    } cases[] = {
        {2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2100, 2, 28}, {2400, 2, 29},
        {2023, 1, 31}, {2023, 3, 31}, {2023, 4, 30}, {2023, 5, 31}, {2023, 6, 30}, {2023, 7, 31},
        {2023, 8, 31}, {2023, 9, 30}, {2023, 10, 31}, {2023, 11, 30}, {2023, 12, 31}, {-4, 2, 29},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
}

}  // namespace
