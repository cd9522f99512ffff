// SPDX-License-Identifier: MIT
#include "setup/blend.h"

#include <algorithm>

#include "setup/dial_set_record.h"
#include "setup/kept_originals.h"
#include "setup/setup_messages.h"
#include "setup/setup_state.h"
#include "setup/setup_system.h"

namespace {

// Lays the transparent pictures of a dial set over the wallpaper's pixels and writes the results
// as BMP files for the user. BlendDialSet settles the set, then runs BlendPicture for the shown
// picture and, for a pair of files, once more per style; the runs add to one outcome, and a
// failure ends the sequence. BlendPicture finds the original pixels, cuts out the piece under a
// dial and hands it to BlendOver, falling back to the set's plain pictures where something is not
// known. Kept pixels are written before the dial pictures, and the record of the set comes last.
std::string PngName(const std::string& bmpName) {
    return bmpName.substr(0, bmpName.rfind('.')) + ".png";
}

}  // namespace

CPixelFormat BlendedFormat(const CPixelFormat& wallpaper) {
    // A wallpaper of 4 bits a pixel gives 24-bit dials, while one of 8 bits keeps its format and
    // so its colour table.
    return wallpaper.IsIndexed() && wallpaper.bitCount < 8 ? CPixelFormat::Rgb24() : wallpaper;
}

std::optional<CBitmap> BlendOver(const CRgbaPicture& dial, const CBitmap& under) {
    // The size of the buffer is checked here because the loop below indexes it without a check: a
    // dial of 64 by 64 must bring 16384 bytes.
    if (under.Width() < dial.width || under.Height() < dial.height ||
        dial.rgba.size() != std::size_t(dial.width) * std::size_t(dial.height) * 4) {
        return std::nullopt;
    }
    const CPixelFormat format = BlendedFormat(under.Format());
    std::vector<CRgb> palette;
    if (format.IsIndexed()) {
        palette.assign(under.Palette().begin(), under.Palette().end());
    }
    std::optional<CBitmap> blended = CBitmap::Create(dial.width, dial.height, format, palette);
    if (!blended) {
        return std::nullopt;
    }
    // Stored values mean the same in both pictures only when the formats match; with a 4-bit
    // picture under a 24-bit result they would be table indexes written as colours.
    const bool same = format == under.Format();
    for (std::int32_t y = 0; y < dial.height; ++y) {
        for (std::int32_t x = 0; x < dial.width; ++x) {
            const std::uint8_t* pixel = &dial.rgba[(std::size_t(y) * dial.width + x) * 4];
            const unsigned cover = pixel[3];
            // Copying the stored value avoids a trip through RGB, which could pick another index
            // where a colour table holds the same colour twice.
            if (cover == 0 && same) {
                blended->SetRawPixel(x, y, under.RawPixel(x, y));
                continue;
            }
            const CRgb below = under.Pixel(x, y);
            // Weighs the two colours by the dial's alpha, which must not be multiplied into them
            // beforehand. Adding 127 rounds to the nearest value: 10 over 11 with a cover of 100
            // gives 1000 + 1705 + 127 = 2832, and 2832 / 255 is 11, where plain division would
            // give 10.
            auto over = [cover](unsigned top, unsigned bottom) {
                return static_cast<std::uint8_t>((top * cover + bottom * (255 - cover) + 127) /
                                                 255);
            };
            blended->SetPixel(
                x, y, {over(pixel[0], below.r), over(pixel[1], below.g), over(pixel[2], below.b)});
        }
    }
    return blended;
}

