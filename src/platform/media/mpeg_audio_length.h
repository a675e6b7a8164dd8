#pragma once

// Internal to the media layer: the length of an MPEG audio file (MP3, MP2)
// from its frame headers.

#include <cstdint>
#include <string>

namespace tessary::media {

// The sound of the MPEG audio file at path, in microseconds, as its frames
// add up: every frame header is read and the frame skipped, so a file
// without a header that counts its frames (a VBR MP3 without Xing or VBRI)
// gets its true length at the cost of reading the file once, without
// decoding or parsing what lies between the headers. Tags before (ID3v2)
// and after the frames (ID3v1, APE) are passed over. -1 when the file
// cannot be read or holds no frame this reads (free-format bit rates).
std::int64_t MpegAudioLengthUs(const std::string& path);

}  // namespace tessary::media
