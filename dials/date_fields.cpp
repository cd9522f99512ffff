// SPDX-License-Identifier: MIT
#include "dials/date_fields.h"

// Only February looks at the year: 1900 gets 28 days, 2000 gets 29. A month outside 1 to 12 gets
// 31.
int DaysInMonth(int year, int month) {
    switch (month) {
        case 2:
            if (year % 4 == 0 && year % 100 != 0) {
                return 29;
            }
            return year % 400 != 0 ? 28 : 29;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
    }
}
