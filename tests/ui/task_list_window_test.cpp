#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTextBrowser>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <future>
#include <utility>

#include "app/folder_scan.h"
#include "core/settings.h"
#include "core/time_text.h"
#include "platform/ui/desktop.h"
#include "profiles/ui/profile_menu.h"
#include "app/ui/task_tree_model.h"
#include "app/ui/task_tree_view.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

std::string SizeOf(const std::filesystem::path& file) {
    return SizeColumnText(static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

TEST_F(WindowTest, AddFilesMakesOneRowPerFileWithTheDefaultProfile) {
    const int firstId = Process().NextTaskId;
    AddFiles({Media().video, Media().audio, Media().video2});

    const auto rows = Roots();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->record.Caption, "clip one.mp4");
    EXPECT_EQ(rows[1]->record.Caption, "tone.mp3");
    EXPECT_EQ(rows[2]->record.Caption, "clip two.avi");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)]->record.TaskId, firstId + i);
    EXPECT_EQ(rows[0]->record.DurationText, "00:00:01");
    EXPECT_EQ(rows[2]->record.DurationText, "00:00:02");
    EXPECT_EQ(rows[0]->record.SizeText, SizeOf(Media().video));
    EXPECT_EQ(rows[2]->record.SizeText, SizeOf(Media().video2));
    EXPECT_TRUE(rows[0]->record.HasVideo);
    EXPECT_TRUE(rows[0]->record.HasAudio);
    EXPECT_FALSE(rows[2]->record.HasAudio);
    EXPECT_EQ(rows[0]->record.SourceWidth, 64);
    EXPECT_EQ(rows[2]->record.SourceHeight, 60);
    EXPECT_EQ(rows[1]->record.SourceWidth, -1);
    EXPECT_EQ(rows[0]->record.OutputPath, Media().video.string());
    EXPECT_EQ(rows[0]->record.AudioVolume, -1);
    for (TaskNode* row : rows) EXPECT_TRUE(row->checked);

    // The default profile is a video profile: the audio-only file keeps "---".
    EXPECT_EQ(rows[0]->record.ProfileName, "MP4 Video");
    EXPECT_EQ(rows[0]->record.Status, TaskStatus::Ready);
    EXPECT_EQ(rows[0]->record.ProfileIndex, kMp4);
    EXPECT_EQ(rows[1]->record.ProfileName, "---");
    EXPECT_EQ(rows[1]->record.EstimatedSizeText, "---");
    EXPECT_EQ(rows[1]->record.Status, TaskStatus::NoProfile);
    EXPECT_EQ(rows[1]->record.ProfileIndex, -1);

    // The last file is selected and previewed; the empty-list picture is gone.
    EXPECT_TRUE(rows[2]->selected);
    EXPECT_FALSE(rows[0]->selected);
    EXPECT_EQ(form->PreviewPath, Media().video2.string());
    EXPECT_EQ(form->durationLabel->text().toStdString(), "00:00:02.000");
    EXPECT_FALSE(form->Panel_empty->isVisible());
    EXPECT_FALSE(form->BusyFlag);
    // The list shows the record's texts.
    auto* model = form->model();
    EXPECT_EQ(model->index(1, TaskTreeModel::ColumnProfile).data().toString(), QStringLiteral("---"));
    EXPECT_EQ(model->index(0, TaskTreeModel::ColumnStates).data().toString(), QStringLiteral("Ready"));
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(WindowTest, AddFilesDialogAndItsFilters) {
    AddFiles({});
    EXPECT_TRUE(Roots().empty());
    const QString filter = dialogs.lastRequest.filter;
    const QStringList entries = filter.split(QStringLiteral(";;"));
    ASSERT_EQ(entries.size(), 5);
    // First, so that the dialog opens showing every file Add Folder takes,
    // in lower and upper case.
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("All media files (*.avi *.AVI ")));
    EXPECT_TRUE(entries[0].endsWith(QLatin1Char(')')));
    for (const char* pattern : {"*.mp4", "*.MP4", "*.mkv", "*.MKV", "*.mov", "*.MOV", "*.flv", "*.webm", "*.m2ts",
                                "*.MTS", "*.opus", "*.flac", "*.FLAC", "*.mxf", "*.caf", "*.aiff"}) {
        EXPECT_TRUE(entries[0].split(QLatin1Char(' ')).contains(QString::fromLatin1(pattern))) << pattern;
    }
    EXPECT_EQ(entries[1], QStringLiteral("YouTube Video *.flv (*.flv)"));
    EXPECT_TRUE(entries[2].startsWith(QStringLiteral(
        "All Audio Media  *.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*.OFR;"
        "*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS (")));
    // Every common video file can be picked, and anything else by "All Files".
    EXPECT_TRUE(entries[3].startsWith(QStringLiteral("All Video Media (")));
    for (const char* pattern : {"*.mp4", "*.mov", "*.avi", "*.webm", "*.mkv", "*.flv"}) {
        EXPECT_TRUE(entries[3].contains(QString::fromLatin1(pattern))) << pattern;
    }
    EXPECT_EQ(entries[4], QStringLiteral("All Files (*)"));
    EXPECT_TRUE(form->Panel_empty->isVisible());
}

