/*
 * Entry point. Version and help requests are answered before any Qt object exists, and their
 * status is the exit code. Otherwise it prepares conversion memory, builds the QApplication and
 * returns whatever RunTessary returns.
 */
#include <QApplication>

#include "app/ui/app_start.h"
#include "platform/media/converter.h"
#include "tessary_version.h"

// Usage text and the meaning of each exit code, printed by AnswerVersionOrHelp for a help request.
constexpr tessary::ProgramHelp kHelp = {
    "Usage: tessary [FILE|FOLDER]...\n"
    "Converts video and audio files in batches: a task list with output\n"
    "profiles, trimming, cropping, picture effects, merging and a preview\n"
    "player. Each FILE, and the files inside each FOLDER, are added to the task\n"
    "list; when Tessary is already running, the running window takes them.\n",
    "  0  the window was closed, or a running Tessary took the files\n"
    "  1  the program could not start, or the running Tessary could not be\n"
    "     reached\n"};

int main(int argc, char* argv[]) {
    if (const auto status = tessary::AnswerVersionOrHelp(argc, argv, "tessary", kHelp)) return *status;
    tessary::PrepareConversionMemory();
    QApplication app(argc, argv);
    return tessary::RunTessary(app);
}
