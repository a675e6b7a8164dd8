#pragma once

#include "platform/image_writer.h"

namespace tessary {

// The image writer of the program: JPEG through Qt's writer (libjpeg's
// quality scale), every other format through FFmpeg's image encoders (bmp,
// targa, tiff with LZW, gif after a palette is made for the picture, png
// with the Paeth predictor at compression level 9).
class FileImageWriter final : public ImageWriter {
public:
    bool Save(const BgrBitmap& picture, const std::string& path, ImageFormat format,
              const ImageSaveParameters& parameters, std::string* error) override;
};

}  // namespace tessary
