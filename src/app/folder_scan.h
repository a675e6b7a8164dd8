#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The extensions "Add Folder" takes, as one text: an entry is accepted when
// its extension (with the dot, lower case) occurs anywhere in it. The first
// groups are the program's old list, kept as it was; the last groups hold
// the containers and sound formats of phones, cameras, broadcast and the web
// that came since (WebM, Ogg and Opus, AVCHD, MXF, Apple's sound files...).
inline constexpr std::string_view kFolderExtensionList =
    "*.avi*.avm*.avs|*.mpg*.mpeg*.m1v*.mp2*.dat|*.wmv*.wm*.asf|*.vob|*.dvr-ms|*.rm*.rmvb|*.flv|*.mov|"
    "*.mp4*.3gp*.mkv*.ogm*.ts*.tp*.ifo*.nsv*.mp3*.aac*.wav*.wma*.cda*.flac*.m4a*.mid*.mka*.mp2*.mpa*.mpc*"
    ".ape*.ofr*.ogg*.ra*.wv*.tta*.ac3*.dts|"
    "*.webm*.weba*.ogv*.oga*.opus*.spx|*.m4v*.m4b*.m4r*.f4v*.f4a*.3g2*.3gpp*.qt|"
    "*.mts*.m2ts*.m2t*.m2v*.trp*.mod*.tod*.vro|*.mxf*.dv*.divx*.xvid*.wtv*.mk3d*.nut*.swf|"
    "*.aiff*.aif*.aifc*.caf*.au*.amr*.awb*.eac3*.mlp*.w64*.tak";

// Whether a file name passes the extension test (a plain substring test: a
// name without extension never passes, a short one such as ".m" does).
bool AcceptedByFolderScan(std::string_view fileName);

// Every extension of the list once, with its dot, in the list's order.
std::vector<std::string> FolderScanExtensions();

// The patterns of an open-file dialog's filter that show the files "Add
// Folder" takes: "*.avi *.AVI *.avm ...", each extension in lower and in
// upper case (the dialog matches names with case on this system).
std::string FolderScanPatterns();

// Whether a comes before b in a listing by name: letters without regard to
// case, and a run of digits by its number, so "clip_2" comes before
// "clip_10". Names equal that way keep a fixed order by their bytes.
bool NameOrderLess(std::string_view a, std::string_view b);

// The files of a folder (not of its sub-folders) that "Add Folder" adds,
// in name order (NameOrderLess); names starting with "." and folders are
// left out. Empty when the folder cannot be read.
std::vector<std::string> MediaFilesOfFolder(const std::string& folder);

}  // namespace tessary
