// SPDX-License-Identifier: MIT
#include "settings/settings_preview.h"

#include <cmath>

#include "app/pass_plan.h"
#include "app/placement_file.h"
#include "dials/composition.h"
#include "setup/blend.h"
#include "setup/kept_originals.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_copy.h"
#include "setup/setup_check.h"
#include "setup/setup_messages.h"

namespace {

// The canvas's pixels under a picture of `size` at (x, y), black off the canvas: what a blend
// lays the dial onto.
std::optional<CBitmap> Under(const CBitmap& canvas, std::int64_t x, std::int64_t y, CSize size) {
    std::optional<CBitmap> under =
        CBitmap::Create(size.width, size.height, CPixelFormat::Rgb24(), {});
    if (!under) {
        return std::nullopt;
    }
    for (std::int32_t row = 0; row < size.height; ++row) {
        for (std::int32_t column = 0; column < size.width; ++column) {
            // Added in 64 bits, since the place can lie off the canvas on any side; only
            // coordinates found inside it are narrowed back.
            const std::int64_t at = x + column;
            const std::int64_t line = y + row;
            if (at >= 0 && line >= 0 && at < canvas.Width() && line < canvas.Height()) {
                under->SetPixel(column, row,
                                canvas.Pixel(static_cast<std::int32_t>(at),
                                             static_cast<std::int32_t>(line)));
            }
        }
    }
    return under;
}

// Swaps everything from the last dot on, so that set/day.bmp gives set/day.png. Without a dot,
// rfind returns npos, substr keeps the whole path and .png is added to it.
std::string PngOf(const std::string& bmpPath) {
    return bmpPath.substr(0, bmpPath.rfind('.')) + ".png";
}

// The part of a picture that spans every output which falls on one output of that size, pixel
// for pixel as the view maps it, black where the picture does not reach.
std::optional<CBitmap> PartOnOutput(const CBitmap& picture, const CScreenView& view, CSize screen) {
    // The bound is checked before memory for the screen's size is asked for.
    if (!IsWithinPictureBound(screen)) {
        return std::nullopt;
    }
    std::optional<CBitmap> part =
        CBitmap::Create(screen.width, screen.height, CPixelFormat::Rgb24(), {});
    // A scale of zero would divide by zero in the lines below, and a negative one would mirror the
    // picture.
    if (!part || view.scaleX <= 0 || view.scaleY <= 0) {
        return std::nullopt;
    }
    for (std::int32_t y = 0; y < screen.height; ++y) {
        // Maps the centre of a screen row back to a picture row: with scaleY 0.5 and offsetY 0,
        // row 3 gives floor(3.5 / 0.5) = 7. Floor puts a position just above the picture at -1,
        // where a plain cast would make it row 0.
        const double from = std::floor((y + 0.5 - view.offsetY) / view.scaleY);
        if (from < 0 || from >= picture.Height()) {
            continue;
        }
        for (std::int32_t x = 0; x < screen.width; ++x) {
            const double at = std::floor((x + 0.5 - view.offsetX) / view.scaleX);
            if (at >= 0 && at < picture.Width()) {
                part->SetPixel(
                    x, y,
                    picture.Pixel(static_cast<std::int32_t>(at), static_cast<std::int32_t>(from)));
            }
        }
    }
    return part;
}

// The preview's picture for a screen of that size that shows the picture so.
std::optional<CPreviewBase> BaseOnScreen(const CCheck& check, const CUserFolders& folders,
                                         const std::optional<CSize>& screen,
                                         const std::optional<CScreenView>& view) {
    if (!check.wallpaper) {
        return std::nullopt;
    }
    // True only where the screen, its view and the fit mode are all known. A branch below that
    // cannot decode its picture falls through to the next, down to the whole picture without a
    // view.
    const bool fitted = screen && view && check.facts.fit != CFitMode::Unknown;
    if (IsOurConvertedCopy(check, folders) && check.pictureSize) {
        // The copy made again from its original at its own size, as the setup makes it; the
        // screen shows it one for one where it is the screen's size.
        const std::optional<std::string> original =
            ReadStateFile(SourceRecordPath(*check.wallpaper), kMaxRecordBytes);
        if (original && !original->empty()) {
            CPictureResult copy = DecodeCopy(*original, check.facts.fit, check.pictureSize);
            if (copy) {
                // The view describes the copy only if the copy has exactly the screen's size;
                // otherwise positions stay in the copy's own pixels.
                const bool oneForOne = fitted && check.pictureSize == screen;
                return CPreviewBase{std::move(*copy), oneForOne ? view : std::nullopt};
            }
        }
    }
    // A picture that spans several outputs shows on each only the part at that output's place.
    if (fitted && check.facts.fit == CFitMode::Span && check.outputs.size() > 1) {
        CPictureResult picture = DecodePicture(*check.wallpaper);
        if (picture) {
            std::optional<CBitmap> part = PartOnOutput(*picture, *view, *screen);
            if (part) {
                return CPreviewBase{std::move(*part), view};
            }
        }
    }
    if (fitted) {
        CPictureResult shown = DecodeAsShown(*check.wallpaper, check.facts.fit, *screen);
        if (shown) {
            return CPreviewBase{std::move(*shown), view};
        }
    }
    // The picture at its own size, with no view, so that ComposePreview takes the placement's
    // coordinates unscaled.
    CPictureResult picture = DecodePicture(*check.wallpaper);
    if (!picture) {
        return std::nullopt;
    }
    return CPreviewBase{std::move(*picture), std::nullopt};
}

}  // namespace

