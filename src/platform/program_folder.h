#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessary {

// The folder of the running program, with a trailing separator. Everything
// that ships with the program lies here (format.dat, data/, Complete.wav, the
// help file); the files the program writes lie here too while the folder is
// writable (see UserFile and DefaultFolderPath below).
std::string ProgramFolder();

// Tests and the command-line tool point the program folder elsewhere.
void SetProgramFolder(const std::filesystem::path& folder);

// Joins the program folder and a relative name.
std::filesystem::path InProgramFolder(std::string_view name);

// ---- Files and folders the program writes ----
//
// A build folder or a copy in the user's home keeps everything beside the
// program. An installed program folder (/usr/local/lib/tessary) cannot be written by the
// people who use it: then the settings files go to the user's configuration
// folder, output and snapshots to the user's videos and pictures folders and
// the merge temporaries to the user's cache folder.

// Whether the program may write into its own folder (checked once per program
// folder, for the effective user); never for a folder that the package
// manager installed (listed in kPackageFileList).
bool ProgramFolderWritable();
// The package manager's list of the files and folders of the tessary package.
inline constexpr const char* kPackageFileList = "/var/lib/dpkg/info/tessary.list";
// Whether folder (with or without its final separator) is a line of listFile.
bool FolderListedIn(const std::string& listFile, const std::string& folder);
// Tests decide the answer instead of the file system; nullopt checks again.
void SetProgramFolderWritableForTesting(std::optional<bool> writable);

// The per-user settings file of that name ("Setup.ini", "User.ini"): in the
// program folder when it is writable, else in $XDG_CONFIG_HOME/tessary (which
// is made when missing).
std::filesystem::path UserFile(std::string_view name);

// The folders the program writes into unless the user chose others.
enum class DefaultFolder { Output, Snapshot, Merge };

// Where a default folder is, without a trailing separator. This is the one
// place that decides it: the settings' defaults, the run, the merge
// temporaries and the command line all ask here. Beside the program while
// its folder is writable; else the user's videos and pictures folders (a
// "Tessary" folder in each) and $XDG_CACHE_HOME/tessary for merge parts.
// Missing folders are made by whoever writes into them first.
std::string DefaultFolderPath(DefaultFolder folder);

// Every default folder, for the build to make beside the program (an
// installed program leaves them to the run: they are the user's own).
inline constexpr DefaultFolder kDefaultFolders[] = {DefaultFolder::Output, DefaultFolder::Snapshot,
                                                    DefaultFolder::Merge};

// The user's folders after the XDG base directory and user directory rules,
// each without a trailing separator; empty when HOME is unknown and the
// variable is not set.
std::string XdgConfigHome();
std::string XdgCacheHome();
std::string XdgStateHome();
// "VIDEOS", "PICTURES", ...: read from user-dirs.dirs, else $HOME/Videos,
// $HOME/Pictures.
std::string XdgUserDir(std::string_view name);

}  // namespace tessary
