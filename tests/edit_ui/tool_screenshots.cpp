// The tools part of ui_screenshots: the crop dialog with a selection, the
// effects dialog with an effect in a region and the information dialog on a
// real video file.
#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTabWidget>
#include <filesystem>

#include "app/ui/main_window.h"
#include "edit/ui/TForm_crop.h"
#include "edit/ui/TForm_effect.h"
#include "edit/ui/TForm_info.h"
#include "edit/ui/picture_box.h"
#include "platform/ui/file_dialogs.h"
#include "ui/screenshot_kit.h"

using screenshots::Files;
using screenshots::Make;
using screenshots::Settle;
using screenshots::WhenShown;
using screenshots::Windows;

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
    tessary::TForm1& form = windows.form;
    tessary::TForm_crop* crop = form.Form_crop;
    tessary::TForm_effect* effect = form.Form_effect;
    tessary::TForm_info* info = form.Form_info;
    Files dialog;
    dialog.files << QString::fromStdString(clip.string());
    tessary::SetFileDialogService(&dialog);
    form.N1231Click();
    Settle();

    WhenShown(crop, [&] {
        crop->Image32->SetSelection({60, 50, 220, 150});
        Settle(1200);
        crop->grab().save(out + QStringLiteral("/crop-dialog.png"));
        crop->Button_OKClick();
    });
    form.Button_CropClick();
    Settle();

    WhenShown(effect, [&] {
        effect->Image32->SetSelection({30, 40, 170, 170});
        effect->findChild<QSlider*>("bsSkinSlider9")->setValue(10);   // old film
        effect->findChild<QSlider*>("bsSkinSlider5")->setValue(1);    // blur
        effect->bsSkinPageControl1->setCurrentIndex(8);
        Settle(1200);
        effect->grab().save(out + QStringLiteral("/effects-dialog.png"));
        effect->Button_OKClick();
    });
    form.button_effectClick();
    Settle();
    form.grab().save(out + QStringLiteral("/main-window-tools.png"));

    WhenShown(info, [&] {
        Settle(300);
        info->grab().save(out + QStringLiteral("/information-dialog.png"));
        info->accept();
    });
    form.Information1Click();
    tessary::SetFileDialogService(nullptr);
    return 0;
}