std::optional<CPreviewBase> MakePreviewBase(const CCheck& check, const CUserFolders& folders) {
    return BaseOnScreen(check, folders, check.screen, check.view);
}

std::optional<CPreviewBase> MakePreviewBase(const CCheck& check, const CUserFolders& folders,
                                            const CScreenOutput& output) {
    const CScreenSeen seen = SeenOnOutput(check, output);
    return BaseOnScreen(check, folders, seen.screen, seen.view);
}

// Works in three stages: it loads the three dial pictures, settles where the month dial's corner
// goes, then draws dials and hands on a copy of the base. An empty result means that the canvas
// could not be created; failures after that return the bare base picture with the reason in why
// and dialsShown false.
std::optional<CPreview> ComposePreview(IPlatform& platform, const CCheck& check,
                                       const CPreviewBase& base, const CChoices& choices,
                                       const CDateFields& date) {
    std::optional<CBitmap> canvas =
        CBitmap::Create(base.canvas.Width(), base.canvas.Height(), CPixelFormat::Rgb24(), {});
    if (!canvas) {
        return std::nullopt;
    }
    // The stored bytes are copied as they are, so the base must be in the canvas's 24-bit format
    // too.
    std::ranges::copy(base.canvas.Pixels(), canvas->Pixels().begin());
    CPreview preview{std::move(*canvas), false, {}};

    const int dayCount = DaysInMonth(date.year, date.month);
    // The day dial's file is picked by the length of the month.
    const std::string names[3] = {kMonthDialName, DayDialName(dayCount), kWeekdayDialName};
    CBitmap* pictures[3] = {};
    std::optional<CBitmap> loaded[3];
    CSize sizes[3];
    for (int index = 0; index < 3; ++index) {
        const std::string path =
            choices.dialSet ? DialSetFolder(check.programFolder, *choices.dialSet) + names[index]
                            : platform.CompanionFile(check.programFolder, names[index]);
        CPlanResult<CDialPicture> picture = LoadDialPicture(platform, path);
        if (!picture) {
            preview.why = PlanErrorText(picture.error());
            return preview;
        }
        // The bitmaps stay in loaded until the function returns, because pictures only points to
        // them.
        loaded[index] = std::move(picture->bitmap);
        pictures[index] = &*loaded[index];
        sizes[index] = {pictures[index]->Width(), pictures[index]->Height()};
    }

    // Where the month dial's corner lands on the canvas: at the chosen corner of the part that
    // the picture covers, or where the placement puts it on the picture.
    const CPixelArea whole{0, 0, preview.canvas.Width(), preview.canvas.Height()};
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (choices.corner) {
        CPixelArea covered = base.view ? OnScreen(*base.view, base.view->shown) : whole;
        // Clipped to the canvas: a picture that overhangs a 1920 pixel wide screen by 100 on each
        // side covers -100 to 2020, and the corner has to come from 0 to 1920.
        covered = {std::max(covered.left, whole.left), std::max(covered.top, whole.top),
                   std::min(covered.right, whole.right), std::min(covered.bottom, whole.bottom)};
        const std::optional<CPoint> corner =
            OriginAtCorner(covered, *choices.corner, choices.margin, sizes);
        if (!corner) {
            preview.why = _("the dials with a margin of ") + std::to_string(choices.margin) +
                          _(" do not fit on the screen");
            return preview;
        }
        x = corner->x;
        y = corner->y;
    } else if (check.origin) {
        x = check.origin->x;
        y = check.origin->y;
        // The placement counts in picture pixels and the view turns it into canvas pixels: with
        // scaleX 0.5 and offsetX 10, an origin at 300 lands at 160.
        if (base.view) {
            x = std::llround(check.origin->x * base.view->scaleX + base.view->offsetX);
            y = std::llround(check.origin->y * base.view->scaleY + base.view->offsetY);
        }
    } else {
        preview.why = _("the placement of the dials is not known");
        return preview;
    }
    // The drawing calls take 32-bit positions, so a value that the casts below would change is
    // turned away first.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) {
        preview.why = _("the dials lie off the screen");
        return preview;
    }
    const auto originX = static_cast<std::int32_t>(x);
    const auto originY = static_cast<std::int32_t>(y);

    static constexpr CDial kDials[3] = {CDial::Month, CDial::Day, CDial::Weekday};
    for (int index = 0; index < 3; ++index) {
        const CBitmap* picture = pictures[index];
        std::optional<CBitmap> blended;
        // Blending needs the set's PNG beside its bitmap. If any step fails, blended stays empty
        // and the plain picture is drawn instead.
        if (choices.blend && choices.dialSet) {
            const std::optional<CPoint> corner = DialCorner(originX, originY, kDials[index]);
            const std::optional<CRgbaPicture> round = LoadRgbaPicture(
                PngOf(DialSetFolder(check.programFolder, *choices.dialSet) + names[index]));
            if (corner && round) {
                // Taken from the canvas as it stands, with the dials of earlier passes already on
                // it.
                const std::optional<CBitmap> under =
                    Under(preview.canvas, corner->x, corner->y, {round->width, round->height});
                if (under) {
                    blended = BlendOver(*round, *under);
                }
            }
            if (blended) {
                picture = &*blended;
            }
        }
        CopyDial(preview.canvas, *picture, originX, originY, kDials[index]);
    }
    // The hands go last, or the dials would cover them.
    DrawHands(preview.canvas, originX, originY, date, dayCount);
    preview.dialsShown = whole.Meets(AreaOfDials(originX, originY, sizes));
    // The canvas is returned even when the dials miss it, with the reason beside it.
    if (!preview.dialsShown) {
        preview.why = _("the dials lie off the screen");
    }
    return preview;
}

// Packs the pixels row by row from row 0, with no padding at the row ends: a 2 by 2 picture gives
// 12 bytes.
std::vector<std::uint8_t> PackedRgb(const CBitmap& bitmap) {
    std::vector<std::uint8_t> bytes;
    // Widened before multiplying, as the product could overflow 32 bits.
    bytes.reserve(std::size_t(bitmap.Width()) * std::size_t(bitmap.Height()) * 3);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const CRgb pixel = bitmap.Pixel(x, y);
            bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b});
        }
    }
    return bytes;
}