namespace {

// Blends the set for one picture into `folders.settings`, telling what it did under `label`.
void BlendPicture(IPlatform& platform, const CCheck& check, const CUserFolders& folders,
                  const CLastStamp& last, const std::optional<std::string>& set,
                  const std::string& label, CBlendOutcome& outcome) {
    auto say = [&](const std::string& text) { outcome.lines.push_back(label + text); };
    if (!MakeFolders(folders.settings)) {
        say(_("cannot make the folder ") + folders.settings);
        outcome.failed = true;
        return;
    }
    // The caller must pass a set that holds a value, as it is read here without a test;
    // BlendDialSet returns early when there is none.
    const std::string setFolder = DialSetFolder(check.programFolder, *set);

    // The plain set, with the reason, where the picture under the dials is not known.
    auto plain = [&](const std::string& why) -> void {
        // The record is written only after the copy succeeded, so it does not name a set whose
        // pictures are not there. A fallback that works counts as written, not as failed, and
        // BlendDialSet goes on to the other pictures.
        if (!CopyPlainSet(check, folders, *set) || !RecordPlainSet(folders, *set, why)) {
            say(_("cannot copy the ") + *set + _(" dial pictures to ") + folders.settings);
            outcome.failed = true;
            return;
        }
        outcome.wrote = true;
        say(why + _(", so the plain ") + *set + _(" dial pictures are in ") + folders.settings);
        return;
    };
    if (!check.wallpaper || !check.origin) {
        return plain(_("there is no wallpaper or no placement to blend the dials onto"));
    }
    COriginalOrWhy found = FindOriginal(platform, check, folders, last);
    if (!found.original) {
        return plain(found.why);
    }
    COriginal& original = *found.original;

    std::vector<std::pair<std::string, CRgbaPicture>> dials;
    // Several pictures can belong to one dial, so a dial's size is the widest width and the
    // tallest height among them: 60 by 64 and 64 by 50 make 64 by 64. The strip is then large
    // enough for whichever is shown.
    CSize sizes[3] = {};
    for (const std::string& name : DialPictureNames()) {
        std::optional<CRgbaPicture> dial = LoadRgbaPicture(setFolder + PngName(name));
        if (!dial) {
            return plain(_("the set's picture ") + setFolder + PngName(name) +
                         _(" with its transparency cannot be read"));
        }
        const auto index = static_cast<std::size_t>(DialOfPicture(name));
        sizes[index] = {std::max(sizes[index].width, dial->width),
                        std::max(sizes[index].height, dial->height)};
        dials.emplace_back(name, std::move(*dial));
    }
    const CDialOrigin origin = *check.origin;
    const CPixelArea strip = AreaOfDials(origin.x, origin.y, sizes);
    const std::optional<CBitmap> under = original.Under(strip);
    if (!under) {
        // The program stamps the plain pictures here from now on, over pixels already its own.
        if (found.stampedInPlace) {
            // The place is recorded without pixels, which marks what lies there as unknown, so
            // that a later run does not take stamped dials for the original picture.
            original.AddPlace({strip, std::nullopt});
            WritePlaces(folders, *check.wallpaper, original);
        }
        return plain(_("calendar-dials stamped ") + *check.wallpaper +
                     WithSetupCommand(_(
                         " before the setup kept the picture under the dials there, so it is not "
                         "known (choose a copy of the picture that was never stamped as the "
                         "wallpaper, then run calendar-dials-setup --blend)")));
    }

    // The blended pictures are gathered in memory first, so that a dial that cannot be laid still
    // leads to the plain set before a file of the blend has been written.
    std::vector<std::pair<std::string, CBitmap>> blendedPictures;
    for (const auto& [name, dial] : dials) {
        const auto index = static_cast<std::int64_t>(DialOfPicture(name));
        // Dials stand side by side at a fixed pitch, so the third one, index 2, starts two pitches
        // into the strip.
        const std::int64_t left = index * kDialPitch;
        // Taking the strip's format and colour table lets the loop copy stored values without
        // converting them.
        std::optional<CBitmap> below =
            CBitmap::Create(dial.width, dial.height, under->Format(),
                            {under->Palette().begin(), under->Palette().end()});
        if (!below) {
            return plain(_("the dial picture ") + name + _(" is too large"));
        }
        for (std::int32_t y = 0; y < dial.height; ++y) {
            for (std::int32_t x = 0; x < dial.width; ++x) {
                // Guards against reading outside the strip; a pixel beyond it keeps the value that
                // the new bitmap began with.
                if (left + x < under->Width() && y < under->Height()) {
                    below->SetRawPixel(x, y,
                                       under->RawPixel(static_cast<std::int32_t>(left + x), y));
                }
            }
        }
        std::optional<CBitmap> blended = BlendOver(dial, *below);
        if (!blended) {
            return plain(_("the dial picture ") + name + _(" cannot be laid onto the picture"));
        }
        blendedPictures.emplace_back(name, std::move(*blended));
    }
    // A BMP wallpaper is stamped in place: its pixels under the dials are kept before any
    // picture made for them is written, so that no run can stamp them unkept.
    if (found.stampedInPlace) {
        // A place that is already covered is not added again; a new one takes its pixels from the
        // original as found, not from the file, which may carry dials by now.
        if (!original.Covers(strip)) {
            original.AddPlace({strip, original.Under(strip)});
        }
        if (!WritePlaces(folders, *check.wallpaper, original)) {
            say(_("cannot keep the picture under the dials in ") + folders.data +
                kUnderDialsFolderName + _(", so the dial pictures stay as they were"));
            outcome.failed = true;
            return;
        }
    }
    for (const auto& [name, blended] : blendedPictures) {
        if (!WriteBmpStateFile(folders.settings + name, blended)) {
            say(_("cannot write the blended ") + folders.settings + name);
            outcome.failed = true;
            return;
        }
    }
    // Reached only when the whole set was written; the placement goes into the record because the
    // pictures fit the wallpaper at that spot alone.
    RecordBlendedSet(folders, *set, *check.wallpaper, origin);
    outcome.wrote = true;
    say(_("the ") + *set + _(" dial pictures in ") + folders.settings + _(" are laid onto ") +
        *check.wallpaper + _(" at ") + std::to_string(origin.x) + ", " + std::to_string(origin.y));
}

}  // namespace

