#include "convert/ui/progress_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <cstring>
#include <stdexcept>

#include "core/preferences.h"
#include "core/settings.h"
#include "convert/run/merge_join.h"
#include "convert/run/part_probe.h"
#include "convert/run/converter_queue.h"
#include "convert/run/progress_logic.h"
#include "convert/run/thread_priority.h"
#include "convert/ui/run_host.h"
#include "edit/film_clip.h"
#include "edit/frame_hook.h"
#include "platform/media/converter_qt.h"
#include "platform/media/probe.h"
#include "platform/program_folder.h"
#include "platform/system/power.h"
#include "platform/system/sound.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"

namespace tessary {
namespace {

constexpr int kPreviewWidth = 278;
constexpr int kPreviewHeight = 210;

const char* kRequiredFiles = "Can not find required files, please reinstall!";

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(x, y, w, 18);
    return label;
}

// The current-clip line. An output path has no spaces to wrap at: the text
// wraps wherever it must, over as many lines as the label is high.
class ClipLineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(QRectF(contentsRect()), text(), ClipLineWrapping());
    }
};

QProgressBar* MakeGauge(QWidget* parent, const char* name, int y) {
    auto* gauge = new QProgressBar(parent);
    gauge->setObjectName(name);
    gauge->setGeometry(14, y, 325, 22);
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setAlignment(Qt::AlignCenter);
    gauge->setFormat(QString());
    return gauge;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(x, 428, 100, 30);
    return button;
}

}  // namespace

QTextOption ClipLineWrapping() {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

int ClipLineCount(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    layout.setTextOption(ClipLineWrapping());
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

PreviewBox::PreviewBox(QWidget* parent)
    : QWidget(parent), canvas_(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32) {
    setFixedSize(kPreviewWidth, kPreviewHeight);
    PaintBlack();
}

void PreviewBox::PaintBlack() {
    canvas_.fill(Qt::black);
    update();
}

void PreviewBox::DrawPicture(const BgrBitmap& picture) {
    const PreviewRect rect = FitPreview(picture.width(), picture.height(), kPreviewWidth, kPreviewHeight);
    if (!rect.draw) return;
    QImage image(picture.width(), picture.height(), QImage::Format_BGR888);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 3;
    for (int y = 0; y < picture.height(); ++y) std::memcpy(image.scanLine(y), picture.Line(y), rowBytes);
    QPainter painter(&canvas_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)), image);
    update();
}

void PreviewBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
}

