#pragma once

// Internal to the media layer: opening the output file of a task for writing.

#include <string>

struct AVIOContext;

namespace tessary::media {

// Opens for writing the output that the converter created empty when the
// task was queued (Converter::SetOutputFile), like avio_open does. It refuses
// anything else that may have taken that name since: a symbolic link, a
// special file, a file with content or a second name (a hard link to another
// file). Returns 0, or a negative FFmpeg error code with the reason in *error.
int OpenCreatedOutput(AVIOContext** pb, const std::string& path, std::string* error);

}  // namespace tessary::media
