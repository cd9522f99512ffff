// SPDX-License-Identifier: MIT
#include "setup/kept_originals.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "raster/bmp_reader.h"
#include "setup/picture_pixbuf.h"
#include "setup/screen_copy.h"
#include "setup/setup_messages.h"
#include "setup/state_record.h"

namespace {

namespace fs = std::filesystem;

// The status is that of the path itself, so a symbolic link counts as existing even when its
// target is gone, and the error_code overload keeps a failed lookup from throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// FNV-1a over the stored values, which tells two pictures apart without keeping either.
class CFingerprint {
public:
    // Takes the low `bytes` bytes of the value, lowest first, so the hash does not depend on the
    // machine's byte order: 0x0102 over 2 bytes adds 02, then 01. Bits above those bytes are
    // ignored.
    void Add(std::uint64_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            m_hash = (m_hash ^ ((value >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
        }
    }
    // The sides go in before the pixels, so that a 2 by 3 and a 3 by 2 picture with the same run
    // of pixels are hashed from different bytes. The palette goes in because equal indexes under
    // another palette are other colours.
    void AddFormat(const CBitmap& bitmap) {
        Add(static_cast<std::uint32_t>(bitmap.Width()), 4);
        Add(static_cast<std::uint32_t>(bitmap.Height()), 4);
        Add(bitmap.Format().bitCount, 2);
        Add(bitmap.Format().redMask, 4);
        Add(bitmap.Format().greenMask, 4);
        Add(bitmap.Format().blueMask, 4);
        for (const CRgb& colour : bitmap.Palette()) {
            Add(colour.r | (colour.g << 8) | (colour.b << 16), 3);
        }
    }
    // Padded with zeros to 16 digits, plus the terminator, so every name built from it has the
    // same length.
    std::string Text() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(m_hash));
        return text;
    }

private:
    // The names of records and originals on disk, and the "outside" value in the records, come
    // from this start and the multiplier in Add. A change to either leaves earlier records
    // unfound.
    std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

CPixelArea Clip(const CPixelArea& area, const CBitmap& picture) {
    return {std::max<std::int64_t>(area.left, 0), std::max<std::int64_t>(area.top, 0),
            std::min<std::int64_t>(area.right, picture.Width()),
            std::min<std::int64_t>(area.bottom, picture.Height())};
}

// Left and top belong to the area, right and bottom do not, so its width is simply right - left.
bool Inside(const CPixelArea& area, std::int64_t x, std::int64_t y) {
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

std::string AreaText(const CPixelArea& area) {
    return std::to_string(area.left) + " " + std::to_string(area.top) + " " +
           std::to_string(area.right) + " " + std::to_string(area.bottom);
}

// Reads the four numbers in the order AreaText writes them and leaves the stream behind the last,
// where ReadPlaces goes on to the file name. Empty and reversed areas are refused; negative edges
// are not.
std::optional<CPixelArea> ParseArea(std::istringstream& words) {
    CPixelArea area;
    if (!(words >> area.left >> area.top >> area.right >> area.bottom) || area.left >= area.right ||
        area.top >= area.bottom) {
        return std::nullopt;
    }
    return area;
}

// What identifies a picture while the program stamps it: everything but its places.
std::string OutsideFingerprint(const CBitmap& wallpaper, const std::vector<CPlace>& places) {
    CFingerprint fingerprint;
    fingerprint.AddFormat(wallpaper);
    for (std::int32_t y = 0; y < wallpaper.Height(); ++y) {
        for (std::int32_t x = 0; x < wallpaper.Width(); ++x) {
            // Pixels inside a place are skipped, so stamping there leaves the value as it was. The
            // value therefore belongs to one set of places: with other places the same picture
            // generally gives another.
            if (std::none_of(places.begin(), places.end(),
                             [&](const CPlace& place) { return Inside(place.area, x, y); })) {
                fingerprint.Add(wallpaper.RawPixel(x, y), 4);
            }
        }
    }
    return fingerprint.Text();
}

std::string PictureText(const CBitmap& picture) {
    return std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + " " +
           std::to_string(picture.Format().bitCount);
}

std::string UnderFolder(const CUserFolders& folders) {
    return folders.data + kUnderDialsFolderName;
}

// Hashing the path gives a file name of fixed length without separators, whatever the path holds.
// Two paths could share a hash, which is why the record also carries the path and ReadPlaces
// compares it.
std::string UnderRecordPath(const CUserFolders& folders, const std::string& wallpaper) {
    CFingerprint name;
    for (const char c : wallpaper) {
        name.Add(static_cast<unsigned char>(c), 1);
    }
    return UnderFolder(folders) + name.Text() + ".txt";
}

// The places that the record of this wallpaper keeps, when the record still fits the picture:
// the same size and format, the same pixels outside its places, and each place's original
// whole.
std::optional<std::vector<CPlace>> ReadPlaces(const CUserFolders& folders, const std::string& path,
                                              const CBitmap& wallpaper) {
    const auto record = ReadStateRecord(UnderRecordPath(folders, path));
    if (FirstValue(record, "wallpaper") != path ||
        FirstValue(record, "picture") != PictureText(wallpaper)) {
        return std::nullopt;
    }
    std::vector<CPlace> places;
    // Kept places are loaded before stamped ones. RawAt answers from the first place that holds a
    // pixel, so where the two kinds overlap, a kept original wins over an unknown place.
    for (const char* key : {"kept", "stamped"}) {
        const auto found = record.find(key);
        for (const std::string& line :
             found == record.end() ? std::vector<std::string>{} : found->second) {
            std::istringstream words(line);
            const std::optional<CPixelArea> area = ParseArea(words);
            if (!area) {
                return std::nullopt;
            }
            CPlace place{*area, std::nullopt};
            std::string file;
            if (std::string(key) == "kept") {
                // WritePlaces writes bare file names, so a slash means that the line is not one of
                // its own, and the whole record is dropped.
                if (!(words >> file) || file.find('/') != std::string::npos) {
                    return std::nullopt;
                }
                place.original = ReadBmpStateFile(UnderFolder(folders) + file);
                // RawAt hands raw values from the original over without converting them, so format
                // and palette must equal the wallpaper's. The size must equal the area's, or
                // offsets into the area would miss the original's pixels.
                if (!place.original || place.original->Format() != wallpaper.Format() ||
                    !std::ranges::equal(place.original->Palette(), wallpaper.Palette()) ||
                    place.original->Width() != area->right - area->left ||
                    place.original->Height() != area->bottom - area->top) {
                    return std::nullopt;
                }
            }
            places.push_back(std::move(place));
        }
    }
    // This comes last because the fingerprint needs the full list of places. One mismatch drops
    // all of them, not a single place.
    if (FirstValue(record, "outside") != OutsideFingerprint(wallpaper, places)) {
        return std::nullopt;
    }
    return places;
}

// Whether the wallpaper inside the place holds what the program last left there: the kept
// original, where no run has stamped since, or the stamp of the last run.
bool HoldsWhatTheProgramLeft(const CBitmap& wallpaper, const CPlace& place,
                             const CLastStamp& last) {
    // A place without an original has nothing to compare with, so it passes.
    if (!place.original || LooksStamped(wallpaper, last)) {
        return true;
    }
    // A place may reach past the picture's edge, where the wallpaper has no pixels to compare.
    const CPixelArea shown = Clip(place.area, wallpaper);
    for (std::int64_t y = shown.top; y < shown.bottom; ++y) {
        for (std::int64_t x = shown.left; x < shown.right; ++x) {
            if (wallpaper.RawPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) !=
                place.original->RawPixel(static_cast<std::int32_t>(x - place.area.left),
                                         static_cast<std::int32_t>(y - place.area.top))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

COriginal::COriginal(CBitmap wallpaper, std::vector<CPlace> places)
    : m_wallpaper(std::move(wallpaper)), m_places(std::move(places)) {}

std::optional<CBitmap> COriginal::Under(const CPixelArea& area) const {
    std::optional<CBitmap> under =
        CBitmap::Create(static_cast<std::int32_t>(area.right - area.left),
                        static_cast<std::int32_t>(area.bottom - area.top), m_wallpaper.Format(),
                        {m_wallpaper.Palette().begin(), m_wallpaper.Palette().end()});
    if (!under) {
        return std::nullopt;
    }
    // The result keeps the full size of the area and only the part on the picture is filled. With
    // area.left at -5, picture column 0 lands in column 5 of the result.
    const CPixelArea shown = Clip(area, m_wallpaper);
    for (std::int64_t y = shown.top; y < shown.bottom; ++y) {
        for (std::int64_t x = shown.left; x < shown.right; ++x) {
            const std::optional<std::uint32_t> raw = RawAt(x, y);
            // One unknown pixel is enough to give up: a partly filled result is never returned.
            if (!raw) {
                return std::nullopt;
            }
            under->SetRawPixel(static_cast<std::int32_t>(x - area.left),
                               static_cast<std::int32_t>(y - area.top), *raw);
        }
    }
    return under;
}

std::string COriginal::Fingerprint() const {
    return OutsideFingerprint(m_wallpaper, m_places);
}

// The new place goes last, so in RawAt earlier places win where they overlap it. Its pixels also
// drop out of Fingerprint, so a record written before may no longer fit.
void COriginal::AddPlace(CPlace place) {
    m_places.push_back(std::move(place));
}

// One place must hold the area alone; two adjoining places that hold it between them do not count.
bool COriginal::Covers(const CPixelArea& area) const {
    return std::any_of(m_places.begin(), m_places.end(), [&](const CPlace& place) {
        return place.original && place.area.Contains(area);
    });
}

// The point must lie on the picture, since outside the places it is read from the wallpaper
// directly; Under sees to that by clipping first.
std::optional<std::uint32_t> COriginal::RawAt(std::int64_t x, std::int64_t y) const {
    for (const CPlace& place : m_places) {
        if (Inside(place.area, x, y)) {
            if (!place.original) {
                return std::nullopt;
            }
            return place.original->RawPixel(static_cast<std::int32_t>(x - place.area.left),
                                            static_cast<std::int32_t>(y - place.area.top));
        }
    }
    return m_wallpaper.RawPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// Writes the record of the wallpaper's places, each original once under the name of its
// fingerprint, and then lets go of originals that no record names.
bool WritePlaces(const CUserFolders& folders, const std::string& path, const COriginal& original) {
    const std::string folder = UnderFolder(folders);
    if (!IsRecordValue(path) || !MakeFolders(folder)) {
        return false;
    }
    std::string record = "wallpaper=" + path + "\npicture=" + PictureText(original.Wallpaper()) +
                         "\noutside=" + original.Fingerprint() + "\n";
    for (const CPlace& place : original.Places()) {
        if (!place.original) {
            record += "stamped=" + AreaText(place.area) + "\n";
            continue;
        }
        CFingerprint fingerprint;
        // The name comes from the content, so equal originals, even of different wallpapers, share
        // one file, and a file that already has the name is not written again.
        fingerprint.AddFormat(*place.original);
        for (std::int32_t y = 0; y < place.original->Height(); ++y) {
            for (std::int32_t x = 0; x < place.original->Width(); ++x) {
                fingerprint.Add(place.original->RawPixel(x, y), 4);
            }
        }
        const std::string file = fingerprint.Text() + ".bmp";
        if (!Exists(folder + file) && !WriteBmpStateFile(folder + file, *place.original)) {
            return false;
        }
        record += "kept=" + AreaText(place.area) + " " + file + "\n";
    }
    // The record is written after the originals it names, so a failure above leaves the previous
    // record untouched. It is written before the clean-up, which would otherwise find the new
    // originals unnamed.
    if (!WriteStateFile(UnderRecordPath(folders, path), record)) {
        return false;
    }
    std::set<std::string> named;
    std::vector<fs::path> kept;
    std::error_code error;
    // The records of all wallpapers in the folder are read, since they may share originals.
    // Deleting waits until the walk is over, because a record can be listed after the file it
    // names.
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        if (entry->path().extension() == ".txt") {
            auto record = ReadStateRecord(entry->path().string());
            for (const std::string& line : record["kept"]) {
                // The file name is the last word of the line: "10 20 110 220 x.bmp" gives "x.bmp".
                named.insert(line.substr(line.rfind(' ') + 1));
            }
        } else if (entry->path().extension() == ".bmp") {
            kept.push_back(entry->path());
        }
    }
    for (const fs::path& file : kept) {
        // If the walk broke off, some records may be unread and their originals would look
        // unnamed, so nothing is removed. A file that cannot be removed does not make the call
        // fail.
        if (!error && !named.contains(file.filename().string())) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
    return true;
}

bool IsOurConvertedCopy(const CCheck& check, const CUserFolders& folders) {
    // Every path starts with an empty string, so without the test for an empty data folder any
    // wallpaper would pass the prefix test.
    return check.wallpaper && !folders.data.empty() && check.wallpaper->starts_with(folders.data) &&
           Exists(SourceRecordPath(*check.wallpaper));
}

COriginalOrWhy FindOriginal(IPlatform& platform, const CCheck& check, const CUserFolders& folders,
                            const CLastStamp& last) {
    COriginalOrWhy result;
    if (IsOurConvertedCopy(check, folders)) {
        const std::optional<std::string> source =
            ReadStateFile(SourceRecordPath(*check.wallpaper), kMaxRecordBytes);
        // The copy shows the original as the screen it was made for does, at its own size.
        CPictureResult decoded = source ? DecodeCopy(*source, check.facts.fit, check.pictureSize)
                                        : CPictureResult(std::string(_("its record cannot be read")));
        // A copy whose original cannot be decoded ends here with a reason; it is not treated as a
        // BMP stamped in place.
        if (!decoded) {
            result.why = _("the original of the converted copy ") + *check.wallpaper +
                         _(" cannot be read") + _(": ") + decoded.error();
            return result;
        }
        // The decoded original carries no stamps, so it gets no places, and stampedInPlace stays
        // false.
        result.original.emplace(std::move(*decoded), std::vector<CPlace>{});
        return result;
    }
    if (!check.pictureIsBmp) {
        result.why = _("the wallpaper is not a BMP file that the program stamps");
        return result;
    }
    // A file that does not open is turned into ReadFailed, so both kinds of failure are told by
    // the same branch below.
    std::unique_ptr<IReadableFile> file = platform.OpenForReading(*check.wallpaper);
    CBmpResult<CBitmap> wallpaper =
        file ? LoadBmp(*file) : CBmpResult<CBitmap>(CBmpError::ReadFailed);
    if (!wallpaper) {
        result.why =
            std::string(_("the wallpaper cannot be read: ")) + BmpErrorName(wallpaper.error());
        return result;
    }
    result.stampedInPlace = true;
    std::optional<std::vector<CPlace>> places = ReadPlaces(folders, *check.wallpaper, *wallpaper);
    // Another picture copied over the wallpaper may keep the pixels outside the places; then the
    // current place tells, which holds what the program last left there or something else.
    if (places && last.origin) {
        const CPixelArea current = PlainStampArea(*last.origin);
        for (const CPlace& place : *places) {
            // Only places that contain the whole current stamp area are judged; the others stand
            // on the fingerprint check alone.
            if (place.area.Contains(current) && !HoldsWhatTheProgramLeft(*wallpaper, place, last)) {
                // The loop runs over the list that is emptied here, so it must be left at once.
                places.reset();
                break;
            }
        }
    }
    if (!places) {
        // Seen for the first time, or changed since: what the last run stamped is not the
        // picture's own.
        places.emplace();
        // The place is added without an original, which makes Under return nothing for areas that
        // touch it. Reading last.origin untested relies on LooksStamped being true only when an
        // origin is set.
        if (LooksStamped(*wallpaper, last)) {
            places->push_back({PlainStampArea(*last.origin), std::nullopt});
        }
    }
    result.original.emplace(std::move(*wallpaper), std::move(*places));
    return result;
}