// The folder files were last added from is where both add dialogs open,
// also in the next run of the program.
TEST_F(WindowTest, AddDialogsOpenInTheLastFolderUsedAlsoAfterARestart) {
    const QString fixtures = QString::fromStdString(Media().video.parent_path().string());
    AddFiles({});
    EXPECT_TRUE(dialogs.lastRequest.folder.isEmpty());  // first start: the dialog's own choice
    AddFiles({Media().video});
    EXPECT_EQ(Settings().LastAddFolder(), fixtures.toStdString());
    EXPECT_NE(programFolder.Read("Setup.ini").find("LastAddFolder="), std::string::npos);

    // A new run of the program.
    form.reset();
    session.reset();
    session = std::make_unique<Session>();
    form = std::make_unique<MainWindow>(*session);
    form->CheckLibraries = [] { return true; };
    ASSERT_TRUE(form->FormCreate());
    AddFiles({});
    EXPECT_EQ(dialogs.lastRequest.folder, fixtures);

    // Add Folder opens there too, and the folder it adds becomes the last one.
    TempDir other;
    std::filesystem::copy_file(Media().audio, other / "song.mp3");
    dialogs.folder = QString::fromStdString(other.path().string());
    form->OnAddFolderCommand();
    EXPECT_EQ(dialogs.lastFolderStart, fixtures);
    EXPECT_EQ(Settings().LastAddFolder(), other.path().string());
    AddFiles({});
    EXPECT_EQ(dialogs.lastRequest.folder, dialogs.folder);
    // Cancelling a dialog keeps the last folder.
    dialogs.folder.clear();
    form->OnAddFolderCommand();
    EXPECT_EQ(Settings().LastAddFolder(), other.path().string());
}

TEST_F(WindowTest, SameFileTwiceAndUnreadableFiles) {
    programFolder.Write("broken.mp4", "this is no media file");
    AddFiles({Media().video, programFolder / "broken.mp4", Media().video});
    const auto rows = Roots();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->record.SourcePath, rows[1]->record.SourcePath);
    // Each row took its identifier as it showed, the refused one too.
    EXPECT_EQ(rows[1]->record.TaskId, rows[0]->record.TaskId + 2);
    // One box names the file not added and why; FFmpeg's words go to the hidden log.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown.front().text.contains(
        QString::fromStdString((programFolder / "broken.mp4").string()) + QStringLiteral(": not a media file")))
        << messages.shown.front().text.toStdString();
    ASSERT_EQ(form->hiddenLog().size(), 1);
    EXPECT_TRUE(form->hiddenLog().front().contains(QStringLiteral("broken.mp4")));
}

// Rows show at once, in the order the files were given, and fill in as
// their reads come back in whatever order; the files not added are named in
// one box, in the order given too.
TEST_F(WindowTest, RowsShowAtOnceAndKeepTheOrderGiven) {
    programFolder.Write("z broken.mp4", "this is no media file");
    programFolder.Write("a broken.avi", "nor this");
    dialogs.files = {QString::fromStdString((programFolder / "z broken.mp4").string()),
                     QString::fromStdString(Media().video2.string()), QString::fromStdString(Media().audio.string()),
                     QString::fromStdString((programFolder / "a broken.avi").string()),
                     QString::fromStdString(Media().video.string())};
    form->OnAddFilesCommand();
    std::vector<std::string> shown;
    for (TaskNode* row : Roots()) {
        shown.push_back(row->record.Caption);
        EXPECT_EQ(row->record.Status, TaskStatus::Reading);
        EXPECT_EQ(row->record.DurationText, "");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"z broken.mp4", "clip two.avi", "tone.mp3", "a broken.avi", "clip one.mp4"}));
    EXPECT_TRUE(Roots().back()->selected);
    EXPECT_TRUE(messages.shown.empty());

    Repaint();
    std::vector<std::string> kept;
    for (TaskNode* row : Roots()) kept.push_back(row->record.Caption);
    EXPECT_EQ(kept, (std::vector<std::string>{"clip two.avi", "tone.mp3", "clip one.mp4"}));
    EXPECT_EQ(Roots()[0]->record.DurationText, "00:00:02");
    EXPECT_EQ(Roots()[2]->record.Status, TaskStatus::Ready);
    EXPECT_TRUE(Roots().back()->selected);
    EXPECT_EQ(form->PreviewPath, Media().video.string());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.toStdString(),
              "These files were not added:\n\n" + (programFolder / "z broken.mp4").string() + ": not a media file\n" +
                  (programFolder / "a broken.avi").string() + ": not a media file");

    // Remove and Clear give reads up at once: no box, no row comes back.
    messages.shown.clear();
    dialogs.files = {QString::fromStdString(Media().video.string()), QString::fromStdString(Media().audio.string())};
    form->OnAddFilesCommand();
    form->OnClearCommand();
    EXPECT_EQ(form->ReadsPending(), 0);
    Repaint();
    EXPECT_TRUE(Roots().empty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WindowTest, AddFolderTakesMediaFilesByTheirExtension) {
    TempDir folder;
    std::filesystem::copy_file(Media().video2, folder / "a.avi");
    folder.Write("b.txt", "text");
    std::filesystem::copy_file(Media().audio, folder / "c.M");
    std::filesystem::create_directory(folder / "d.avi");
    std::filesystem::copy_file(Media().video, folder / "noextension");
    std::filesystem::copy_file(Media().video, folder / ".hidden.mp4");
    dialogs.folder = QString::fromStdString(folder.path().string());
    form->OnAddFolderCommand();
    Repaint();

    EXPECT_EQ(dialogs.lastFolderTitle, QStringLiteral("Please Select Folder..."));
    std::vector<std::string> names;
    for (TaskNode* row : Roots()) names.push_back(row->record.Caption);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.avi", "c.M"}));
    // The last row is selected and shown.
    const auto rows = Roots();
    EXPECT_TRUE(rows.back()->selected);
    EXPECT_EQ(form->PreviewPath, rows.back()->record.SourcePath);
    EXPECT_FALSE(form->BusyFlag);
}

