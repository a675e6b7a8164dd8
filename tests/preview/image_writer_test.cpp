/*
 * Saves a generated BGR picture in each snapshot format and reads the result back two ways. The
 * ffmpeg program decodes the first frame to top-down bgr24 for a byte-by-byte mean difference
 * against the source. Small parsers read the format headers directly: JPEG quantisation tables,
 * the TIFF compression tag, PNG row filters and the zlib level flags. A second test covers a
 * missing folder, replacing an existing file and an empty bitmap.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdlib>
#include <fstream>

#include "media/media_fixtures.h"
#include "platform/media/image_writer_file.h"
#include "preview/snapshot.h"
#include "test_dir.h"

namespace tessary {
namespace {

// A smooth picture with a few flat areas: bottom-up memory, top-down lines.
BgrBitmap TestPicture() {
    // The picture is 64 by 48 at three bytes per pixel. Blue rises with x in steps of 4 (0 to 252)
    // and green with y in steps of 5 (0 to 235), so neither wraps; red is 200 on the left half and
    // 40 on the right.
    BgrBitmap picture(64, 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Line(y) is the start of row y, and p is pixel x in blue, green, red order.
            std::uint8_t* p = picture.Line(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>(x < 32 ? 200 : 40);
        }
    }
    return picture;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The picture as the ffmpeg program decodes it, top-down bgr24.
std::string Decoded(const std::filesystem::path& path) {
    // ffmpeg's errors are silenced, so a file it cannot read shows up only as output of the wrong
    // size, which MeanDifference turns into a failing value.
    return media_test::Run("ffmpeg -nostdin -v error -i " + media_test::Quote(path.string()) +
                           " -frames:v 1 -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
}

double MeanDifference(const BgrBitmap& picture, const std::string& decoded) {
    // A size mismatch returns 1e9, which fails every bound below, the 0.0 checks included. For 64
    // by 48 the expected size is 9216 bytes.
    if (decoded.size() != static_cast<std::size_t>(picture.width() * picture.height() * 3)) return 1e9;
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() * 3; ++x)
            sum += std::abs(int(picture.Line(y)[x]) - int(static_cast<std::uint8_t>(decoded[(y * picture.width() * 3) + x])));
    // This is the mean absolute difference per byte, 0 when the format kept every byte.
    return sum / static_cast<double>(decoded.size());
}

// Reads four bytes as a big-endian number, the order of PNG chunk lengths. The caller must keep at
// + 3 inside s.
std::uint32_t Big32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}

// Every quantisation table of a JPEG file; all ones is libjpeg's quality 100.
std::vector<int> JpegQuantisers(const std::string& jpeg) {
    std::vector<int> values;
    // The walk starts after the two-byte start-of-image marker. Each segment is FF, a marker byte
    // and a big-endian length that counts its own two bytes but not the marker, hence the step of
    // 2 + length.
    for (std::size_t i = 2; i + 4 < jpeg.size();) {
        // Any byte other than FF where a marker should be ends the walk with what was found so
        // far.
        if (std::uint8_t(jpeg[i]) != 0xFF) break;
        const int marker = std::uint8_t(jpeg[i + 1]);
        const std::size_t length = (std::uint8_t(jpeg[i + 2]) << 8) | std::uint8_t(jpeg[i + 3]);
        if (marker == 0xDB) {
            // One DQT segment may hold several tables. Each table starts with a byte whose high
            // nibble marks 16-bit entries, followed by 64 entries of one or two bytes.
            for (std::size_t at = i + 4; at < i + 2 + length;) {
                const bool wide = (std::uint8_t(jpeg[at]) >> 4) != 0;
                ++at;
                // For 16-bit entries only the second, low byte is kept, which still reads 1 for an
                // all-ones table.
                for (int k = 0; k < 64; ++k, at += wide ? 2 : 1) values.push_back(std::uint8_t(jpeg[at + (wide ? 1 : 0)]));
            }
        }
        // Start of scan begins the entropy-coded data, which has no segment lengths to walk, so
        // the search stops there.
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    return values;
}

// The TIFF Compression tag (259) of the first directory, little-endian files.
int TiffCompression(const std::string& tiff) {
    // Only the little-endian "II" byte order is read; other files give -1, as does a directory
    // without the tag.
    if (tiff.substr(0, 2) != "II") return -1;
    auto u16 = [&](std::size_t at) { return std::uint8_t(tiff[at]) | (std::uint8_t(tiff[at + 1]) << 8); };
    // Bytes 4 to 7 hold the little-endian offset of the first directory.
    const std::size_t ifd = std::uint8_t(tiff[4]) | (std::uint8_t(tiff[5]) << 8) | (std::uint8_t(tiff[6]) << 16) |
                            (std::uint32_t(std::uint8_t(tiff[7])) << 24);
    const int count = u16(ifd);
    for (int k = 0; k < count; ++k) {
        // Entries are 12 bytes each and follow the two-byte count: tag, type, count, then the
        // value field at offset 8. A short value such as the compression code sits in the first
        // two bytes of that field.
        const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(k);
        if (u16(entry) == 259) return u16(entry + 8);
    }
    return -1;
}

// The filter byte of every row of a PNG file and its zlib level flags.
void PngRows(const std::string& png, int height, std::vector<int>* filters, int* levelFlags) {
    std::string idat;
    // Chunks start after the 8-byte signature. Each is length, type, data and CRC, so the next one
    // begins 12 + length further on. All IDAT chunks are joined because the zlib stream may be
    // split among them.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = Big32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, length);
        at += 12 + length;
    }
    ASSERT_GE(idat.size(), 2u);
    *levelFlags = std::uint8_t(idat[1]) >> 6;
    QByteArray framed;
    // qUncompress reads a four-byte big-endian expected size before the zlib stream. 1 MiB is far
    // above the roughly 9 KB that 48 rows of this picture need.
    const std::uint32_t expected = 1u << 20;
    framed.append(char(expected >> 24)).append(char(expected >> 16)).append(char(expected >> 8)).append(char(expected));
    framed.append(idat.data(), static_cast<qsizetype>(idat.size()));
    const QByteArray raw = qUncompress(framed);
    ASSERT_FALSE(raw.isEmpty());
    // Each decompressed row is one filter byte followed by the pixels, so dividing by the height
    // gives the row length. For 8-bit RGB that is 1 + 64 × 3 = 193 bytes.
    const int rowBytes = static_cast<int>(raw.size()) / height;
    for (int y = 0; y < height; ++y) filters->push_back(std::uint8_t(raw[y * rowBytes]));
}

TEST(ImageWriter, EverySnapshotFormatIsWrittenWithItsParameters) {
    TempDir folder;
    const BgrBitmap picture = TestPicture();
    FileImageWriter writer;
    ImageSaveParameters parameters;  // quality 100, LZW, Paeth at 9
    // Positions 0 to 5 map to the six formats the switch handles, as FormatsExtensionsAndFolders
    // checks in the snapshot test.
    for (int position = 0; position < 6; ++position) {
        const std::string path = SnapshotFileName(folder.path().string(), "/v/clip one.flv", 1, position);
        SCOPED_TRACE(path);
        std::string error;
        ASSERT_TRUE(writer.Save(picture, path, SnapshotImageFormat(position), parameters, &error)) << error;
        // The decoded picture must have the picture's size (checked by the
        // difference, which needs every byte).
        const std::string decoded = Decoded(path);
        const std::string bytes = ReadAll(path);
        switch (SnapshotImageFormat(position)) {
            case ImageFormat::Jpeg: {
                const std::vector<int> quantisers = JpegQuantisers(bytes);
                ASSERT_FALSE(quantisers.empty());
                for (int q : quantisers) EXPECT_EQ(q, 1);
                // The mean difference may still reach 3 because JPEG stays lossy even with
                // all-ones tables.
                EXPECT_LT(MeanDifference(picture, decoded), 3.0);
                break;
            }
            case ImageFormat::Tiff:
                EXPECT_EQ(TiffCompression(bytes), 5);  // LZW
                // LZW loses nothing, so the decoded bytes must match exactly.
                EXPECT_EQ(MeanDifference(picture, decoded), 0.0);
                break;
            case ImageFormat::Png: {
                std::vector<int> filters;
                int level = 0;
                PngRows(bytes, 48, &filters, &level);
                // Paeth on every row; on the first, which has no row above,
                // Paeth is the same as Sub, and the encoder writes Sub.
                ASSERT_EQ(filters.size(), 48u);
                EXPECT_TRUE(filters[0] == 4 || filters[0] == 1);
                for (std::size_t y = 1; y < filters.size(); ++y) EXPECT_EQ(filters[y], 4) << y;
                EXPECT_EQ(level, 3);                    // the highest compression levels
                EXPECT_EQ(MeanDifference(picture, decoded), 0.0);
                break;
            }
            case ImageFormat::Gif:
                EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
                // A GIF frame holds at most 256 colours, so the gradient is approximated; the size
                // is printed to tell a size mismatch from a colour error.
                EXPECT_LT(MeanDifference(picture, decoded), 8.0) << decoded.size();
                break;
            case ImageFormat::Bmp:
            case ImageFormat::Tga:
                EXPECT_EQ(MeanDifference(picture, decoded), 0.0);
                break;
        }
    }
}

TEST(ImageWriter, AMissingFolderIsAnErrorAndAnExistingFileIsReplaced) {
    TempDir folder;
    FileImageWriter writer;
    std::string error;
    // The folder is not created for the file: the save fails, an error text is set and no folder
    // appears.
    EXPECT_FALSE(writer.Save(TestPicture(), (folder / "missing" / "a_1.PNG").string(), ImageFormat::Png, {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    // The BMP written next is about 9270 bytes (54 of header, 9216 of pixels), so a size under
    // 100000 shows the old file was replaced rather than partly overwritten.
    folder.Write("a_1.BMP", std::string(100000, 'x'));
    ASSERT_TRUE(writer.Save(TestPicture(), (folder / "a_1.BMP").string(), ImageFormat::Bmp, {}, &error));
    EXPECT_EQ(ReadAll(folder / "a_1.BMP").substr(0, 2), "BM");
    EXPECT_LT(std::filesystem::file_size(folder / "a_1.BMP"), 100000u);
    // An empty bitmap is refused.
    EXPECT_FALSE(writer.Save(BgrBitmap(), (folder / "b.BMP").string(), ImageFormat::Bmp, {}, &error));
}

}  // namespace
}  // namespace tessary
