#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>

#include "convert/run/converter_queue.h"
#include "convert/run/progress_logic.h"
#include "convert/run/run_controller.h"
#include "convert/run/run_state.h"
#include "edit/frame_hook.h"
#include "platform/media/converter.h"
#include "platform/media/probe.h"

class QCheckBox;
class QFont;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextOption;
class QTimer;

namespace tessary {

// The current-clip line wraps wherever it must (an output path has no spaces
// to wrap at); ClipLineCount is the number of lines text takes at width.
QTextOption ClipLineWrapping();
int ClipLineCount(const QString& text, const QFont& font, int width);

class QtConverterAdapter;
class RunHost;
class SoundPlayer;
class SystemPower;

// The black preview area; a picture is stretched into the rectangle that
// keeps its shape, and the margins keep what was painted before.
class PreviewBox : public QWidget {
public:
    explicit PreviewBox(QWidget* parent);
    void PaintBlack();
    void DrawPicture(const BgrBitmap& picture);
    const QImage& canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage canvas_;
};

// The progress dialog of a conversion run ("Converting"). It drives the run
// (queueing, the passes, the finish) through its run controller, one task at
// a time, shows what the run reports, and on closing puts the task list back
// into a state for the next run.
class ProgressDialog : public QDialog, public ConverterObserver, private RunObserver {
public:
    ProgressDialog(RunHost& host, Converter& converter, RunState& run, QWidget* parent = nullptr);
    ~ProgressDialog() override;

    // The main window's run button: queues the checked ready rows and opens
    // the dialog. Returns false when nothing was started.
    bool StartRun();
    // Where the run finds the facts of files read when they were added:
    // those are not opened again while the run is queued.
    void SetFactsLookup(ConverterQueue::FactsLookup lookup) { engine_.SetFactsLookup(std::move(lookup)); }

    // The merge join stage, from the main window's mergeJoinTimer after the
    // first pass: Busy while the converter is still finishing (the timer
    // tries again), else the stage has begun or the run is over.
    enum class JoinStage { Busy, Started, Over };
    JoinStage StartJoinStage();

    // Tray menu entries while a run is under way.
    void OnTrayPauseCommand();
    void OnTrayExitCommand();
    void OpenWindowFromTray();
    // The desktop can neither hide the program into a tray nor minimise it:
    // "Background" stays disabled, with reason as its tooltip.
    void RefuseBackground(const QString& reason);

    // The run the dialog drives, with a result per row.
    const RunController& Run() const { return controller_; }

    // Replaces the services for tests.
    void SetSoundPlayer(std::unique_ptr<SoundPlayer> player);
    void SetSystemPower(std::unique_ptr<SystemPower> power);

    // Controls.
    PreviewBox* Image_preview;
    QCheckBox* PREVIEW_CHECK;
    QLabel* clipLabel;
    QLabel* currentProgressCaption;
    QLabel* totalProgressCaption;
    QProgressBar* Gauge;
    QProgressBar* Main_Gauge;
    QLabel* elapsedCaption;
    QLabel* elapsedLabel;
    QLabel* timeSlashLabel;
    QLabel* remainingCaption;
    QLabel* remainingLabel;
    QPushButton* backgroundButton;
    QPushButton* Button_SP;
    QPushButton* Button_cancel;
    QTimer* clockTimer;

    // Converter notifications, on the UI thread: handed to the run.
    void OnProgress(const TProgressInfo& info) override;
    void OnPreviewBitmap(const TPreviewInfo& info) override;
    void OnTerminate(const TTerminateInfo& info) override;

    void Button_SPClick();
    // Sets the run's state and the main button's caption from it.
    void SetState(RunDialogState state);
    void OnBackgroundClicked();
    void Button_cancelClick();
    void OnClockTimer();
    void PREVIEW_CHECKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Why "Background" cannot be offered; empty while it can.
    QString backgroundRefusal_;
    bool BackgroundOffered() const { return backgroundRefusal_.isEmpty(); }
    // What the run reports.
    void TaskProgress(int index, int count, const TProgressInfo& info) override;
    void TaskEnded(int index, const TTerminateInfo& info, const TaskResult* result) override;
    void JoinDue() override;
    void JoinStarting() override;
    void RunFinished(bool mergeError) override;

    // Asks whether the dialog may close; stops the run when the user agrees.
    bool CloseQuery();
    void CloseNow();
    // Pauses a converting run or resumes a paused one.
    void TogglePause();
    void AfterClosed();
    void FinishRun();
    // After the event that ended the run: one box naming the tasks that
    // failed, then the after-done action.
    void ReportAndRunAfterDoneAction();
    void RunAfterDoneAction();
    void SetGauge(QProgressBar* gauge, int value, const QString& text);
    QString StopQuestion() const;
    // "Current Clip [i/n]: " and the output path, shortened until it fits
    // its label.
    QString ClipText(int taskIndex, int taskCount, const std::string& outFileName) const;

    RunHost& host_;
    Converter& converter_;
    RunState& run_;
    ConverterQueue engine_;
    RunController controller_;
    std::unique_ptr<QtConverterAdapter> adapter_;
    std::unique_ptr<SoundPlayer> sound_;
    std::unique_ptr<SystemPower> power_;
    // RunActive as the frame hooks of the run on the filter threads see it.
    // Each run has its own switch, which its task hooks share: a hook of an
    // earlier run that a worker is still inside sees its own run ended.
    std::shared_ptr<std::atomic<bool>> hookActive_ = std::make_shared<std::atomic<bool>>(false);
    RunDialogState state_ = RunDialogState::BeforeStart;
    std::int64_t elapsedUs_ = 0;
    std::int64_t remainingUs_ = -1;
    int dots_ = 1;
    bool closing_ = false;
    // Between opening for a run and closing: the tray may hide and show the
    // dialog meanwhile.
    bool sessionOpen_ = false;
};

}  // namespace tessary
