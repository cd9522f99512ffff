#include "raster/bmp_writer.h"
#include "wallpaper/image_writer.h"

std::span<const CImageEncoder> ImageEncoders() {
    static const CImageEncoder encoders[] = {
        {"BMP", "*.BMP;*.DIB;*.RLE", &WriteBmp},
    };
    return encoders;
}