CBlendOutcome BlendDialSet(IPlatform& platform, const CCheck& check, const CUserFolders& folders,
                           const CLastStamp& last, const std::optional<std::string>& wanted) {
    CBlendOutcome outcome;
    // A set named by the caller wins over the one that the user's pictures came from.
    const std::optional<std::string> set = wanted ? wanted : CurrentSet(check, folders);
    if (!set) {
        outcome.lines.push_back(
            _("blend: ") + _("the dial pictures in ") + folders.settings +
            _(" are your own, not a set's; they stay as they are (--dial-set light or dark "
              "blends a set)"));
        return outcome;
    }
    BlendPicture(platform, check, folders, last, set, _("blend: "), outcome);
    if (outcome.failed || check.plan.pairStyle.empty()) {
        return outcome;
    }
    // Of a pair of two files, each picture gets dials of its own, laid onto its own pixels, in
    // the folder of its style; the user's folder keeps the shown picture's for a run that finds
    // the setting a single picture again.
    std::vector<std::pair<const CCheck*, const CLastStamp*>> pictures = {{&check, &last}};
    for (std::size_t k = 0; k < check.otherPictures.size(); ++k) {
        const CCheck& other = check.otherPictures[k];
        // The same test as in OtherStampedPicture, so the two must change together. A picture that
        // names the shown file has no pixels of its own to blend onto.
        if (!other.sameAsShown && other.pictureIsBmp && !other.plan.stop) {
            // The stamps in `last.others` are matched to the pictures by position, so both lists
            // must keep one order; a picture past the end of the stamps gets null.
            pictures.emplace_back(&other, k < last.others.size() ? &last.others[k] : nullptr);
        }
    }
    // Serves a picture without a stamp of its own: it carries the shown picture's placement and
    // otherwise the defaults.
    CLastStamp unknown;
    unknown.origin = check.origin;
    for (const auto& [picture, stamped] : pictures) {
        // The shown picture is told apart by its address, since its style comes from the plan and
        // the others' from their facts.
        const std::string style = picture == &check ? check.plan.pairStyle : picture->facts.style;
        const CUserFolders own{StyleDialsFolder(folders.settings, style), folders.data};
        if (own.settings.empty()) {
            continue;
        }
        BlendPicture(platform, *picture, own, stamped ? *stamped : unknown, set,
                     _("blend") + std::string(" (") + style + _(" style") + ")" + _(": "), outcome);
        if (outcome.failed) {
            break;
        }
    }
    return outcome;
}
