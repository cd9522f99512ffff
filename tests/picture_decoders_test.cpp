// SPDX-License-Identifier: MIT
// The setup's own JPEG and WebP decoders, through the copy that it makes: decoded at a smaller
// size, the copy is the one that gdk-pixbuf decodes whole, turns and scales, within what a
// scaled decode changes; a file that ends early and a picture past the bound are refused with
// the reason, never shown in part.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup/screen_copy.h"
#include "tests/desktop_test_support.h"
#include "tests/test_files.h"

namespace {

void MakePicture(const std::string& path, CSize size, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     CALENDAR_DIALS_SOURCE_DIR "/tests/setup/make_picture.py", path,
                                     std::to_string(size.width), std::to_string(size.height)};
    argv.insert(argv.end(), options.begin(), options.end());
    const CChildResult made = RunChild(argv, {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(made.exitCode, 0) << Describe(made);
}

// The copy as the setup made it before it decoded at scale: gdk-pixbuf decodes the whole
// picture, turns it as its orientation asks and scales it to the screen, one RGB triple per
// pixel.
std::vector<std::uint8_t> WholeDecodeScaled(const std::string& path, CSize screen) {
    GdkPixbuf* whole = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (whole == nullptr) {
        return {};
    }
    GdkPixbuf* turned = gdk_pixbuf_apply_embedded_orientation(whole);
    g_object_unref(whole);
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(turned, screen.width, screen.height, GDK_INTERP_BILINEAR);
    g_object_unref(turned);
    std::vector<std::uint8_t> rgb;
    const int channels = gdk_pixbuf_get_n_channels(scaled);
    for (int y = 0; y < screen.height; ++y) {
        const guint8* row =
            gdk_pixbuf_read_pixels(scaled) + std::ptrdiff_t{y} * gdk_pixbuf_get_rowstride(scaled);
        for (int x = 0; x < screen.width; ++x) {
            rgb.insert(rgb.end(), row + x * channels, row + x * channels + 3);
        }
    }
    g_object_unref(scaled);
    return rgb;
}

struct CDifference {
    int worst = 0;
    double mean = 0;
};

CDifference Compare(const CBitmap& copy, const std::vector<std::uint8_t>& rgb) {
    CDifference difference;
    std::int64_t total = 0;
    for (std::int32_t y = 0; y < copy.Height(); ++y) {
        for (std::int32_t x = 0; x < copy.Width(); ++x) {
            const CRgb pixel = copy.Pixel(x, y);
            const std::size_t at =
                (std::size_t(y) * std::size_t(copy.Width()) + std::size_t(x)) * 3;
            for (const int channel : {std::abs(pixel.r - rgb[at]), std::abs(pixel.g - rgb[at + 1]),
                                      std::abs(pixel.b - rgb[at + 2])}) {
                difference.worst = std::max(difference.worst, channel);
                total += channel;
            }
        }
    }
    difference.mean = double(total) / double(rgb.size());
    return difference;
}

TEST(PictureDecodersTest, TheCopyDecodedAtScaleIsTheOneDecodedWhole) {
    CTemporaryFolder folder;
    // Stretched to the screen, so that every pixel of the copy comes from the picture; the
    // pictures are wider than high, or turned by their orientation, so that a copy flipped or
    // turned the wrong way differs by far more than the tolerance.
    const struct {
        const char* name;
        CSize picture;
        std::vector<std::string> options;
        CSize screen;
    } cases[] = {
        // 3/8 of the stored size, 240 x 135, is the smallest at least 200 x 90.
        {"scaled.jpg", {640, 360}, {}, {200, 90}},
        // 5/8 for the height (251 x 177) in progressive scans.
        {"progressive.jpg", {401, 283}, {"--progressive"}, {100, 150}},
        // Stored upright at 360 x 640 and shown turned a quarter clockwise, or upside down.
        {"turned.jpg", {360, 640}, {"--orientation", "6"}, {200, 90}},
        {"mirrored.jpg", {360, 640}, {"--orientation", "5"}, {200, 90}},
        {"upside-down.jpg", {640, 360}, {"--orientation", "3"}, {200, 90}},
        // Larger than the picture: decoded whole and scaled up.
        {"larger.jpg", {300, 200}, {}, {600, 400}},
        // libwebp scales to the screen's size itself.
        {"scaled.webp", {640, 360}, {}, {200, 90}},
        {"lossy.webp", {640, 360}, {"--lossy"}, {211, 97}},
        // Smaller on one side only: decoded whole, then scaled.
        {"one-side.webp", {401, 283}, {"--lossy"}, {100, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        MakePicture(path, c.picture, c.options);
        const std::vector<std::uint8_t> whole = WholeDecodeScaled(path, c.screen);
        ASSERT_EQ(whole.size(), std::size_t(c.screen.width) * std::size_t(c.screen.height) * 3);
        const CPictureResult copy = DecodeAsShown(path, CFitMode::Stretch, c.screen);
        ASSERT_TRUE(copy) << copy.error();
        ASSERT_EQ(copy->Width(), c.screen.width);
        ASSERT_EQ(copy->Height(), c.screen.height);
        const CDifference difference = Compare(*copy, whole);
        EXPECT_LE(difference.worst, 6);
        EXPECT_LE(difference.mean, 1.0);
    }
}

TEST(PictureDecodersTest, AFileThatEndsEarlyOrAPicturePastTheBoundIsRefusedWithTheReason) {
    CTemporaryFolder folder;
    const struct {
        const char* name;
        CSize picture;
        std::vector<std::string> options;
        // The length that the file is cut to, as a share of its own; 0 keeps it whole.
        double kept;
        std::function<std::optional<CSize>(CSize)> sizeFor;
        const char* why;
    } cases[] = {
        {"cut.jpg", {640, 360}, {}, 0.5, {}, "the JPEG file ends before its picture does"},
        {"cut-progressive.jpg", {640, 360}, {"--progressive"}, 0.9, {},
         "the JPEG file ends before its picture does"},
        // Cut in the middle of its pixels, and just before its end.
        {"cut.webp", {640, 360}, {}, 0.5, {}, "the WebP file ends before its picture does"},
        {"cut-lossy.webp", {640, 360}, {"--lossy"}, 0.98, {},
         "the WebP file ends before its picture does"},
        {"wide.jpg", {20000, 8}, {}, 0, {},
         "it is 20000 x 8 pixels, and the setup decodes pictures of up to 16384 pixels a side"},
        {"shown-large.jpg", {300, 200}, {}, 0, [](CSize) { return CSize{16385, 100}; },
         "it would be shown at 16385 x 100 pixels, and the setup makes copies of up to 16384 "
         "pixels a side"},
        {"shown-large.webp", {300, 200}, {}, 0, [](CSize) { return CSize{100, 20000}; },
         "it would be shown at 100 x 20000 pixels, and the setup makes copies of up to 16384 "
         "pixels a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        MakePicture(path, c.picture, c.options);
        if (c.kept > 0) {
            std::vector<std::uint8_t> bytes = ReadWholeFile(path);
            bytes.resize(static_cast<std::size_t>(double(bytes.size()) * c.kept));
            WriteWholeFile(path, bytes);
        }
        if (c.sizeFor) {
            const CPictureResult copy = DecodePictureAt(path, c.sizeFor);
            ASSERT_FALSE(copy);
            EXPECT_EQ(copy.error(), c.why);
            continue;
        }
        // Whole, and at the size of a screen that it is scaled down to.
        const CPictureResult whole = DecodePicture(path);
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error(), c.why);
        const CPictureResult shown = DecodeAsShown(path, CFitMode::Zoom, {160, 90});
        ASSERT_FALSE(shown);
        EXPECT_EQ(shown.error(), c.why);
    }

    // A JPEG picture in one scan that lacks only its end marker is whole; one in several scans
    // could lack scans as well.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string path = (folder / "no-end.jpg").string();
        MakePicture(path, {640, 360},
                    progressive ? std::vector<std::string>{"--progressive"}
                                : std::vector<std::string>{});
        std::vector<std::uint8_t> bytes = ReadWholeFile(path);
        ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
        ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
        bytes.resize(bytes.size() - 2);
        WriteWholeFile(path, bytes);
        const CPictureResult copy = DecodeAsShown(path, CFitMode::Zoom, {160, 90});
        EXPECT_EQ(copy.has_value(), !progressive);
        if (progressive) {
            EXPECT_EQ(copy.error(), "the JPEG file ends before its picture does");
        }
    }
}

}  // namespace
