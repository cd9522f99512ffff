// SPDX-License-Identifier: MIT
// Which encoder writes a file, from the end of its name.

#include "encoders/image_encoders.h"

#include "tests/test_files.h"

#include <gtest/gtest.h>

namespace {

// Fills the encode slot of the made-up encoders; the test looks only at which encoder is chosen.
bool EncodeNothing(const CBitmap&, IByteSink&) {
    return true;
}

TEST(EncoderChoiceTest, TheFirstEncoderClaimingTheExtensionIsChosen) {
    // Both of the first two claim BBB, so the order of the list decides, and the patterns mix
    // upper and lower case to show that case is ignored.
    const CImageEncoder encoders[] = {
        {"first", "*.AAA;*.BBB", &EncodeNothing},
        {"second", "*.BBB;*.CCC", &EncodeNothing},
        {"third", "*.ddd", &EncodeNothing},
    };
    // Only the last extension of the file's own name counts: a dot in a folder name gives none,
    // and x.aaa.eee is an eee file.
    const struct {
        const char* path;
        const char* chosen;
    } cases[] = {
        {"/w/x.aaa", "first"}, {"/w/x.BBB", "first"},     {"/w/x.ccc", "second"},
        {"/w/x.DdD", "third"}, {"/w/x.eee", nullptr},     {"/w/x", nullptr},
        {"/w.aaa/x", nullptr}, {"/w/x.aaa.eee", nullptr},
    };
    for (const auto& c : cases) {
        const CImageEncoder* encoder = FindEncoderForPath(c.path, CPathSyntax{}, encoders);
        if (c.chosen == nullptr) {
            EXPECT_EQ(encoder, nullptr) << c.path;
        } else {
            ASSERT_NE(encoder, nullptr) << c.path;
            EXPECT_EQ(encoder->formatName, c.chosen) << c.path;
        }
    }
}

TEST(EncoderChoiceTest, BmpNamesInAnyCaseGoToTheBmpEncoder) {
    for (const char* path : {"/w/x.bmp", "/w/x.BMP", "/w/x.Dib", "/w/x.rle"}) {
        const CImageEncoder* encoder = FindEncoderForPath(path, CPathSyntax{}, BuiltEncoders());
        ASSERT_NE(encoder, nullptr) << path;
        EXPECT_EQ(encoder->formatName, "BMP");
    }
    // An extension that no encoder claims gives null, not a default encoder.
    EXPECT_EQ(FindEncoderForPath("/w/x.xml", CPathSyntax{}, BuiltEncoders()), nullptr);
}

}  // namespace
