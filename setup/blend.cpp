// SPDX-License-Identifier: MIT
#include "setup/blend.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "files/span_file.h"
#include "raster/block_copy.h"
#include "raster/bmp_reader.h"
#include "raster/bmp_writer.h"
#include "setup/picture_pixbuf.h"
#include "setup/user_file.h"

namespace {

namespace fs = std::filesystem;

// The record beside the user's dial pictures of which set they are and what they were made for.
constexpr const char* kSetRecordName = "dial-set.txt";
// The folder, in the user's data folder, of what the setup keeps of each BMP wallpaper that the
// program stamps in place: a record per wallpaper, and the original pixels of each place.
constexpr const char* kUnderFolderName = "under-dials/";
// A stamp shows its picture in all pixels but the hand's, at most 26 of 86 x 86.
constexpr double kStampedShare = 0.9;

const std::string kSetNames[] = {"light", "dark"};

struct CObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

class CStringSink final : public IByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        m_bytes.append(bytes.begin(), bytes.end());
        return true;
    }
    std::string m_bytes;
};

bool WriteBmpFile(const std::string& path, const CBitmap& bitmap) {
    CStringSink sink;
    return WriteBmp(bitmap, sink) && WriteFileAtomically(path, sink.m_bytes);
}

std::optional<CBitmap> ReadBmpFile(const std::string& path) {
    const std::optional<std::string> bytes = ReadSmallFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    CSpanFile file({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    CBmpResult<CBitmap> bitmap = LoadBmp(file);
    return bitmap ? std::optional<CBitmap>(std::move(*bitmap)) : std::nullopt;
}

bool MakeFolders(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

// Key=value lines, the form of both records.
std::map<std::string, std::vector<std::string>> ReadRecord(const std::string& path) {
    std::map<std::string, std::vector<std::string>> record;
    const std::optional<std::string> text = ReadSmallFile(path);
    if (!text) {
        return record;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            record[line.substr(0, equals)].push_back(line.substr(equals + 1));
        }
    }
    return record;
}

std::string First(const std::map<std::string, std::vector<std::string>>& record,
                  const std::string& key) {
    const auto found = record.find(key);
    return found == record.end() || found->second.empty() ? std::string() : found->second.front();
}

// FNV-1a over the stored values, which tells two pictures apart without keeping either.
class CFingerprint {
public:
    void Add(std::uint64_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            m_hash = (m_hash ^ ((value >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
        }
    }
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
    std::string Text() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(m_hash));
        return text;
    }

private:
    std::uint64_t m_hash = 0xCBF29CE484222325ull;
};

CPixelArea Clip(const CPixelArea& area, const CBitmap& picture) {
    return {std::max<std::int64_t>(area.left, 0), std::max<std::int64_t>(area.top, 0),
            std::min<std::int64_t>(area.right, picture.Width()),
            std::min<std::int64_t>(area.bottom, picture.Height())};
}

bool Inside(const CPixelArea& area, std::int64_t x, std::int64_t y) {
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

std::string AreaText(const CPixelArea& area) {
    return std::to_string(area.left) + " " + std::to_string(area.top) + " " +
           std::to_string(area.right) + " " + std::to_string(area.bottom);
}

std::optional<CPixelArea> ParseArea(std::istringstream& words) {
    CPixelArea area;
    if (!(words >> area.left >> area.top >> area.right >> area.bottom) || area.left >= area.right ||
        area.top >= area.bottom) {
        return std::nullopt;
    }
    return area;
}

// A place on the wallpaper that the program has stamped, with the original pixels under it
// where the setup kept them; a place without them is one that the program had stamped before
// the setup saw the wallpaper.
struct CPlace {
    CPixelArea area;
    std::optional<CBitmap> original;
};

// What identifies a picture while the program stamps it: everything but its places.
std::string OutsideFingerprint(const CBitmap& wallpaper, const std::vector<CPlace>& places) {
    CFingerprint fingerprint;
    fingerprint.AddFormat(wallpaper);
    for (std::int32_t y = 0; y < wallpaper.Height(); ++y) {
        for (std::int32_t x = 0; x < wallpaper.Width(); ++x) {
            if (std::none_of(places.begin(), places.end(),
                             [&](const CPlace& place) { return Inside(place.area, x, y); })) {
                fingerprint.Add(wallpaper.RawPixel(x, y), 4);
            }
        }
    }
    return fingerprint.Text();
}

// The original pixels of a wallpaper: the wallpaper as it is now, except at the places that
// the program stamped.
class COriginal {
public:
    COriginal(CBitmap wallpaper, std::vector<CPlace> places)
        : m_wallpaper(std::move(wallpaper)), m_places(std::move(places)) {}

    const CBitmap& Wallpaper() const { return m_wallpaper; }
    const std::vector<CPlace>& Places() const { return m_places; }

    // The original pixels of an area, in the wallpaper's format; black where the area leaves
    // the picture. Empty when a place without its original meets the area.
    std::optional<CBitmap> Under(const CPixelArea& area) const {
        std::optional<CBitmap> under =
            CBitmap::Create(static_cast<std::int32_t>(area.right - area.left),
                            static_cast<std::int32_t>(area.bottom - area.top), m_wallpaper.Format(),
                            {m_wallpaper.Palette().begin(), m_wallpaper.Palette().end()});
        if (!under) {
            return std::nullopt;
        }
        const CPixelArea shown = Clip(area, m_wallpaper);
        for (std::int64_t y = shown.top; y < shown.bottom; ++y) {
            for (std::int64_t x = shown.left; x < shown.right; ++x) {
                const std::optional<std::uint32_t> raw = RawAt(x, y);
                if (!raw) {
                    return std::nullopt;
                }
                under->SetRawPixel(static_cast<std::int32_t>(x - area.left),
                                   static_cast<std::int32_t>(y - area.top), *raw);
            }
        }
        return under;
    }

    std::string Fingerprint() const { return OutsideFingerprint(m_wallpaper, m_places); }

    void AddPlace(CPlace place) { m_places.push_back(std::move(place)); }

    bool Covers(const CPixelArea& area) const {
        return std::any_of(m_places.begin(), m_places.end(), [&](const CPlace& place) {
            return place.original && place.area.Contains(area);
        });
    }

private:
    std::optional<std::uint32_t> RawAt(std::int64_t x, std::int64_t y) const {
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

    CBitmap m_wallpaper;
    std::vector<CPlace> m_places;
};

std::string PictureText(const CBitmap& picture) {
    return std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + " " +
           std::to_string(picture.Format().bitCount);
}

std::string UnderRecordPath(const CUserFolders& folders, const std::string& wallpaper) {
    CFingerprint name;
    for (const char c : wallpaper) {
        name.Add(static_cast<unsigned char>(c), 1);
    }
    return folders.data + kUnderFolderName + name.Text() + ".txt";
}

// The places that the record of this wallpaper keeps, when the record still fits the picture:
// the same size and format, the same pixels outside its places, and each place's original
// whole.
std::optional<std::vector<CPlace>> ReadPlaces(const CUserFolders& folders, const std::string& path,
                                              const CBitmap& wallpaper) {
    const auto record = ReadRecord(UnderRecordPath(folders, path));
    if (First(record, "wallpaper") != path || First(record, "picture") != PictureText(wallpaper)) {
        return std::nullopt;
    }
    std::vector<CPlace> places;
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
                if (!(words >> file) || file.find('/') != std::string::npos) {
                    return std::nullopt;
                }
                place.original = ReadBmpFile(folders.data + kUnderFolderName + file);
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
    if (First(record, "outside") != OutsideFingerprint(wallpaper, places)) {
        return std::nullopt;
    }
    return places;
}

// Writes the record of the wallpaper's places, each original once under the name of its
// fingerprint, and then lets go of originals that no record names.
bool WritePlaces(const CUserFolders& folders, const std::string& path, const COriginal& original) {
    const std::string folder = folders.data + kUnderFolderName;
    if (path.find('\n') != std::string::npos || !MakeFolders(folder)) {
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
        fingerprint.AddFormat(*place.original);
        for (std::int32_t y = 0; y < place.original->Height(); ++y) {
            for (std::int32_t x = 0; x < place.original->Width(); ++x) {
                fingerprint.Add(place.original->RawPixel(x, y), 4);
            }
        }
        const std::string file = fingerprint.Text() + ".bmp";
        std::error_code error;
        if (!fs::exists(folder + file, error) && !WriteBmpFile(folder + file, *place.original)) {
            return false;
        }
        record += "kept=" + AreaText(place.area) + " " + file + "\n";
    }
    if (!WriteFileAtomically(UnderRecordPath(folders, path), record)) {
        return false;
    }
    std::set<std::string> named;
    std::vector<fs::path> kept;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        if (entry->path().extension() == ".txt") {
            auto record = ReadRecord(entry->path().string());
            for (const std::string& line : record["kept"]) {
                named.insert(line.substr(line.rfind(' ') + 1));
            }
        } else if (entry->path().extension() == ".bmp") {
            kept.push_back(entry->path());
        }
    }
    for (const fs::path& file : kept) {
        if (!error && !named.contains(file.filename().string())) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
    return true;
}

std::string SetFolder(const CCheck& check, const std::string& set) {
    return check.programFolder + "dial-sets/" + set + "/";
}

// The set that the user's pictures are: the one the record names, or the one whose plain
// pictures they are to the byte.
std::optional<std::string> CurrentSet(const CCheck& check, const CUserFolders& folders) {
    const std::string recorded = First(ReadRecord(folders.settings + kSetRecordName), "set");
    for (const std::string& set : kSetNames) {
        if (set == recorded) {
            return set;
        }
    }
    for (const std::string& set : kSetNames) {
        bool same = true;
        for (const CCompanionState& companion : check.companions) {
            if (companion.name != kPlacementFileName) {
                const std::optional<std::string> bytes = ReadSmallFile(companion.path);
                same =
                    same && bytes && bytes == ReadSmallFile(SetFolder(check, set) + companion.name);
            }
        }
        if (same) {
            return set;
        }
    }
    return std::nullopt;
}

bool CopyPlainSet(const CCheck& check, const CUserFolders& folders, const std::string& set) {
    for (const std::string& name : DialPictureNames()) {
        const std::optional<std::string> picture = ReadSmallFile(SetFolder(check, set) + name);
        if (!picture || !WriteFileAtomically(folders.settings + name, *picture)) {
            return false;
        }
    }
    return true;
}

std::string PngName(const std::string& bmpName) {
    return bmpName.substr(0, bmpName.rfind('.')) + ".png";
}

bool IsOurConvertedCopy(const CCheck& check, const CUserFolders& folders) {
    std::error_code error;
    return check.wallpaper && !folders.data.empty() && check.wallpaper->starts_with(folders.data) &&
           fs::exists(*check.wallpaper + ".source", error);
}

// The original pixels of the wallpaper that the check found, or why they are not known.
struct COriginalOrWhy {
    std::optional<COriginal> original;
    bool stampedInPlace = false;
    std::string why;
};

COriginalOrWhy FindOriginal(const CCheck& check, const CUserFolders& folders,
                            const CLastStamp& last) {
    COriginalOrWhy result;
    if (IsOurConvertedCopy(check, folders)) {
        const std::optional<std::string> source = ReadSmallFile(*check.wallpaper + ".source");
        std::optional<CBitmap> decoded = source ? DecodePicture(*source) : std::nullopt;
        if (!decoded) {
            result.why =
                "the original of the converted copy " + *check.wallpaper + " cannot be read";
            return result;
        }
        result.original.emplace(std::move(*decoded), std::vector<CPlace>{});
        return result;
    }
    if (!check.pictureIsBmp) {
        result.why = "the wallpaper is not a BMP file that the program stamps";
        return result;
    }
    std::optional<CBitmap> wallpaper = ReadBmpFile(*check.wallpaper);
    if (!wallpaper) {
        result.why = "the wallpaper cannot be read";
        return result;
    }
    result.stampedInPlace = true;
    std::optional<std::vector<CPlace>> places = ReadPlaces(folders, *check.wallpaper, *wallpaper);
    if (!places) {
        // Seen for the first time, or changed since: what the last run stamped is not the
        // picture's own.
        places.emplace();
        if (LooksStamped(*wallpaper, last)) {
            const CSize plain[3] = {
                {kDialPitch, kDialPitch}, {kDialPitch, kDialPitch}, {kDialPitch, kDialPitch}};
            places->push_back({AreaOfDials(last.origin->x, last.origin->y, plain), std::nullopt});
        }
    }
    result.original.emplace(std::move(*wallpaper), std::move(*places));
    return result;
}

// "x y" as the user reads it.
std::string ShownAt(const std::string& at) {
    const std::size_t space = at.find(' ');
    return space == std::string::npos ? at : at.substr(0, space) + ", " + at.substr(space + 1);
}

bool WriteSetRecord(const CUserFolders& folders, const std::string& text) {
    return MakeFolders(folders.settings) &&
           WriteFileAtomically(folders.settings + kSetRecordName, text);
}

}  // namespace

std::optional<CRgbaPicture> LoadRgbaPicture(const std::string& path) {
    std::unique_ptr<GdkPixbuf, CObjectUnref> pixbuf(
        gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 ||
        gdk_pixbuf_get_n_channels(pixbuf.get()) < 3) {
        return std::nullopt;
    }
    CRgbaPicture picture;
    picture.width = gdk_pixbuf_get_width(pixbuf.get());
    picture.height = gdk_pixbuf_get_height(pixbuf.get());
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    picture.rgba.reserve(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const guint8* row = pixels + std::ptrdiff_t{y} * stride;
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const guint8* pixel = row + std::ptrdiff_t{x} * channels;
            picture.rgba.insert(picture.rgba.end(),
                                {pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : guint8{255}});
        }
    }
    return picture;
}

CPixelFormat BlendedFormat(const CPixelFormat& wallpaper) {
    return wallpaper.IsIndexed() && wallpaper.bitCount < 8 ? CPixelFormat::Rgb24() : wallpaper;
}

std::optional<CBitmap> BlendOver(const CRgbaPicture& dial, const CBitmap& under) {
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
    const bool same = format == under.Format();
    for (std::int32_t y = 0; y < dial.height; ++y) {
        for (std::int32_t x = 0; x < dial.width; ++x) {
            const std::uint8_t* pixel = &dial.rgba[(std::size_t(y) * dial.width + x) * 4];
            const unsigned cover = pixel[3];
            if (cover == 0 && same) {
                blended->SetRawPixel(x, y, under.RawPixel(x, y));
                continue;
            }
            const CRgb below = under.Pixel(x, y);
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

CLastStamp ReadLastStamp(IPlatform& platform, const CCheck& check) {
    CLastStamp last;
    last.origin = check.origin;
    for (const CCompanionState& companion : check.companions) {
        if (companion.name == kPlacementFileName) {
            continue;
        }
        std::unique_ptr<IReadableFile> file = platform.OpenForReading(companion.path);
        CBmpResult<CBitmap> picture =
            file ? LoadBmp(*file) : CBmpResult<CBitmap>(CBmpError::ReadFailed);
        if (picture) {
            last.pictures[static_cast<int>(DialOfPicture(companion.name))].push_back(
                std::move(*picture));
        }
    }
    return last;
}

bool LooksStamped(const CBitmap& wallpaper, const CLastStamp& last) {
    if (!last.origin) {
        return false;
    }
    for (int dial = 0; dial < 3; ++dial) {
        const std::int64_t left = std::int64_t{last.origin->x} + std::int64_t{dial} * kDialPitch;
        const std::int64_t top = last.origin->y;
        for (const CBitmap& picture : last.pictures[dial]) {
            // The picture as the program's copy turns it into the wallpaper's format.
            std::optional<CBitmap> copied =
                CBitmap::Create(picture.Width(), picture.Height(), wallpaper.Format(),
                                {wallpaper.Palette().begin(), wallpaper.Palette().end()});
            if (!copied) {
                continue;
            }
            BlockCopy(*copied, 0, 0, picture);
            const CPixelArea area =
                Clip({left, top, left + picture.Width(), top + picture.Height()}, wallpaper);
            std::int64_t same = 0;
            std::int64_t all = 0;
            for (std::int64_t y = area.top; y < area.bottom; ++y) {
                for (std::int64_t x = area.left; x < area.right; ++x) {
                    ++all;
                    same += wallpaper.RawPixel(static_cast<std::int32_t>(x),
                                               static_cast<std::int32_t>(y)) ==
                            copied->RawPixel(static_cast<std::int32_t>(x - left),
                                             static_cast<std::int32_t>(y - top));
                }
            }
            if (all > 0 && static_cast<double>(same) >= kStampedShare * static_cast<double>(all)) {
                return true;
            }
        }
    }
    return false;
}

CBlendOutcome BlendDialSet(const CCheck& check, const CUserFolders& folders, const CLastStamp& last,
                           const std::optional<std::string>& wanted) {
    CBlendOutcome outcome;
    auto say = [&outcome](const std::string& text) { outcome.lines.push_back("blend: " + text); };
    const std::optional<std::string> set = wanted ? wanted : CurrentSet(check, folders);
    if (!set) {
        say("the dial pictures in " + folders.settings +
            " are your own, not a set's; they stay as they are (--dial-set light or dark "
            "blends a set)");
        return outcome;
    }
    if (folders.settings.empty() || !MakeFolders(folders.settings)) {
        say("cannot make the folder " + folders.settings);
        return outcome;
    }

    // The plain set, with the reason, where the picture under the dials is not known.
    auto plain = [&](const std::string& why) {
        if (!CopyPlainSet(check, folders, *set)) {
            say("cannot copy the " + *set + " dial pictures to " + folders.settings);
            return outcome;
        }
        WriteSetRecord(folders, "set=" + *set + "\nplain=" + why + "\n");
        outcome.wrote = true;
        say(why + ", so the plain " + *set + " dial pictures are in " + folders.settings);
        return outcome;
    };
    if (!check.wallpaper || !check.origin) {
        return plain("there is no wallpaper or no placement to blend the dials onto");
    }
    COriginalOrWhy found = FindOriginal(check, folders, last);
    if (!found.original) {
        return plain(found.why);
    }
    COriginal& original = *found.original;

    std::vector<std::pair<std::string, CRgbaPicture>> dials;
    CSize sizes[3] = {};
    for (const std::string& name : DialPictureNames()) {
        std::optional<CRgbaPicture> dial = LoadRgbaPicture(SetFolder(check, *set) + PngName(name));
        if (!dial) {
            return plain("the set's picture " + SetFolder(check, *set) + PngName(name) +
                         " with its transparency cannot be read");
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
            original.AddPlace({strip, std::nullopt});
            WritePlaces(folders, *check.wallpaper, original);
        }
        return plain("calendar-dials stamped " + *check.wallpaper +
                     " before the setup kept the picture under the dials there, so it is not "
                     "known (choose a copy of the picture that was never stamped as the "
                     "wallpaper, then run calendar-dials-setup --blend)");
    }

    for (const auto& [name, dial] : dials) {
        const auto index = static_cast<std::int64_t>(DialOfPicture(name));
        const std::int64_t left = index * kDialPitch;
        std::optional<CBitmap> below =
            CBitmap::Create(dial.width, dial.height, under->Format(),
                            {under->Palette().begin(), under->Palette().end()});
        if (!below) {
            return plain("the dial picture " + name + " is too large");
        }
        for (std::int32_t y = 0; y < dial.height; ++y) {
            for (std::int32_t x = 0; x < dial.width; ++x) {
                if (left + x < under->Width() && y < under->Height()) {
                    below->SetRawPixel(x, y,
                                       under->RawPixel(static_cast<std::int32_t>(left + x), y));
                }
            }
        }
        const std::optional<CBitmap> blended = BlendOver(dial, *below);
        if (!blended || !WriteBmpFile(folders.settings + name, *blended)) {
            return plain("cannot write the blended " + folders.settings + name);
        }
    }
    // A BMP wallpaper is stamped in place: its pixels under the dials are kept before the run.
    if (found.stampedInPlace) {
        if (!original.Covers(strip)) {
            original.AddPlace({strip, original.Under(strip)});
        }
        if (!WritePlaces(folders, *check.wallpaper, original)) {
            say("cannot keep the picture under the dials in " + folders.data + kUnderFolderName +
                "; a later blend there will not know it");
        }
    }
    const std::string at = std::to_string(origin.x) + " " + std::to_string(origin.y);
    if (check.wallpaper->find('\n') == std::string::npos) {
        WriteSetRecord(folders,
                       "set=" + *set + "\nblended-onto=" + *check.wallpaper + "\nat=" + at + "\n");
    }
    outcome.wrote = true;
    say("the " + *set + " dial pictures in " + folders.settings + " are laid onto " +
        *check.wallpaper + " at " + std::to_string(origin.x) + ", " + std::to_string(origin.y));
    return outcome;
}

bool RecordPlainSet(const CUserFolders& folders, const std::string& set, const std::string& why) {
    return WriteSetRecord(folders, "set=" + set + "\nplain=" + why + "\n");
}

void CheckBlend(CCheck& check, const CUserFolders& folders) {
    const bool userPictures = std::any_of(
        check.companions.begin(), check.companions.end(), [](const CCompanionState& companion) {
            return companion.name == kMonthDialName && companion.fromUser;
        });
    const auto record = ReadRecord(folders.settings + kSetRecordName);
    if (!userPictures || record.empty()) {
        return;
    }
    const std::string set = First(record, "set");
    const std::string onto = First(record, "blended-onto");
    if (onto.empty()) {
        const std::string why = First(record, "plain");
        check.lines.push_back("blend: the plain " + set + " dial pictures" +
                              (why.empty() ? std::string() : ", since " + why));
        return;
    }
    const std::string at = First(record, "at");
    const std::string now =
        check.origin ? std::to_string(check.origin->x) + " " + std::to_string(check.origin->y)
                     : std::string();
    if (check.wallpaper == onto && at == now) {
        check.lines.push_back("blend: the " + set +
                              " dial pictures are laid onto the wallpaper at " + ShownAt(at));
        return;
    }
    check.lines.push_back("blend: the " + set + " dial pictures were laid onto " + onto + " at " +
                          ShownAt(at));
    check.problems.push_back(
        "the dial pictures were blended for another wallpaper or place, and would show a patch "
        "of it around the dials: run calendar-dials-setup --blend");
}
