// SPDX-License-Identifier: MIT
#include "setup/picture_pixbuf.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <memory>

#include "files/small_file.h"
#include "setup/exif_orientation.h"
#include "setup/picture_decoders.h"
#include "setup/setup_messages.h"
#include "wallpaper/glib_handles.h"

namespace {

using CPixbufPtr = std::unique_ptr<GdkPixbuf, CObjectUnref>;

std::string SizeWords(CSize size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::string PastBound(CSize size) {
    return _("it is ") + SizeWords(size) + _(" pixels, and the setup decodes pictures of up to ") +
           std::to_string(kMaxPictureSide) + _(" pixels a side");
}

// The picture in the file: a regular file only, so that no FIFO or device is waited on, and
// its size, as the loader tells it from the file's header, within the bound before any pixel is
// decoded. The whole file is decoded at once, by the format's own reader; some of them (JPEG
// and WebP among them) fill in the rest of a file that ends early.
CResult<CPixbufPtr, std::string> LoadPixbuf(const std::string& path) {
    const std::optional<CPictureInfo> info = ReadPictureInfo(path);
    if (!info) {
        return std::string(_("it cannot be read, or is in no format that gdk-pixbuf knows"));
    }
    if (!IsWithinPictureBound(info->size)) {
        return PastBound(info->size);
    }
    GError* error = nullptr;
    CPixbufPtr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!pixbuf) {
        std::string why = _("gdk-pixbuf cannot decode it: ");
        why += error != nullptr ? error->message : _("no reason given");
        g_clear_error(&error);
        return why;
    }
    // A file put in its place meanwhile is held to the same bound.
    const CSize loaded{gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get())};
    if (!IsWithinPictureBound(loaded)) {
        return PastBound(loaded);
    }
    return pixbuf;
}

CSize Turned(CSize size, int orientation) {
    return OrientationSwapsSides(orientation) ? CSize{size.height, size.width} : size;
}

// The decoded pixels as a pixbuf that owns them, with their orientation as the option that
// gdk_pixbuf_apply_embedded_orientation reads.
CPixbufPtr PixbufOf(CDecodedPixels decoded) {
    auto* bytes = new std::vector<std::uint8_t>(std::move(decoded.bytes));
    CPixbufPtr pixbuf(gdk_pixbuf_new_from_data(
        bytes->data(), GDK_COLORSPACE_RGB, decoded.channels == 4, 8, decoded.size.width,
        decoded.size.height, decoded.size.width * decoded.channels,
        [](guchar*, gpointer owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); },
        bytes));
    if (!pixbuf) {
        delete bytes;
        return nullptr;
    }
    if (decoded.orientation != 1) {
        gdk_pixbuf_set_option(pixbuf.get(), "orientation",
                              std::to_string(decoded.orientation).c_str());
    }
    return pixbuf;
}

// What a decoder of our own made of the file: the pixels, in the stored orientation, at least
// as large as the size wanted of the turned picture, which comes along; empty where the
// decoder leaves the file to gdk-pixbuf.
struct COwnDecode {
    CPixbufPtr pixbuf;
    CSize wanted;
};

CResult<std::optional<COwnDecode>, std::string> DecodeOwn(
    const CPictureDecoder& decoder, const std::string& path,
    const std::function<std::optional<CSize>(CSize)>& sizeFor) {
    const std::optional<std::string> file = ReadSmallFile(path, kMaxDecodedFileBytes);
    if (!file) {
        return _("it cannot be read, or is larger than ") +
               std::to_string(kMaxDecodedFileBytes >> 20) + _(" MiB");
    }
    std::optional<CSize> wanted;
    // The one place where the size that a decoder of our own read from the header meets the
    // bound, before the decoder takes memory for the pixels.
    const CSizeForStored atLeast = [&](const CStoredPicture& stored) -> CDecodeResult<CSize> {
        if (!IsWithinPictureBound(stored.size)) {
            return CDecodeFailure{PastBound(stored.size)};
        }
        wanted = sizeFor(Turned(stored.size, stored.orientation));
        if (!wanted) {
            return CDecodeFailure{_("there is no size to show it at")};
        }
        if (!IsWithinPictureBound(*wanted)) {
            return CDecodeFailure{_("it would be shown at ") + SizeWords(*wanted) +
                                  _(" pixels, and the setup makes copies of up to ") +
                                  std::to_string(kMaxPictureSide) + _(" pixels a side")};
        }
        return Turned(*wanted, stored.orientation);
    };
    CDecodeResult<CDecodedPixels> decoded = decoder.decode(
        {reinterpret_cast<const std::uint8_t*>(file->data()), file->size()}, atLeast);
    if (!decoded) {
        if (decoded.error().leftToPixbuf) {
            return std::optional<COwnDecode>();
        }
        return decoded.error().why;
    }
    CPixbufPtr pixbuf = PixbufOf(std::move(*decoded));
    if (!pixbuf) {
        return std::string(_("there is not enough memory to decode it"));
    }
    return std::optional<COwnDecode>(COwnDecode{std::move(pixbuf), *wanted});
}