// Adding a folder fills the parameter boxes once, at its end: every row and
// the boxes must come out as adding the same files one by one leaves them.
TEST_F(WindowTest, AddFolderLeavesRowsAndBoxesAsAddFilesDoes) {
    TempDir folder;
    std::filesystem::copy_file(Media().video, folder / "a.mp4");
    std::filesystem::copy_file(Media().video2, folder / "b.avi");
    std::filesystem::copy_file(Media().audio, folder / "c.mp3");
    std::filesystem::copy_file(Media().video, folder / "d.mp4");
    struct Seen {
        std::vector<std::vector<std::string>> rows;
        std::vector<QString> boxes;
        bool advanced = false;
    };
    const auto look = [&] {
        Seen seen;
        for (TaskNode* row : Roots()) {
            const TTree& r = row->record;
            seen.rows.push_back({r.Caption, r.ProfileName, r.EstimatedSizeText, StatusText(r.Status), r.VideoEncoder,
                                 r.AudioEncoder, std::to_string(r.Width), std::to_string(r.Height),
                                 std::to_string(r.VideoBitrate), std::to_string(r.AudioBitrate)});
        }
        for (QComboBox* box : {form->Video_size, form->video_quality, form->audio_quality}) {
            QString items;
            for (int i = 0; i < box->count(); ++i) items += box->itemText(i) + QLatin1Char('|');
            seen.boxes.push_back(items + QLatin1Char('>') + box->currentText());
        }
        seen.advanced = form->Button_set->isEnabled();
        return seen;
    };

    dialogs.folder = QString::fromStdString(folder.path().string());
    form->OnAddFolderCommand();
    Repaint();
    const Seen byFolder = look();
    ASSERT_EQ(byFolder.rows.size(), 4u);

    std::vector<std::filesystem::path> files;
    for (const auto& row : byFolder.rows) files.push_back(folder / row.front());
    form->OnClearCommand();
    AddFiles(files);
    Repaint();
    const Seen oneByOne = look();
    EXPECT_EQ(byFolder.rows, oneByOne.rows);
    EXPECT_EQ(byFolder.boxes, oneByOne.boxes);
    EXPECT_EQ(byFolder.advanced, oneByOne.advanced);
    EXPECT_FALSE(byFolder.boxes.front().isEmpty());
}

