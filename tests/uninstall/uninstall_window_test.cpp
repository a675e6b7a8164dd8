/*
 * Drives the uninstall window end to end over a copy of an install in a temporary prefix.
 * InstalledFolder lays out the program folder, launchers, desktop entry, icon and shared files,
 * writes the matching Uninstall.txt, and builds the Surroundings in which prompts, page opening,
 * package and permission checks and pauses are replaced by recorders. RunWindow calls FormCreate,
 * which may refuse and end the run, then show and FormShow, and pumps events until the window
 * reports it has finished. Each test then checks the boxes shown, the files left behind and the
 * product page opened.
 */
#include "uninstall_window.h"

#include "desktop_entry.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <deque>
#include <fstream>

#include "platform/ui/single_instance.h"
#include "running_check.h"
#include "test_dir.h"
#include "ui/qt_app.h"

namespace fs = std::filesystem;

namespace uninstaller {
namespace {

// One box as the window showed it, kept in showing order.
struct Box {
    BoxIcon icon;
    QString title;
    QString text;
    BoxButtons buttons;
};

class RecordingPrompts : public Prompts {
public:
    // Boxes with only Ok are answered Ok; any other box takes the next queued answer, or Yes once
    // the queue is empty, so a test that queues nothing agrees to every question.
    BoxAnswer Show(QWidget*, BoxIcon icon, const QString& title, const QString& text, BoxButtons buttons) override {
        boxes.push_back({icon, title, text, buttons});
        if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
        if (answers.empty()) return BoxAnswer::Yes;
        const BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Box> boxes;
    std::deque<BoxAnswer> answers;
};

// A copy of an install into a temporary prefix that was there and empty:
// the program folder, the launchers, the desktop entry and icon, the manual
// pages, the completion and the documents, and the Uninstall.txt that the
// install writes, with the folders it made.
struct InstalledFolder {
    TempDir root;
    fs::path prefix = root / "prefix";
    fs::path folder = prefix / "lib/tessary";
    fs::path data = prefix / "share";
    fs::path bin = prefix / "bin";
    // Deeper folders come before the folders holding them, so each is already empty when its line
    // is reached; "share" is last because everything else here is under it.
    std::vector<std::string> newFolders = {"share/icons/hicolor/48x48/apps", "share/icons/hicolor/48x48",
                                           "share/icons/hicolor", "share/applications", "share/icons", "bin",
                                           "lib", "share/man/man1", "share/man",
                                           "share/bash-completion/completions", "share/bash-completion",
                                           "share/doc/tessary", "share/doc", "share"};
    RecordingPrompts prompts;
    std::vector<QUrl> opened;
    // The list also names the uninstaller program and Uninstall.txt itself, so a full run leaves
    // the program folder empty.
    std::vector<std::string> files = {"tessary", "tessary-convert", "Uninstall", "format.dat", "Complete.wav",
                                      "Help.html", "data/oldfilm.dat", "data/pictures/tessary.png",
                                      "data/pictures/rows/normal_0.png", "Uninstall.txt"};

    InstalledFolder() {
        TestApp();
        fs::create_directories(folder / "data/pictures/rows");
        for (const std::string& file : files) std::ofstream(folder / file) << "x";
        fs::create_directories(data / "applications");
        fs::create_directories(data / "icons/hicolor/48x48/apps");
        fs::create_directories(bin);
        // These relative links resolve into the program folder, which is how the launchers are
        // known as the install's own.
        fs::create_symlink("../lib/tessary/tessary", bin / "tessary");
        fs::create_symlink("../lib/tessary/tessary-convert", bin / "tessary-convert");
        std::ofstream(data / "applications/tessary.desktop")
            << "[Desktop Entry]\nType=Application\nName=Tessary\nExec=" << (bin / "tessary").string()
            << " %F\nTryExec=" << (bin / "tessary").string() << "\nIcon=tessary\n";
        std::ofstream(data / "icons/hicolor/48x48/apps/tessary.png") << "png";
        // Each shared file named by kSharedFileNames is laid under the data folder, with whatever
        // folders it needs.
        for (const char* name : kSharedFileNames) {
            fs::create_directories((data / name).parent_path());
            std::ofstream(data / name) << "x";
        }
        // The lock file's folder must exist before any lock can be taken in it.
        fs::create_directories(root / "run");
        WriteList(FullList());
    }

