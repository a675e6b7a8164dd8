#pragma once

#include <filesystem>
#include <string>

namespace tessary {

// The folder of the running program, with a trailing separator. Every file the
// program reads or writes by name lies here (Setup.ini, User.ini, format.dat,
// data/, Output/, ...).
std::string ProgramFolder();

// Tests and the command-line tool point the program folder elsewhere.
void SetProgramFolder(const std::filesystem::path& folder);

// Joins the program folder and a relative name.
std::filesystem::path InProgramFolder(std::string_view name);

// The folders the program writes into unless the user chose others.
enum class DefaultFolder { Output, Snapshot, Merge };

// Where a default folder is, without a trailing separator. This is the one
// place that decides it: the settings' defaults, the run, the merge
// temporaries and the command line all ask here.
std::string DefaultFolderPath(DefaultFolder folder);

// Every default folder, for the build and the installer to make.
inline constexpr DefaultFolder kDefaultFolders[] = {DefaultFolder::Output, DefaultFolder::Snapshot,
                                                    DefaultFolder::Merge};

}  // namespace tessary
