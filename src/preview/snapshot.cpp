#include "preview/snapshot.h"

#include <filesystem>

#include "platform/program_folder.h"

namespace tessary {
namespace {
constexpr const char* kExtensions[] = {".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"};
constexpr ImageFormat kFormats[] = {ImageFormat::Jpeg, ImageFormat::Bmp, ImageFormat::Tga,
                                    ImageFormat::Tiff, ImageFormat::Gif, ImageFormat::Png};

// The longest file name (in bytes) of the usual Linux file systems.
constexpr std::size_t kLongestFileName = 255;

int Position(int formatPosition) { return formatPosition >= 0 && formatPosition <= 5 ? formatPosition : 0; }

std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
}  // namespace

bool IsDefaultSnapshotFolder(const std::string& folder) {
    if (folder.empty()) return true;
    const auto normal = [](const std::string& path) {
        return WithoutTrailingSeparators(std::filesystem::path(path).lexically_normal().string());
    };
    return normal(folder) == normal(DefaultFolderPath(DefaultFolder::Snapshot));
}

const char* SnapshotExtension(int formatPosition) { return kExtensions[Position(formatPosition)]; }
ImageFormat SnapshotImageFormat(int formatPosition) { return kFormats[Position(formatPosition)]; }

std::string SnapshotFileName(const std::string& folder, const std::string& playingPath, std::int64_t number,
                             int formatPosition) {
    std::string name = folder.empty() ? DefaultFolderPath(DefaultFolder::Snapshot) : folder;
    if (name.back() != '/') name += '/';
    const std::string tail = "_" + std::to_string(number) + SnapshotExtension(formatPosition);
    // A playing file whose name is near the longest a file system takes
    // still gets its snapshot: the name part gives way, at a letter's
    // boundary of its UTF-8.
    std::string stem = std::filesystem::path(playingPath).stem().string();
    if (stem.size() + tail.size() > kLongestFileName && tail.size() < kLongestFileName) {
        std::size_t keep = kLongestFileName - tail.size();
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
        stem.resize(keep);
    }
    return name + stem + tail;
}

std::string SnapshotSavedText(const std::string& path) { return "Snapshot saved as " + path; }

SnapshotResult TakeSnapshot(const BgrBitmap& picture, const std::string& playingPath, SnapshotSettings& settings,
                            ImageWriter& writer) {
    SnapshotResult result;
    if (picture.width() == 0) return result;
    const int position = settings.FormatPosition();
    const std::int64_t number = settings.Count() + 1;
    const std::string folder = settings.Folder();
    result.path = SnapshotFileName(folder, playingPath, number, position);
    if (IsDefaultSnapshotFolder(folder)) {
        // The default folder is the program's to make, when it is first
        // needed; one the user chose and that has gone is not made again.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(result.path).parent_path(), ignored);
    }
    ImageSaveParameters parameters;
    parameters.jpegQuality = 100;
    parameters.tiffLzw = true;
    parameters.pngPaeth = true;
    parameters.pngCompressionLevel = 9;
    if (!writer.Save(picture, result.path, SnapshotImageFormat(position), parameters, &result.error)) {
        result.outcome = SnapshotResult::Outcome::Failed;
        return result;
    }
    result.outcome = SnapshotResult::Outcome::Saved;
    settings.SetCount(number);
    return result;
}

}  // namespace tessary