    // Builds the list in the order the install writes it: header, files, the three DIR lines
    // deepest first, the SDIR line for the program folder, then one NEWDIR line per made folder.
    std::string FullList() const {
        std::string text = "Tessary Uninstall\n";
        for (const std::string& file : files) text += (folder / file).string() + "\n";
        text += "<DIR>" + (folder / "data/pictures/rows").string() + "\n";
        text += "<DIR>" + (folder / "data/pictures").string() + "\n";
        text += "<DIR>" + (folder / "data").string() + "\n";
        text += "<SDIR>" + folder.string() + "\n";
        for (const std::string& made : newFolders) text += "<NEWDIR>" + (prefix / made).string() + "\n";
        return text;
    }
    // Called again after files or newFolders change, so the list stays in step with the tree.
    void WriteList(const std::string& text) const { std::ofstream(folder / "Uninstall.txt") << text; }

    QString LockFile() const { return QString::fromStdString((root / "run/Brindle_Tessary.lock").string()); }

    // Every pause is zero, so a run takes only as long as the removal; the settings files are
    // given shipped first and the user's second, and the vendor test shows the user's value
    // winning.
    Surroundings Make(const std::string& programName) {
        Surroundings s;
        s.programFile = folder / programName;
        s.dataFolders = {data};
        s.launcherFolders = {bin};
        s.lockFile = LockFile();
        s.prompts = &prompts;
        s.openAddress = [this](const QUrl& address) { opened.push_back(address); };
        s.setupFiles = {folder / "Setup.ini", root / "config/tessary/Setup.ini"};
        s.startDelayMs = 0;
        s.firstPaintMs = 0;
        s.folderPauseMs = 0;
        s.filePauseMs = 0;
        return s;
    }

