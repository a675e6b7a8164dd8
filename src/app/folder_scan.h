#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The extensions "Add Folder" takes, as one text: an entry is accepted when
// its extension (with the dot, lower case) occurs anywhere in it.
inline constexpr std::string_view kFolderExtensionList =
    "*.avi*.avm*.avs|*.mpg*.mpeg*.m1v*.mp2*.dat|*.wmv*.wm*.asf|*.vob|*.dvr-ms|*.rm*.rmvb|*.flv|*.mov|"
    "*.mp4*.3gp*.mkv*.ogm*.ts*.tp*.ifo*.nsv*.mp3*.aac*.wav*.wma*.cda*.flac*.m4a*.mid*.mka*.mp2*.mpa*.mpc*"
    ".ape*.ofr*.ogg*.ra*.wv*.tta*.ac3*.dts";

// Whether a file name passes the extension test (a plain substring test: a
// name without extension never passes, a short one such as ".m" does).
bool AcceptedByFolderScan(std::string_view fileName);

// The files of a folder (not of its sub-folders) that "Add Folder" adds, in
// the order the file system lists them; names starting with "." and folders
// are left out. Empty when the folder cannot be read.
std::vector<std::string> MediaFilesOfFolder(const std::string& folder);

}  // namespace tessary
