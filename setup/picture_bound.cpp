// SPDX-License-Identifier: MIT
#include "setup/picture_pixbuf.h"

// Accepts sides from 1 to kMaxPictureSide inclusive: 16384 passes, 0 or 16385 fails.
bool IsWithinPictureBound(CSize size) {
    return size.width > 0 && size.height > 0 && size.width <= kMaxPictureSide &&
           size.height <= kMaxPictureSide;
}
