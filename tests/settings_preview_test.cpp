// SPDX-License-Identifier: MIT
// The settings window's preview: the dials drawn by the program's own composition where the
// placement or the chosen corner puts them on the screen, from the chosen set's pictures, laid
// onto the picture for a blend, and nothing where they cannot go.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/calendar_dials_app.h"
#include "app/placement_file.h"
#include "app/platform_posix.h"
#include "dials/hand_geometry.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "settings/settings_preview.h"
#include "setup/picture_pixbuf.h"
#include "setup/setup_state.h"
#include "support/memory_sink.h"

namespace {

constexpr CRgb kGreen{0, 200, 0};
// 29 February 2024, a Thursday: three hands in different directions.
constexpr CDateFields kDate{2024, 2, 29, 5};

class SettingsPreviewTest : public testing::Test {
protected:
    void SetUp() override {
        // The tests run from the build tree, the program folder with its dial sets.
        check.programFolder = CCalendarDialsApp().GetModuleDirectory(*platform);
        ASSERT_FALSE(check.programFolder.empty());
    }

    // A green screen of 640 x 360 that shows a 1280 x 720 picture at half its size.
    CPreviewBase HalfSizeScreen() const {
        std::optional<CBitmap> canvas = CBitmap::Create(640, 360, CPixelFormat::Rgb24(), {});
        EXPECT_TRUE(canvas.has_value());
        for (std::int32_t y = 0; y < 360; ++y) {
            for (std::int32_t x = 0; x < 640; ++x) {
                canvas->SetPixel(x, y, kGreen);
            }
        }
        CScreenView view{0.5, 0.5, 0, 0, {0, 0, 1280, 720}};
        return {std::move(*canvas), view};
    }

    CBitmap SetPicture(const std::string& set, const std::string& name) const {
        std::optional<CBitmap> picture = ReadBmpStateFile(DialSetFolder(check.programFolder, set) + name);
        EXPECT_TRUE(picture.has_value()) << name;
        return std::move(*picture);
    }

    // Whether the canvas shows the picture at (x, y), every pixel but the hand's.
    static int DifferentPixels(const CBitmap& canvas, const CBitmap& picture, std::int32_t x,
                               std::int32_t y) {
        int different = 0;
        for (std::int32_t row = 0; row < picture.Height(); ++row) {
            for (std::int32_t column = 0; column < picture.Width(); ++column) {
                different += canvas.Pixel(x + column, y + row) != picture.Pixel(column, row);
            }
        }
        return different;
    }

    std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    CCheck check;
};

TEST_F(SettingsPreviewTest, TheChosenCornerPutsTheSetsDialsThereWithTodaysHands) {
    const CPreviewBase base = HalfSizeScreen();
    const std::optional<CPreview> preview =
        ComposePreview(*platform, check, base, {CCorner::BottomRight, 20, "dark", false}, kDate);
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(preview->dialsShown) << preview->why;
    // At their own size on the screen, 20 screen pixels from its corner.
    const std::int32_t x = 640 - 20 - 3 * kDialPitch;
    const std::int32_t y = 360 - 20 - kDialPitch;
    const std::string pictures[3] = {kMonthDialName, "hi29.bmp", kWeekdayDialName};
    for (int dial = 0; dial < 3; ++dial) {
        SCOPED_TRACE(pictures[dial]);
        const int different = DifferentPixels(preview->canvas, SetPicture("dark", pictures[dial]),
                                              x + dial * kDialPitch, y);
        // The hand and nothing else: a line of kHandLength pixels, a little thicker where the
        // line is slanted.
        EXPECT_GE(different, kHandLength / 2);
        EXPECT_LE(different, 3 * kHandLength);
        const std::optional<CPoint> centre = DialCentre(x, y, static_cast<CDial>(dial));
        ASSERT_TRUE(centre.has_value());
        EXPECT_EQ(preview->canvas.Pixel(static_cast<std::int32_t>(centre->x),
                                        static_cast<std::int32_t>(centre->y)),
                  (CRgb{0, 0, 0}));
    }
    // The screen elsewhere as it was.
    EXPECT_EQ(preview->canvas.Pixel(x - 1, y), kGreen);
    EXPECT_EQ(preview->canvas.Pixel(639, 359), kGreen);
    EXPECT_EQ(preview->canvas.Pixel(0, 0), kGreen);
}

TEST_F(SettingsPreviewTest, ThePlacementIsWhereTheScreenShowsThatPixelOfThePicture) {
    check.origin = CDialOrigin{600, 300};
    const std::optional<CPreview> preview =
        ComposePreview(*platform, check, HalfSizeScreen(), {std::nullopt, 40, "light", false}, kDate);
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(preview->dialsShown) << preview->why;
    // The picture's (600, 300) is the screen's (300, 150).
    EXPECT_LE(DifferentPixels(preview->canvas, SetPicture("light", kMonthDialName), 300, 150),
              3 * kHandLength);
    EXPECT_EQ(preview->canvas.Pixel(299, 150), kGreen);
}

TEST_F(SettingsPreviewTest, ABlendShowsThePictureWhereTheRoundDialLeavesIt) {
    const std::optional<CPreview> tiles =
        ComposePreview(*platform, check, HalfSizeScreen(), {CCorner::TopLeft, 10, "light", false}, kDate);
    const std::optional<CPreview> blended =
        ComposePreview(*platform, check, HalfSizeScreen(), {CCorner::TopLeft, 10, "light", true}, kDate);
    ASSERT_TRUE(tiles && blended);
    const std::optional<CRgbaPicture> round =
        LoadRgbaPicture(DialSetFolder(check.programFolder, "light") + "tuki.png");
    ASSERT_TRUE(round.has_value());
    // The month dial's top-left pixel lies outside its round face.
    ASSERT_EQ(round->rgba[3], 0);
    EXPECT_EQ(blended->canvas.Pixel(10, 10), kGreen);
    EXPECT_EQ(tiles->canvas.Pixel(10, 10), SetPicture("light", kMonthDialName).Pixel(0, 0));
    EXPECT_NE(tiles->canvas.Pixel(10, 10), kGreen);
}

TEST_F(SettingsPreviewTest, DialsThatCannotGoThereAreNotDrawnAndSayWhy) {
    const CPreviewBase base = HalfSizeScreen();
    struct CCase {
        const char* what;
        std::optional<CDialOrigin> origin;
        CChoices choices;
    };
    const CCase cases[] = {
        {"a margin too wide for the screen", std::nullopt, {CCorner::TopLeft, 400, "light", true}},
        {"no placement known and no corner chosen", std::nullopt, {std::nullopt, 40, "light", true}},
        {"a placement off the screen", CDialOrigin{5000, 5000}, {std::nullopt, 40, "light", true}},
        {"a set that is not there", CDialOrigin{0, 0}, {std::nullopt, 40, "no-such-set", true}},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.what);
        check.origin = test.origin;
        const std::optional<CPreview> preview =
            ComposePreview(*platform, check, base, test.choices, kDate);
        ASSERT_TRUE(preview.has_value());
        EXPECT_FALSE(preview->dialsShown);
        EXPECT_FALSE(preview->why.empty());
        EXPECT_EQ(preview->canvas.Pixels().size(), base.canvas.Pixels().size());
        EXPECT_TRUE(std::equal(preview->canvas.Pixels().begin(), preview->canvas.Pixels().end(),
                               base.canvas.Pixels().begin()));
    }
}

