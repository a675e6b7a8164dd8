#include "app/ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "app/ui/main_window_private.h"
#include "app/ui/task_tree_model.h"
#include "convert/ui/TForm_Convert.h"

// The run: Start, the After Done choice and the progress dialog's host.

namespace tessary {

void TForm1::AttachConvertDialog(TForm_Convert* dialog) { Form_Convert = dialog; }

void TForm1::YCLButton_RUNClick() {
    if (!Form_Convert) return;
    if (Form_Convert->StartRun()) ConverterState = 1;
}

void TForm1::StartConversion1Click() {
    if (YCLButton_RUN->isEnabled()) YCLButton_RUNClick();
}

void TForm1::AfterDoneClick(QAction* entry) {
    const QList<QAction*> entries = AfterDoneGroup->actions();
    const int position = static_cast<int>(entries.indexOf(entry));
    if (position >= 0) afterDone_ = static_cast<AfterDoneAction>(position);
    MirrorAfterDoneToPreferences(position);
}

void TForm1::RepaintTaskList() {
    model_->RefreshAll();
    Tree1AfterPaint();
}

std::string TForm1::OutputFolderText() const { return video_name1->text().toStdString(); }

void TForm1::SetRunButtonEnabled(bool enabled) {
    SetCommandEnabled(YCLButton_RUN, enabled);
    SetCommandEnabled(StartConversion1, enabled);
}

void TForm1::SetMainWindowEnabled(bool enabled) {
    // The menu bar and the controls; the window itself stays responsive to
    // being restored from the tray.
    centralWidget()->setEnabled(enabled);
    menuBar()->setEnabled(enabled);
    if (enabled) Tree1AfterPaint();
}

void TForm1::CloseMainWindow() { close(); }

void TForm1::StartCloseTimer() { Timer_close->start(); }

}  // namespace tessary