    // Creates the window as the program does and runs it to its end.
    // Returns whether the window went on past its creation.
    bool RunWindow(UninstallWindow& form) {
        // A false FormCreate means the run stopped before the window was shown, as after No, a
        // refusal or an error box.
        if (!form.FormCreate()) return false;
        form.show();
        form.FormShow();
        QElapsedTimer timer;
        timer.start();
        // Events are pumped in 20 ms slices under a 20 s cap, so a window that never finishes
        // fails the check below instead of hanging the test.
        while (!form.Finished() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_TRUE(form.Finished());
        return true;
    }

    bool EverythingInPlace() const {
        for (const std::string& file : files) {
            if (!fs::exists(folder / file)) return false;
        }
        for (const char* name : kSharedFileNames) {
            if (!fs::exists(data / name)) return false;
        }
        return fs::exists(data / "applications/tessary.desktop") &&
               fs::exists(data / "icons/hicolor/48x48/apps/tessary.png") && fs::exists(bin / "tessary") &&
               fs::exists(bin / "tessary-convert");
    }
};

// Each test gets its own freshly built install copy.
struct InstalledCopy : ::testing::Test, InstalledFolder {};

TEST_F(InstalledCopy, TheWindowShowsTheStatusPanelAndTheFolder) {
    UninstallWindow form(Make("Uninstall"));
    EXPECT_EQ(form.windowTitle(), "Tessary Uninstall");
    EXPECT_EQ(form.Label_title->text(), "Uninstall Status");
    EXPECT_TRUE(form.Label_title->font().bold());
    EXPECT_EQ(form.Label_text->text(), "Please wait while Tessary is removed from your computer.");
    EXPECT_EQ(form.Label_uninstall->text(), "Uninstall Tessary...");
    EXPECT_EQ(form.Label_path->text().toStdString(), folder.string());
    ASSERT_FALSE(form.pictureLabel->pixmap().isNull());
    EXPECT_EQ(form.pictureLabel->pixmap().size(), QSize(32, 32));
    // The zero start delay becomes the start timer's interval.
    EXPECT_EQ(form.startTimer->interval(), 0);
}

TEST_F(InstalledCopy, NoToTheQuestionLeavesEverything) {
    // The program file is named "Uninstall", so the question is asked; No ends the run with
    // nothing removed and no page opened.
    prompts.answers = {BoxAnswer::No};
    UninstallWindow form(Make("Uninstall"));
    EXPECT_FALSE(RunWindow(form));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(prompts.boxes[0].title, "Tip");
    EXPECT_EQ(prompts.boxes[0].text,
              "Are you sure you want to completely remove Tessary and all of it's components?");
    EXPECT_EQ(prompts.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(EverythingInPlace());
    EXPECT_TRUE(opened.empty());
}

TEST_F(InstalledCopy, YesRemovesTheFolderTheEntryAndTheIcon) {
    UninstallWindow form(Make("Uninstall"));
    // No answers are queued, so the question is answered Yes.
    EXPECT_TRUE(RunWindow(form));
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[1].icon, BoxIcon::Question);
    EXPECT_EQ(prompts.boxes[1].title, "Tip");
    EXPECT_EQ(prompts.boxes[1].text, "Tessary was successfully removed from your computer.");
    EXPECT_EQ(prompts.boxes[1].buttons, BoxButtons::Ok);
    // The prefix is left as the install found it: there and empty.
    EXPECT_TRUE(fs::is_directory(prefix));
    EXPECT_TRUE(fs::is_empty(prefix));
    EXPECT_TRUE(fs::exists(root / "run"));
    ASSERT_EQ(opened.size(), 1u);
    // Without a [Vendor] section: the reserved example address.
    EXPECT_EQ(opened[0].toString(), "https://www.brindlesoft.example/tessary/");
    // Every line but the header is one step: 10 files, 14 new folders, three DIR lines and one
    // SDIR line make 28, plus the header gives 29, so the bar runs from 1 to 28 and ends full.
    const int lines = static_cast<int>(files.size() + newFolders.size()) + 4 + 1;
    EXPECT_EQ(form.progressBar->minimum(), 1);
    EXPECT_EQ(form.progressBar->maximum(), lines - 1);
    EXPECT_EQ(form.progressBar->value(), lines - 1);
    // The path label's tooltip names the list that was read.
    EXPECT_EQ(form.Label_path->toolTip().toStdString(), (folder / "Uninstall.txt").string());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(InstalledCopy, AnotherFileNameRemovesWithoutAsking) {
    fs::copy_file(folder / "Uninstall", folder / "uninstall");
    files.push_back("uninstall");
    WriteList(FullList());
    // With the program file named "uninstall" in lower case the question is skipped, so the only
    // box is the success message.
    UninstallWindow form(Make("uninstall"));
    EXPECT_TRUE(RunWindow(form));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Tessary was successfully removed from your computer.");
    EXPECT_FALSE(fs::exists(folder));
}

// With nothing but the header no file goes, yet the menu entry, the launchers and the product page
// are still handled.
TEST_F(InstalledCopy, AListWithOnlyItsFirstLineRemovesTheEntryAndNoFile) {
    WriteList("Tessary Uninstall\n");
    UninstallWindow form(Make("Uninstall"));
    EXPECT_TRUE(RunWindow(form));
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[1].text, "Tessary was successfully removed from your computer.");
    for (const std::string& file : files) EXPECT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_FALSE(fs::exists(data / "applications/tessary.desktop"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "tessary")));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(InstalledCopy, FoldersThatWereThereBeforeStay) {
    // lib/ and share/applications/ were there before the install, empty;
    // so was an empty folder above the prefix.
    newFolders = {"share/icons/hicolor/48x48/apps", "share/icons/hicolor/48x48", "share/icons/hicolor",
                  "share/icons", "bin"};
    // Only these made folders may go; lib and share/applications are off the list and stay
    // although empty.
    WriteList(FullList());
    const fs::path above = root / "apps";
    fs::create_directories(above);
    UninstallWindow form(Make("Uninstall-now"));
    EXPECT_TRUE(RunWindow(form));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(prefix / "lib"));
    EXPECT_TRUE(fs::is_directory(data / "applications"));
    EXPECT_FALSE(fs::exists(data / "icons"));
    EXPECT_FALSE(fs::exists(bin));
    EXPECT_TRUE(fs::is_directory(above));
    EXPECT_EQ(prompts.boxes.back().text, "Tessary was successfully removed from your computer.");
}

TEST_F(InstalledCopy, ACopyOfThePackageManagerIsLeftToIt) {
    Surroundings surroundings = Make("Uninstall");
    std::vector<fs::path> asked;
    // The package check is asked about the program file; any package name means a package manager
    // owns the install.
    surroundings.packageOf = [&asked](const fs::path& file) -> std::optional<std::string> {
        asked.push_back(file);
        return "tessary";
    };
    UninstallWindow form(surroundings);
    // FormCreate refuses, so the run stops before the question is ever asked.
    EXPECT_FALSE(RunWindow(form));
    EXPECT_EQ(asked, std::vector<fs::path>{folder / "Uninstall"});
    // Not even the question: only the package manager can remove it.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(prompts.boxes[0].text.contains("package manager")) << prompts.boxes[0].text.toStdString();
    EXPECT_TRUE(prompts.boxes[0].text.contains("apt-get remove tessary"));
    EXPECT_TRUE(EverythingInPlace());
    EXPECT_TRUE(opened.empty());
}

TEST_F(InstalledCopy, AFolderTheUserMayNotChangeIsLeftToTheAdministrator) {
    Surroundings surroundings = Make("Uninstall");
    surroundings.packageOf = [](const fs::path&) { return std::optional<std::string>(); };
    // Only the program folder is reported as not changeable, and that alone stops the whole
    // removal.
    surroundings.mayChange = [this](const fs::path& path) { return path != folder; };
    UninstallWindow form(surroundings);
    EXPECT_FALSE(RunWindow(form));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(prompts.boxes[0].text.contains("administrator")) << prompts.boxes[0].text.toStdString();
    EXPECT_TRUE(prompts.boxes[0].text.contains(QString::fromStdString(folder.string())));
    // Nothing goes, the menu entry neither.
    EXPECT_TRUE(EverythingInPlace());
    EXPECT_TRUE(opened.empty());
}

TEST_F(InstalledCopy, FilesThatCannotBeDeletedAreReportedInPlaceOfSuccess) {
    // A folder where the list names a file cannot be deleted as a file.
    fs::remove(folder / "Help.html");
    // Help.html becomes a folder with something in it, so its file line must fail.
    fs::create_directories(folder / "Help.html/inside");
    UninstallWindow form(Make("Uninstall-now"));
    EXPECT_TRUE(RunWindow(form));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].icon, BoxIcon::Error);
    const QString text = prompts.boxes[0].text;
    // The error box counts and names what stayed, in place of the success message, and no page is
    // opened after a failure.
    EXPECT_TRUE(text.contains("1 file")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString((folder / "Help.html").string())));
    EXPECT_FALSE(text.contains("successfully"));
    EXPECT_TRUE(opened.empty());
    // The rest went.
    EXPECT_FALSE(fs::exists(folder / "format.dat"));
    EXPECT_FALSE(fs::exists(data / "applications/tessary.desktop"));
}

