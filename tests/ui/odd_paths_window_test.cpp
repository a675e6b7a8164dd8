// Odd file and folder names through the main window: "Add Files", "Add
// Folder" and the output folder field.

#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "convert/ui/progress_dialog.h"
#include "convert/ui/merge_dialog.h"
#include "core/settings.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

namespace fs = std::filesystem;

// Spaces, quotes, a leading dash, a line break, letters beyond Latin, bytes
// that are no UTF-8 (a name from an older system), and the longest name the
// file system takes.
const std::vector<std::string> kOddNames = {
    "with  spaces .mp4",
    "quote's \"double\".mp4",
    "-leading dash.mp4",
    "line\nbreak.mp4",
    "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac.mp4",
    "caf\xe9 latin-1.mp4",
    std::string(251, 'n') + ".mp4",
};

TEST_F(WindowTest, OddNamesThroughAddFolderAndAddFiles) {
    TempDir folder;
    for (const std::string& name : kOddNames) fs::copy_file(Media().video, folder / name);

    dialogs.folder = QString::fromStdString(folder.path().string());
    form->OnAddFolderCommand();
    Repaint();
    std::vector<std::string> captions;
    for (TaskNode* row : Roots()) {
        captions.push_back(row->record.Caption);
        // The row names the file that is there, and knows its picture.
        EXPECT_TRUE(fs::exists(row->record.SourcePath)) << row->record.SourcePath;
        EXPECT_EQ(row->record.SourceWidth, 64) << row->record.Caption;
        EXPECT_EQ(row->record.Status, TaskStatus::Ready) << row->record.Caption;
    }
    std::vector<std::string> expected = kOddNames;
    std::sort(expected.begin(), expected.end());
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, expected);

    // The chooser of "Add Files" hands over text: every name it can name comes in.
    const std::size_t before = Roots().size();
    std::vector<fs::path> chosen;
    for (const std::string& name : kOddNames) {
        if (name.find('\xe9') == std::string::npos) chosen.push_back(folder / name);
    }
    AddFiles(chosen);
    EXPECT_EQ(Roots().size(), before + chosen.size());
}

TEST_F(WindowTest, OddOutputFolderIsStoredAsChosen) {
    const std::string odd = (programFolder / "-out 'x' \"y\" = [Setup] \xc3\xa9t\xc3\xa9 ").string();
    dialogs.folder = QString::fromStdString(odd);
    form->OnChooseOutputFolderClicked();
    EXPECT_EQ(form->outputFolderEdit->text().toStdString(), odd);
    EXPECT_EQ(Settings().OutputDir(), odd);
}

// Odd names through a whole run: files added with "Add Files", an odd output
// folder chosen with its button, merge groups named in the merge dialog, and
// Start.
class OddRunTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directories(programFolder / "data");
        const std::string film = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 "
                                 "-c:v mpeg4 -f avi \"" + (programFolder / "data" / "oldfilm.dat").string() + "\"";
        ASSERT_EQ(std::system(film.c_str()), 0);
        convert = new ProgressDialog(*form, form->converter(), form->runState(), form.get());
        form->AttachProgressDialog(convert);
    }

    // Runs `steps` on the merge dialog once it shows, opened with "Merge".
    void OpenMerge(const std::function<void(MergeDialog&)>& steps) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            steps(*form->mergeDialog);
            ran = true;
            if (form->mergeDialog->isVisible()) form->mergeDialog->button_cancel->click();
        });
        form->button_merge->click();
        ASSERT_TRUE(ran);
    }

    // The text the task list shows in a row's name column.
    QString ShownName(TaskNode* row) const {
        const QAbstractItemModel* model = form->taskListView->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            if (static_cast<TaskNode*>(index.internalPointer()) == row) return index.data(Qt::DisplayRole).toString();
        }
        return {};
    }

    ProgressDialog* convert = nullptr;
};

// Every file below folder, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

