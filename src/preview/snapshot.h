#pragma once

#include <cstdint>
#include <string>

#include "core/snapshot_settings.h"
#include "platform/bitmap.h"
#include "platform/image_writer.h"

namespace tessary {

// The warning shown when a snapshot cannot be written.
inline constexpr const char* kSnapshotNotSaved = "Can not found specified folder, picture has not been saved.";

// Extension of a format position of the preferences, upper case: ".JPG",
// ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG".
const char* SnapshotExtension(int formatPosition);
ImageFormat SnapshotImageFormat(int formatPosition);

// folder + the playing file's name without folder and extension + "_" +
// number + extension; a separator is put after the folder unless it ends
// with one. An empty folder text means the default snapshot folder. The
// name part is shortened where the file name would be longer than 255 bytes.
std::string SnapshotFileName(const std::string& folder, const std::string& playingPath, std::int64_t number,
                             int formatPosition);

// Whether a snapshot folder text names the default snapshot folder (an
// empty text does too).
bool IsDefaultSnapshotFolder(const std::string& folder);

// The note shown after a snapshot was saved to path.
std::string SnapshotSavedText(const std::string& path);

struct SnapshotResult {
    enum class Outcome { NoPicture, Saved, Failed };
    Outcome outcome = Outcome::NoPicture;
    std::string path;   // the file written or tried
    std::string error;  // the writer's reason, for a failure
};

// Saves the picture on screen: numbered counter + 1, written with JPEG
// quality 100, TIFF LZW and PNG Paeth at level 9. The counter is raised only
// when the file was written. An empty picture saves nothing. The default
// snapshot folder is made when missing; any other folder must exist.
SnapshotResult TakeSnapshot(const BgrBitmap& picture, const std::string& playingPath, SnapshotSettings& settings,
                            ImageWriter& writer);

}  // namespace tessary