// A large folder added while another file does not answer (a named pipe
// nobody writes to): every row shows at once, the window keeps handling its
// events while the files are read, the other rows fill in, and Clear gives
// the hanging read up without a word.
TEST_F(WindowTest, AddFolderKeepsTheWindowAnswering) {
    TempDir folder;
    constexpr int kFiles = 80;
    for (int i = 0; i < kFiles; ++i) {
        std::filesystem::copy_file(Media().audio, folder / ("song " + std::to_string(i) + ".mp3"));
    }
    const std::filesystem::path stalled = programFolder / "stalled.mp3";
    ASSERT_EQ(::mkfifo(stalled.c_str(), 0600), 0);
    dialogs.files = {QString::fromStdString(stalled.string())};
    form->OnAddFilesCommand();
    dialogs.folder = QString::fromStdString(folder.path().string());
    form->OnAddFolderCommand();
    ASSERT_EQ(Roots().size(), static_cast<std::size_t>(kFiles + 1));
    EXPECT_EQ(Roots().back()->record.Status, TaskStatus::Reading);
    EXPECT_TRUE(Roots().back()->selected);

    int ticks = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    const auto folderRead = [&] {
        const auto rows = Roots();
        return std::none_of(rows.begin() + 1, rows.end(),
                            [](TaskNode* row) { return row->record.Status == TaskStatus::Reading; });
    };
    QElapsedTimer waited;
    waited.start();
    while (!folderRead() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    tick.stop();
    ASSERT_TRUE(folderRead());
    EXPECT_GT(ticks, 0);
    const auto rows = Roots();
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
        EXPECT_EQ((*row)->record.DurationText, "00:00:01") << (*row)->record.Caption;
    }
    EXPECT_EQ(Roots().front()->record.Status, TaskStatus::Reading);
    EXPECT_EQ(form->ReadsPending(), 1);
    EXPECT_FALSE(form->BusyFlag);

    form->OnClearCommand();
    EXPECT_EQ(form->ReadsPending(), 0);
    // The pipe's reader is let go (it has been given up: nothing comes of it).
    const int writer = ::open(stalled.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    Repaint();
    EXPECT_TRUE(Roots().empty());
    EXPECT_TRUE(messages.shown.empty());
}

// A folder on a mount that stops answering while it is listed: the window
// goes on (another file comes in meanwhile), the folder's rows come when its
// listing does, and Clear drops a listing still under way.
TEST_F(WindowTest, AddFolderDoesNotWaitForAFolderThatDoesNotAnswer) {
    TempDir folder;
    for (int i = 0; i < 3; ++i) std::filesystem::copy_file(Media().audio, folder / ("song " + std::to_string(i) + ".mp3"));
    auto answer = std::make_shared<std::promise<void>>();
    auto hanging = std::make_shared<std::shared_future<void>>(answer->get_future().share());
    form->SetFolderListing([hanging](const std::string& path) {
        hanging->wait_for(std::chrono::seconds(5));
        return MediaFilesOfFolder(path);
    });
    dialogs.folder = QString::fromStdString(folder.path().string());
    form->OnAddFolderCommand();
    EXPECT_TRUE(Roots().empty());
    AddFiles({Media().video});
    ASSERT_EQ(Roots().size(), 1u);

    answer->set_value();
    QTRY_COMPARE_WITH_TIMEOUT(Roots().size(), 4u, 10000);
    EXPECT_EQ(Roots()[1]->record.Caption, "song 0.mp3");
    EXPECT_EQ(Roots()[3]->record.Caption, "song 2.mp3");

    // Cleared while the listing hangs: nothing of it comes in afterwards.
    answer = std::make_shared<std::promise<void>>();
    *hanging = answer->get_future().share();
    form->OnAddFolderCommand();
    form->OnClearCommand();
    answer->set_value();
    QTest::qWait(500);
    EXPECT_TRUE(Roots().empty());
    EXPECT_TRUE(messages.shown.empty());
}

// Paths handed over (a second start, a drop) on a mount that does not
// answer: the window goes on, and they come in, in their order, when the
// file system answers.
TEST_F(WindowTest, AHandOverDoesNotWaitForAPathThatDoesNotAnswer) {
    TempDir folder;
    for (int i = 0; i < 2; ++i) std::filesystem::copy_file(Media().audio, folder / ("song " + std::to_string(i) + ".mp3"));
    auto answer = std::make_shared<std::promise<void>>();
    const std::shared_future<void> hanging = answer->get_future().share();
    form->SetPathIsFolder([hanging](const std::string& path) {
        hanging.wait_for(std::chrono::seconds(5));
        std::error_code error;
        return std::filesystem::is_directory(path, error);
    });
    form->AddDesktopPaths(QByteArrayList{QByteArray::fromStdString(Media().video.string()),
                                         QByteArray::fromStdString(folder.path().string())});
    EXPECT_TRUE(Roots().empty());
    form->SetPathIsFolder({});
    AddFiles({Media().audio});
    ASSERT_EQ(Roots().size(), 1u);

    answer->set_value();
    QTRY_COMPARE_WITH_TIMEOUT(Roots().size(), 4u, 10000);
    EXPECT_EQ(Roots()[1]->record.SourcePath, Media().video.string());
    EXPECT_EQ(Roots()[2]->record.Caption, "song 0.mp3");
    EXPECT_EQ(Roots()[3]->record.Caption, "song 1.mp3");
    EXPECT_TRUE(messages.shown.empty());
}

// A folder of the file types phones, cameras, broadcast and the web write
// today comes in whole, in name order with the numbers in names by value
// (not in the order the file system lists the folder).
TEST_F(WindowTest, AddFolderTakesTodaysFileTypesInNameOrder) {
    TempDir folder;
    const char* const input =
        "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.4 ";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"take 1.webm", "-c:v libvpx -c:a libopus"},
        {"take 2.ogv", "-c:v libtheora -c:a libvorbis"},
        {"take 3.opus", "-vn -c:a libopus"},
        {"take 4.oga", "-vn -c:a flac"},
        {"take 5.m4v", "-c:v mpeg4 -an"},
        {"take 6.f4v", "-c:v libx264 -c:a aac"},
        {"take 7.MTS", "-c:v mpeg2video -c:a mp2 -f mpegts"},
        {"take 8.m2ts", "-c:v libx264 -c:a ac3 -f mpegts"},
        {"take 9.3g2", "-c:v mpeg4 -c:a aac"},
        {"take 10.aiff", "-vn"},
        {"take 11.caf", "-vn -c:a pcm_s16le"},
        {"take 12.mxf", "-c:v mpeg2video -c:a pcm_s16le -ar 48000"},
        {"take 13.mkv", "-c:v mpeg4 -c:a flac"},
        {"take 14.wv", "-vn"},
        {"take 15.tta", "-vn"},
        {"take 16.wma", "-vn -c:a wmav2"},
        {"take 17.divx", "-c:v mpeg4 -c:a libmp3lame -f avi"},
        {"take 18.mpeg", "-c:v mpeg1video -c:a mp2 -f mpeg"},
        {"take 19.mka", "-vn -c:a libvorbis"},
        {"take 20.flac", "-vn"},
    };
    // Made from the last to the first, so that the making order is not the
    // name order either.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const std::string command = std::string("ffmpeg -hide_banner -loglevel error -y ") + input + file->second +
                                    " -shortest \"" + (folder / file->first).string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    folder.Write("take 0.txt", "notes");
    folder.Write("take 21.jpg", "no picture");
    dialogs.folder = QString::fromStdString(folder.path().string());
    form->OnAddFolderCommand();
    Repaint();

    std::vector<std::string> captions;
    for (TaskNode* row : Roots()) captions.push_back(row->record.Caption);
    std::vector<std::string> expected;
    for (const auto& file : files) expected.push_back(file.first);
    EXPECT_EQ(captions, expected);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WindowTest, AddFolderCancelledChangesNothing) {
    dialogs.folder.clear();
    form->OnAddFolderCommand();
    EXPECT_TRUE(Roots().empty());
    EXPECT_TRUE(form->Panel_empty->isVisible());
}