// A name that is no UTF-8, handed over by a later start as the command line
// gave it: the row converts the very file, its name shown with replacement
// characters.
TEST_F(OddRunTest, ANameThatIsNoUtf8ComesThroughAHandOverAndConverts) {
    TempDir sources;
    const std::string name = "bad\xff\xfe.mp4";
    fs::copy_file(Media().video, sources / name);
    const fs::path out = programFolder / "out";
    fs::create_directories(out);
    dialogs.folder = QString::fromStdString(out.string());
    form->OnChooseOutputFolderClicked();

    form->AddDesktopPaths(QByteArrayList{QByteArray::fromStdString((sources / name).string())});
    Repaint();
    ASSERT_EQ(Roots().size(), 1u);
    EXPECT_EQ(Roots()[0]->record.SourcePath, (sources / name).string());
    EXPECT_EQ(Roots()[0]->record.Status, TaskStatus::Ready);
    EXPECT_EQ(ShownName(Roots()[0]), QStringLiteral("bad\uFFFD\uFFFD.mp4"));
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_TRUE(form->startButton->isEnabled());
    form->startButton->click();
    QElapsedTimer timer;
    timer.start();
    while (convert->Button_SP->text() != QStringLiteral("Finish") && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(convert->Button_SP->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0].text.toStdString());
    EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"bad\xff\xfe_(new).mp4"}));
}

