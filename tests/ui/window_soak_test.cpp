// A long use of the main window: rounds of adding twenty files never added
// before (a tenth of them damaged), converting them with Start and removing
// them again (Select All, Remove). Every round's results are right, and the
// heap in use at rest after the last round is within a few kilobytes of that
// after the first. The resident size is printed for the record only: in a
// sanitized build it moves by megabytes from round to round while the heap
// in use stays (the long run of the convert soak bounds it).

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <iostream>

#include "convert/ui/progress_dialog.h"
#include "memory_use.h"
#include "platform/media/converter.h"
#include "ui_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "quarantine_size_mb=4";
}
#endif

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 10;
constexpr int kFilesPerRound = 20;
// What the heap in use may grow by from the first round's end to the last
// one's: caches that fill once (fonts, codec tables) stay well within it;
// keeping anything of each file added (a kilobyte or so) does not.
constexpr long kHeapGrowthAllowedKb = 48;

bool Damaged(int file) { return file % 10 == 9; }

class WindowSoak : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directories(programFolder / "data");
        fs::create_directories(programFolder / "out");
        fs::create_directories(programFolder / "in");
        const fs::path tiny = programFolder / "tiny.mp4";
        // The old-film texture the run opens, a small clip, and a copy of it
        // whose every picture is scrambled: it opens, its pictures never decode.
        ASSERT_EQ(Make("-f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 -c:v mpeg4 -f avi",
                       programFolder / "data" / "oldfilm.dat"),
                  0);
        ASSERT_EQ(Make("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 "
                       "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.2 "
                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest",
                       tiny),
                  0);
        ASSERT_EQ(Make("-i \"" + tiny.string() + "\" -c copy -bsf:v noise=amount=-1", programFolder / "damaged.mkv"),
                  0);
        convert = new ProgressDialog(*form, form->converter(), form->runState(), form.get());
        form->AttachProgressDialog(convert);
        form->outputFolderEdit->setText(QString::fromStdString((programFolder / "out").string()));
    }

    static int Make(const std::string& arguments, const fs::path& output) {
        return std::system(("ffmpeg -nostdin -loglevel error -y " + arguments + " \"" + output.string() + "\"").c_str());
    }

    // Adds the round's files, converts them and removes them.
    void Round(int round) {
        std::vector<fs::path> files;
        for (int file = 0; file < kFilesPerRound; ++file) {
            const fs::path copy = programFolder / "in" /
                                  ("r" + std::to_string(round) + " clip " + std::to_string(file) +
                                   (Damaged(file) ? ".mkv" : ".mp4"));
            fs::copy_file(programFolder / (Damaged(file) ? "damaged.mkv" : "tiny.mp4"), copy);
            files.push_back(copy);
        }
        AddFiles(files);
        const std::vector<TaskNode*> rows = Roots();
        ASSERT_EQ(rows.size(), files.size()) << round;
        const std::size_t boxes = messages.shown.size();
        ASSERT_TRUE(form->startButton->isEnabled()) << round;
        form->startButton->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return convert->Button_SP->text() == "Finish" && messages.shown.size() > boxes; }, 120000))
            << round;
        for (int file = 0; file < kFilesPerRound; ++file) {
            EXPECT_EQ(rows[static_cast<std::size_t>(file)]->record.Status,
                      Damaged(file) ? TaskStatus::Failed : TaskStatus::Done)
                << round << " " << file;
        }
        // One box, naming the damaged files and no other.
        ASSERT_EQ(messages.shown.size(), boxes + 1) << round;
        const std::string box = messages.shown.back().text.toStdString();
        for (std::size_t file = 0; file < files.size(); ++file) {
            const std::string named = "\n\n" + files[file].filename().string() + "\n";
            EXPECT_EQ(box.find(named) != std::string::npos, Damaged(static_cast<int>(file))) << box;
        }
        // The boxes are checked: their texts are let go, so that the test's
        // own record (about a kilobyte a round) does not count as growth.
        messages.shown.clear();
        convert->Button_SP->click();
        ASSERT_FALSE(convert->isVisible());
        form->OnSelectAllCommand();
        form->OnRemoveClicked();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Roots().empty());
    }

    ProgressDialog* convert = nullptr;
};

TEST_F(WindowSoak, MemoryAtRestStaysAfterManyRounds) {
    ASSERT_NO_FATAL_FAILURE(Round(0));
    const long earlyHeap = memory_use::HeapInUseAtRest();
    const long early = memory_use::ResidentKb();
    for (int round = 1; round < kRounds; ++round) ASSERT_NO_FATAL_FAILURE(Round(round));
    const long lateHeap = memory_use::HeapInUseAtRest();
    const long late = memory_use::ResidentKb();

    const int tasks = kRounds * kFilesPerRound;
    std::cout << "window: " << early << " kB after " << kFilesPerRound << " tasks, " << late << " kB after " << tasks
              << " (heap in use " << earlyHeap << " kB, " << lateHeap << " kB)\n";
    EXPECT_LE(lateHeap, earlyHeap + kHeapGrowthAllowedKb)
        << "heap in use " << earlyHeap << " kB after " << kFilesPerRound << " tasks, " << lateHeap << " kB after "
        << tasks;
}

}  // namespace
}  // namespace tessary::testing

int main(int argc, char** argv) {
    // As the program does, before any thread starts.
    tessary::PrepareConversionMemory();
    TestApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
