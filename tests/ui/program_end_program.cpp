// The program as it starts, driven the way a user ends it, for the
// program-end test: the real start-up (lock, splash, window, event loop)
// over the program folder in TESSARY_TEST_PROGRAM_FOLDER, and once the
// window shows, what TESSARY_TEST_STEPS asks:
//   tray-idle  the window goes to the tray, then the tray menu's Exit;
//   tray-run   Start, "Background" on the progress dialog, then the tray
//              menu's Exit (its stop question answered OK);
//   show       "shown" is noted, then the window is closed;
//   count      "shown with N tasks" is noted, then the window is closed;
//   start      once the list holds the files of the command line, Start;
//              the program is left running (the test kills it);
//   run        once the list holds rows, Start; when every row has its
//              result, each row's "caption: status" is noted and the window
//              closed.
//   stall      the command line's files have their rows (how the row of
//              the file in TESSARY_TEST_STALLED shows is noted), then
//              TESSARY_TEST_LATER and the stalled file are added to the
//              running window; once both adds' boxes came and every read is
//              done, the rows are noted and the window is closed;
//   handover   "ready" is noted once the command line's files are read;
//              once a later start's files came, were read and their box
//              came, the rows are noted and the window is closed.
// Every message box is answered OK (a yes/no question Yes, or No when
// TESSARY_TEST_ANSWER is "no") and noted in boxes.txt there; each step taken
// is noted in steps.txt.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "app/ui/app_start.h"
#include "app/ui/main_window.h"
#include "convert/ui/progress_dialog.h"
#include "platform/program_folder.h"
#include "platform/ui/message_box.h"

namespace {

void Note(const QString& file, const QByteArray& text) {
    QFile out(file);
    if (out.open(QIODevice::Append)) out.write(text + "\n");
}

class NotedOk : public tessary::MessageBoxService {
public:
    explicit NotedOk(QString file) : file_(std::move(file)) {}
    tessary::MessageAnswer Show(QWidget*, tessary::MessageKind, const QString& text,
                                tessary::MessageButtons buttons) override {
        Note(file_, text.toUtf8() + "\n--");
        ++count;
        if (buttons != tessary::MessageButtons::YesNo) return tessary::MessageAnswer::Ok;
        return qEnvironmentVariable("TESSARY_TEST_ANSWER") == QStringLiteral("no") ? tessary::MessageAnswer::No
                                                                                   : tessary::MessageAnswer::Yes;
    }
    int count = 0;

private:
    QString file_;
};

// The rows' file names as the list holds them (bytes), in order.
QByteArray RowNames(tessary::MainWindow& form) {
    QByteArray names = "rows:";
    for (const auto& row : form.list().roots()) names += " " + QByteArray::fromStdString(row->record.Caption);
    return names;
}

tessary::MainWindow* ShownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<tessary::MainWindow*>(widget); form != nullptr && form->isVisible()) return form;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("TESSARY_TEST_PROGRAM_FOLDER");
    const QString steps = qEnvironmentVariable("TESSARY_TEST_STEPS");
    if (folder.isEmpty() || steps.isEmpty()) return 2;
    tessary::SetProgramFolder(folder.toStdString());
    NotedOk boxes(folder + QStringLiteral("/boxes.txt"));
    tessary::SetMessageBoxService(&boxes);
    const QString noted = folder + QStringLiteral("/steps.txt");

    // The user's part, a step at a time as the window gets there.
    int step = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        tessary::MainWindow* form = ShownMainWindow();
        if (form == nullptr && step == 0) return;
        if (steps == QStringLiteral("show")) {
            Note(noted, "shown");
            user.stop();
            form->close();
        } else if (steps == QStringLiteral("count")) {
            // A few ticks after the window shows: what start-up does once it
            // shows (a restored list) is done by then.
            if (++step < 5) return;
            Note(noted, "shown with " + QByteArray::number(static_cast<int>(form->list().roots().size())) + " tasks");
            user.stop();
            form->close();
        } else if (steps == QStringLiteral("start") || steps == QStringLiteral("run")) {
            if (step == 0) {
                const std::size_t wanted = steps == QStringLiteral("start") ? 3 : 1;
                // Rows still being read are not Ready yet.
                if (form->list().roots().size() < wanted || form->ReadsPending() > 0) return;
                form->startButton->click();
                Note(noted, "started " + QByteArray::number(static_cast<int>(form->list().roots().size())));
                step = 1;
            } else if (steps == QStringLiteral("run") && !form->runState().RunActive &&
                       !form->converter().IsWorking()) {
                for (const auto& root : form->list().roots()) {
                    Note(noted, QByteArray::fromStdString(root->record.Caption + ": " + StatusText(root->record.Status)));
                }
                user.stop();
                form->close();
            }
        } else if (steps == QStringLiteral("stall")) {
            const QString stalled = qEnvironmentVariable("TESSARY_TEST_STALLED");
            if (step == 0) {
                if (form->list().roots().size() < 2) return;
                for (const auto& row : form->list().roots()) {
                    if (QString::fromStdString(row->record.SourcePath) == stalled) {
                        Note(noted, "stalled row: " + QByteArray(StatusText(row->record.Status)));
                    }
                }
                form->AddFiles(QStringList{qEnvironmentVariable("TESSARY_TEST_LATER"), stalled});
                Note(noted, "added");
                step = 1;
            } else if (boxes.count >= 2 && form->ReadsPending() == 0) {
                Note(noted, RowNames(*form));
                user.stop();
                form->close();
            }
        } else if (steps == QStringLiteral("handover")) {
            if (step == 0) {
                if (form->list().empty() || form->ReadsPending() > 0) return;
                Note(noted, "ready");
                step = 1;
            } else if (boxes.count >= 1 && form->ReadsPending() == 0) {
                Note(noted, RowNames(*form));
                user.stop();
                form->close();
            }
        } else if (steps == QStringLiteral("tray-idle")) {
            form->TrayAvailable = [] { return true; };
            form->HideToTray();
            Note(noted, form->HiddenInTray() ? "in the tray" : "not in the tray");
            user.stop();
            form->trayExitAction->trigger();
            Note(noted, "tray exit");
        } else if (steps == QStringLiteral("tray-run")) {
            if (step == 0) {
                // The file of the command line has its row, read.
                if (form->list().empty() || form->ReadsPending() > 0) return;
                form->TrayAvailable = [] { return true; };
                form->startButton->click();
                Note(noted, "started");
                step = 1;
            } else if (step == 1 && form->progressDialog != nullptr && form->progressDialog->isVisible()) {
                form->progressDialog->backgroundButton->click();  // "Background"
                Note(noted, form->HiddenInTray() ? "in the tray" : "not in the tray");
                Note(noted, form->converter().IsWorking() ? "converting" : "not converting");
                user.stop();
                form->trayExitAction->trigger();
                Note(noted, "tray exit");
            }
        }
    });
    user.start(100);

    const int code = tessary::RunTessary(app);
    tessary::SetMessageBoxService(nullptr);
    return code;
}
