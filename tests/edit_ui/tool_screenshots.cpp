// The tools part of ui_screenshots: the crop dialog with a selection, the
// effects dialog with an effect in a region and the information dialog on a
// real video file.
#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTabWidget>
#include <filesystem>

#include "app/ui/main_window.h"
#include "edit/ui/crop_dialog.h"
#include "edit/ui/effects_dialog.h"
#include "edit/ui/info_dialog.h"
#include "edit/ui/picture_box.h"
#include "platform/ui/file_dialogs.h"
#include "ui/screenshot_kit.h"

using screenshots::Files;
using screenshots::Make;
using screenshots::Settle;
using screenshots::WhenShown;
using screenshots::Windows;

// Generates an eight-second 640x360 clip with sound, adds it to the main window through a Files
// dialog service that answers with its path, then saves pictures of the crop, effects and
// information dialogs into the folder out. Each dialog opens modally from its main-window command,
// so its WhenShown action is queued first. The action runs inside the dialog once it shows and its
// third argument reports the file read: it sets a selection or values, lets the dialog settle,
// saves a grab and closes the dialog. Returns 1 if the clip cannot be made or the windows are not
// ready, otherwise 0.
int screenshots::ToolScreenshots(const QString& out) {
    TempDir media;
    const std::filesystem::path clip = media / "Harbour at dusk.mp4";
    if (!Make("-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=330:sample_rate=44100 -t 8 "
              "-c:v libx264 -preset ultrafast -c:a aac -b:a 128k -ac 2 -shortest",
              clip)) {
        return 1;
    }

    Windows windows;
    if (!windows.ready) return 1;
    tessary::MainWindow& form = windows.form;
    tessary::CropDialog* crop = form.cropDialog;
    tessary::EffectsDialog* effect = form.effectsDialog;
    tessary::InfoDialog* info = form.infoDialog;
    Files dialog;
    dialog.files << QString::fromStdString(clip.string());
    // OnAddFilesCommand takes its files from this service, so the clip is added without a real
    // dialog being shown.
    tessary::SetFileDialogService(&dialog);
    form.OnAddFilesCommand();
    Settle();

    WhenShown(crop, [&] {
        crop->sourceBox->SetSelection({60, 50, 220, 150});
        Settle(1200);
        crop->grab().save(out + QStringLiteral("/crop-dialog.png"));
        crop->Button_OKClick();
    }, [crop] { return !crop->Reading(); });
    form.Button_CropClick();
    Settle();

    WhenShown(effect, [&] {
        effect->sourceBox->SetSelection({30, 40, 170, 170});
        effect->findChild<QSlider*>("oldFilmSlider")->setValue(10);   // old film
        effect->findChild<QSlider*>("blurSlider")->setValue(1);    // blur
        // Tab 8 is the Old Film tab, so the picture shows the slider just set.
        effect->effectTabs->setCurrentIndex(8);
        Settle(1200);
        effect->grab().save(out + QStringLiteral("/effects-dialog.png"));
        effect->Button_OKClick();
    }, [effect] { return !effect->Reading(); });
    form.button_effectClick();
    Settle();
    // Taken after both tools closed with OK, so the task list shows the crop and effect rows they
    // added.
    form.grab().save(out + QStringLiteral("/main-window-tools.png"));

    WhenShown(info, [&] {
        Settle(300);
        info->grab().save(out + QStringLiteral("/information-dialog.png"));
        info->accept();
    }, [info] { return !info->Reading(); });
    form.OnInformationCommand();
    // The service points at the local dialog, so it is cleared before the function returns.
    tessary::SetFileDialogService(nullptr);
    return 0;
}
