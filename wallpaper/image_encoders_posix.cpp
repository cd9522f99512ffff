#include "raster/bmp_writer.h"
#include "wallpaper/gif_encoder.h"
#include "wallpaper/image_writer.h"
#include "wallpaper/jpeg_encoder.h"
#include "wallpaper/png_encoder.h"
#include "wallpaper/tiff_encoder.h"

// The same formats, in the same order and with the same names, as the encoders that the
// Windows build finds on the system, so that a wallpaper's name picks the same format on both.
std::span<const CImageEncoder> ImageEncoders() {
    static const CImageEncoder encoders[] = {
        {"BMP", "*.BMP;*.DIB;*.RLE", &WriteBmp},
        {"JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", &WriteJpeg},
        {"GIF", "*.GIF", &WriteGif},
        {"TIFF", "*.TIFF;*.TIF", &WriteTiff},
        {"PNG", "*.PNG", &WritePng},
    };
    return encoders;
}
