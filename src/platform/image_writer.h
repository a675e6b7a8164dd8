#pragma once

#include <string>

#include "platform/bitmap.h"

namespace tessary {

enum class ImageFormat { Jpeg, Bmp, Tga, Tiff, Gif, Png };

// What the writer is told before each save; the other formats keep their
// writer's defaults.
struct ImageSaveParameters {
    int jpegQuality = 100;     // 1..100 on libjpeg's scale
    bool tiffLzw = true;       // LZW, else uncompressed
    bool pngPaeth = true;      // every row with the Paeth filter
    int pngCompressionLevel = 9;  // zlib 0..9
};

// Writes a picture as an image file. An existing file of that name is
// replaced; a missing folder is an error (never created). On failure the
// error text says why and no file is left half written.
class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    virtual bool Save(const BgrBitmap& picture, const std::string& path, ImageFormat format,
                      const ImageSaveParameters& parameters, std::string* error) = 0;
};

}  // namespace tessary