// One picture that spans two outputs side by side, red on the left output's part and blue on
// the right one's: each output's preview is its own part, and the dials go where that part
// puts them.
TEST_F(SettingsPreviewTest, AnotherOutputShowsItsOwnPartOfASpanningPicture) {
    constexpr CRgb kRed{200, 0, 0};
    constexpr CRgb kBlue{0, 0, 200};
    std::optional<CBitmap> wide = CBitmap::Create(1200, 400, CPixelFormat::Rgb24(), {});
    ASSERT_TRUE(wide.has_value());
    for (std::int32_t y = 0; y < 400; ++y) {
        for (std::int32_t x = 0; x < 1200; ++x) {
            wide->SetPixel(x, y, x < 600 ? kRed : kBlue);
        }
    }
    CMemorySink sink;
    ASSERT_TRUE(WriteBmp(*wide, sink));
    char pattern[] = "/tmp/settings-preview-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string path = root + "/wide.bmp";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.m_bytes.data()),
               static_cast<std::streamsize>(sink.m_bytes.size()));

    check.wallpaper = path;
    check.pictureIsBmp = true;
    check.pictureSize = CSize{1200, 400};
    check.facts.fit = CFitMode::Span;
    check.outputs = {{"LEFT-1", {0, 0}, {600, 400}, true}, {"RIGHT-1", {600, 0}, {600, 400}, false}};
    check.output = check.outputs[0];
    const CUserFolders folders{root + "/config/", root + "/data/"};

    for (const CScreenOutput& output : check.outputs) {
        SCOPED_TRACE(output.name);
        const std::optional<CPreviewBase> base = MakePreviewBase(check, folders, output);
        ASSERT_TRUE(base.has_value());
        ASSERT_EQ(base->canvas.Width(), 600);
        ASSERT_EQ(base->canvas.Height(), 400);
        ASSERT_TRUE(base->view.has_value());
        const CRgb part = output.position.x == 0 ? kRed : kBlue;
        EXPECT_EQ(base->canvas.Pixel(0, 0), part);
        EXPECT_EQ(base->canvas.Pixel(599, 399), part);
    }

    // The placement at the picture's (700, 100) lies on the right output's part, 100 pixels in.
    check.origin = CDialOrigin{700, 100};
    const std::optional<CPreviewBase> right = MakePreviewBase(check, folders, check.outputs[1]);
    ASSERT_TRUE(right.has_value());
    const std::optional<CPreview> placed =
        ComposePreview(*platform, check, *right, {std::nullopt, 40, "light", false}, kDate);
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(placed->dialsShown) << placed->why;
    EXPECT_LE(DifferentPixels(placed->canvas, SetPicture("light", kMonthDialName), 100, 100),
              3 * kHandLength);
    EXPECT_EQ(placed->canvas.Pixel(99, 100), kBlue);
    // On the left output's part, the same placement is off the screen.
    const std::optional<CPreviewBase> left = MakePreviewBase(check, folders, check.outputs[0]);
    ASSERT_TRUE(left.has_value());
    const std::optional<CPreview> off =
        ComposePreview(*platform, check, *left, {std::nullopt, 40, "light", false}, kDate);
    ASSERT_TRUE(off.has_value());
    EXPECT_FALSE(off->dialsShown);
    std::filesystem::remove_all(root);
}

TEST(SettingsPreviewPixels, PackedRgbIsTheRowsFromTheTop) {
    std::optional<CBitmap> bitmap = CBitmap::Create(2, 2, CPixelFormat::Rgb24(), {});
    ASSERT_TRUE(bitmap.has_value());
    bitmap->SetPixel(0, 0, {1, 2, 3});
    bitmap->SetPixel(1, 0, {4, 5, 6});
    bitmap->SetPixel(0, 1, {7, 8, 9});
    bitmap->SetPixel(1, 1, {10, 11, 12});
    EXPECT_EQ(PackedRgb(*bitmap), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
