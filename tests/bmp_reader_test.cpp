// SPDX-License-Identifier: MIT
#include "raster/bmp_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "files/span_file.h"
#include "tests/test_images.h"

// Reasons print as what they say.
void PrintTo(CBmpError error, std::ostream* stream) {
    *stream << BmpErrorName(error);
}

namespace {

// Checks the BMP reader against three kinds of files: the bmpsuite samples with their PNG
// references, small pictures packed from known pixel values, and broken variants of those. Many
// files are read twice, from a memory copy of exact length and through a descriptor, and both
// readings must agree in the bitmap or in the reason for refusal. The tables of fixtures are
// shared between tests, some by position, so their entries cannot be reordered freely. Many loops
// run their checks in a lambda, so that a failed ASSERT ends one case and not the whole test.
std::string SuitePath(const std::string& relative) {
    return std::string(CALENDAR_DIALS_TEST_DATA) + "/bmpsuite/" + relative;
}

// A file read through the descriptor calls a loader really makes, counting the bytes it asks
// for, so that a test can tell that a refused file was not read in full.
class CPosixReadableFile final : public IReadableFile {
public:
    // The constructor is private, so an object exists only around a descriptor that did open. A
    // path that cannot be opened gives null, which callers test before use. O_CLOEXEC keeps the
    // descriptor from passing to another program started by this process.
    static std::unique_ptr<CPosixReadableFile> Open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        // std::make_unique cannot reach the private constructor, hence the plain new, whose result
        // the unique_ptr owns at once.
        return std::unique_ptr<CPosixReadableFile>(new CPosixReadableFile(fd));
    }

    // The object owns the descriptor and closes it once. Copies are deleted because two objects
    // with the same number would close it twice, the second time perhaps hitting a file opened
    // since.
    ~CPosixReadableFile() override { ::close(m_nFd); }
    CPosixReadableFile(const CPosixReadableFile&) = delete;
    CPosixReadableFile& operator=(const CPosixReadableFile&) = delete;

    // Asks the system on each call instead of remembering the size, so a file resized after
    // opening reports its new length. If fstat fails, the file counts as empty.
    std::uint64_t Size() const override {
        struct stat status {};
        if (::fstat(m_nFd, &status) != 0) {
            return 0;
        }
        return static_cast<std::uint64_t>(status.st_size);
    }

    // Fills the whole buffer or reports failure. pread may deliver less than asked, so the loop
    // goes on at offset + done until the buffer is full. A result of 0 means that the file ended
    // first and a negative one an error; both give false and may leave the buffer partly written.
    // pread does not move the descriptor's own position, so these calls do not disturb a sequence
    // of Read calls.
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        // Counted before the read is tried, so a request that fails or comes up short still weighs
        // in full.
        m_nBytesRequested += buffer.size();
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t got = ::pread(m_nFd, buffer.data() + done, buffer.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    // Makes one read from the descriptor's current position, which moves on by what was delivered.
    // A short count is passed on as it is, 0 at the end of the file, and only an error gives
    // nullopt, so a caller that wants a full buffer has to loop.
    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
        m_nBytesRequested += buffer.size();
        const ssize_t got = ::read(m_nFd, buffer.data(), buffer.size());
        if (got < 0) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    }

    std::uint64_t BytesRequested() const { return m_nBytesRequested; }

private:
    explicit CPosixReadableFile(int fd) : m_nFd(fd) {}

    int m_nFd;
    // Sum of the buffer sizes passed to ReadAt and Read, not of the bytes delivered. The limits
    // test reads it to show that an oversized file was given up before its pixels.
    std::uint64_t m_nBytesRequested = 0;
};

// A file in the test's temporary directory, removed again when the test is done with it.
class CTempFile {
public:
    // mkstemp replaces the six X characters in place and creates the file under that name, so
    // pattern has to be writable and holds the real path only after the call. Failing to create or
    // write the file is recorded as a test failure and not thrown; the object exists all the same,
    // with an empty path if there is no file.
    explicit CTempFile(std::span<const std::uint8_t> bytes) {
        std::string pattern = ::testing::TempDir() + "bmp_reader_test_XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            ADD_FAILURE() << "cannot create a file in " << ::testing::TempDir();
            return;
        }
        // Set only once the file exists, because the destructor takes a non-empty path as the sign
        // that there is something to remove.
        m_strPath = pattern;
        // write may take only part of what it is given, so the loop resumes at the first byte not
        // yet written. Empty input skips the loop and leaves a file of zero bytes.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) {
                ADD_FAILURE() << "cannot write " << m_strPath;
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
    }
    ~CTempFile() {
        if (!m_strPath.empty()) {
            ::unlink(m_strPath.c_str());
        }
    }
    // Two owners of one path would mean that the first to go deletes the file under the other.
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const std::string& Path() const { return m_strPath; }

    // Cuts the file, or extends it with a hole that reads as zeros and takes no disk space.
    bool Resize(std::uint64_t size) const {
        // Works on the path, so no descriptor has to be open. Callers assert the result, since a
        // file system may refuse a size of several gigabytes.
        return ::truncate(m_strPath.c_str(), static_cast<off_t>(size)) == 0;
    }

private:
    std::string m_strPath;
};

// Opens the path afresh on each call, so the reader starts at position 0 and sees the file's
// present length. The truncation test relies on this when it shortens one file again and again.
CBmpResult<CBitmap> LoadPath(const std::string& path) {
    std::unique_ptr<CPosixReadableFile> file = CPosixReadableFile::Open(path);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        // The result has to carry some reason. ReadFailed is not among those that BadCases
        // expects, so a file that could not be opened cannot pass there for a proper refusal.
        return CBmpError::ReadFailed;
    }
    return LoadBmp(*file);
}

CBmpResult<CBitmap> LoadThroughFile(std::span<const std::uint8_t> bytes) {
    // A named local, so that the file stays on disk until the load has returned; it is removed
    // before the caller looks at the result.
    const CTempFile file(bytes);
    return LoadPath(file.Path());
}

// Reads from a copy in memory that ends exactly where the bytes end, so that the address
// sanitizer sees any read past the end of the file.
CBmpResult<CBitmap> DecodeExact(std::span<const std::uint8_t> bytes) {
    // Declared before the file object that reads from it, and so destroyed after it.
    const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    CSpanFile file(exact);
    return LoadBmp(file);
}

// Reads four bytes as a little-endian number, the byte order of BMP fields: 36 00 00 00 gives 54.
// The upper bytes are widened to unsigned 32 bits before the shift, because a byte promoted to int
// and shifted by 24 could run into the sign bit. Nothing checks the range: the caller must know
// that offset + 4 does not pass the end.
std::uint32_t FileU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return bytes[offset] | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

// Overwrites four bytes of a finished file, lowest byte first, and leaves the rest as the builder
// made it: 0xFFFFFFF0 is written as F0 FF FF FF. The cases below use offset 10, where the pixel
// offset is stored, and 14, the size of the info header. The bytes come in as a copy, so the
// caller's own stay unchanged.
std::vector<std::uint8_t> WithU32(std::vector<std::uint8_t> bytes, std::size_t offset,
                                  std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// Drops bytes from the end. removed must not exceed the size, or the unsigned difference wraps to
// a huge length. To keep a known number of bytes, callers pass the size less that number: size -
// 14 leaves the file header alone.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t removed) {
    bytes.resize(bytes.size() - removed);
    return bytes;
}

CRgbImage ImageOf(const CBitmap& bitmap) {
    CRgbImage image;
    image.width = bitmap.Width();
    image.height = bitmap.Height();
    // Appends the rows from the top of the picture as seen, whatever order the bitmap stores them
    // in, so bottom-up and top-down files compare alike with a reference.
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            image.pixels.push_back(bitmap.Pixel(x, y));
        }
    }
    return image;
}

std::string Describe(const CPixelFormat& format) {
    std::ostringstream text;
    // The bit count goes out before std::hex switches the stream, so it prints in decimal and the
    // masks in hexadecimal.
    text << format.bitCount << " bit, masks " << std::hex << format.redMask << "/"
         << format.greenMask << "/" << format.blueMask;
    return text.str();
}

std::string Describe(const CRgb& colour) {
    std::ostringstream text;
    // A stream would print the byte-sized channels as characters; int{} makes them numbers.
    text << "(" << int{colour.r} << "," << int{colour.g} << "," << int{colour.b} << ")";
    return text.str();
}

// A file read from memory and through the system must give the same bitmap, down to the stored
// bytes.
void ExpectSameBitmap(const CBitmap& expected, const CBitmap& actual) {
    EXPECT_EQ(expected.Width(), actual.Width());
    EXPECT_EQ(expected.Height(), actual.Height());
    EXPECT_EQ(expected.Format(), actual.Format())
        << Describe(expected.Format()) << " vs " << Describe(actual.Format());
    EXPECT_TRUE(std::ranges::equal(expected.Palette(), actual.Palette()));
    // Compared along with the pixel bytes, because the same picture stored the other way up is a
    // different bitmap here even if it looks the same.
    EXPECT_EQ(expected.IsBottomUp(), actual.IsBottomUp());
    EXPECT_TRUE(std::ranges::equal(expected.Pixels(), actual.Pixels()));
}

// The largest difference of any channel at any pixel, or a message saying where the pictures
// part when their sizes differ.
struct CComparison {
    bool sameSize = false;
    // Stays 0 when the sizes differ, as no pixel is compared then, so a caller has to look at
    // sameSize as well.
    int maxDifference = 0;
    std::string firstDifference;
};

