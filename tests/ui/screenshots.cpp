// Makes the screenshots of docs/screenshots. Run under a real X server
// (xvfb-run): ui_screenshots OUTPUT-FOLDER [main|player|tools]... (all parts
// when none is named). This part: the main window with a few files, the open
// profile menu, the profile settings, merge and progress dialogs.
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <utility>

#include "app/ui/main_window.h"
#include "convert/ui/progress_dialog.h"
#include "convert/ui/merge_dialog.h"
#include "core/settings.h"
#include "platform/ui/file_dialogs.h"
#include "profiles/ui/profile_menu.h"
#include "profiles/ui/profile_settings_dialog.h"
#include "ui/screenshot_kit.h"

using screenshots::Files;
using screenshots::Windows;
using screenshots::Make;
using screenshots::Settle;

namespace {

// Grabs the given rectangle of the whole screen (window 0) in screen coordinates, so that a
// picture can take in top-level windows beside the main window, which form.grab() would leave out.
QPixmap ScreenArea(const QRect& area) {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

}  // namespace

// Makes the media in a folder that lasts only for this call, then saves its pictures in order:
// empty window, window with files, profile menu, settings dialog, merge dialog, progress dialog.
// Returns 1 at the first media or window that cannot be made, else 0.
int screenshots::MainWindowScreenshots(const QString& out) {
    TempDir media;
    const std::filesystem::path files[] = {media / "Holiday at the lake.mp4", media / "Interview with the band.flv",
                                           media / "Concert recording.mp3", media / "Skate park session.avi"};
    // Chained with && so that after the first failed Make the rest are skipped and the part
    // returns 1.
    bool made = Make("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=330 -t 14 -c:v libx264 "
                     "-preset ultrafast -c:a aac -shortest",
                     files[0]);
    made = made && Make("-f lavfi -i smptebars=size=320x240:rate=25 -f lavfi -i sine=frequency=550 -t 9 -c:v flv1 "
                        "-c:a libmp3lame -ar 22050 -shortest",
                        files[1]);
    made = made && Make("-f lavfi -i sine=frequency=440:sample_rate=44100 -t 31 -c:a libmp3lame -b:a 128k", files[2]);
    made = made && Make("-f lavfi -i mandelbrot=size=320x240:rate=25 -t 6 -c:v mpeg4", files[3]);
    if (!made) return 1;

    Windows windows;
    if (!windows.ready) return 1;
    tessary::MainWindow& form = windows.form;
    tessary::ProfileSettingsDialog* settings = form.profileSettingsDialog;
    Settle();
    form.grab().save(out + QStringLiteral("/main-window-empty.png"));

    Files dialog;
    for (const auto& file : files) dialog.files << QString::fromStdString(file.string());
    // OnAddFilesCommand now receives dialog.files rather than asking a person; the service is
    // cleared again before a normal return, while dialog still exists.
    tessary::SetFileDialogService(&dialog);
    form.OnAddFilesCommand();
    Settle();
    form.grab().save(out + QStringLiteral("/main-window.png"));

    // The profile menu opened from the bar, with the last used submenu.
    tessary::Settings().SetLastClickRoot("R1");
    tessary::Settings().SetLastClickSubitem(0);
    form.profile_barMouseDown(Qt::LeftButton);
    Settle(800);
    // The picture spans the window frame, the menu and the video submenu when it is shown, clipped
    // to the screen so the grab never asks for an area beyond it.
    QRect area = form.frameGeometry();
    area = area.united(form.PROMenu->geometry());
    if (auto* video = tessary::ProfileSubmenu(*form.PROMenu, tessary::RootVideo); video && video->isVisible()) {
        area = area.united(video->geometry());
    }
    ScreenArea(area.intersected(QGuiApplication::primaryScreen()->geometry()))
        .save(out + QStringLiteral("/profile-menu.png"));
    // Hiding the menu and then releasing the bar ends the press that profile_barMouseDown began.
    form.PROMenu->hide();
    form.profile_barMouseUp(Qt::LeftButton);
    Settle();

    // The settings dialog for the selected task.
    settings->move(form.x() + 130, form.y() + 110);
    settings->show();
    settings->FormActivate();
    Settle();
    settings->grab().save(out + QStringLiteral("/profile-settings.png"));
    settings->hide();

    // The merge dialog with two groups and a file left out of them.
    const std::filesystem::path more[] = {media / "Birthday party.mp4", media / "Garden tour.mp4"};
    for (const auto& file : more) {
        if (!Make("-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=660 -t 5 -c:v libx264 "
                  "-preset ultrafast -c:a aac -shortest",
                  file)) {
            return 1;
        }
    }
    dialog.files.clear();
    for (const auto& file : more) dialog.files << QString::fromStdString(file.string());
    form.OnAddFilesCommand();
    Settle();
    // The queued call runs only once control is back in the event loop, so after button_mergeClick
    // has opened the merge dialog; clicking cancel there lets button_mergeClick return.
    QTimer::singleShot(0, [&] {
        tessary::MergeDialog& merge = *form.mergeDialog;
        merge.move(form.x() + 60, form.y() + 50);
        // Each pass clears the selection, selects whatever are now the first two ungrouped rows
        // and merges them into a group.
        for (int group = 0; group < 2; ++group) {
            merge.ungroupedList->clearSelection();
            merge.ungroupedList->item(0)->setSelected(true);
            merge.ungroupedList->item(1)->setSelected(true);
            merge.button_mergeClick();
        }
        merge.groupList->setFocus();
        merge.groupList->setCurrentRow(0);
        Settle();
        merge.grab().save(out + QStringLiteral("/merge-dialog.png"));
        merge.button_cancel->click();
    });
    form.button_mergeClick();
    Settle();

    // The progress dialog during a real conversion of a longer clip.
    const std::filesystem::path trip = media / "Road trip.mp4";
    if (!Make("-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=262 -t 40 -c:v libx264 "
              "-preset ultrafast -c:a aac -shortest",
              trip)) {
        return 1;
    }
    // All rows already in the list are unchecked so the start converts only the clip added next.
    for (const auto& root : form.list().roots()) form.list().SetChecked(root.get(), false);
    dialog.files = {QString::fromStdString(trip.string())};
    form.OnAddFilesCommand();
    // The converted output goes to a temporary folder that is removed when the part returns.
    TempDir output;
    form.outputFolderEdit->setText(QString::fromStdString(output.path().string()));
    tessary::ProgressDialog* convert = form.progressDialog;
    form.OnStartClicked();
    QElapsedTimer waited;
    waited.start();
    // Waits until the gauge reaches 35, the run shows Finish, or 120 s pass, so the picture shows
    // the dialog mid-run where possible.
    while (convert->Gauge->value() < 35 && convert->Button_SP->text() != "Finish" && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    Settle(150);
    convert->grab().save(out + QStringLiteral("/progress-dialog.png"));
    // The converter is stopped here so no run is left working on the temporary folders once they
    // are removed.
    convert->Button_SPClick();  // pause, then stop without asking a person
    form.converter().Stop(true);
    tessary::SetFileDialogService(nullptr);
    return 0;
}

// Exits with 2 when no output folder is given, otherwise with 0 or the code of the first part that
// failed.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: ui_screenshots <output folder> [main|player|tools]...\n";
        return 2;
    }
    // Start must outlive every part: its program folder, set as the program's folder, is removed
    // only when it is destroyed at the end of main.
    const screenshots::Start start(app, QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, int (*)(const QString&)> parts[] = {
        {"main", screenshots::MainWindowScreenshots},
        {"player", screenshots::PlayerScreenshots},
        {"tools", screenshots::ToolScreenshots}};
    QStringList chosen;
    for (int i = 2; i < argc; ++i) chosen << QString::fromLocal8Bit(argv[i]);
    // Parts run in this table's order, whatever order they were named in; names not in the table
    // are ignored, so only unknown names runs nothing and returns 0.
    for (const auto& [name, part] : parts) {
        if (!chosen.isEmpty() && !chosen.contains(QLatin1String(name))) continue;
        if (const int failed = part(start.out)) {
            std::cerr << "ui_screenshots: the " << name << " part failed\n";
            return failed;
        }
    }
    return 0;
}