TEST_F(WindowTest, EnabledStateFollowsTheList) {
    Repaint();
    for (QAction* entry : {form->clearAction, form->selectAllAction, form->checkAllAction, form->uncheckAllAction}) {
        EXPECT_FALSE(entry->isEnabled()) << entry->objectName().toStdString();
    }
    EXPECT_FALSE(form->removeButton->isEnabled());

    // Later features switched on, so the whole table can be seen.
    for (QObject* command : {static_cast<QObject*>(form->startButton), static_cast<QObject*>(form->startConversionAction),
                             static_cast<QObject*>(form->button_clip), static_cast<QObject*>(form->clipAction),
                             static_cast<QObject*>(form->Button_Crop), static_cast<QObject*>(form->cropAction),
                             static_cast<QObject*>(form->button_effect), static_cast<QObject*>(form->effectsAction),
                             static_cast<QObject*>(form->button_merge), static_cast<QObject*>(form->mergeAction)}) {
        form->SetFeatureAvailable(command, true);
    }
    AddFiles({Media().video, Media().audio});
    for (QAction* entry : {form->clearAction, form->selectAllAction, form->checkAllAction, form->uncheckAllAction}) {
        EXPECT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();
    }
    // The audio-only file is selected: no effect, no crop; clip yes.
    EXPECT_TRUE(form->removeButton->isEnabled());
    EXPECT_TRUE(form->removeAction->isEnabled());
    EXPECT_TRUE(form->addProfileAction->isEnabled());
    EXPECT_FALSE(form->button_effect->isEnabled());
    EXPECT_FALSE(form->cropAction->isEnabled());
    EXPECT_TRUE(form->button_clip->isEnabled());
    EXPECT_TRUE(form->mergeAction->isEnabled());
    // The video row is checked and Ready.
    EXPECT_TRUE(form->startButton->isEnabled());
    EXPECT_TRUE(form->startConversionAction->isEnabled());

    // A checked "Done" row and an unchecked "Ready" row: no Start.
    auto rows = Roots();
    rows[0]->record.Status = TaskStatus::Done;
    rows[1]->record.Status = TaskStatus::Ready;
    rows[1]->checked = false;
    Repaint();
    EXPECT_FALSE(form->startButton->isEnabled());
    EXPECT_FALSE(form->startConversionAction->isEnabled());

    // Selecting the video row allows effects and crop.
    form->SelectRows({rows[0]});
    Repaint();
    EXPECT_TRUE(form->button_effect->isEnabled());
    EXPECT_TRUE(form->cropAction->isEnabled());

    // A merge group as first selected task: no clip or crop (they belong to
    // one file), but effects, which its join carries; the row menu agrees.
    rows[0]->record.IsMergeGroup = true;
    Repaint();
    EXPECT_FALSE(form->button_clip->isEnabled());
    EXPECT_TRUE(form->button_effect->isEnabled());
    EXPECT_TRUE(form->effectsAction->isEnabled());
    EXPECT_FALSE(form->Button_Crop->isEnabled());
    rows[0]->record.IsMergeGroup = false;

    // Nothing selected: the selection's commands go off, the preview is forgotten.
    form->SelectRows({});
    Repaint();
    EXPECT_FALSE(form->removeButton->isEnabled());
    EXPECT_FALSE(form->informationAction->isEnabled());
    EXPECT_FALSE(form->button_clip->isEnabled());
    EXPECT_TRUE(form->PreviewPath.empty());
    // Merge keeps its state: no rule turns it off for an empty selection.
    EXPECT_TRUE(form->button_merge->isEnabled());
}

// Start-up attaches each command's window; a window built without them (as
// here) offers those commands disabled rather than doing nothing.
TEST_F(WindowTest, CommandsStayOffUntilTheirWindowsAreAttached) {
    AddFiles({Media().video});
    // A checked, ready row: the run can start.
    EXPECT_TRUE(form->startButton->isEnabled());
    EXPECT_TRUE(form->startConversionAction->isEnabled());
    for (QObject* command : {static_cast<QObject*>(form->clipAction), static_cast<QObject*>(form->effectsAction),
                             static_cast<QObject*>(form->preferencesAction), static_cast<QObject*>(form->aboutAction)}) {
        if (auto* action = qobject_cast<QAction*>(command)) {
            EXPECT_FALSE(action->isEnabled());
        }
        if (auto* widget = qobject_cast<QWidget*>(command)) {
            EXPECT_FALSE(widget->isEnabled());
        }
    }
}

