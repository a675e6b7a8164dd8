/*
 * Tests the three ways files reach the main window from the desktop: a drag dropped on the
 * empty-list panel or on the list, paths handed over by a second start through
 * SingleInstanceGuard, and command-line arguments turned into absolute paths by CommandLinePaths.
 * The window tests use the WindowTest fixture's window, its Media() files and Roots(), and call
 * Repaint() before reading rows. Drop sends a drag-enter event and then a drop event. WaitFor
 * keeps the event loop running so queued hand-overs and deferred additions can land before the
 * checks.
 */
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QUuid>
#include <filesystem>
#include <thread>

#include "app/ui/app_start.h"
#include "app/ui/task_tree_view.h"
#include "platform/ui/single_instance.h"
#include "ui_fixture.h"

// Files from the desktop: dropped on the list, handed over by a later start,
// named on the command line.

namespace tessary::testing {
namespace {

// Turns a filesystem path into a file URL, the form a drag from a file manager carries.
QUrl Url(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Sends a drag over `target` and drops it; returns whether the drag was
// accepted.
bool Drop(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // The drop is sent only after the drag-enter event was accepted; a refused enter returns false
    // without any drop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

std::vector<std::string> Captions(const std::vector<TaskNode*>& rows) {
    std::vector<std::string> captions;
    for (const TaskNode* row : rows) captions.push_back(row->record.Caption);
    // The first caption keeps its place and only the rest are sorted. This checks which row came
    // first while ignoring folder order, e.g. {"clip one.mp4", "tone.mp3", "clip two.avi"} becomes
    // {"clip one.mp4", "clip two.avi", "tone.mp3"}. The empty check keeps begin() + 1 from passing
    // end().
    std::sort(captions.begin() + (captions.empty() ? 0 : 1), captions.end());
    return captions;
}

// Returns silently on timeout; the caller's expectations then report the failure.
void WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(WindowTest, AFileAndAFolderDroppedOnTheListAddTheirRows) {
    // The folder is added as "Add Folder" adds it: its media files, not the
    // rest.
    const std::filesystem::path folder = programFolder / "dropped folder";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Media().video2, folder / "clip two.avi");
    std::filesystem::copy_file(Media().audio, folder / "tone.mp3");
    // The text file sits in the folder so the test can check that only media files become rows.
    programFolder.Write("dropped folder/notes.txt", "not media");

    // The empty list shows its picture over the list: the drop lands there.
    EXPECT_TRUE(Drop(form->Panel_empty, {Url(Media().video), Url(folder)}));
    Repaint();
    // The dropped file comes first, then the folder's two media files. notes.txt has no row.
    EXPECT_EQ(Captions(Roots()), (std::vector<std::string>{"clip one.mp4", "clip two.avi", "tone.mp3"}));
    EXPECT_EQ(Roots()[0]->record.ProfileName, "MP4 Video");

    // Once rows show, on the list itself.
    EXPECT_TRUE(Drop(form->taskListView->viewport(), {Url(Media().audio)}));
    Repaint();
    // The second drop appends a fourth row at the end of the list and selects it.
    ASSERT_EQ(Roots().size(), 4u);
    EXPECT_EQ(Roots()[3]->record.Caption, "tone.mp3");
    EXPECT_TRUE(Roots()[3]->selected);
}

TEST_F(WindowTest, DragsWithoutLocalFilesAreRefused) {
    // A URL that is not a local file is refused at drag enter.
    EXPECT_FALSE(Drop(form->taskListView->viewport(), {QUrl(QStringLiteral("https://example.org/clip.flv"))}));
    QMimeData text;
    text.setText(QStringLiteral("/tmp/clip.flv"));
    // Plain text holding a path yields no local paths; only URLs count.
    EXPECT_TRUE(LocalPathsOf(&text).isEmpty());
    Repaint();
    EXPECT_TRUE(Roots().empty());
}

TEST_F(WindowTest, ALaterStartHandsItsFilesToTheRunningWindow) {
    // A fresh UUID makes the guard name unique, so other runs cannot hold it.
    const QString name = QStringLiteral("TessaryTest_") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstanceGuard first(name);
    ASSERT_TRUE(first.TryAcquire());
    // qOverload picks the AddDesktopPaths that takes byte arrays, the form pathsHandedOver
    // carries.
    QObject::connect(&first, &SingleInstanceGuard::pathsHandedOver, form.get(),
                     qOverload<const QByteArrayList&>(&MainWindow::AddDesktopPaths));
    int activations = 0;
    QObject::connect(&first, &SingleInstanceGuard::activationRequested, [&] { ++activations; });

    // The later start runs apart from this event loop, as another process
    // would.
    bool delivered = false;
    // TryAcquire fails for the second guard because the first holds the name; only then does
    // HandOver send the two paths. delivered is read only after join.
    std::thread later([&] {
        SingleInstanceGuard second(name);
        delivered = !second.TryAcquire() &&
                    second.HandOver({QString::fromStdString(Media().video.string()),
                                     QString::fromStdString(Media().video2.string())});
    });
    // The activation signal arrives through this thread's event loop, so the wait must run before
    // join.
    WaitFor([&] { return activations > 0; });
    later.join();
    Repaint();
    EXPECT_TRUE(delivered);
    // One hand-over gives exactly one activation request.
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(Captions(Roots()), (std::vector<std::string>{"clip one.mp4", "clip two.avi"}));
}

TEST_F(WindowTest, FilesFromTheDesktopWaitForARunToEnd) {
    // While RunActive is set, desktop paths are held back rather than added.
    form->runState().RunActive = true;
    form->AddDesktopPaths({QString::fromStdString(Media().video.string())});
    QCoreApplication::processEvents();
    EXPECT_TRUE(Roots().empty());
    form->runState().RunActive = false;
    // No further call is made: the held paths are added once the run flag clears and events are
    // processed.
    WaitFor([&] { return !Roots().empty(); });
    ASSERT_EQ(Roots().size(), 1u);
    EXPECT_EQ(Roots()[0]->record.Caption, "clip one.mp4");
}

TEST(CommandLine, PathsBecomeAbsoluteAndAddressesBecomePaths) {
    const QString here = QDir::currentPath();
    // The first argument is the program and is dropped. A relative name is joined to the current
    // folder, a file URL is decoded (%20 becomes a space), an empty argument is skipped, and
    // "sub/../" collapses.
    const QStringList paths = CommandLinePaths({QStringLiteral("/opt/tessary/tessary"), QStringLiteral("clip.flv"),
                                                QStringLiteral("/media/a b/c.mp4"),
                                                QStringLiteral("file:///media/a%20b/d.mp4"), QString(),
                                                QStringLiteral("sub/../e.mkv")});
    EXPECT_EQ(paths, (QStringList{here + QStringLiteral("/clip.flv"), QStringLiteral("/media/a b/c.mp4"),
                                  QStringLiteral("/media/a b/d.mp4"), here + QStringLiteral("/e.mkv")}));
    // A command line with only the program name yields no paths.
    EXPECT_TRUE(CommandLinePaths({QStringLiteral("tessary")}).isEmpty());
}

// A name that is no UTF-8 (from an older system) keeps its bytes from the
// command line on; Qt's own text of it has lost them.
TEST(CommandLine, NamesThatAreNoUtf8KeepTheirBytes) {
    const QByteArray bad("/media/bad\xff\xfe.mp4");
    const QByteArray relative("old\xe9.avi");
    const QStringList arguments = {QStringLiteral("tessary"), QFile::decodeName(bad), QFile::decodeName(relative),
                                   QStringLiteral("/media/good.mp4")};
    // This overload takes the raw argument bytes beside Qt's decoded strings and returns byte
    // arrays built from the raw bytes.
    const QByteArrayList paths = CommandLinePaths(arguments, {"tessary", bad, relative, "/media/good.mp4"});
    // A relative name is joined to the encoded current folder with "/", so its bytes stay as
    // given.
    EXPECT_EQ(paths, (QByteArrayList{bad, QFile::encodeName(QDir::currentPath()) + "/" + relative, "/media/good.mp4"}));
}

TEST(CommandLine, AFileNamedLikeAnAddressStaysThatFile) {
    TempDir folder;
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder is moved so "file:clip.mp4" resolves to the file just written, and is
    // restored before any check runs.
    std::filesystem::current_path(folder.path());
    folder.Write("file:clip.mp4", "x");
    const QStringList paths = CommandLinePaths({QStringLiteral("tessary"), QStringLiteral("file:clip.mp4"),
                                                QStringLiteral("file:///media/d.mp4")});
    std::filesystem::current_path(before);
    const QString here = QString::fromStdString(folder.path().string());
    EXPECT_EQ(paths, (QStringList{here + QStringLiteral("/file:clip.mp4"), QStringLiteral("/media/d.mp4")}));
}

}  // namespace
}  // namespace tessary::testing
