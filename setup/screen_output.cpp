// SPDX-License-Identifier: MIT
#include "setup/screen_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Returns a copy, so the result does not depend on the list staying alive.
std::optional<CScreenOutput> PickScreenOutput(const std::vector<CScreenOutput>& outputs,
                                              const std::optional<std::string>& name) {
    if (name) {
        const auto named = std::ranges::find(outputs, *name, &CScreenOutput::name);
        // A name that is not found ends the search here; falling back to the primary output would
        // put the dials on a screen that was not asked for.
        return named != outputs.end() ? std::optional(*named) : std::nullopt;
    }
    const auto primary = std::ranges::find(outputs, true, &CScreenOutput::primary);
    if (primary != outputs.end()) {
        return *primary;
    }
    return outputs.empty() ? std::nullopt : std::optional(outputs.front());
}

std::optional<CScreenView> ViewOnOutput(CFitMode fit, CSize picture,
                                        const std::vector<CScreenOutput>& outputs,
                                        const CScreenOutput& output) {
    // In the other modes the output's position plays no part, only its size.
    if (fit != CFitMode::Span) {
        return ViewOnScreen(fit, picture, output.size);
    }
    // Outputs are matched by name alone; position and size are not compared.
    const bool known = std::ranges::any_of(
        outputs, [&output](const CScreenOutput& each) { return each.name == output.name; });
    if (!known) {
        return std::nullopt;
    }
    // The desktop that the picture spans is the smallest rectangle around every output.
    std::int64_t left = output.position.x;
    std::int64_t top = output.position.y;
    std::int64_t right = left + output.size.width;
    std::int64_t bottom = top + output.size.height;
    // The bounds start from the output itself and only grow. 1920 x 1080 at (0, 0) beside 2560 x
    // 1440 at (1920, 0) gives 4480 x 1440. Positions may be negative, so left and top need not be
    // 0.
    for (const CScreenOutput& each : outputs) {
        left = std::min(left, each.position.x);
        top = std::min(top, each.position.y);
        right = std::max(right, each.position.x + each.size.width);
        bottom = std::max(bottom, each.position.y + each.size.height);
    }
    // CSize holds 32-bit sides, so a wider span must be refused before the casts below narrow it.
    if (right - left > INT32_MAX || bottom - top > INT32_MAX) {
        return std::nullopt;
    }
    std::optional<CScreenView> view = ViewOnScreen(
        fit, picture,
        {static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)});
    if (!view) {
        return std::nullopt;
    }
    // The same picture, seen from the output's own top-left corner.
    view->offsetX -= static_cast<double>(output.position.x - left);
    // Only the offsets move; the scale stays that of the whole desktop. For the output at (1920,
    // 0) above, offsetX drops by 1920.
    view->offsetY -= static_cast<double>(output.position.y - top);
    // Only whole pixels count as shown; a hair of slack keeps an exact fit whole.
    constexpr double kSlack = 1e-9;
    // The limits are the range that the whole desktop shows, so an output can only narrow it.
    auto whole = [](double from, double to, std::int64_t low, std::int64_t high) {
        const auto first = static_cast<std::int64_t>(std::ceil(from - kSlack));
        const auto last = static_cast<std::int64_t>(std::floor(to + kSlack));
        return std::pair(std::clamp(first, low, high), std::clamp(last, low, high));
    };
    // A 4480 x 1440 picture on that desktop has scale 1, so the second output shows columns 1920
    // to 4480.
    const auto [shownLeft, shownRight] =
        whole(-view->offsetX / view->scaleX, (output.size.width - view->offsetX) / view->scaleX,
              view->shown.left, view->shown.right);
    const auto [shownTop, shownBottom] =
        whole(-view->offsetY / view->scaleY, (output.size.height - view->offsetY) / view->scaleY,
              view->shown.top, view->shown.bottom);
    // An output that holds no whole picture pixel gets its ends crossed: 2.3 to 2.8 rounds to 3
    // and 2. Raising the end to the start makes that an empty area instead of a negative one.
    view->shown = {shownLeft, shownTop, std::max(shownLeft, shownRight),
                   std::max(shownTop, shownBottom)};
    return view;
}

std::string OutputText(const CScreenOutput& output) {
    return output.name + ", " + std::to_string(output.size.width) + " x " +
           std::to_string(output.size.height) + (output.primary ? ", primary" : "");
}
