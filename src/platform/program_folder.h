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

// The default folders beside the program: "Output" (converted files),
// "Snapshot" (saved frames) and "Merge" (the parts of merge groups until
// their join).
enum class DefaultFolder { Output, Snapshot, Merge };

// The default folder's path with a trailing separator. Not created here.
std::string DefaultFolderPath(DefaultFolder which);

// Joins the program folder and a relative name.
std::filesystem::path InProgramFolder(std::string_view name);

}  // namespace tessary