ProgressDialog::ProgressDialog(RunHost& host, Converter& converter, RunState& run, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      host_(host),
      converter_(converter),
      run_(run),
      engine_(converter),
      controller_(host.Tasks(), run, engine_),
      adapter_(std::make_unique<QtConverterAdapter>(nullptr)),
      sound_(MakeSoundPlayer()),
      power_(MakeLogindPower()) {
    setObjectName("progressDialog");
    setWindowTitle("Converting");
    setFixedSize(353, 474);
    setWindowModality(Qt::ApplicationModal);

    Image_preview = new PreviewBox(this);
    Image_preview->setObjectName("Image_preview");
    Image_preview->move(37, 12);
    PREVIEW_CHECK = new QCheckBox("Show Preview", this);
    PREVIEW_CHECK->setObjectName("PREVIEW_CHECK");
    PREVIEW_CHECK->setGeometry(37, 228, 200, 20);
    clipLabel = new ClipLineLabel(QStringLiteral("Current Clip [1/1]:"), this);
    clipLabel->setObjectName("clipLabel");
    // Two lines: a line of 63 characters is shown whole.
    clipLabel->setGeometry(14, 249, 325, 32);
    currentProgressCaption = MakeLabel(this, "currentProgressCaption", "Current Progress:", 14, 282, 200);
    Gauge = MakeGauge(this, "Gauge", 302);
    totalProgressCaption = MakeLabel(this, "totalProgressCaption", "Total Progress:", 14, 332, 200);
    Main_Gauge = MakeGauge(this, "Main_Gauge", 352);
    elapsedCaption = MakeLabel(this, "elapsedCaption", "Elapsed time:", 14, 390, 84);
    elapsedLabel = MakeLabel(this, "elapsedLabel", "00:00:00", 100, 390, 56);
    timeSlashLabel = MakeLabel(this, "timeSlashLabel", "/", 158, 390, 10);
    remainingCaption = MakeLabel(this, "remainingCaption", "Remaining time:", 170, 390, 100);
    remainingLabel = MakeLabel(this, "remainingLabel", "00:00:00", 272, 390, 67);
    backgroundButton = MakeButton(this, "backgroundButton", "Background", 14);
    Button_SP = MakeButton(this, "Button_SP", RunButtonCaption(RunDialogState::BeforeStart), 126);
    Button_cancel = MakeButton(this, "Button_cancel", "Cancel", 239);
    clockTimer = new QTimer(this);
    clockTimer->setObjectName("clockTimer");
    clockTimer->setInterval(1000);

    connect(Button_SP, &QPushButton::clicked, this, [this] { Button_SPClick(); });
    connect(backgroundButton, &QPushButton::clicked, this, [this] { OnBackgroundClicked(); });
    connect(Button_cancel, &QPushButton::clicked, this, [this] { Button_cancelClick(); });
    connect(PREVIEW_CHECK, &QCheckBox::clicked, this, [this] { PREVIEW_CHECKClick(); });
    connect(clockTimer, &QTimer::timeout, this, [this] { OnClockTimer(); });

    // At creation: preview black and on.
    PREVIEW_CHECK->setChecked(true);
    converter_.SetPreviewBitmap(true);
    converter_.SetObserver(adapter_.get());
    controller_.SetObserver(this);

}

ProgressDialog::~ProgressDialog() {
    // No notification may reach a dialog that is going away.
    adapter_->SetTarget(nullptr);
    converter_.SetObserver(nullptr);
    converter_.SetCustomHook({});
}

void ProgressDialog::SetSoundPlayer(std::unique_ptr<SoundPlayer> player) { sound_ = std::move(player); }
void ProgressDialog::SetSystemPower(std::unique_ptr<SystemPower> power) { power_ = std::move(power); }

bool ProgressDialog::StartRun() {
    OutputContext context;
    // The preferences own these values.
    const PreferenceValues& preferences = Preferences();
    context.clipMode = ClipModeFromSetting(preferences.ClipMode());
    context.outputFolder = host_.OutputFolderText();
    // A missing output folder (the default one on a fresh installation, or
    // one the user chose and later removed) is made before any output is
    // asked for.
    if (const std::string problem = PrepareRunOutputFolder(context); !problem.empty()) {
        ShowMessage(parentWidget(), MessageKind::Warning, QString::fromStdString(problem));
        return false;
    }
    QueueRefusal refusal;
    const QueueResult result = controller_.Queue(context, &refusal);
    if (result == QueueResult::Busy) return false;
    if (result == QueueResult::Refused) {
        ShowMessage(parentWidget(), MessageKind::Warning, QString::fromStdString(RefusalMessage(refusal)));
        return false;
    }
    // Every decoded frame of a task with effects passes through its task's
    // hook on the task's picture filter thread. Each hook is made here, on
    // the UI thread before the converter starts, and owns what it reads: the
    // snapshot of the task its OutUserTag names, its own effect state and
    // film clip, and shares of the program's scratch lines and of this run's
    // switch. The task records stay the UI thread's, and nothing the hooks
    // read goes with the next run or with this dialog.
    hookActive_ = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::int32_t> taskIds;
    for (int i = 0; i < converter_.TaskCount(); ++i) taskIds.push_back(converter_.OutputOptions(i).OutUserTag);
    converter_.SetCustomHook(MakeRunFrameHook(
        MakeTaskFrameHooks(host_.Tasks(), taskIds, host_.Effects().SharedScratchLines(), OpenOwnFilmClip, hookActive_)));

    host_.SetRunButtonEnabled(false);
    SetGauge(Gauge, 0, QString());
    SetGauge(Main_Gauge, 0, QString());
    SetState(RunDialogState::BeforeStart);

    // The film texture of the old-film effect must open as media; each task
    // hook opens its own reading of it.
    if (Probe film; !OpenFilmClip(film)) {
        ShowMessage(parentWidget(), MessageKind::Warning, kRequiredFiles);
        return false;
    }
    if (converter_.TaskCount() == 0) return false;

    host_.SetTrayPicture(0);
    host_.SetTrayHint("Converting...");
    host_.ShowRunProgress(0);
    converter_.SetThreadPriority(ThreadPriorityOfSetting(preferences.ThreadMode()));
    // Bounded: one round of pending events (the list's paint) before the dialog shows.
    QApplication::processEvents();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    closing_ = false;
    sessionOpen_ = true;
    open();
    return true;
}

void ProgressDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing of a run starts it; showing it again after the
    // tray keeps what it shows.
    if (controller_.phase() != RunController::Phase::Queued || closing_) return;
    dots_ = 1;
    host_.SetMainWindowEnabled(false);
    const int count = converter_.TaskCount();
    clipLabel->setText(ClipText(0, count, count > 0 ? converter_.OutputOptions(0).OutFileName : ""));
    elapsedUs_ = 0;
    remainingUs_ = -1;
    elapsedLabel->setText("00:00:00");
    remainingLabel->setText("00:00:00");
    Image_preview->PaintBlack();
    Button_cancel->setEnabled(true);
    if (PREVIEW_CHECK->isChecked()) converter_.SetPreviewBitmap(true);
    Button_SPClick();  // before the start: the run begins
}