TEST_F(WindowTest, RemoveDeletesSelectedRowsAndHeadersClearTheirFlags) {
    AddFiles({Media().video, Media().video2});
    auto rows = Roots();
    auto* model = form->model();
    TaskNode* clip = model->AddHeader(rows[0], "Clip");
    TTree detail;
    detail.Caption = "Start: 00:00:00";
    model->AddChild(clip, detail, false);
    EXPECT_TRUE(rows[0]->record.HasClip);

    // The "Clip" header together with its detail row.
    form->SelectRows({clip, clip->children().front().get()});
    form->OnRemoveClicked();
    EXPECT_FALSE(rows[0]->record.HasClip);
    EXPECT_TRUE(rows[0]->children().empty());
    EXPECT_EQ(Roots().size(), 2u);

    // Removing a task removes its headers with it; the last row takes the selection.
    model->AddHeader(rows[0], "Crop");
    form->SelectRows({rows[0]});
    form->OnRemoveClicked();
    ASSERT_EQ(Roots().size(), 1u);
    EXPECT_EQ(Roots()[0], rows[1]);
    EXPECT_TRUE(rows[1]->selected);
    EXPECT_EQ(form->durationLabel->text(), QStringLiteral("00:00:00.000"));

    // Removing the last row leaves the empty-list picture hidden.
    form->OnRemoveClicked();
    Repaint();
    EXPECT_TRUE(Roots().empty());
    EXPECT_FALSE(form->Panel_empty->isVisible());
    EXPECT_FALSE(form->removeButton->isEnabled());
    EXPECT_FALSE(form->Button_set->isEnabled());
    EXPECT_EQ(form->Video_size->count(), 0);
}

TEST_F(WindowTest, AMemberOfATwoFileGroupBlocksTheWholeRemove) {
    AddFiles({Media().video, Media().video2});
    auto* model = form->model();
    TTree group;
    group.IsMergeGroup = true;
    group.Caption = "Joined";
    group.SourcePath = "Joined";
    TaskNode* groupRow = model->AddRoot(group);
    for (const auto& file : {Media().video, Media().video2}) {
        TTree member;
        member.SourcePath = file.string();
        member.Caption = file.filename().string();
        model->AddChild(groupRow, member, false);
    }
    auto rows = Roots();
    form->SelectRows({rows[0], groupRow->children().front().get()});
    form->OnRemoveClicked();
    EXPECT_EQ(Roots().size(), 3u);
    EXPECT_EQ(groupRow->children().size(), 2u);

    // With three members the member goes.
    TTree third;
    third.SourcePath = Media().audio.string();
    third.Caption = "tone.mp3";
    model->AddChild(groupRow, third, false);
    form->SelectRows({groupRow->children().back().get()});
    form->OnRemoveClicked();
    EXPECT_EQ(groupRow->children().size(), 2u);
}

TEST_F(WindowTest, ClearShowsTheEmptyListAndTheCountGoesOn) {
    AddFiles({Media().video});
    const int next = Process().NextTaskId;
    form->OnClearCommand();
    Repaint();
    EXPECT_TRUE(Roots().empty());
    EXPECT_TRUE(form->Panel_empty->isVisible());
    EXPECT_FALSE(form->clearAction->isEnabled());
    EXPECT_FALSE(form->playButton->isEnabled());
    AddFiles({Media().video});
    EXPECT_EQ(Roots()[0]->record.TaskId, next);

    // Another main window (as the tests make) goes on counting too.
    Session anotherSession;
    MainWindow another(anotherSession);
    another.CheckLibraries = [] { return true; };
    another.FormCreate();
    EXPECT_EQ(Process().NextTaskId, next + 1);
}

