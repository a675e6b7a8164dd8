#pragma once

// The progress dialog run as the main window runs it, without the main
// window: a host with the task list, the tray and mergeJoinTimer, message boxes
// answered from a script, no sound and no power service.

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/ui/progress_dialog.h"
#include "convert/ui/run_host.h"
#include "edit/frame_effects.h"
#include "platform/system/power.h"
#include "platform/system/sound.h"
#include "platform/ui/message_box.h"

namespace window_run {

using namespace tessary;

// Answers message boxes from a queue and records their texts.
class ScriptedMessages : public MessageBoxService {
public:
    std::vector<QString> texts;
    std::deque<MessageAnswer> answers;
    // Runs while the box "is open", before the answer is given.
    std::function<void()> whileOpen;

    MessageAnswer Show(QWidget*, MessageKind, const QString& text, MessageButtons buttons) override {
        texts.push_back(text);
        if (whileOpen) whileOpen();
        if (!answers.empty()) {
            const MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    }
};

class RecordingPower : public SystemPower {
public:
    int reboots = 0;
    int powerOffs = 0;
    void Reboot() override { ++reboots; }
    void PowerOff() override { ++powerOffs; }
};

class SilentSound : public SoundPlayer {
public:
    std::vector<std::string> played;
    void Play(const std::string& path) override { played.push_back(path); }
};

class FakeHost : public RunHost {
public:
    TaskList list;
    FrameEffects effects{7};
    std::string outputFolder;
    bool runButton = true;
    bool mainEnabled = true;
    int trayPicture = -1;
    QString trayHint;
    bool hidden = false;
    bool closedMain = false;
    bool closeTimer = false;
    AfterDoneAction action = AfterDoneAction::NoAction;

    TaskList& Tasks() override { return list; }
    FrameEffects& Effects() override { return effects; }
    void RepaintTaskList() override {}
    std::string OutputFolderText() const override { return outputFolder; }
    void SetRunButtonEnabled(bool enabled) override { runButton = enabled; }
    void SetMainWindowEnabled(bool enabled) override { mainEnabled = enabled; }
    void SetTrayPicture(int picture) override { trayPicture = picture; }
    void SetTrayHint(const QString& hint) override { trayHint = hint; }
    void SetTrayPauseEntry(bool, const QString&) override {}
    void HideToTray() override { hidden = true; }
    bool HiddenInTray() const override { return hidden; }
    int runProgress = -1;
    void ShowRunProgress(int percent) override { runProgress = percent; }
    void CloseMainWindow() override { closedMain = true; }
    AfterDoneAction CurrentAfterDoneAction() const override { return action; }
    void StartCloseTimer() override { closeTimer = true; }
    // The main window's mergeJoinTimer; tests set what it does.
    std::function<void()> mergeTimer;
    void StartMergeJoinTimer() override {
        if (mergeTimer) mergeTimer();
    }
};

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A progress dialog on a fake host, with scripted boxes, as the main window
// owns it; mergeJoinTimer starts the join stage as the main window's does.
struct WindowRun {
    FakeHost host;
    Converter converter;
    RunState run;
    ScriptedMessages messages;
    std::unique_ptr<ProgressDialog> dialog;
    RecordingPower* power = nullptr;
    SilentSound* sound = nullptr;
    QTimer mergeTimer;

    WindowRun() {
        SetMessageBoxService(&messages);
        dialog = std::make_unique<ProgressDialog>(host, converter, run);
        auto recordingPower = std::make_unique<RecordingPower>();
        power = recordingPower.get();
        dialog->SetSystemPower(std::move(recordingPower));
        auto silent = std::make_unique<SilentSound>();
        sound = silent.get();
        dialog->SetSoundPlayer(std::move(silent));
        mergeTimer.setInterval(500);
        QObject::connect(&mergeTimer, &QTimer::timeout, [this] {
            if (dialog->StartJoinStage() != ProgressDialog::JoinStage::Busy) mergeTimer.stop();
        });
        host.mergeTimer = [this] { mergeTimer.start(); };
    }
    ~WindowRun() {
        converter.Stop(true);
        dialog.reset();
        SetMessageBoxService(nullptr);
    }

    bool Finished() const { return dialog->Button_SP->text() == "Finish"; }
};

}  // namespace window_run