CComparison Compare(const CRgbImage& actual, const CRgbImage& reference) {
    CComparison result;
    result.sameSize = actual.width == reference.width && actual.height == reference.height;
    if (!result.sameSize) {
        result.firstDifference =
            "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + " vs " +
            std::to_string(reference.width) + "x" + std::to_string(reference.height);
        return result;
    }
    for (std::int32_t y = 0; y < actual.height; ++y) {
        for (std::int32_t x = 0; x < actual.width; ++x) {
            const CRgb& a = actual.At(x, y);
            const CRgb& r = reference.At(x, y);
            // The bytes are promoted to int before the subtraction, so 3 - 250 is -247 and does
            // not wrap. A pixel counts with its worst channel: (10,20,30) against (12,20,25) gives
            // 5.
            const int difference =
                std::max({std::abs(a.r - r.r), std::abs(a.g - r.g), std::abs(a.b - r.b)});
            if (difference > result.maxDifference) {
                // The text is taken only while the maximum is still 0, which is at the first pixel
                // that differs. With a difference of 2 and a later one of 9, the message names the
                // place of the 2 while maxDifference ends at 9.
                if (result.maxDifference == 0) {
                    result.firstDifference = "at (" + std::to_string(x) + "," + std::to_string(y) +
                                             ") " + Describe(a) + " vs " + Describe(r);
                }
                result.maxDifference = difference;
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The suite of sample files.

struct CSuiteEntry {
    std::string bmp;
    // Alternatives, not a sequence: one matching picture is enough. An entry without any can match
    // nothing and fails.
    std::vector<std::string> references;
};

// Splits each line of refs.txt at white space: the first word is the sample's path and the others
// are its reference pictures, so no name may contain a blank. If the list cannot be opened, the
// result is empty and no error is raised here; the test that looks up each sample in it is the one
// that fails.
std::vector<CSuiteEntry> ReadSuiteReferences() {
    std::vector<CSuiteEntry> entries;
    std::ifstream list(SuitePath("refs.txt"));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        CSuiteEntry entry;
        // A line without a word, such as an empty one, names no sample.
        if (!(words >> entry.bmp)) {
            continue;
        }
        std::string reference;
        while (words >> reference) {
            entry.references.push_back(reference);
        }
        entries.push_back(entry);
    }
    return entries;
}

// What each sample must keep of its file: the stored format, the colour table as long as the
// file has it, and the row order. RLE files name the uncompressed file with the same picture.
struct CSuiteFormat {
    const char* name;
    CPixelFormat format;
    // May be smaller than the bit count allows: pal4.bmp has 12 colours where 4 bits could number
    // 16. Samples of direct colour must end up with none.
    std::size_t paletteSize;
    bool bottomUp;
    // Doubles as the mark of an RLE sample. Null means that the file's pixel bytes must appear
    // unchanged in the bitmap; a name means that the decoded indices must equal those of that
    // file.
    const char* plainCounterpart;
};

// Names are given without their folder. The table and the folder of samples have to change
// together: a file without a row fails the listing test, and a row whose file cannot be read fails
// the tests that go through this table.
const CSuiteFormat kSuiteFormats[] = {
    {"pal1.bmp", CPixelFormat::Indexed(1), 2, true, nullptr},
    {"pal1bg.bmp", CPixelFormat::Indexed(1), 2, true, nullptr},
    {"pal1wb.bmp", CPixelFormat::Indexed(1), 2, true, nullptr},
    {"pal4.bmp", CPixelFormat::Indexed(4), 12, true, nullptr},
    {"pal4gs.bmp", CPixelFormat::Indexed(4), 12, true, nullptr},
    {"pal4rle.bmp", CPixelFormat::Indexed(4), 12, true, "pal4.bmp"},
    {"pal8-0.bmp", CPixelFormat::Indexed(8), 256, true, nullptr},
    {"pal8.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8gs.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8nonsquare.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8os2.bmp", CPixelFormat::Indexed(8), 256, true, nullptr},
    {"pal8rle.bmp", CPixelFormat::Indexed(8), 252, true, "pal8.bmp"},
    {"pal8topdown.bmp", CPixelFormat::Indexed(8), 252, false, nullptr},
    {"pal8v4.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8v5.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8w124.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8w125.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"pal8w126.bmp", CPixelFormat::Indexed(8), 252, true, nullptr},
    {"rgb16-565.bmp", CPixelFormat::Rgb565(), 0, true, nullptr},
    {"rgb16-565pal.bmp", CPixelFormat::Rgb565(), 0, true, nullptr},
    {"rgb16.bmp", CPixelFormat::Rgb555(), 0, true, nullptr},
    {"rgb16bfdef.bmp", CPixelFormat::Rgb555(), 0, true, nullptr},
    {"rgb24.bmp", CPixelFormat::Rgb24(), 0, true, nullptr},
    {"rgb24pal.bmp", CPixelFormat::Rgb24(), 0, true, nullptr},
    {"rgb32.bmp", CPixelFormat::Rgb32(), 0, true, nullptr},
    {"rgb32bf.bmp", {32, 0xFF000000, 0x00000FF0, 0x00FF0000}, 0, true, nullptr},
    {"rgb32bfdef.bmp", CPixelFormat::Rgb32(), 0, true, nullptr},
};

// Searches by exact name and gives null for an unknown one. The pointer leads into the static
// table, so it stays valid for the whole run.
const CSuiteFormat* SuiteFormatOf(const std::string& name) {
    for (const CSuiteFormat& entry : kSuiteFormats) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

// 5- and 6-bit channels may be widened to 8 bits in more than one reasonable way.
constexpr int kSixteenBitTolerance = 4;

TEST(BmpReaderSuite, EverySampleIsListedWithAReference) {
    const std::vector<CSuiteEntry> entries = ReadSuiteReferences();
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(SuitePath("g"))) {
        ++files;
        const std::string name = "g/" + item.path().filename().string();
        EXPECT_TRUE(
            std::ranges::any_of(entries, [&](const CSuiteEntry& e) { return e.bmp == name; }))
            << name << " has no line in refs.txt";
        EXPECT_NE(SuiteFormatOf(item.path().filename().string()), nullptr)
            << name << " has no expected format in this test";
    }
    // Each file was looked up in the list above, so equal counts also rule out a line for a file
    // that is not there, provided no sample is listed twice.
    EXPECT_EQ(files, entries.size());
    // Two counts of zero would satisfy the comparison above, so an empty folder has to be caught
    // separately.
    EXPECT_GT(files, 20u);
}

TEST(BmpReaderSuite, EverySampleLooksLikeItsReference) {
    // A failed ASSERT returns from the function it stands in. Inside the lambda it gives up this
    // sample only, and the loop below goes on with the next.
    const auto check = [](const CSuiteEntry& entry) {
        const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(SuitePath(entry.bmp));
        ASSERT_TRUE(bytes.has_value());
        const CBmpResult<CBitmap> decoded = DecodeExact(*bytes);
        const CBmpResult<CBitmap> loaded = LoadPath(SuitePath(entry.bmp));
        ASSERT_TRUE(decoded.has_value()) << "refused from memory";
        ASSERT_TRUE(loaded.has_value()) << "refused through a file";
        ExpectSameBitmap(*decoded, *loaded);

        // A 5-bit 3 becomes 24 if its top bits are repeated and 25 if it is scaled by 255 / 31, so
        // 16-bit samples get some slack. All other depths must match exactly.
        const int tolerance = decoded->Format().bitCount == 16 ? kSixteenBitTolerance : 0;
        const CRgbImage picture = ImageOf(*decoded);
        bool matched = false;
        std::string differences;
        for (const std::string& referenceName : entry.references) {
            const std::optional<CRgbImage> reference = ReadPngRgb(SuitePath(referenceName));
            ASSERT_TRUE(reference.has_value()) << "cannot read " << referenceName;
            const CComparison comparison = Compare(picture, *reference);
            // The size has to be part of the test: a reference of another size has a maxDifference
            // of 0 simply because nothing was compared.
            if (comparison.sameSize && comparison.maxDifference <= tolerance) {
                matched = true;
            } else {
                // Gathered in case no reference fits; a mismatch with one of them does not matter
                // once another has matched.
                differences += " " + referenceName + ": " + comparison.firstDifference +
                               ", largest difference " + std::to_string(comparison.maxDifference) +
                               ";";
            }
        }
        EXPECT_TRUE(matched) << "matches no reference:" << differences;
    };
    for (const CSuiteEntry& entry : ReadSuiteReferences()) {
        SCOPED_TRACE(entry.bmp);
        check(entry);
    }
}

TEST(BmpReaderSuite, SamplesKeepTheirStoredFormat) {
    const auto check = [](const CSuiteFormat& expected) {
        const std::optional<std::vector<std::uint8_t>> bytes =
            ReadFileBytes(SuitePath(std::string("g/") + expected.name));
        ASSERT_TRUE(bytes.has_value());
        const CBmpResult<CBitmap> bitmap = DecodeExact(*bytes);
        ASSERT_TRUE(bitmap.has_value());
        EXPECT_EQ(bitmap->Format(), expected.format)
            << Describe(bitmap->Format()) << " instead of " << Describe(expected.format);
        EXPECT_EQ(bitmap->IsBottomUp(), expected.bottomUp);
        ASSERT_EQ(bitmap->Palette().size(), expected.paletteSize);

        // The colour table follows the headers: 3-byte entries after the OS/2 core header,
        // 4-byte entries after the others. None of the indexed samples has masks before it.
        const std::uint32_t headerSize = FileU32(*bytes, 14);
        const std::size_t entrySize = headerSize == 12 ? 3 : 4;
        for (std::size_t i = 0; i < expected.paletteSize; ++i) {
            // The file header takes 14 bytes. After a 40-byte info header, colour 2 sits at 14 +
            // 40 + 2 * 4 = 62; after the 12-byte core header it sits at 14 + 12 + 2 * 3 = 32.
            const std::size_t at = 14 + headerSize + i * entrySize;
            // Entries are stored blue, green, red, so they are picked up back to front. The fourth
            // byte of the longer entries is passed over.
            const CRgb inFile{(*bytes)[at + 2], (*bytes)[at + 1], (*bytes)[at]};
            EXPECT_EQ(bitmap->Palette()[i], inFile) << "colour " << i;
        }

        const auto stride = CBitmap::StrideFor(bitmap->Width(), expected.format.bitCount);
        ASSERT_TRUE(stride.has_value());
        EXPECT_EQ(bitmap->Stride(), *stride);
        if (expected.plainCounterpart == nullptr) {
            // Uncompressed pixels are kept byte for byte, rows in the order of the file.
            const std::uint32_t pixelOffset = FileU32(*bytes, 10);
            // subspan with a range past the end is undefined behaviour, so the range is asserted
            // before it is taken.
            ASSERT_LE(pixelOffset + bitmap->Pixels().size(), bytes->size());
            EXPECT_TRUE(std::ranges::equal(
                bitmap->Pixels(), std::span(*bytes).subspan(pixelOffset, bitmap->Pixels().size())))
                << "stored rows differ from the file's pixel array";
        } else {
            // An RLE stream becomes the plain colour indices of the same picture.
            const std::optional<std::vector<std::uint8_t>> plainBytes =
                ReadFileBytes(SuitePath(std::string("g/") + expected.plainCounterpart));
            ASSERT_TRUE(plainBytes.has_value());
            const CBmpResult<CBitmap> plain = DecodeExact(*plainBytes);
            ASSERT_TRUE(plain.has_value());
            // The loops below use the plain picture's coordinates on both bitmaps, so different
            // sizes would ask for pixels outside one of them.
            ASSERT_EQ(plain->Width(), bitmap->Width());
            ASSERT_EQ(plain->Height(), bitmap->Height());
            int mismatches = 0;
            for (std::int32_t y = 0; y < plain->Height(); ++y) {
                for (std::int32_t x = 0; x < plain->Width(); ++x) {
                    // The counter moves only where the indices differ, since && stops before it
                    // otherwise. The first three places are printed and the rest just counted, so
                    // a stream that falls out of step does not print a line for each pixel.
                    if (plain->RawPixel(x, y) != bitmap->RawPixel(x, y) && ++mismatches <= 3) {
                        ADD_FAILURE()
                            << "index at (" << x << "," << y << ") is " << bitmap->RawPixel(x, y)
                            << ", not " << plain->RawPixel(x, y);
                    }
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    };
    for (const CSuiteFormat& expected : kSuiteFormats) {
        SCOPED_TRACE(expected.name);
        check(expected);
    }
}

// Parses the headers on their own and compares them with the bitmap of a full load, so that a
// caller who asks only for the layout is told the same picture that loading gives.
TEST(BmpReaderSuite, HeadersDescribeTheSamples) {
    const auto check = [](const CSuiteFormat& expected) {
        const std::optional<std::vector<std::uint8_t>> bytes =
            ReadFileBytes(SuitePath(std::string("g/") + expected.name));
        ASSERT_TRUE(bytes.has_value());
        const CBmpResult<CBitmap> bitmap = DecodeExact(*bytes);
        ASSERT_TRUE(bitmap.has_value());
        // The parser gets at most kBmpHeadBytes of the file together with the size of the whole,
        // which it needs to tell whether the pixels are all there. For a sample shorter than that,
        // min keeps first() within the bytes.
        const std::span<const std::uint8_t> head =
            std::span(*bytes).first(std::min(bytes->size(), kBmpHeadBytes));
        const CBmpResult<CBmpLayout> layout = ParseBmpHeaders(head, bytes->size());
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->width, bitmap->Width());
        EXPECT_EQ(layout->height, bitmap->Height());
        EXPECT_EQ(layout->bottomUp, expected.bottomUp);
        EXPECT_EQ(layout->format, expected.format);
        EXPECT_TRUE(std::ranges::equal(layout->palette, bitmap->Palette()));
        const std::uint32_t pixelOffset = FileU32(*bytes, 10);
        EXPECT_EQ(layout->pixelOffset, pixelOffset);
        if (expected.plainCounterpart == nullptr) {
            EXPECT_EQ(layout->compression, CBmpCompression::None);
            // Without compression the length follows from stride and height, so it must equal the
            // bitmap's own buffer.
            EXPECT_EQ(layout->pixelBytes, bitmap->Pixels().size());
        } else {
            EXPECT_EQ(layout->compression, expected.format.bitCount == 8 ? CBmpCompression::Rle8
                                                                         : CBmpCompression::Rle4);
            // The length of a compressed stream cannot be worked out from the dimensions, so the
            // layout gives it the rest of the file from the pixel offset on.
            EXPECT_EQ(layout->pixelBytes, bytes->size() - pixelOffset);
        }
    };
    for (const CSuiteFormat& expected : kSuiteFormats) {
        SCOPED_TRACE(expected.name);
        check(expected);
    }
}

// ---------------------------------------------------------------------------------------------
// A small picture whose every pixel differs, so that a flip, a mirror or a swap of channels
// shows in any format.

constexpr std::int32_t kPictureWidth = 5;
// With a width of 5 this makes 15 pixels, whose numbers from 1 up still fit in 4 bits. The width
// also leaves rows that need padding at each depth used here except 32 bits, so a wrong stride
// shows.
constexpr std::int32_t kPictureHeight = 3;

// Numbers the pixels from 1 at the top left to 15 at the bottom right: (2, 1) is 1 * 5 + 2 + 1 =
// 8. Index 0 stays unused, so a pixel that was never written cannot pass for a right one.
std::uint32_t PictureIndex(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint32_t>(y * kPictureWidth + x + 1);
}

// Colours in which red, green and blue always differ, index 0 included.
CRgb PaletteColour(std::uint32_t index) {
    // The casts keep the low byte where a value outgrows it: index 15 gives red 240, green 255 -
    // 195 = 60 and blue 555 + 100 = 655, of which 143 is left.
    return {static_cast<std::uint8_t>(index * 16), static_cast<std::uint8_t>(255 - index * 13),
            static_cast<std::uint8_t>(index * 37 + 100)};
}

// Sets no upper limit on count: the refusal cases ask for 3, 17 and 257 colours to overfill a
// table.
std::vector<CRgb> PicturePalette(std::size_t count) {
    std::vector<CRgb> palette;
    for (std::size_t i = 0; i < count; ++i) {
        palette.push_back(PaletteColour(static_cast<std::uint32_t>(i)));
    }
    return palette;
}

// Moves a channel value up to the lowest set bit of its mask and cuts off what sticks out: Pack(3,
// 0x07E0) shifts by 5 and gives 0x60. The mask must not be 0, because countr_zero is then 32 and
// shifting a 32-bit value that far is undefined.
std::uint32_t Pack(std::uint32_t value, std::uint32_t mask) {
    return (value << std::countr_zero(mask)) & mask;
}

// The stored value of each pixel: distinct indices (for one bit, a pattern that no flip or
// mirror maps onto itself), or distinct channel values that fit the smallest masks used here.
std::uint32_t PictureRaw(const CPixelFormat& format, std::int32_t x, std::int32_t y) {
    if (format.bitCount == 1) {
        // Takes bit y * 5 + x, counted from the lowest: the top row reads 0 1 0 1 1, the middle
        // one 0 1 0 1 0 and the bottom one 1 1 0 0 1.
        return (0x4D5Au >> (y * kPictureWidth + x)) & 1u;
    }
    if (format.IsIndexed()) {
        return PictureIndex(x, y);
    }
    if (format.bitCount == 24) {
        const CRgb colour = PaletteColour(PictureIndex(x, y));
        // Blue goes in the lowest byte, which gives the file's order of blue, green, red when
        // written lowest byte first. Pixel (0, 0) has index 1 and colour (16, 242, 137), and so
        // the value 0x10F289.
        return colour.b | (std::uint32_t{colour.g} << 8) | (std::uint32_t{colour.r} << 16);
    }
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    // Red runs from 1 to 5, green from 9 to 11 and blue from 2 to 12, so each fits in the 4 bits
    // of the narrowest masks. Red tells the columns apart and green the rows. Pixel (4, 2) has 5,
    // 11 and 12, which is 0x05BC at 4-4-4.
    return Pack(ux + 1, format.redMask) | Pack(uy + 9, format.greenMask) |
           Pack(ux + 3 * uy + 2, format.blueMask);
}

// One way of writing the picture: the header, the compression field and masks in the file, and
// the format the bitmap must end up in.
struct CPictureVariant {
    const char* name;
    // The size in bytes is also what tells the kinds of header apart: 12 is the core header, which
    // has neither a compression field nor masks, and from 52 on the masks lie inside the header.
    std::uint32_t headerSize;
    std::uint32_t compression;
    // Red, green, blue and alpha as the file states them. They are zero where compression is
    // kBiRgb; the reader then has to supply the masks itself, 5-5-5 for 16 bits.
    std::array<std::uint32_t, 4> fileMasks;
    // What the reader must make of the file. The format has three masks and no alpha, so the V3
    // picture with an alpha mask has to end up as plain Rgb32().
    CPixelFormat format;
};

// Turns a variant into a file description with consistent fields. The pixels come from PictureRaw,
// and ExpectPicture asks the same function what to expect, so both have to be given the same
// variant and row order.
CBmpFixture MakePicture(const CPictureVariant& variant, bool bottomUp) {
    CBmpFixture fixture;
    fixture.headerSize = variant.headerSize;
    fixture.width = kPictureWidth;
    // A negative height marks rows stored from the top down. The pixels are packed in the same
    // order further on; if the two disagreed, the picture would come out upside down.
    fixture.height = bottomUp ? kPictureHeight : -kPictureHeight;
    fixture.bitCount = variant.format.bitCount;
    fixture.compression = variant.compression;
    fixture.masks = variant.fileMasks;
    if (variant.format.IsIndexed()) {
        // The core header has no count of colours: its table is always full.
        const std::size_t full = std::size_t{1} << variant.format.bitCount;
        // This gives 2 colours at 1 bit, 16 at 4 and 8 bits, and 256 for the 8-bit core header.
        // The picture uses no index above 15, so 16 are enough.
        fixture.palette =
            PicturePalette(variant.headerSize == 12 ? full : std::min<std::size_t>(full, 16));
    }
    fixture.pixels = PackPixelRows(
        kPictureWidth, kPictureHeight, variant.format.bitCount, bottomUp,
        [&](std::int32_t x, std::int32_t y) { return PictureRaw(variant.format, x, y); });
    fixture.imageSize = static_cast<std::uint32_t>(fixture.pixels.size());
    return fixture;
}

constexpr std::array<std::uint32_t, 4> kNoMasks = {0, 0, 0, 0};

// The first entry has to stay an 8-bit picture with a core header, because BadCases and the check
// of its base fixtures take it by position. The truncation test runs through the table too, so a
// new row is also tried there, in its bottom-up form.
const CPictureVariant kPictureVariants[] = {
    {"core header, 8 bit", 12, kBiRgb, kNoMasks, CPixelFormat::Indexed(8)},
    {"core header, 24 bit", 12, kBiRgb, kNoMasks, CPixelFormat::Rgb24()},
    {"1 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(1)},
    {"4 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(4)},
    {"8 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(8)},
    {"16 bit without masks", 40, kBiRgb, kNoMasks, CPixelFormat::Rgb555()},
    {"24 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Rgb24()},
    {"32 bit without masks", 40, kBiRgb, kNoMasks, CPixelFormat::Rgb32()},
    {"32 bit, masks after the header, red lowest",
     40,
     kBiBitFields,
     {0x000000FF, 0x0000FF00, 0x00FF0000, 0},
     {32, 0x000000FF, 0x0000FF00, 0x00FF0000}},
    {"16 bit 5-6-5, V2 header",
     52,
     kBiBitFields,
     {0xF800, 0x07E0, 0x001F, 0},
     CPixelFormat::Rgb565()},
    {"32 bit with alpha mask, V3 header",
     56,
     kBiBitFields,
     {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
     CPixelFormat::Rgb32()},
    {"16 bit 4-4-4, V4 header",
     108,
     kBiBitFields,
     {0x0F00, 0x00F0, 0x000F, 0xF000},
     {16, 0x0F00, 0x00F0, 0x000F}},
    {"16 bit without masks, V4 header", 108, kBiRgb, kNoMasks, CPixelFormat::Rgb555()},
    {"32 bit 10-10-10, V5 header",
     124,
     kBiBitFields,
     {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
     {32, 0x3FF00000, 0x000FFC00, 0x000003FF}},
    {"8 bit, V5 header", 124, kBiRgb, kNoMasks, CPixelFormat::Indexed(8)},
};

// Compares a loaded bitmap with the fixture it was built from. RawPixel covers the way from
// coordinates to a stored value, and the byte comparison at the end covers the row order and the
// padding too. A wrong size returns early, since the loops would then read outside the picture;
// the return only reaches the caller, which carries on.
void ExpectPicture(const CBitmap& bitmap, const CPictureVariant& variant, bool bottomUp,
                   const CBmpFixture& fixture) {
    ASSERT_EQ(bitmap.Width(), kPictureWidth);
    ASSERT_EQ(bitmap.Height(), kPictureHeight);
    EXPECT_EQ(bitmap.IsBottomUp(), bottomUp);
    EXPECT_EQ(bitmap.Format(), variant.format)
        << Describe(bitmap.Format()) << " instead of " << Describe(variant.format);
    // Holds for direct colours as well, where both tables have to be empty.
    EXPECT_TRUE(std::ranges::equal(bitmap.Palette(), fixture.palette));
    for (std::int32_t y = 0; y < kPictureHeight; ++y) {
        for (std::int32_t x = 0; x < kPictureWidth; ++x) {
            EXPECT_EQ(bitmap.RawPixel(x, y), PictureRaw(variant.format, x, y))
                << "at (" << x << "," << y << ")";
        }
    }
    EXPECT_TRUE(std::ranges::equal(bitmap.Pixels(), fixture.pixels))
        << "stored rows differ from the file's pixel array";
}

TEST(BmpReaderPicture, ColoursStayInPlaceBothRowOrders) {
    const CPictureVariant variants[] = {
        {"24 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Rgb24()},
        {"8 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(8)},
    };
    for (const CPictureVariant& variant : variants) {
        for (const bool bottomUp : {true, false}) {
            SCOPED_TRACE(std::string(variant.name) + (bottomUp ? ", bottom-up" : ", top-down"));
            const CBmpFixture fixture = MakePicture(variant, bottomUp);
            const std::vector<std::uint8_t> bytes = BuildBmp(fixture);
            const auto check = [&](const CBmpResult<CBitmap>& bitmap) {
                ASSERT_TRUE(bitmap.has_value());
                ASSERT_EQ(bitmap->Width(), kPictureWidth);
                ASSERT_EQ(bitmap->Height(), kPictureHeight);
                EXPECT_EQ(bitmap->IsBottomUp(), bottomUp);
                // Colours as seen, pixel by pixel: the top-left corner is index 1, the
                // bottom-right corner index 15.
                for (std::int32_t y = 0; y < kPictureHeight; ++y) {
                    for (std::int32_t x = 0; x < kPictureWidth; ++x) {
                        // Goes by colour and not by stored value, so it also catches a mistake in
                        // the colour table or a swap of red and blue in the conversion, which the
                        // raw comparison in ExpectPicture would miss.
                        EXPECT_EQ(bitmap->Pixel(x, y), PaletteColour(PictureIndex(x, y)))
                            << "at (" << x << "," << y << "): " << Describe(bitmap->Pixel(x, y));
                    }
                }
                ExpectPicture(*bitmap, variant, bottomUp, fixture);
            };
            check(DecodeExact(bytes));
            check(LoadThroughFile(bytes));
        }
    }
}

TEST(BmpReaderPicture, EveryHeaderAndPixelFormat) {
    for (const CPictureVariant& variant : kPictureVariants) {
        // The core header's height is unsigned: it has no top-down form.
        for (const bool bottomUp : {true, false}) {
            if (variant.headerSize == 12 && !bottomUp) {
                continue;
            }
            SCOPED_TRACE(std::string(variant.name) + (bottomUp ? ", bottom-up" : ", top-down"));
            const CBmpFixture fixture = MakePicture(variant, bottomUp);
            const std::vector<std::uint8_t> bytes = BuildBmp(fixture);
            const CBmpResult<CBitmap> decoded = DecodeExact(bytes);
            const CBmpResult<CBitmap> loaded = LoadThroughFile(bytes);
            EXPECT_TRUE(decoded.has_value()) << "refused from memory";
            EXPECT_TRUE(loaded.has_value()) << "refused through a file";
            // The results are read only if both loads succeeded. A refusal has been recorded by
            // the EXPECTs above, and the loop moves on to the next picture.
            if (decoded && loaded) {
                ExpectPicture(*decoded, variant, bottomUp, fixture);
                ExpectSameBitmap(*decoded, *loaded);
            }
        }
    }
}

// Files that are sloppy in fields a loader has no need of are still read.
TEST(BmpReaderPicture, ToleratesFieldsThatDoNotMatter) {
    const CPictureVariant variant = {"8 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(8)};
    // An ordinary file with 16 colours. The cases below are variations of it that must not change
    // the picture.
    const CBmpFixture base = MakePicture(variant, true);
    struct CCase {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    CBmpFixture noFileSize = base;
    noFileSize.fileSizeField = 0;
    CBmpFixture wrongFileSize = base;
    wrongFileSize.fileSizeField = 0xFFFFFFFF;
    CBmpFixture noImageSize = base;
    noImageSize.imageSize = 0;
    CBmpFixture gapBeforePixels = base;
    // The headers end at byte 54 and the 16 colours at 118, so an offset of 128 leaves a gap of 10
    // bytes. The reader has to follow the stored offset and not assume that the pixels come right
    // after the table.
    gapBeforePixels.pixelOffset = 14 + 40 + 16 * 4 + 10;
    CBmpFixture fullTableByDefault = base;
    fullTableByDefault.palette = PicturePalette(256);
    // A count of 0 stands for the full table of the bit depth, 256 colours at 8 bits, which is why
    // the palette was enlarged first.
    fullTableByDefault.colorsUsed = 0;
    std::vector<std::uint8_t> trailing = BuildBmp(base);
    // Bytes past the pixel array must neither cause a refusal nor reach the bitmap.
    trailing.insert(trailing.end(), 100, 0xAB);
    const CCase cases[] = {
        {"bfSize zero", BuildBmp(noFileSize)},
        {"bfSize larger than the file", BuildBmp(wrongFileSize)},
        {"biSizeImage zero", BuildBmp(noImageSize)},
        {"gap between colour table and pixels", BuildBmp(gapBeforePixels)},
        {"biClrUsed zero with a full table", BuildBmp(fullTableByDefault)},
        {"bytes after the pixel array", trailing},
    };
    const auto check = [](const CCase& c) {
        const CBmpResult<CBitmap> decoded = DecodeExact(c.bytes);
        const CBmpResult<CBitmap> loaded = LoadThroughFile(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << "refused from memory";
        ASSERT_TRUE(loaded.has_value()) << "refused through a file";
        for (std::int32_t y = 0; y < kPictureHeight; ++y) {
            for (std::int32_t x = 0; x < kPictureWidth; ++x) {
                // Judged by colour, which suits each case although one has 256 colours and the
                // others 16: the first 16 are the same in both.
                EXPECT_EQ(decoded->Pixel(x, y), PaletteColour(PictureIndex(x, y)));
            }
        }
        ExpectSameBitmap(*decoded, *loaded);
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// ---------------------------------------------------------------------------------------------
// Run-length encoded pictures of 5 x 3 pixels. Streams start with the bottom row; the expected
// indices are listed from the top row down.

using CIndexGrid = std::array<std::array<std::uint32_t, kPictureWidth>, kPictureHeight>;

// Wraps a stream in an otherwise valid file of the small picture, with 16 colours at either depth.
// The stream goes in as it is given, so the caller decides whether it is complete, and nothing
// here adds an end marker.
CBmpFixture MakeRle(std::uint16_t bitCount, std::vector<std::uint8_t> stream) {
    CBmpFixture fixture;
    fixture.width = kPictureWidth;
    fixture.height = kPictureHeight;
    fixture.bitCount = bitCount;
    fixture.compression = bitCount == 4 ? kBiRle4 : kBiRle8;
    fixture.palette = PicturePalette(16);
    // Taken before the stream is moved away on the next line; after that its size would no longer
    // be that of the data.
    fixture.imageSize = static_cast<std::uint32_t>(stream.size());
    fixture.pixels = std::move(stream);
    return fixture;
}

struct CRleCase {
    const char* name;
    std::uint16_t bitCount;
    std::vector<std::uint8_t> stream;
    CIndexGrid expected;
};

// Two bytes form a run, count then value. A count of 0 makes the second byte a command: 0 ends the
// line, 1 ends the bitmap, 2 skips by the next two bytes, and 3 or more announces that many
// literal pixels, padded to an even number of bytes. In the first stream 02 01 gives 1 1, and 00
// 03 02 03 04 00 gives 2 3 4 and a padding byte, which fills the bottom row. Skipped pixels stay
// at 0. BaseRle8 takes entry 0 and BaseRle4 entry 2, so their places matter.
const std::vector<CRleCase>& ValidRleCases() {
    static const std::vector<CRleCase> cases = {
        {"RLE8 runs, absolute run with padding, delta, end of bitmap mid-row",
         8,
         {0x02, 0x01, 0x00, 0x03, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00,  // bottom row, end of line
          0x00, 0x02, 0x02, 0x00, 0x03, 0x05, 0x00, 0x00,              // skip two, run, end of line
          0x01, 0x06, 0x00, 0x01},                                     // one pixel, end of bitmap
         {{{6, 0, 0, 0, 0}, {0, 0, 5, 5, 5}, {1, 1, 2, 3, 4}}}},
        {"RLE8 delta across rows",
         8,
         {0x05, 0x09, 0x00, 0x00,   // bottom row full, end of line
          0x00, 0x02, 0x03, 0x01,   // three right, one row up: skips the middle row
          0x02, 0x07, 0x00, 0x01},  // two pixels at the top right, end of bitmap
         {{{0, 0, 0, 7, 7}, {0, 0, 0, 0, 0}, {9, 9, 9, 9, 9}}}},
        {"RLE4 odd absolute run with padding, alternating run, delta",
         4,
         {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00,   // five nibbles, padded, end of line
          0x05, 0x67, 0x00, 0x00,                           // alternating run, end of line
          0x00, 0x02, 0x03, 0x00, 0x02, 0x89, 0x00, 0x01},  // skip three, two pixels, end
         {{{0, 0, 0, 8, 9}, {6, 7, 6, 7, 6}, {1, 2, 3, 4, 5}}}},
        {"RLE4 even absolute run, end of line mid-row, end of bitmap at a row start",
         4,
         {0x00, 0x04, 0xAB, 0xCD, 0x01, 0xE0, 0x00, 0x00,  // four nibbles, one more, end of line
          0x03, 0xF1, 0x00, 0x00,                          // three pixels, end of line
          0x00, 0x01},                                     // end of bitmap: top row left at 0
         {{{0, 0, 0, 0, 0}, {15, 1, 15, 0, 0}, {10, 11, 12, 13, 14}}}},
    };
    return cases;
}

TEST(BmpReaderRle, DecodesToPlainIndices) {
    // In RLE4 a value byte holds two indices that a run repeats in turn, so 05 67 must give 6 7 6
    // 7 6. An absolute run packs two pixels into a byte: five of them take three bytes, and a
    // fourth pads the run.
    const auto check = [](const CRleCase& c) {
        const std::vector<std::uint8_t> bytes = BuildBmp(MakeRle(c.bitCount, c.stream));
        const CBmpResult<CBitmap> decoded = DecodeExact(bytes);
        const CBmpResult<CBitmap> loaded = LoadThroughFile(bytes);
        ASSERT_TRUE(decoded.has_value()) << "refused from memory";
        ASSERT_TRUE(loaded.has_value()) << "refused through a file";
        ExpectSameBitmap(*decoded, *loaded);
        ASSERT_EQ(decoded->Width(), kPictureWidth);
        ASSERT_EQ(decoded->Height(), kPictureHeight);
        EXPECT_EQ(decoded->Format(), CPixelFormat::Indexed(c.bitCount));
        // RLE is accepted for bottom-up files only; a negative height together with RLE is among
        // the files that must be refused.
        EXPECT_TRUE(decoded->IsBottomUp());
        EXPECT_TRUE(std::ranges::equal(decoded->Palette(), PicturePalette(16)));
        for (std::int32_t y = 0; y < kPictureHeight; ++y) {
            for (std::int32_t x = 0; x < kPictureWidth; ++x) {
                // The grid is indexed by row first and from the top, while the stream starts at
                // the bottom: the five 9s that open the delta stream stand in the last row of its
                // grid.
                EXPECT_EQ(decoded->RawPixel(x, y),
                          c.expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                    << "at (" << x << "," << y << ")";
            }
        }
    };
    for (const CRleCase& c : ValidRleCases()) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// ---------------------------------------------------------------------------------------------
// Files that must be refused.

CBmpFixture Base24() {
    return MakePicture({"24 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Rgb24()}, true);
}
// The headers take 54 bytes, the 16 colours 64 and the three rows of 8 bytes 24, so the file has
// 142 bytes. The cuts and offsets made from it in BadCases count on this layout.
CBmpFixture Base8() {
    return MakePicture({"8 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(8)}, true);
}
CBmpFixture Base4() {
    return MakePicture({"4 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(4)}, true);
}
// Two colours already fill a 1-bit table, as 16 fill the one of Base4, so a single further entry
// is enough to make it too long.
CBmpFixture Base1() {
    return MakePicture({"1 bit", 40, kBiRgb, kNoMasks, CPixelFormat::Indexed(1)}, true);
}
// A 40-byte header has no room for masks, so they follow it in bytes 54 to 65 and the pixels
// cannot start before 66. A row takes 10 bytes and 2 of padding, so cutting 12 bytes removes one
// whole row.
CBmpFixture Base16Fields() {
    return MakePicture(
        {"16 bit 5-6-5", 40, kBiBitFields, {0xF800, 0x07E0, 0x001F, 0}, CPixelFormat::Rgb565()},
        true);
}
// Its masks lie inside the 108-byte header, so the mask cases built from it make the reader look
// in another place than those of Base16Fields.
CBmpFixture Base32V4() {
    return MakePicture({"32 bit, V4 header",
                        108,
                        kBiBitFields,
                        {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
                        CPixelFormat::Rgb32()},
                       true);
}
// The header ends at 14 + 124 = 138, so the case with a pixel offset of 14 + 123 points at its
// last byte.
CBmpFixture Base32V5() {
    return MakePicture({"32 bit, V5 header",
                        124,
                        kBiBitFields,
                        {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
                        CPixelFormat::Rgb32()},
                       true);
}
CBmpFixture BaseRle8() {
    return MakeRle(8, ValidRleCases()[0].stream);
}
CBmpFixture BaseRle4() {
    return MakeRle(4, ValidRleCases()[2].stream);
}

// Applies the change to its own copy of the fixture and builds the file afterwards, so the builder
// works from the altered fields. WithU32 is the other way, for a value to be put into bytes that
// are already laid out, such as a header size of 0xFFFFFFFF.
template <typename TChange>
std::vector<std::uint8_t> Broken(CBmpFixture fixture, TChange change) {
    change(fixture);
    return BuildBmp(fixture);
}

// The stream has to bring its own end-of-bitmap marker, 00 01. Cases about a run outside the
// picture do so, which leaves the run as the only thing wrong; cases about a cut stream leave it
// out.
std::vector<std::uint8_t> Rle8Stream(std::vector<std::uint8_t> stream) {
    return BuildBmp(MakeRle(8, std::move(stream)));
}
std::vector<std::uint8_t> Rle4Stream(std::vector<std::uint8_t> stream) {
    return BuildBmp(MakeRle(4, std::move(stream)));
}

// A header alone, for sizes whose pixels are never meant to be there.
std::vector<std::uint8_t> HeaderOnly(std::int32_t width, std::int32_t height,
                                     std::uint16_t bitCount) {
    // Other fields keep their defaults and no pixels are added. The limits tests make such a
    // header whole by passing a larger file size to the parser or by extending the file with a
    // hole.
    CBmpFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.bitCount = bitCount;
    return BuildBmp(fixture);
}

struct CBadCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The only reason accepted. This also pins down which check comes first where a file breaks
    // two rules: a bare header of 60000 x 60000 has no pixels either, yet it must be refused as
    // TooLarge and not as PixelsCut.
    CBmpError reason;
};

// Three whole rows of the 5-pixel picture, bottom up, each ended by an end of line: whatever
// follows lies above the top row.
const std::vector<std::uint8_t> kThreeRows8 = {0x05, 0x01, 0x00, 0x00, 0x05, 0x02,
                                               0x00, 0x00, 0x05, 0x03, 0x00, 0x00};
// A run of five from two alternating indices, 05 12 being 1 2 1 2 1, fills a row here just as 05
// 01 does in RLE8.
const std::vector<std::uint8_t> kThreeRows4 = {0x05, 0x12, 0x00, 0x00, 0x05, 0x34,
                                               0x00, 0x00, 0x05, 0x56, 0x00, 0x00};

// Appends to a copy, so the shared rows above stay as they are for the next case.
std::vector<std::uint8_t> Then(std::vector<std::uint8_t> stream,
                               const std::vector<std::uint8_t>& more) {
    stream.insert(stream.end(), more.begin(), more.end());
    return stream;
}

// Neighbouring cases show where one reason ends and the next begins. A pixel offset equal to the
// file size counts as a cut pixel array, while one beyond the file is a bad offset. A colour count
// above what the depth allows is a bad table, while an allowed count that the file is too short
// for is a cut header.
std::vector<CBadCase> BadCases() {
    // Cutting size8 - 64 bytes leaves 64 bytes, which ends ten bytes into the colour table, in the
    // middle of its third colour.
    const std::size_t size8 = BuildBmp(Base8()).size();
    return {
        // The file header and the size of the info header.
        {"not a BMP signature",
         Broken(Base24(),
                [](auto& f) {
                    f.magic = {'X', 'Y'};
                }),
         CBmpError::NotBmp},
        {"header size 0", Broken(Base24(), [](auto& f) { f.headerSize = 0; }),
         CBmpError::UnknownHeader},
        {"header size 20", Broken(Base24(), [](auto& f) { f.headerSize = 20; }),
         CBmpError::UnknownHeader},
        {"header size 64, the OS/2 2.x header", Broken(Base8(), [](auto& f) { f.headerSize = 64; }),
         CBmpError::UnknownHeader},
        {"header size 0xFFFFFFFF", WithU32(BuildBmp(Base8()), 14, 0xFFFFFFFF),
         CBmpError::UnknownHeader},
        {"file header only", Cut(BuildBmp(Base24()), BuildBmp(Base24()).size() - 14),
         CBmpError::HeaderCut},
        {"info header cut", Cut(BuildBmp(Base24()), BuildBmp(Base24()).size() - 30),
         CBmpError::HeaderCut},
        {"V5 header cut", Cut(BuildBmp(Base32V5()), BuildBmp(Base32V5()).size() - 100),
         CBmpError::HeaderCut},
        {"masks after the header cut",
         Cut(BuildBmp(Base16Fields()), BuildBmp(Base16Fields()).size() - 60), CBmpError::HeaderCut},

        // Sizes and planes.
        {"width 0", Broken(Base24(), [](auto& f) { f.width = 0; }), CBmpError::BadDimensions},
        {"width -5", Broken(Base24(), [](auto& f) { f.width = -5; }), CBmpError::BadDimensions},
        {"width INT32_MIN",
         Broken(Base24(), [](auto& f) { f.width = std::numeric_limits<std::int32_t>::min(); }),
         CBmpError::BadDimensions},
        {"height 0", Broken(Base24(), [](auto& f) { f.height = 0; }), CBmpError::BadDimensions},
        {"height INT32_MIN",
         Broken(Base24(), [](auto& f) { f.height = std::numeric_limits<std::int32_t>::min(); }),
         CBmpError::BadDimensions},
        {"height INT32_MIN, 8 bit",
         Broken(Base8(), [](auto& f) { f.height = std::numeric_limits<std::int32_t>::min(); }),
         CBmpError::BadDimensions},
        {"core header width 0",
         Broken(MakePicture(kPictureVariants[0], true), [](auto& f) { f.width = 0; }),
         CBmpError::BadDimensions},
        {"core header height 0",
         Broken(MakePicture(kPictureVariants[0], true), [](auto& f) { f.height = 0; }),
         CBmpError::BadDimensions},
        {"planes 0", Broken(Base24(), [](auto& f) { f.planes = 0; }), CBmpError::BadPlanes},
        {"planes 2", Broken(Base24(), [](auto& f) { f.planes = 2; }), CBmpError::BadPlanes},
        {"core header planes 3",
         Broken(MakePicture(kPictureVariants[0], true), [](auto& f) { f.planes = 3; }),
         CBmpError::BadPlanes},

        // Bit counts and compressions.
        {"bit count 0", Broken(Base24(), [](auto& f) { f.bitCount = 0; }), CBmpError::BadBitCount},
        {"bit count 2", Broken(Base24(), [](auto& f) { f.bitCount = 2; }), CBmpError::BadBitCount},
        {"bit count 7", Broken(Base24(), [](auto& f) { f.bitCount = 7; }), CBmpError::BadBitCount},
        {"bit count 15", Broken(Base24(), [](auto& f) { f.bitCount = 15; }),
         CBmpError::BadBitCount},
        {"bit count 48", Broken(Base24(), [](auto& f) { f.bitCount = 48; }),
         CBmpError::BadBitCount},
        {"bit count 64", Broken(Base24(), [](auto& f) { f.bitCount = 64; }),
         CBmpError::BadBitCount},
        {"bit count 0xFFFF", Broken(Base8(), [](auto& f) { f.bitCount = 0xFFFF; }),
         CBmpError::BadBitCount},
        {"core header bit count 2",
         Broken(MakePicture(kPictureVariants[0], true), [](auto& f) { f.bitCount = 2; }),
         CBmpError::BadBitCount},
        {"compression JPEG", Broken(Base24(), [](auto& f) { f.compression = 4; }),
         CBmpError::BadCompression},
        {"compression PNG", Broken(Base24(), [](auto& f) { f.compression = 5; }),
         CBmpError::BadCompression},
        {"compression 6", Broken(Base32V4(), [](auto& f) { f.compression = 6; }),
         CBmpError::BadCompression},
        {"compression 11", Broken(Base24(), [](auto& f) { f.compression = 11; }),
         CBmpError::BadCompression},
        {"compression 0xFFFFFFFF", Broken(Base24(), [](auto& f) { f.compression = 0xFFFFFFFF; }),
         CBmpError::BadCompression},
        {"RLE8 at 4 bit", Broken(BaseRle8(), [](auto& f) { f.bitCount = 4; }),
         CBmpError::BadCompression},
        {"RLE8 at 24 bit",
         Broken(BaseRle8(),
                [](auto& f) {
                    f.bitCount = 24;
                    // The table goes too, so that the pairing of RLE8 with 24 bits is the one
                    // thing left to refuse.
                    f.palette.clear();
                }),
         CBmpError::BadCompression},
        {"RLE4 at 8 bit", Broken(BaseRle4(), [](auto& f) { f.bitCount = 8; }),
         CBmpError::BadCompression},
        {"RLE4 at 1 bit",
         Broken(BaseRle4(),
                [](auto& f) {
                    f.bitCount = 1;
                    // 16 colours would overfill a 1-bit table and could bring BadColourTable
                    // instead, so only the 2 that fit are kept.
                    f.palette.resize(2);
                }),
         CBmpError::BadCompression},
        {"bit fields at 8 bit",
         Broken(Base8(),
                [](auto& f) {
                    f.compression = kBiBitFields;
                    // Masks of 3, 3 and 2 bits, contiguous and without overlap, give no cause of
                    // their own, so the compression has to be the reason.
                    f.masks = {0xE0, 0x1C, 0x03, 0};
                }),
         CBmpError::BadCompression},
        {"bit fields at 24 bit",
         Broken(Base24(),
                [](auto& f) {
                    f.compression = kBiBitFields;
                    // These are the places the channels have at 24 bits anyway. Even masks that
                    // agree with the plain layout must not make bit fields acceptable at this
                    // depth.
                    f.masks = {0xFF0000, 0xFF00, 0xFF, 0};
                }),
         CBmpError::BadCompression},
        {"bit fields at 4 bit",
         Broken(Base4(),
                [](auto& f) {
                    f.compression = kBiBitFields;
                    // One bit for red, one for green and two for blue fill the 4 bits without
                    // overlap, so again only the pairing is wrong.
                    f.masks = {0x8, 0x4, 0x3, 0};
                }),
         CBmpError::BadCompression},

        // Colour tables.
        {"257 colours at 8 bit", Broken(Base8(), [](auto& f) { f.colorsUsed = 257; }),
         CBmpError::BadColourTable},
        {"257 colours written at 8 bit",
         Broken(Base8(), [](auto& f) { f.palette = PicturePalette(257); }),
         CBmpError::BadColourTable},
        {"17 colours at 4 bit", Broken(Base4(), [](auto& f) { f.palette = PicturePalette(17); }),
         CBmpError::BadColourTable},
        {"3 colours at 1 bit", Broken(Base1(), [](auto& f) { f.palette = PicturePalette(3); }),
         CBmpError::BadColourTable},
        {"0xFFFFFFFF colours at 8 bit", Broken(Base8(), [](auto& f) { f.colorsUsed = 0xFFFFFFFF; }),
         CBmpError::BadColourTable},
        {"0x40000001 colours at 8 bit", Broken(Base8(), [](auto& f) { f.colorsUsed = 0x40000001; }),
         CBmpError::BadColourTable},
        {"colour table runs past the end of the file",
         Broken(Base8(), [](auto& f) { f.colorsUsed = 255; }), CBmpError::HeaderCut},
        {"colour table cut", Cut(BuildBmp(Base8()), size8 - (14 + 40 + 10)), CBmpError::HeaderCut},

        // Where the pixels are.
        {"pixel offset 0", Broken(Base24(), [](auto& f) { f.pixelOffset = 0; }),
         CBmpError::BadPixelOffset},
        {"pixel offset inside the file header",
         Broken(Base24(), [](auto& f) { f.pixelOffset = 10; }), CBmpError::BadPixelOffset},
        {"pixel offset inside the info header",
         Broken(Base24(), [](auto& f) { f.pixelOffset = 53; }), CBmpError::BadPixelOffset},
        {"pixel offset on the masks", Broken(Base16Fields(), [](auto& f) { f.pixelOffset = 54; }),
         CBmpError::BadPixelOffset},
        {"pixel offset inside the masks",
         Broken(Base16Fields(), [](auto& f) { f.pixelOffset = 65; }), CBmpError::BadPixelOffset},
        {"pixel offset inside the colour table",
         Broken(Base8(), [](auto& f) { f.pixelOffset = 14 + 40 + 15 * 4; }),
         CBmpError::BadPixelOffset},
        {"pixel offset inside a V5 header",
         Broken(Base32V5(), [](auto& f) { f.pixelOffset = 14 + 123; }), CBmpError::BadPixelOffset},
        {"pixel offset at the end of the file",
         WithU32(BuildBmp(Base8()), 10, static_cast<std::uint32_t>(size8)), CBmpError::PixelsCut},
        {"pixel offset one before the end",
         WithU32(BuildBmp(Base8()), 10, static_cast<std::uint32_t>(size8 - 1)),
         CBmpError::PixelsCut},
        {"pixel offset 0xFFFFFFFF", WithU32(BuildBmp(Base8()), 10, 0xFFFFFFFF),
         CBmpError::BadPixelOffset},
        {"RLE pixel offset past the end",
         WithU32(Rle8Stream(ValidRleCases()[0].stream), 10, 0xFFFFFFF0), CBmpError::BadPixelOffset},
        {"last pixel byte missing, 24 bit", Cut(BuildBmp(Base24()), 1), CBmpError::PixelsCut},
        {"last pixel byte missing, 8 bit", Cut(BuildBmp(Base8()), 1), CBmpError::PixelsCut},
        {"last row missing, 16 bit", Cut(BuildBmp(Base16Fields()), 12), CBmpError::PixelsCut},

        // Bit-field masks.
        {"red mask empty", Broken(Base16Fields(), [](auto& f) { f.masks[0] = 0; }),
         CBmpError::BadMasks},
        {"green mask empty", Broken(Base16Fields(), [](auto& f) { f.masks[1] = 0; }),
         CBmpError::BadMasks},
        {"blue mask empty", Broken(Base16Fields(), [](auto& f) { f.masks[2] = 0; }),
         CBmpError::BadMasks},
        {"all masks empty",
         Broken(Base16Fields(),
                [](auto& f) {
                    f.masks = {0, 0, 0, 0};
                }),
         CBmpError::BadMasks},
        {"red and green overlap", Broken(Base16Fields(), [](auto& f) { f.masks[1] = 0x0FE0; }),
         CBmpError::BadMasks},
        {"green and blue the same", Broken(Base16Fields(), [](auto& f) { f.masks[1] = 0x001F; }),
         CBmpError::BadMasks},
        {"red not contiguous", Broken(Base16Fields(), [](auto& f) { f.masks[0] = 0xD800; }),
         CBmpError::BadMasks},
        {"red beyond 16 bits", Broken(Base16Fields(), [](auto& f) { f.masks[0] = 0x1F800; }),
         CBmpError::BadMasks},
        {"red far beyond 16 bits", Broken(Base16Fields(), [](auto& f) { f.masks[0] = 0xF8000000; }),
         CBmpError::BadMasks},
        {"V4 header red mask empty", Broken(Base32V4(), [](auto& f) { f.masks[0] = 0; }),
         CBmpError::BadMasks},
        {"V4 header masks overlap", Broken(Base32V4(), [](auto& f) { f.masks[1] = 0x00FFFF00; }),
         CBmpError::BadMasks},
        {"V4 header blue not contiguous",
         Broken(Base32V4(), [](auto& f) { f.masks[2] = 0x000000F3; }), CBmpError::BadMasks},
        {"V5 header green empty", Broken(Base32V5(), [](auto& f) { f.masks[1] = 0; }),
         CBmpError::BadMasks},

        // Sizes too large to hold, refused from the header alone.
        {"60000 x 60000 at 32 bit", HeaderOnly(60000, 60000, 32), CBmpError::TooLarge},
        {"60000 x -60000 at 32 bit", HeaderOnly(60000, -60000, 32), CBmpError::TooLarge},
        {"width INT32_MAX at 24 bit", HeaderOnly(std::numeric_limits<std::int32_t>::max(), 1, 24),
         CBmpError::TooLarge},
        {"height INT32_MAX", HeaderOnly(1, std::numeric_limits<std::int32_t>::max(), 24),
         CBmpError::TooLarge},
        {"both INT32_MAX at 32 bit",
         HeaderOnly(std::numeric_limits<std::int32_t>::max(),
                    std::numeric_limits<std::int32_t>::max(), 32),
         CBmpError::TooLarge},
        // 2^27 + 1 pixels of 32 bits are 2^32 + 32 bits: a row size counted in 32 bits wraps
        // to a single word, which this file provides.
        // A stream of a few bytes that claims a picture too large to hold.
        {"RLE8 60000 x 60000",
         Broken(MakeRle(8, {0x00, 0x01}), [](auto& f) { f.width = f.height = 60000; }),
         CBmpError::TooLarge},
        {"RLE4 2^31-1 x 2",
         Broken(MakeRle(4, {0x00, 0x01}),
                [](auto& f) {
                    // At 4 bits a row of this width is 2^30 bytes after padding. One row would
                    // just meet the size limit, and the second one passes it.
                    f.width = std::numeric_limits<std::int32_t>::max();
                    f.height = 2;
                }),
         CBmpError::TooLarge},
        {"row size that wraps in 32 bits",
         Broken(Base24(),
                [](auto& f) {
                    // A row really takes 0x08000001 * 4 = 536870916 bytes, about half the size
                    // limit, so the answer has to be PixelsCut and not TooLarge. A count of bits
                    // kept in 32 bits would wrap to 32, the 4 bytes assigned below, and the file
                    // would seem complete.
                    f.width = 0x08000001;
                    f.height = 1;
                    f.bitCount = 32;
                    f.pixels.assign(4, 0);
                }),
         CBmpError::PixelsCut},

        // Run-length streams. The picture is 5 pixels wide and 3 rows high.
        {"RLE top-down", Broken(BaseRle8(), [](auto& f) { f.height = -kPictureHeight; }),
         CBmpError::BadCompression},
        {"RLE4 top-down", Broken(BaseRle4(), [](auto& f) { f.height = -kPictureHeight; }),
         CBmpError::BadCompression},
        {"RLE8 run longer than the row", Rle8Stream({0x06, 0x01, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 run passes the end of the row", Rle8Stream({0x03, 0x01, 0x03, 0x02, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 run after a full row without end of line",
         Rle8Stream({0x05, 0x01, 0x01, 0x02, 0x00, 0x01}), CBmpError::RunOutsidePicture},
        {"RLE8 absolute run longer than the row",
         Rle8Stream({0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x01}), CBmpError::RunOutsidePicture},
        {"RLE8 absolute run passes the end of the row",
         Rle8Stream({0x02, 0x01, 0x00, 0x04, 1, 2, 3, 4, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 delta past the right edge", Rle8Stream({0x00, 0x02, 0x06, 0x00, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 delta then run past the right edge",
         Rle8Stream({0x00, 0x02, 0x04, 0x00, 0x02, 0x01, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 encoded run above the top row",
         Rle8Stream(Then(kThreeRows8, {0x01, 0x07, 0x00, 0x01})), CBmpError::RunOutsidePicture},
        {"RLE8 absolute run above the top row",
         Rle8Stream(Then(kThreeRows8, {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01})),
         CBmpError::RunOutsidePicture},
        {"RLE8 delta past the top", Rle8Stream({0x00, 0x02, 0x00, 0x04, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 delta far past the top", Rle8Stream({0x00, 0x02, 0x01, 0xFF, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE8 ends after the first row", Rle8Stream({0x05, 0x01, 0x00, 0x00}), CBmpError::RunsCut},
        {"RLE8 ends mid-row", Rle8Stream({0x02, 0x01}), CBmpError::RunsCut},
        {"RLE8 empty stream", Rle8Stream({}), CBmpError::RunsCut},
        {"RLE8 cut inside an absolute run", Rle8Stream({0x00, 0x05, 0x01, 0x02}),
         CBmpError::RunsCut},
        {"RLE8 cut inside an escape", Rle8Stream({0x05, 0x01, 0x00}), CBmpError::RunsCut},
        {"RLE8 cut after a run length", Rle8Stream({0x05}), CBmpError::RunsCut},
        {"RLE8 cut inside a delta", Rle8Stream({0x00, 0x02, 0x01}), CBmpError::RunsCut},
        {"RLE4 run longer than the row", Rle4Stream({0x06, 0x12, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE4 absolute run longer than the row",
         Rle4Stream({0x00, 0x06, 0x12, 0x34, 0x56, 0x00, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE4 encoded run above the top row",
         Rle4Stream(Then(kThreeRows4, {0x02, 0x77, 0x00, 0x01})), CBmpError::RunOutsidePicture},
        {"RLE4 absolute run above the top row",
         Rle4Stream(Then(kThreeRows4, {0x00, 0x03, 0x12, 0x30, 0x00, 0x01})),
         CBmpError::RunOutsidePicture},
        {"RLE4 delta past the top", Rle4Stream({0x00, 0x02, 0x00, 0x03, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE4 delta then a run past the right edge",
         Rle4Stream({0x00, 0x02, 0x03, 0x00, 0x03, 0x11, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE4 delta past the right edge", Rle4Stream({0x00, 0x02, 0x07, 0x00, 0x00, 0x01}),
         CBmpError::RunOutsidePicture},
        {"RLE4 ends after two rows", Rle4Stream({0x05, 0x12, 0x00, 0x00, 0x05, 0x12, 0x00, 0x00}),
         CBmpError::RunsCut},
        {"RLE4 cut inside an absolute run", Rle4Stream({0x00, 0x05, 0x12}), CBmpError::RunsCut},
    };
}

TEST(BmpReaderRefuses, FixturesItIsBuiltFromAreValid) {
    // The refusals below prove something only if the files they start from are read. A new base
    // fixture belongs in this list as well.
    const CBmpFixture bases[] = {
        Base24(),   Base8(),    Base4(),    Base1(),    Base16Fields(),
        Base32V4(), Base32V5(), BaseRle8(), BaseRle4(), MakePicture(kPictureVariants[0], true)};
    for (const CBmpFixture& base : bases) {
        EXPECT_TRUE(DecodeExact(BuildBmp(base)).has_value())
            << base.headerSize << "-byte header, " << base.bitCount << " bit";
    }
}

// Each file breaks one field of a valid fixture; the reason shows that this field is what the
// reader found wrong, from memory and through the system's own file alike.
TEST(BmpReaderRefuses, MalformedFilesForTheirReason) {
    for (const CBadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        const CBmpResult<CBitmap> decoded = DecodeExact(c.bytes);
        const CBmpResult<CBitmap> loaded = LoadThroughFile(c.bytes);
        // This loop has no lambda around its body, so the first accepted file ends the test. The
        // checks have to come before error(), which has a meaning only for a refused file.
        ASSERT_FALSE(decoded.has_value()) << "accepted from memory";
        ASSERT_FALSE(loaded.has_value()) << "accepted through a file";
        EXPECT_EQ(decoded.error(), c.reason);
        EXPECT_EQ(loaded.error(), c.reason);
    }
}

// Every prefix of a valid file: the reader must never read past it, and must refuse it
// whenever it lacks a byte that carries part of the picture.
void ExpectEveryTruncationRefused(const std::vector<std::uint8_t>& bytes, std::size_t tolerated) {
    // The whole file has to load first, or the refusals below would prove nothing. Its bitmap is
    // also the measure for any prefix that is accepted.
    const CBmpResult<CBitmap> full = DecodeExact(bytes);
    ASSERT_TRUE(full.has_value());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::span<const std::uint8_t> prefix = std::span(bytes).first(length);
        const CBmpResult<CBitmap> cut = DecodeExact(prefix);
        // With 100 bytes and 3 tolerated, lengths 0 to 96 must be refused, while 97 to 99 may be
        // accepted if they give the full picture. With 0 tolerated each length the loop reaches
        // must be refused, since it stops short of the full size.
        if (length + tolerated < bytes.size()) {
            ASSERT_FALSE(cut.has_value())
                << "accepted the first " << length << " of " << bytes.size() << " bytes";
        } else if (cut) {
            ExpectSameBitmap(*full, *cut);
        }
    }
}

TEST(BmpReaderRefuses, EveryTruncationOfSamples) {
    struct CSample {
        const char* name;
        // Bytes at the end that carry no pixel: the RLE samples end with the padding byte of
        // an absolute run that completes the last row, and an end-of-bitmap marker.
        std::size_t tolerated;
    };
    // For plain pixels the reader can work out the needed length from the header; for RLE it
    // learns only while decoding that bytes are lacking. That is why only the two RLE samples have
    // a tolerance.
    const CSample samples[] = {
        {"pal1.bmp", 0},   {"pal4rle.bmp", 3},   {"pal8rle.bmp", 3},     {"pal8os2.bmp", 0},
        {"pal8v5.bmp", 0}, {"rgb16-565.bmp", 0}, {"pal8topdown.bmp", 0},
    };
    for (const CSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const std::optional<std::vector<std::uint8_t>> bytes =
            ReadFileBytes(SuitePath(std::string("g/") + sample.name));
        ASSERT_TRUE(bytes.has_value());
        ExpectEveryTruncationRefused(*bytes, sample.tolerated);
    }
}

TEST(BmpReaderRefuses, EveryTruncationOfFixtures) {
    for (const CPictureVariant& variant : kPictureVariants) {
        SCOPED_TRACE(variant.name);
        // Bottom-up only, the one order that the core header has; the pixel array is equally long
        // either way.
        ExpectEveryTruncationRefused(BuildBmp(MakePicture(variant, true)), 0);
    }
    // Each stream ends with its end-of-bitmap marker while the picture is still incomplete, so
    // no byte of it may go missing.
    for (const CRleCase& c : ValidRleCases()) {
        SCOPED_TRACE(c.name);
        ExpectEveryTruncationRefused(BuildBmp(MakeRle(c.bitCount, c.stream)), 0);
    }
}

TEST(BmpReaderRefuses, EveryTruncationThroughAFile) {
    const auto check = [](const std::string& name) {
        const std::optional<std::vector<std::uint8_t>> bytes =
            ReadFileBytes(SuitePath("g/" + name));
        ASSERT_TRUE(bytes.has_value());
        const CTempFile file(*bytes);
        // Of the two samples below only the RLE one ends in bytes that carry no pixel, with the
        // same count as in the table of EveryTruncationOfSamples.
        const std::size_t tolerated = name == "pal4rle.bmp" ? 3 : 0;
        // From the longest prefix down, so that each cut keeps the bytes before it.
        for (std::size_t length = bytes->size() - tolerated; length-- > 0;) {
            // The loop tests length before lowering it, so the first size tried is one byte below
            // the tolerated end and the last is 0, and the body never sees the unsigned counter
            // wrapped.
            ASSERT_TRUE(file.Resize(length));
            ASSERT_FALSE(LoadPath(file.Path()).has_value()) << "accepted " << length << " bytes";
        }
    };
    for (const char* name : {"pal1.bmp", "pal4rle.bmp"}) {
        SCOPED_TRACE(name);
        check(name);
    }
}

TEST(BmpReaderRefuses, HeadersWithoutTheirPixelsOrTables) {
    const auto check = [](const std::string& name) {
        const std::optional<std::vector<std::uint8_t>> bytes =
            ReadFileBytes(SuitePath("g/" + name));
        ASSERT_TRUE(bytes.has_value());
        // The second loop expects each head shorter than this to be refused. That is right only
        // for samples whose pixels follow the headers, masks and colours directly; with a gap
        // between them, a head ending in the gap would still hold the full table.
        const std::size_t pixelOffset = FileU32(*bytes, 10);
        // A file shorter than its pixel array does not describe a picture.
        for (std::size_t length = 0; length < bytes->size(); ++length) {
            // The head is capped at kBmpHeadBytes while the parser is told that the file has
            // length bytes in all. Copying just those bytes lets the address sanitizer see a read
            // past the head.
            const std::vector<std::uint8_t> prefix(
                bytes->begin(),
                bytes->begin() + static_cast<std::ptrdiff_t>(std::min(length, kBmpHeadBytes)));
            ASSERT_FALSE(ParseBmpHeaders(prefix, length).has_value()) << length << " bytes";
        }
        // Nor does a head that stops before the colour table or the masks end, whatever the
        // size of the file.
        for (std::size_t length = 0; length < pixelOffset; ++length) {
            const std::vector<std::uint8_t> prefix(
                bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(length));
            // The parser is told the true size of the file here, so only the short head can be the
            // cause of the refusal.
            ASSERT_FALSE(ParseBmpHeaders(prefix, bytes->size()).has_value())
                << "head of " << length << " bytes";
        }
    };
    for (const char* name :
         {"pal1.bmp", "pal8.bmp", "pal8os2.bmp", "pal8v5.bmp", "rgb16-565.bmp", "rgb32bf.bmp"}) {
        SCOPED_TRACE(name);
        check(name);
    }
}

// ---------------------------------------------------------------------------------------------
// Sizes beyond what a bitmap may take. The files are complete, their pixels a hole in a sparse
// file, so that nothing but the size can be the reason to refuse them.

TEST(BmpReaderLimits, RefusesOversizedPixelArraysBeforeReadingThem) {
    struct CCase {
        std::int32_t width;
        std::int32_t height;
        std::uint16_t bitCount;
    };
    // The limit is 2^30 bytes. 32768 x 32769 at 8 bit passes it by a single row of 32768 bytes,
    // 60000 x 60000 at 32 bit by far, with 14.4 billion bytes. The negative height makes sure that
    // a top-down picture is measured by its absolute height.
    const CCase cases[] = {
        {60000, 60000, 32},
        {60000, -60000, 32},
        {16384, 16385, 32},  // one row over 1 GiB
        {std::numeric_limits<std::int32_t>::max(), 1, 24},
        {1, std::numeric_limits<std::int32_t>::max(), 24},
        {32768, 32769, 8},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.bitCount) + " bit");
        const std::vector<std::uint8_t> header = HeaderOnly(c.width, c.height, c.bitCount);
        // Needs 64 bits: a row of 2^31 - 1 pixels at 24 bits takes 6442450944 bytes. StrideFor
        // returns an optional, which has to hold a value for each size listed.
        const std::uint64_t stride = *CBitmap::StrideFor(c.width, c.bitCount);
        const std::uint64_t pixelBytes =
            stride * static_cast<std::uint64_t>(std::abs(std::int64_t{c.height}));
        // Checks the case and not the reader: a size within the limit has no place in this table.
        ASSERT_GT(pixelBytes, CBitmap::kMaxPixelBytes);
        const std::uint64_t fileSize = header.size() + pixelBytes;

        // Tries the parser alone first. It is told of a file long enough for all the pixels, so
        // PixelsCut cannot be the answer.
        const CBmpResult<CBmpLayout> layout = ParseBmpHeaders(header, fileSize);
        ASSERT_FALSE(layout.has_value());
        EXPECT_EQ(layout.error(), CBmpError::TooLarge);

        const CTempFile file(header);
        // Adds a hole as long as the pixel array, so the largest file seems to have over 14
        // billion bytes while only its header was written. A file system without sparse files may
        // refuse this.
        ASSERT_TRUE(file.Resize(fileSize)) << "the temporary directory takes no sparse files";
        std::unique_ptr<CPosixReadableFile> readable = CPosixReadableFile::Open(file.Path());
        ASSERT_NE(readable, nullptr);
        ASSERT_EQ(readable->Size(), fileSize);
        const CBmpResult<CBitmap> loaded = LoadBmp(*readable);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), CBmpError::TooLarge);
        // The allowance of 65536 bytes leaves room for reading the headers and is far below the
        // gigabyte and more of pixels. Requests are counted and not deliveries, so an attempt to
        // read the pixels shows even if it fails.
        EXPECT_LE(readable->BytesRequested(), std::uint64_t{64} << 10) << "read into the pixels";
    }
}

TEST(BmpReaderLimits, HeadersOfAPixelArrayOfExactlyTheLimitAreValid) {
    // 16384 rows of 16384 * 4 bytes are 2^30 bytes, which is the limit itself and still allowed;
    // one more row is refused in the test above. Only the header is built and the file size is
    // passed as a number, so no gigabyte is written or allocated here.
    const std::vector<std::uint8_t> header = HeaderOnly(16384, 16384, 32);
    const std::uint64_t pixelBytes = std::uint64_t{16384} * 16384 * 4;
    ASSERT_EQ(pixelBytes, CBitmap::kMaxPixelBytes);
    const CBmpResult<CBmpLayout> layout = ParseBmpHeaders(header, header.size() + pixelBytes);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->width, 16384);
    EXPECT_EQ(layout->height, 16384);
    EXPECT_EQ(layout->pixelBytes, pixelBytes);
    EXPECT_EQ(layout->format, CPixelFormat::Rgb32());
    // One byte short of the pixel array is not a whole file.
    const CBmpResult<CBmpLayout> oneShort = ParseBmpHeaders(header, header.size() + pixelBytes - 1);
    ASSERT_FALSE(oneShort.has_value());
    // The size is still within the limit, so the lacking byte and not the size has to be the
    // reason.
    EXPECT_EQ(oneShort.error(), CBmpError::PixelsCut);
}

}  // namespace