TEST_F(WindowTest, CheckAllAndUncheckAllLeaveHeaderFlags) {
    AddFiles({Media().video, Media().video2});
    auto rows = Roots();
    TaskNode* effect = form->model()->AddHeader(rows[0], "Effect");
    form->list().SetChecked(effect, false);
    EXPECT_FALSE(rows[0]->record.HasEffect);
    form->OnUncheckAllCommand();
    EXPECT_FALSE(rows[0]->checked);
    EXPECT_FALSE(rows[1]->checked);
    form->OnCheckAllCommand();
    EXPECT_TRUE(rows[0]->checked);
    EXPECT_FALSE(effect->checked);
    EXPECT_FALSE(rows[0]->record.HasEffect);

    // A check box changed in the list passes a header's state to its task.
    form->model()->setData(form->model()->IndexOf(effect), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(rows[0]->record.HasEffect);
}

TEST_F(WindowTest, PopupMenuEntriesFollowTheRowUnderThePointer) {
    AddFiles({Media().audio});
    const QRect first = form->taskListView->visualRect(form->model()->index(0, 0));
    form->ShowTaskListMenu(first.center());
    EXPECT_TRUE(form->changeProfileEntry->isEnabled());
    EXPECT_TRUE(form->removeEntry->isEnabled());
    EXPECT_FALSE(form->addCropEntry->isEnabled());  // audio only (and not built yet)
    form->taskListMenu->hide();
    // Empty space below the rows.
    form->ShowTaskListMenu(QPoint(10, form->taskListView->viewport()->height() - 5));
    EXPECT_FALSE(form->changeProfileEntry->isEnabled());
    EXPECT_FALSE(form->removeEntry->isEnabled());
    EXPECT_TRUE(form->clearEntry->isEnabled());
    EXPECT_TRUE(form->checkAllEntry->isEnabled());
    EXPECT_TRUE(form->uncheckAllEntry->isEnabled());
    form->taskListMenu->hide();
}

TEST_F(WindowTest, ClickingADetailRowKeepsTheSelection) {
    AddFiles({Media().video});
    TaskNode* task = Roots()[0];
    TaskNode* header = form->model()->AddHeader(task, "Clip");
    TTree detail;
    detail.Caption = "End: 00:00:01";
    TaskNode* line = form->model()->AddChild(header, detail, false);
    form->taskListView->expandAll();
    form->SelectRows({task});
    const QRect area = form->taskListView->visualRect(form->model()->IndexOf(line));
    ASSERT_TRUE(area.isValid());
    QTest::mouseClick(form->taskListView->viewport(), Qt::LeftButton, {}, area.center());
    EXPECT_TRUE(task->selected);
    EXPECT_FALSE(line->selected);
}

TEST_F(WindowTest, DetailRowsAreShownWhole) {
    AddFiles({Media().video});
    TaskNode* task = Roots()[0];
    TaskNode* clipHeader = form->model()->AddHeader(task, "Clip");
    TaskNode* cropHeader = form->model()->AddHeader(task, "Crop");
    std::vector<TaskNode*> lines;
    for (const char* caption : {"StartTime = 00:00:01.000", "EndTime   = 00:00:02.500", "TotalTime = 00:00:01.500"}) {
        TTree detail;
        detail.Caption = caption;
        lines.push_back(form->model()->AddChild(clipHeader, detail, false));
    }
    TTree size;
    size.Caption = "Cropped area size = 1280 X 720";
    lines.push_back(form->model()->AddChild(cropHeader, size, false));
    form->taskListView->expandAll();
    const QFontMetrics metrics(form->taskListView->font());
    const auto shownWhole = [&](TaskNode* line) {
        const QModelIndex index = form->model()->IndexOf(line);
        const QRect area = form->taskListView->visualRect(index);
        const int room = area.width() - form->taskListView->iconSize().width() - 12;
        return form->taskListView->isFirstColumnSpanned(index.row(), index.parent()) &&
               metrics.horizontalAdvance(QString::fromStdString(line->record.Caption)) <= room;
    };
    for (TaskNode* line : lines) EXPECT_TRUE(shownWhole(line)) << line->record.Caption;
    // The headers and the task itself keep their columns.
    EXPECT_FALSE(form->taskListView->isFirstColumnSpanned(0, {}));
    EXPECT_FALSE(form->taskListView->isFirstColumnSpanned(0, form->model()->IndexOf(task)));
    // A list rebuilt as a whole (as a merge does) keeps them whole.
    form->model()->ChangeAll([] {});
    form->taskListView->expandAll();
    for (TaskNode* line : lines) EXPECT_TRUE(shownWhole(line)) << line->record.Caption;
}

TEST_F(WindowTest, OutputFolderIsWrittenAtOnce) {
    EXPECT_EQ(form->outputFolderEdit->text().toStdString(), ProgramFolder() + "Output");
    EXPECT_TRUE(form->outputFolderEdit->isReadOnly());
    dialogs.folder = QStringLiteral("/tmp/converted videos");
    form->OnChooseOutputFolderClicked();
    EXPECT_EQ(dialogs.lastFolderStart.toStdString(), ProgramFolder() + "Output");
    EXPECT_EQ(form->outputFolderEdit->text(), QStringLiteral("/tmp/converted videos"));
    EXPECT_EQ(Settings().OutputDir(), "/tmp/converted videos");
    dialogs.folder.clear();
    form->OnChooseOutputFolderClicked();
    EXPECT_EQ(Settings().OutputDir(), "/tmp/converted videos");
}

// The output and snapshot folder buttons: a desktop without a file manager
// opens nothing, so the user is told the folder's path instead.
TEST_F(WindowTest, OpenFolderButtonsNameTheFolderWhenNothingOpensIt) {
    const auto shots = programFolder / "My Shots";
    std::filesystem::create_directories(shots);
    form->snapshotSettings().SetFolder(shots.string());
    QStringList opened;
    bool fileManager = false;
    SetShellOpenHandler([&](const QString& what) {
        opened << what;
        return fileManager;
    });
    messages.shown.clear();
    form->openOutputFolderButton->click();
    form->snapshotFolderButton->click();
    SetShellOpenHandler(nullptr);
    const QString output = form->outputFolderEdit->text();
    EXPECT_EQ(opened, (QStringList{output, QString::fromStdString(shots.string())}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, FolderNotOpenedText(output));
    EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("\n") + output));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("No file manager could open the folder. The folder is:\n") +
                                          QString::fromStdString(shots.string()));
    EXPECT_EQ(messages.shown[1].kind, MessageKind::Information);

    // Where a file manager opens it, nothing is said.
    fileManager = true;
    SetShellOpenHandler([&](const QString&) { return fileManager; });
    form->openOutputFolderButton->click();
    form->snapshotFolderButton->click();
    SetShellOpenHandler(nullptr);
    EXPECT_EQ(messages.shown.size(), 2u);
}

