#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary {

// Replaces the whole content of a file so that the file on disk is, at every
// moment, either its old content or the complete new one, also when the
// process is killed or the disk fills in the middle: the content goes to a
// new file of a unique name in the same folder, is flushed to the disk, and
// that file is renamed over the old one. A path that is a symbolic link has
// its target replaced, and the link stays. The old file's permission bits are
// kept. False (with the reason in *error when given) when any step fails;
// the old file is then untouched and no temporary file is left.
bool ReplaceFileContent(const std::filesystem::path& path, std::string_view content,
                        std::string* error = nullptr);

}  // namespace tessary