void ProgressDialog::SetState(RunDialogState state) {
    state_ = state;
    Button_SP->setText(RunButtonCaption(state));
}

void ProgressDialog::Button_SPClick() {
    try {
        if (state_ == RunDialogState::BeforeStart) {
            SetState(RunDialogState::Converting);
            *hookActive_ = true;
            adapter_->SetTarget(this);
            // The window converts one task at a time.
            if (!controller_.Start(1)) {
                *hookActive_ = false;
                throw std::runtime_error("the converter did not start");
            }
            backgroundButton->setEnabled(BackgroundOffered());
            clockTimer->start();
            host_.SetTrayPauseEntry(true, TrayPauseCaption(state_));
        } else if (state_ == RunDialogState::Converting || state_ == RunDialogState::Paused) {
            TogglePause();
        } else if (state_ == RunDialogState::Finished) {
            clockTimer->stop();
            CloseNow();
        }
    } catch (const std::exception&) {
        clockTimer->stop();
    }
}

void ProgressDialog::OnTrayPauseCommand() {
    if (state_ == RunDialogState::Converting || state_ == RunDialogState::Paused) TogglePause();
}

void ProgressDialog::TogglePause() {
    // The dialog's button and the tray entry say what the next press does.
    const bool pause = state_ == RunDialogState::Converting;
    if (pause) {
        controller_.Pause();
        clockTimer->stop();
    } else {
        controller_.Resume();
        clockTimer->start();
    }
    SetState(pause ? RunDialogState::Paused : RunDialogState::Converting);
    host_.SetTrayPauseEntry(true, TrayPauseCaption(state_));
}

QString ProgressDialog::StopQuestion() const {
    return "Are you sure to stop converting?\nUnfinished-conversion file in some formats cannot be played "
           "properly.";
}

void ProgressDialog::OnTrayExitCommand() {
    if (!run_.RunActive) {
        host_.CloseMainWindow();
        return;
    }
    const bool wasPaused = controller_.Paused();
    controller_.Pause();
    if (ShowMessage(this, MessageKind::Warning, StopQuestion(), MessageButtons::OkCancel) !=
        MessageAnswer::Ok) {
        if (!wasPaused) controller_.Resume();
        return;
    }
    clockTimer->stop();
    controller_.Stop(false, RunController::AfterStop::Ignore);
    CloseNow();
}

void ProgressDialog::OpenWindowFromTray() {
    if (sessionOpen_) {
        show();
        raise();
        activateWindow();
    }
    // Bounded: the dialog's pending paint as it comes back from the tray.
    QApplication::processEvents();
}

ProgressDialog::JoinStage ProgressDialog::StartJoinStage() {
    // The dialog closed (a stop) between the passes: no join.
    if (closing_ || controller_.phase() != RunController::Phase::JoinDue) return JoinStage::Over;
    // The parts already carry their group's effects: the joins call no hook.
    switch (controller_.StartJoin(ProbePartStreams)) {
        case JoinResult::Busy:
            return JoinStage::Busy;
        case JoinResult::Queued:
            break;
        case JoinResult::Nothing:
        case JoinResult::Refused:
            return JoinStage::Over;
    }
    return JoinStage::Started;
}

