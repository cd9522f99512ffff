// SPDX-License-Identifier: MIT
#include "setup/picture_pixbuf.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <memory>

#include "wallpaper/glib_handles.h"

namespace {

using CPixbufPtr = std::unique_ptr<GdkPixbuf, CObjectUnref>;

// The picture in the file: a regular file only, so that no FIFO or device is waited on, and
// its size, as the loader tells it from the file's header, within the bound before any pixel is
// decoded. The whole file is decoded at once, by the format's own reader, which refuses a file
// that ends early.
CPixbufPtr LoadPixbuf(const std::string& path) {
    const std::optional<CPictureInfo> info = ReadPictureInfo(path);
    if (!info || !IsWithinPictureBound(info->size)) {
        return nullptr;
    }
    CPixbufPtr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    // A file put in its place meanwhile is held to the same bound.
    if (pixbuf && !IsWithinPictureBound(
                      {gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get())})) {
        return nullptr;
    }
    return pixbuf;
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

// The picture laid over black where it is transparent, in our own 24-bit format.
std::optional<CBitmap> OverBlack(GdkPixbuf* pixbuf) {
    std::optional<CBitmap> bitmap = CBitmap::Create(
        gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), CPixelFormat::Rgb24(), {});
    if (!bitmap) {
        return std::nullopt;
    }
    const bool read =
        ForEachPixel(pixbuf, [&](int x, int y, guint8 r, guint8 g, guint8 b, guint8 cover) {
            auto over = [cover](guint8 value) {
                return static_cast<std::uint8_t>((value * unsigned{cover} + 127) / 255);
            };
            bitmap->SetPixel(x, y, CRgb{over(r), over(g), over(b)});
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
    const CPixbufPtr pixbuf = LoadPixbuf(path);
    if (!pixbuf) {
        return std::nullopt;
    }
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

std::optional<CBitmap> DecodePicture(const std::string& source) {
    return DecodePictureAt(source, [](CSize turned) { return turned; });
}

std::optional<CBitmap> DecodePictureAt(const std::string& source,
                                       const std::function<std::optional<CSize>(CSize)>& sizeFor) {
    // Decoded whole: the loader that reads a file piece by piece, the one that decodes at a
    // smaller size, takes a file that ends early for a whole picture.
    const CPixbufPtr loaded = LoadPixbuf(source);
    if (!loaded) {
        return std::nullopt;
    }
    CPixbufPtr shown(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    if (!shown) {
        return std::nullopt;
    }
    const std::optional<CSize> wanted =
        sizeFor({gdk_pixbuf_get_width(shown.get()), gdk_pixbuf_get_height(shown.get())});
    if (!wanted || !IsWithinPictureBound(*wanted)) {
        return std::nullopt;
    }
    if (gdk_pixbuf_get_width(shown.get()) != wanted->width ||
        gdk_pixbuf_get_height(shown.get()) != wanted->height) {
        shown.reset(gdk_pixbuf_scale_simple(shown.get(), wanted->width, wanted->height,
                                            GDK_INTERP_BILINEAR));
    }
    return shown ? OverBlack(shown.get()) : std::nullopt;
}
