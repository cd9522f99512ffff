// SPDX-License-Identifier: MIT
#include "setup/picture_pixbuf.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "files/file_replace.h"
#include "raster/bmp_writer.h"
#include "wallpaper/glib_handles.h"

namespace {

using CPixbufPtr = std::unique_ptr<GdkPixbuf, CObjectUnref>;
using CLoaderPtr = std::unique_ptr<GdkPixbufLoader, CObjectUnref>;

// Stops a load whose picture is past the bound before the loader takes memory for its pixels:
// a size of 0 makes the format's module end the load, as gdk-pixbuf's own look at a file does.
void RefuseLargePicture(GdkPixbufLoader* loader, gint width, gint height, gpointer tooLarge) {
    if (!IsWithinPictureBound({width, height})) {
        *static_cast<bool*>(tooLarge) = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

// The picture in the file, decoded by the loader from bytes that we read: a regular file only,
// opened without waiting on a FIFO or a device, and no picture past the bound.
CPixbufPtr LoadPixbuf(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status;
    CLoaderPtr loader(gdk_pixbuf_loader_new());
    bool tooLarge = false;
    bool fed = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (fed) {
        g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(RefuseLargePicture),
                         &tooLarge);
    }
    guchar buffer[64 * 1024];
    while (fed && !tooLarge) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            fed = count == 0;
            break;
        }
        fed = gdk_pixbuf_loader_write(loader.get(), buffer, static_cast<gsize>(count), nullptr);
    }
    close(fd);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!fed || !closed || tooLarge) {
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return CPixbufPtr(pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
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

}  // namespace

bool IsWithinPictureBound(CSize size) {
    return size.width > 0 && size.height > 0 && size.width <= kMaxPictureSide &&
           size.height <= kMaxPictureSide;
}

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
    const bool read = ForEachPixel(pixbuf.get(), [&](int, int, guint8 r, guint8 g, guint8 b,
                                                     guint8 cover) {
        picture.rgba.insert(picture.rgba.end(), {r, g, b, cover});
    });
    return read ? std::optional<CRgbaPicture>(std::move(picture)) : std::nullopt;
}

std::optional<CBitmap> DecodePicture(const std::string& source) {
    const CPixbufPtr loaded = LoadPixbuf(source);
    if (!loaded) {
        return std::nullopt;
    }
    const CPixbufPtr turned(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    if (!turned) {
        return std::nullopt;
    }
    std::optional<CBitmap> bitmap =
        CBitmap::Create(gdk_pixbuf_get_width(turned.get()), gdk_pixbuf_get_height(turned.get()),
                        CPixelFormat::Rgb24(), {});
    if (!bitmap) {
        return std::nullopt;
    }
    const bool read = ForEachPixel(turned.get(), [&](int x, int y, guint8 r, guint8 g, guint8 b,
                                                     guint8 cover) {
        auto over = [cover](guint8 value) {
            return static_cast<std::uint8_t>((value * unsigned{cover} + 127) / 255);
        };
        bitmap->SetPixel(x, y, CRgb{over(r), over(g), over(b)});
    });
    return read ? std::move(bitmap) : std::nullopt;
}

bool ConvertToBmp(const std::string& source, const std::string& target) {
    const std::optional<CBitmap> bitmap = DecodePicture(source);
    return bitmap &&
           WriteFileInOneStep(target, [&](IByteSink& sink) { return WriteBmp(*bitmap, sink); });
}
