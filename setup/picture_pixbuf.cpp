// SPDX-License-Identifier: MIT
#include "setup/picture_pixbuf.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "raster/bitmap.h"
#include "raster/bmp_writer.h"

namespace {

struct CObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using CPixbufPtr = std::unique_ptr<GdkPixbuf, CObjectUnref>;

class CDescriptorSink final : public IByteSink {
public:
    explicit CDescriptorSink(int fd) : m_fd(fd) {}
    bool Write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t count = write(m_fd, bytes.data(), bytes.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            bytes = bytes.subspan(static_cast<std::size_t>(count));
        }
        return true;
    }

private:
    int m_fd;
};

std::optional<CBitmap> BitmapOf(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        return std::nullopt;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, CPixelFormat::Rgb24(), {});
    if (!bitmap || channels < 3) {
        return std::nullopt;
    }
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + std::ptrdiff_t{y} * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* pixel = row + std::ptrdiff_t{x} * channels;
            const unsigned cover = alpha ? pixel[3] : 255u;
            auto over = [cover](guint8 value) {
                return static_cast<std::uint8_t>((value * cover + 127) / 255);
            };
            bitmap->SetPixel(x, y, CRgb{over(pixel[0]), over(pixel[1]), over(pixel[2])});
        }
    }
    return bitmap;
}

}  // namespace

std::optional<CPictureInfo> ReadPictureInfo(const std::string& path) {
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

std::optional<CBitmap> DecodePicture(const std::string& source) {
    CPixbufPtr loaded(gdk_pixbuf_new_from_file(source.c_str(), nullptr));
    if (!loaded) {
        return std::nullopt;
    }
    CPixbufPtr turned(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    if (!turned) {
        return std::nullopt;
    }
    return BitmapOf(turned.get());
}

bool ConvertToBmp(const std::string& source, const std::string& target) {
    const std::optional<CBitmap> bitmap = DecodePicture(source);
    if (!bitmap) {
        return false;
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    CDescriptorSink sink(fd);
    bool written = fchmod(fd, 0644) == 0 && WriteBmp(*bitmap, sink) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
