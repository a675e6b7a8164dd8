// Uninstall.txt: read, and each line classified, as the uninstaller does
// before it removes anything (nothing is removed here).

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_file.h"
#include "uninstall_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::WriteInput("Uninstall.txt", data, size);
    const auto lines = uninstaller::ReadUninstallList(file);
    if (!lines) return 0;
    for (const auto& line : *lines) {
        const uninstaller::ListLine classified = uninstaller::ClassifyLine(line);
        if (classified.kind != uninstaller::LineKind::File) uninstaller::FolderAndParents(classified.path);
    }
    return 0;
}