void ProgressDialog::JoinStarting() {
    converter_.SetPreviewBitmap(false);
    PREVIEW_CHECK->setEnabled(false);
    Image_preview->PaintBlack();
    SetGauge(Gauge, 0, QString());
    SetGauge(Main_Gauge, 0, QString());
    const int count = controller_.TaskCount();
    // Shortened to the label's width, as every other line of the run.
    clipLabel->setText(ClipText(0, count, count > 0 ? controller_.OutputFileNameOfTask(0) : ""));
    host_.RepaintTaskList();
}

void ProgressDialog::OnBackgroundClicked() { host_.HideToTray(); }

void ProgressDialog::RefuseBackground(const QString& reason) {
    backgroundRefusal_ = reason;
    backgroundButton->setEnabled(false);
    backgroundButton->setToolTip(reason);
}

void ProgressDialog::Button_cancelClick() {
    if (CloseQuery()) CloseNow();
}

void ProgressDialog::reject() {
    if (CloseQuery()) CloseNow();
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    if (CloseQuery()) CloseNow();
}

bool ProgressDialog::CloseQuery() {
    try {
        backgroundButton->setEnabled(false);
        if (host_.HiddenInTray() || state_ == RunDialogState::Finished) {
            clockTimer->stop();
            return true;
        }
        if (state_ == RunDialogState::BeforeStart) return true;
        // Converting or paused: the run goes on (or stays paused) unless the
        // user agrees to stop it.
        if (ShowMessage(this, MessageKind::Warning, StopQuestion(), MessageButtons::OkCancel) !=
            MessageAnswer::Ok) {
            // The run goes on, and so does the way into the tray.
            backgroundButton->setEnabled(run_.RunActive && BackgroundOffered());
            return false;
        }
        controller_.Stop(true, RunController::AfterStop::Ignore);
        clockTimer->stop();
        return true;
    } catch (const std::exception&) {
        clockTimer->stop();
        return true;
    }
}

void ProgressDialog::CloseNow() {
    if (closing_) return;
    closing_ = true;
    sessionOpen_ = false;
    hide();
    setResult(QDialog::Accepted);
    AfterClosed();
}

void ProgressDialog::AfterClosed() {
    const bool hidden = host_.HiddenInTray();
    adapter_->SetTarget(nullptr);
    *hookActive_ = false;
    controller_.End();
    // The run's task hooks (a snapshot and effect state of each task) go
    // with the run; a thread still inside one keeps its own share.
    converter_.SetCustomHook({});
    host_.SetMainWindowEnabled(true);
    PREVIEW_CHECK->setEnabled(true);
    host_.SetTrayPauseEntry(false, TrayPauseCaption(RunDialogState::BeforeStart));
    host_.ShowRunProgress(-1);
    if (hidden) {
        host_.CloseMainWindow();
        return;
    }
    host_.RepaintTaskList();
    closing_ = false;
}

QString ProgressDialog::ClipText(int taskIndex, int taskCount, const std::string& outFileName) const {
    const QFont font = clipLabel->font();
    const QRect room = clipLabel->contentsRect();
    const int lines = std::max(1, room.height() / QFontMetrics(font).lineSpacing());
    return QString::fromStdString(ShortenedDisplayText(taskIndex, taskCount, outFileName, [&](const std::string& text) {
        return ClipLineCount(QString::fromStdString(text), font, room.width()) <= lines;
    }));
}

void ProgressDialog::SetGauge(QProgressBar* gauge, int value, const QString& text) {
    gauge->setRange(0, 100);
    gauge->setValue(value);
    gauge->setFormat(text);
    gauge->setTextVisible(true);
    gauge->repaint();
}

void ProgressDialog::OnProgress(const TProgressInfo& info) { controller_.OnProgress(info); }

void ProgressDialog::TaskProgress(int index, int count, const TProgressInfo& info) {
    const QString text = ClipText(index, count, controller_.OutputFileNameOfTask(index));
    host_.RepaintTaskList();
    const ProgressFigures figures = ComputeProgress(info.currentUs, info.totalUs, index, count);
    if (!figures.known) return;
    SetGauge(Gauge, figures.current, QString::number(figures.current) + " %");
    clipLabel->setText(text);
    SetGauge(Main_Gauge, figures.total, QString::number(figures.total) + " %");
    host_.SetTrayPicture(figures.trayPicture);
    host_.ShowRunProgress(figures.total);
    host_.SetTrayHint(text + "\nElapsed time:" + elapsedLabel->text() + "\nRemaining time:" + remainingLabel->text() + "\n" +
                      QString::number(figures.total) + " % Processed");
}