// The product page comes from the program's [Vendor] setting, read before
// the settings file goes with the rest; only web addresses are opened.
TEST_F(InstalledCopy, TheProductPageComesFromTheVendorSetting) {
    struct Case {
        const char* shipped;
        const char* own;  // the user's file over it; nullptr: none
        const char* opened;  // nullptr: nothing
    };
    // The first case takes Host from the Vendor section only and adds the default path. The second
    // reads the section name without regard to case, with Windows line ends and spaces around the
    // equals sign, and lets the user's ProductPath win while Host still comes from the shipped
    // file. The last two are not web addresses and open nothing.
    const Case cases[] = {
        {"[Setup]\nHost=https://wrong.example\n[Vendor]\nHost=https://www.distro.example\n", nullptr,
         "https://www.distro.example/tessary/"},
        {"[vendor]\r\nHost = https://www.distro.example\r\nProductPath=/apps/tessary\r\n",
         "[Vendor]\nProductPath=/own/\n", "https://www.distro.example/own/"},
        {"[Vendor]\nHost=file:///usr/bin/xterm\n", nullptr, nullptr},
        {"[Vendor]\nHost=javascript:alert(1)//\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shipped);
        // A fresh copy per case, so each has its own settings files and its own record of opened
        // pages.
        InstalledFolder copy;
        // The shipped settings file is put on the list, so the run must read it before it deletes
        // it.
        copy.files.push_back("Setup.ini");
        std::ofstream(copy.folder / "Setup.ini") << c.shipped;
        if (c.own) {
            fs::create_directories(copy.root / "config/tessary");
            std::ofstream(copy.root / "config/tessary/Setup.ini") << c.own;
        }
        copy.WriteList(copy.FullList());
        UninstallWindow form(copy.Make("Uninstall-now"));
        EXPECT_TRUE(copy.RunWindow(form));
        EXPECT_FALSE(fs::exists(copy.folder / "Setup.ini"));
        if (c.opened) {
            ASSERT_EQ(copy.opened.size(), 1u);
            EXPECT_EQ(copy.opened[0].toString().toStdString(), c.opened);
        } else {
            EXPECT_TRUE(copy.opened.empty());
        }
    }
}

TEST_F(InstalledCopy, AMissingOrWrongListRemovesNothing) {
    // An empty list, a wrong header, and no list at all.
    for (const char* list : std::initializer_list<const char*>{"", "Tessary Uninstaller\n/x\n", nullptr}) {
        // Boxes from the previous case are cleared so each case counts exactly one box.
        prompts.boxes.clear();
        if (list) {
            WriteList(list);
        } else {
            fs::remove(folder / "Uninstall.txt");
        }
        UninstallWindow form(Make("Uninstall-now"));
        EXPECT_FALSE(RunWindow(form));
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].text, "Uninstall error!");
        EXPECT_EQ(prompts.boxes[0].buttons, BoxButtons::Ok);
        EXPECT_TRUE(fs::exists(folder / "tessary"));
        EXPECT_TRUE(fs::exists(data / "applications/tessary.desktop"));
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(InstalledCopy, ARunningTessaryBlocksTheRemoval) {
    // The program's own single-instance guard holds its lock.
    const QString name = QStringLiteral("TessaryTest_") + QUuid::createUuid().toString(QUuid::Id128);
    // A unique name keeps this lock apart from a real program's lock and from other test runs; the
    // guard holds it until the end of the test.
    tessary::SingleInstanceGuard running(name);
    ASSERT_TRUE(running.TryAcquire());
    // The default lock path with this name put in is the file the guard created.
    const QString lockFile = TessaryLockFile().replace(QStringLiteral("Brindle_Tessary"), name);
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    Surroundings surroundings = Make("Uninstall-now");
    surroundings.lockFile = lockFile;
    {
        // The form is ended in its own scope, and the lock held by the guard must still be there
        // afterwards.
        UninstallWindow form(surroundings);
        EXPECT_FALSE(RunWindow(form));
    }
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(prompts.boxes[0].title, "Tip");
    EXPECT_EQ(prompts.boxes[0].text, "Tessary Runing,Can't Uninstall!");
    EXPECT_TRUE(EverythingInPlace());
    EXPECT_TRUE(QFileInfo::exists(lockFile));
}

TEST_F(InstalledCopy, TessaryCannotStartWhileTheRemovalRuns) {
    // A lock left by a program that died is taken over; while the uninstaller
    // holds it, the program's guard fails to take it.
    std::ofstream(root / "run/Brindle_Tessary.lock")
        << "999999999\ntessary\n" << QSysInfo::machineHostName().toStdString() << "\n";
    // The lock file written just above carries this machine's host name, so its owner is checked
    // as a local process and the lock is taken over.
    UninstallWindow form(Make("Uninstall-now"));
    // FormCreate takes the lock and holds it while the form lives.
    ASSERT_TRUE(form.FormCreate());
    QLockFile program(LockFile());
    program.setStaleLockTime(0);
    // The program's try fails at once because this process now holds the lock.
    EXPECT_FALSE(program.tryLock(0));
}

TEST_F(InstalledCopy, LinesOutsideTheFolderAreLeftAlone) {
    const fs::path outside = root / "precious.txt";
    std::ofstream(outside) << "keep";
    fs::create_directories(root / "empty");
    std::string list = FullList();
    // The outside lines go right after the header, so they are met first; none of them may act,
    // and the run still reports success.
    list.insert(list.find('\n') + 1, outside.string() + "\n<DIR>" + (root / "empty").string() + "\n<SDIR>" +
                                         (root / "empty").string() + "\n/etc/hostname\n" +
                                         (folder / "../precious.txt").string() + "\n");
    WriteList(list);
    UninstallWindow form(Make("Uninstall-now"));
    EXPECT_TRUE(RunWindow(form));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(root / "empty"));
    EXPECT_TRUE(fs::exists("/etc/hostname"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(prompts.boxes.back().text, "Tessary was successfully removed from your computer.");
}

TEST_F(InstalledCopy, TheTimerAndThePausesLetAPersonFollow) {
    // One second before the start, a fifth of a second to paint, a second
    // before the folder line, a hundredth after each file.
    Surroundings surroundings = Make("Uninstall-now");
    surroundings.startDelayMs = 1000;
    surroundings.firstPaintMs = 200;
    surroundings.folderPauseMs = 1000;
    surroundings.filePauseMs = 10;
    UninstallWindow form(surroundings);
    EXPECT_EQ(form.startTimer->interval(), 1000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(RunWindow(form));
    // Qt's timers may fire up to a twentieth of their interval early.
    const qint64 pauses = 1000 + 200 + 1000 + 10 * static_cast<qint64>(files.size());
    // 1000 + 200 + 1000 + 10 × 10 files gives 2300 ms, so the run must take at least 2185 ms.
    EXPECT_GE(timer.elapsed(), pauses - pauses / 20);
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace uninstaller