TEST_F(WindowTest, StartUpFailsWithoutLibrariesOrCatalogue) {
    messages.shown.clear();
    {
        Session failingSession;
        MainWindow failing(failingSession);
        failing.CheckLibraries = [] { return false; };
        EXPECT_FALSE(failing.FormCreate());
    }
    std::filesystem::remove(programFolder / "format.dat");
    {
        Session failingSession;
        MainWindow failing(failingSession);
        failing.CheckLibraries = [] { return true; };
        EXPECT_FALSE(failing.FormCreate());
    }
    programFolder.Write("format.dat", "<Products>\n<Product Id=\"1\" Extension=\".mp4\"\n");
    {
        Session failingSession;
        MainWindow failing(failingSession);
        failing.CheckLibraries = [] { return true; };
        EXPECT_FALSE(failing.FormCreate());
    }
    ASSERT_EQ(messages.shown.size(), 3u);
    for (const auto& box : messages.shown) {
        EXPECT_EQ(box.text, QStringLiteral("Can not find required files, please reinstall!"));
        EXPECT_EQ(box.kind, MessageKind::Warning);
        EXPECT_EQ(box.buttons, MessageButtons::Ok);
    }
}

}  // namespace
}  // namespace tessary::testing

namespace tessary::testing {
namespace {

TEST_F(WindowTest, AfterDoneNoActionEntryAndItsName) {
    auto* entry = form->findChild<QAction*>(QStringLiteral("noAfterDoneAction"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, form->noAfterDoneAction);
    EXPECT_EQ(entry->text(), QStringLiteral("No Action"));
    EXPECT_TRUE(entry->isChecked());
}

TEST_F(WindowTest, EveryColumnShowsInTheWindow) {
    AddFiles({Media().video, Media().audio});
    QHeaderView* header = form->taskListView->header();
    const int visible = form->taskListView->viewport()->width();
    int total = 0;
    const QFontMetrics metrics(header->font());
    for (int column = 0; column < TaskTreeModel::ColumnCount; ++column) {
        total += header->sectionSize(column);
        const QString caption = form->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_LE(metrics.horizontalAdvance(caption) + 6, header->sectionSize(column)) << caption.toStdString();
    }
    EXPECT_LE(total, visible);
    const int statesEnd = header->sectionViewportPosition(TaskTreeModel::ColumnStates) +
                          header->sectionSize(TaskTreeModel::ColumnStates);
    EXPECT_LE(statesEnd, visible);
    EXPECT_FALSE(form->taskListView->horizontalScrollBar()->isVisible());
}

TEST_F(WindowTest, SoundOnlyRowsTakeTheSoundPicture) {
    QPixmap video(16, 16), group(16, 16), sound(16, 16);
    video.fill(Qt::red);
    group.fill(Qt::green);
    sound.fill(Qt::blue);
    form->model()->SetRowPictures({QIcon(video), QIcon(group), QIcon(sound)}, {});
    AddFiles({Media().video, Media().audio});
    const auto colourOf = [this](int row) {
        const QIcon icon = form->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(colourOf(0), QColor(Qt::red));
    EXPECT_EQ(colourOf(1), QColor(Qt::blue));
}

TEST_F(WindowTest, ProfileButtonOpensTheMenuAtTheButton) {
    AddFiles({Media().video});
    Repaint();
    ASSERT_TRUE(form->profileButton->isEnabled());
    form->profileButton->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->PROMenu->isVisible());
    const QRect button(form->profileButton->mapToGlobal(QPoint(0, 0)), form->profileButton->size());
    const QRect menu = form->PROMenu->geometry();
    // Next to the button: touching it, and not over the middle of the list.
    EXPECT_LE(std::abs(menu.left() - button.left()), 2);
    EXPECT_TRUE(menu.top() == button.bottom() + 1 || menu.bottom() == button.top() - 1)
        << menu.top() << " " << button.bottom();
    form->PROMenu->hide();
}

TEST(ShippedHelp, CoversEveryFeatureAndFindsItsPictures) {
    const std::filesystem::path folder(TESSARY_PROGRAM_DIR);
    std::ifstream in(folder / "Help.html");
    ASSERT_TRUE(in) << "no Help.html in the program folder";
    const std::string help((std::istreambuf_iterator<char>(in)), {});
    for (const char* section : {"start", "list", "profiles", "parameters", "player", "snapshots", "clip", "crop",
                                "effects", "merge", "information", "convert", "preferences", "update", "files",
                                "cli", "uninstall"}) {
        EXPECT_NE(help.find("id=\"" + std::string(section) + "\""), std::string::npos) << section;
    }
    // Both layouts' folders and the command line.
    for (const char* text : {"Setup.ini", "User.ini", "Output/", "Snapshot/", "Merge/", "~/.config/tessary",
                             "~/Videos/Tessary", "~/Pictures/Tessary", "~/.cache/tessary", "tessary-convert"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
    // Every picture it shows lies beside it.
    int pictures = 0;
    for (std::size_t at = help.find("src=\""); at != std::string::npos; at = help.find("src=\"", at + 1)) {
        const std::size_t start = at + 5;
        const std::string picture = help.substr(start, help.find('"', start) - start);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / picture)) << picture;
        ++pictures;
    }
    EXPECT_GE(pictures, 12);
}

TEST_F(WindowTest, HelpOpensInAWindowOfItsOwnWithoutABrowser) {
    programFolder.Write("Help.html", "<html><body><h1>Tessary help</h1></body></html>");
    SetShellOpenHandler([](const QString&) { return false; });  // no browser takes it
    form->OnHelpCommand();
    SetShellOpenHandler(nullptr);
    EXPECT_TRUE(messages.shown.empty());
    auto* browser = form->findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Tessary help")));
    browser->close();

    std::filesystem::remove(programFolder / "Help.html");
    form->OnHelpCommand();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Can not open the help file ")));
}

}  // namespace
}  // namespace tessary::testing