void ProgressDialog::OnPreviewBitmap(const TPreviewInfo& info) {
    if (!controller_.Active() || !PREVIEW_CHECK->isChecked()) return;
    Image_preview->DrawPicture(info.bitmap);
}

void ProgressDialog::OnClockTimer() {
    elapsedUs_ += 1000000;
    elapsedLabel->setText(QString::fromStdString(ClockText(elapsedUs_)));
    remainingUs_ = RemainingTime(Main_Gauge->maximum(), Main_Gauge->value(), elapsedUs_, remainingUs_);
    remainingLabel->setText(remainingUs_ < 0 ? QString(kUnknownClock)
                                     : QString::fromStdString(ClockText(remainingUs_)));
    if (AnimationRuns(Gauge->format().toStdString())) {
        const QString text = QString::fromStdString(AnimationText(dots_));
        dots_ = NextDots(dots_);
        Gauge->setFormat(text);
        Main_Gauge->setFormat(text);
        Gauge->setTextVisible(true);
        Main_Gauge->setTextVisible(true);
        Gauge->setValue(NextAnimationValue(Gauge->value()));
    }
}

void ProgressDialog::OnTerminate(const TTerminateInfo& info) { controller_.OnTerminate(info); }

void ProgressDialog::TaskEnded(int, const TTerminateInfo& info, const TaskResult*) {
    if (info.finished && !info.error) {
        SetGauge(Gauge, 100, "100 %");
        Image_preview->PaintBlack();
        const PreferenceValues& preferences = Preferences();
        if (preferences.Sound() && sound_) sound_->Play(preferences.SoundFile());
    }
    host_.RepaintTaskList();
}

void ProgressDialog::JoinDue() { host_.StartMergeJoinTimer(); }

void ProgressDialog::RunFinished(bool mergeError) {
    if (mergeError) {
        // A refused join: the run shows as over, without the after-done
        // action, and the dialog closes.
        ShowMessage(this, MessageKind::Warning, kMergeError);
        FinishRun();
        CloseNow();
        return;
    }
    FinishRun();
    ReportAndRunAfterDoneAction();
}

void ProgressDialog::ReportAndRunAfterDoneAction() {
    // Not inside the converter's end notice: the box runs a loop of its own,
    // and the after-done action (which may end the program or the session)
    // comes once, after the user has seen what failed.
    QTimer::singleShot(0, this, [this] {
        if (!run_.Failures.empty()) {
            ShowMessage(this, MessageKind::Warning, QString::fromStdString(FailureReport(run_.Failures)));
        }
        RunAfterDoneAction();
    });
}

void ProgressDialog::FinishRun() {
    SetGauge(Gauge, 100, "100 %");
    SetGauge(Main_Gauge, 100, "100 %");
    Image_preview->PaintBlack();
    SetState(RunDialogState::Finished);
    Button_cancel->setEnabled(false);
    clockTimer->stop();
    remainingLabel->setText("00:00:00");
    *hookActive_ = false;
    host_.SetTrayPicture(10);
    host_.SetTrayHint("100 % Processed");
    host_.SetTrayPauseEntry(false, TrayPauseCaption(RunDialogState::BeforeStart));
    host_.ShowRunProgress(-1);
    backgroundButton->setEnabled(false);
    host_.RepaintTaskList();
    host_.SetRunButtonEnabled(true);
}

void ProgressDialog::RunAfterDoneAction() {
    AfterDoneOperations operations;
    operations.pressFinish = [this] { Button_SPClick(); };
    operations.openFolder = [](const std::string& folder) { OpenWithShell(QString::fromStdString(folder)); };
    operations.startCloseTimer = [this] { host_.StartCloseTimer(); };
    operations.restartComputer = [this] {
        if (power_) power_->Reboot();
    };
    operations.shutDownComputer = [this] {
        if (power_) power_->PowerOff();
    };
    tessary::RunAfterDoneAction(host_.CurrentAfterDoneAction(), host_.OutputFolderText(), operations);
}

void ProgressDialog::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        converter_.SetPreviewBitmap(true);
        Image_preview->show();
    } else {
        Image_preview->hide();
        converter_.SetPreviewBitmap(false);
    }
}

}  // namespace tessary