// Calls `take(x, y, red, green, blue, cover)` for each pixel of an 8-bit RGB picture, rows from
// the top; false for a picture of another kind.
template <typename TTake>
bool ForEachPixel(GdkPixbuf* pixbuf, TTake take) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) {
        return false;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + std::ptrdiff_t{y} * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* pixel = row + std::ptrdiff_t{x} * channels;
            take(x, y, pixel[0], pixel[1], pixel[2], alpha ? pixel[3] : guint8{255});
        }
    }
    return true;
}

// The picture laid over black where it is transparent, in our own 24-bit format, whose pixels
// are blue, green and red bytes; written into its rows directly, since a picture of the
// screen's size has millions of them.
std::optional<CBitmap> OverBlack(GdkPixbuf* pixbuf) {
    std::optional<CBitmap> bitmap = CBitmap::Create(
        gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), CPixelFormat::Rgb24(), {});
    if (!bitmap) {
        return std::nullopt;
    }
    std::uint8_t* row = nullptr;
    int rowY = -1;
    const bool read =
        ForEachPixel(pixbuf, [&](int x, int y, guint8 r, guint8 g, guint8 b, guint8 cover) {
            auto over = [cover](guint8 value) {
                return static_cast<std::uint8_t>((value * unsigned{cover} + 127) / 255);
            };
            if (y != rowY) {
                row = bitmap->Row(y);
                rowY = y;
            }
            std::uint8_t* pixel = row + std::ptrdiff_t{x} * 3;
            pixel[0] = over(b);
            pixel[1] = over(g);
            pixel[2] = over(r);
        });
    return read ? std::move(bitmap) : std::nullopt;
}

}  // namespace

std::optional<CPictureInfo> ReadPictureInfo(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    gint width = 0;
    gint height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    if (format == nullptr || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    gchar* name = gdk_pixbuf_format_get_name(format);
    CPictureInfo info{name != nullptr ? name : "", {width, height}};
    g_free(name);
    return info;
}

std::optional<CRgbaPicture> LoadRgbaPicture(const std::string& path) {
    CResult<CPixbufPtr, std::string> loaded = LoadPixbuf(path);
    if (!loaded) {
        return std::nullopt;
    }
    const CPixbufPtr pixbuf = std::move(*loaded);
    CRgbaPicture picture;
    picture.width = gdk_pixbuf_get_width(pixbuf.get());
    picture.height = gdk_pixbuf_get_height(pixbuf.get());
    picture.rgba.reserve(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    const bool read =
        ForEachPixel(pixbuf.get(), [&](int, int, guint8 r, guint8 g, guint8 b, guint8 cover) {
            picture.rgba.insert(picture.rgba.end(), {r, g, b, cover});
        });
    return read ? std::optional<CRgbaPicture>(std::move(picture)) : std::nullopt;
}

CPictureResult DecodePicture(const std::string& source) {
    return DecodePictureAt(source, [](CSize turned) { return turned; });
}

CPictureResult DecodePictureAt(const std::string& source,
                               const std::function<std::optional<CSize>(CSize)>& sizeFor) {
    const std::optional<CPictureInfo> info = ReadPictureInfo(source);
    if (!info) {
        return std::string(_("it cannot be read, or is in no format that gdk-pixbuf knows"));
    }
    CPixbufPtr loaded;
    std::optional<CSize> wanted;
    if (const CPictureDecoder* decoder = DecoderForFormat(info->format)) {
        CResult<std::optional<COwnDecode>, std::string> own = DecodeOwn(*decoder, source, sizeFor);
        if (!own) {
            return own.error();
        }
        if (*own) {
            loaded = std::move((*own)->pixbuf);
            wanted = (*own)->wanted;
        }
    }
    if (!loaded) {
        CResult<CPixbufPtr, std::string> whole = LoadPixbuf(source);
        if (!whole) {
            return whole.error();
        }
        loaded = std::move(*whole);
    }
    CPixbufPtr shown(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    loaded.reset();
    if (!shown) {
        return std::string(_("there is not enough memory to turn it"));
    }
    const CSize turned{gdk_pixbuf_get_width(shown.get()), gdk_pixbuf_get_height(shown.get())};
    if (!wanted) {
        wanted = sizeFor(turned);
        if (!wanted) {
            return std::string(_("there is no size to show it at"));
        }
        if (!IsWithinPictureBound(*wanted)) {
            return _("it would be shown at ") + SizeWords(*wanted) +
                   _(" pixels, and the setup makes copies of up to ") +
                   std::to_string(kMaxPictureSide) + _(" pixels a side");
        }
    }
    if (turned != *wanted) {
        shown.reset(gdk_pixbuf_scale_simple(shown.get(), wanted->width, wanted->height,
                                            GDK_INTERP_BILINEAR));
        if (!shown) {
            return std::string(_("there is not enough memory to scale it"));
        }
    }
    std::optional<CBitmap> bitmap = OverBlack(shown.get());
    if (!bitmap) {
        return std::string(_("gdk-pixbuf gave it in a pixel format that the setup does not read"));
    }
    return std::move(*bitmap);
}