TEST_F(OddRunTest, OddFilesFolderAndGroupNamesConvertIntoTheChosenFolder) {
    TempDir sources;
    const std::vector<std::string> singles = {
        "with  spaces .mp4",
        "quote's \"double\".mp4",
        "-leading dash.mp4",
        "line\nbreak.mp4",
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac.mp4",
        std::string(251, 'n') + ".mp4",
    };
    std::vector<fs::path> files;
    for (const std::string& name : singles) {
        fs::copy_file(Media().video, sources / name);
        files.push_back(sources / name);
    }
    // Eight members for four groups, odd names too.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "-m" + std::to_string(i) + " '\xc3\xa9' \"x\".mp4";
        fs::copy_file(Media().video, sources / name);
        files.push_back(sources / name);
    }
    const auto sourcesBefore = FilesBelow(sources.path());

    // The output folder, chosen with its button: a leading dash, quotes, a
    // line break and letters beyond Latin. It holds an earlier output under
    // the name one task would take, and a dangling link under another's.
    const fs::path out = programFolder / "-out 'x' \"y\"\n\xd0\xbf\xd1\x80\xd0\xb8";
    fs::create_directories(out);
    std::ofstream(out / "with  spaces _(new).mp4") << "an earlier output";
    fs::create_symlink(programFolder / "nowhere", out / "-leading dash_(new).mp4");
    dialogs.folder = QString::fromStdString(out.string());
    form->OnChooseOutputFolderClicked();
    ASSERT_EQ(form->outputFolderEdit->text().toStdString(), out.string());

    AddFiles(files);
    ASSERT_EQ(Roots().size(), files.size());

    // Four groups of two, renamed in place; the last name arrives pasted with
    // a line break in it (the box cannot type one).
    const std::string nearLimit = [] {
        std::string name;
        for (int i = 0; i < 85; ++i) name += "\xe6\x97\xa5";  // 255 bytes
        return name;
    }();
    const std::vector<std::string> groupNames = {
        "-dash 'quote' \"double\"  spaces",
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac",
        nearLimit,
    };
    QString pasted;
    OpenMerge([&](MergeDialog& dialog) {
        for (int g = 0; g < 4; ++g) {
            dialog.ungroupedList->clearSelection();
            const int first = static_cast<int>(singles.size());
            dialog.ungroupedList->item(first)->setSelected(true);
            dialog.ungroupedList->item(first + 1)->setSelected(true);
            dialog.button_merge->click();
            dialog.groupList->setCurrentRow(g);
            dialog.StartRenaming();
            ASSERT_TRUE(dialog.groupNameEdit->isVisible());
            if (g < 3) {
                dialog.groupNameEdit->setText(QString::fromStdString(groupNames[static_cast<std::size_t>(g)]));
            } else {
                dialog.groupNameEdit->clear();
                QGuiApplication::clipboard()->setText(QStringLiteral("line\nbreak"));
                dialog.groupNameEdit->paste();
                pasted = dialog.groupNameEdit->text();
            }
            dialog.OnGroupNameEditLeft();
        }
        dialog.Button_OK->click();
    });
    auto rows = Roots();
    ASSERT_EQ(rows.size(), singles.size() + 4);
    std::vector<TaskNode*> groups(rows.begin() + static_cast<long>(singles.size()), rows.end());
    const std::string pastedName = pasted.toStdString();
    EXPECT_FALSE(pastedName.empty());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string name = g < 3 ? groupNames[g] : pastedName;
        EXPECT_TRUE(groups[g]->record.IsMergeGroup);
        EXPECT_EQ(groups[g]->record.SourcePath, name);
        EXPECT_EQ(groups[g]->record.Caption, name);
        EXPECT_EQ(groups[g]->record.Status, TaskStatus::Ready);
    }

    // Every row is one line: a line break shows as a sign for it.
    for (TaskNode* row : rows) {
        const QString shown = ShownName(row);
        EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << row->record.Caption;
        EXPECT_FALSE(shown.isEmpty());
    }
    EXPECT_EQ(ShownName(rows[3]).toStdString(), "line\u21B5break.mp4");

    Repaint();
    ASSERT_TRUE(form->startButton->isEnabled());
    form->startButton->click();
    // The dialog's line names the output all along, with no line break of
    // its own, shown whole in the label's lines.
    std::vector<QString> lines;
    QElapsedTimer timer;
    timer.start();
    while (convert->Button_SP->text() != QStringLiteral("Finish") && timer.elapsed() < 120000) {
        if (lines.empty() || lines.back() != convert->clipLabel->text()) lines.push_back(convert->clipLabel->text());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(convert->Button_SP->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0].text.toStdString());
    const QFont font = convert->clipLabel->font();
    const QRect room = convert->clipLabel->contentsRect();
    const int labelLines = room.height() / QFontMetrics(font).lineSpacing();
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        EXPECT_LE(ClipLineCount(line, font, room.width()), labelLines) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar::ReplacementCharacter)) << line.toStdString();
    }
    for (TaskNode* row : rows) EXPECT_EQ(row->record.Status, TaskStatus::Done) << row->record.Caption;
    convert->Button_SP->click();  // the merge parts go

    // Each output under its expected name in the chosen folder; the earlier
    // file and the link untouched; long names shortened to what the file
    // system takes, at a letter's boundary.
    std::string groupLineBreak = pastedName;
    std::replace(groupLineBreak.begin(), groupLineBreak.end(), '\n', '_');
    const std::set<std::string> expected = {
        "with  spaces _(new).mp4",
        "with  spaces _(new_1).mp4",
        "quote's \"double\"_(new).mp4",
        "-leading dash_(new).mp4",
        "-leading dash_(new_1).mp4",
        "line\nbreak_(new).mp4",
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80 \xe6\x97\xa5\xe6\x9c\xac_(new).mp4",
        std::string(245, 'n') + "_(new).mp4",
        groupNames[0] + "_(new).mp4",
        groupNames[1] + "_(new_1).mp4",  // the single file of that name came first
        nearLimit.substr(0, 243) + "_(new).mp4",
        groupLineBreak + "_(new).mp4",
    };
    EXPECT_EQ(FilesBelow(out), expected);
    for (const std::string& name : expected) {
        EXPECT_LE(name.size(), 255u);
        if (name == "with  spaces _(new).mp4" || name == "-leading dash_(new).mp4") continue;
        std::error_code error;
        EXPECT_GT(fs::file_size(out / name, error), 1000u) << name;
    }
    std::ifstream earlier(out / "with  spaces _(new).mp4");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier output");
    EXPECT_TRUE(fs::is_symlink(out / "-leading dash_(new).mp4"));
    EXPECT_FALSE(fs::exists(programFolder / "nowhere"));

    // Nothing was written beside the folder, nor among the sources.
    EXPECT_EQ(FilesBelow(sources.path()), sourcesBefore);
    for (const std::string& file : FilesBelow(programFolder.path())) {
        if (file.rfind(fs::relative(out, programFolder.path()).string() + "/", 0) == 0) continue;
        EXPECT_EQ(file.find("_(new"), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace tessary::testing
