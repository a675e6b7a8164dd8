#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "core/task_list_store.h"

namespace tessary {

class MainWindow;

// Keeps the main window's task list on disk while the program runs (see
// core/task_list_store.h), and brings it back at the start after a crash.
// It listens to the window's task model, the one place every change of the
// list passes: a burst of changes (a folder added, a run's progress) makes
// one snapshot after a short pause, which a writer thread puts on disk.
//
// One keeper per user at a time: the saved list lies in the user's own state
// folder, the program makes a keeper only once it holds the single-instance
// lock, and the keeper itself holds a lock beside the list (flock, let go by
// the system when the process dies), so that a second program that
// somehow got past the instance lock keeps no list rather than share one.
class TaskListKeeper : public QObject {
    Q_OBJECT
public:
    // path: the saved list (TaskListStorePath() in the program).
    TaskListKeeper(MainWindow& window, std::string path, QObject* parent = nullptr);
    // The program ends normally: the saved list is removed.
    ~TaskListKeeper() override;

    // Once the window shows: a list left by a program that did not end
    // normally is offered back (or set aside with a message when it cannot
    // be read); from then on every change is kept.
    void Start();

    // How long a change waits for the ones that follow it, at least (ten
    // times the last snapshot's time when that is longer).
    static constexpr int kPauseMs = 150;
    // Writes a snapshot at once and waits for the disk (tests).
    void SaveNowAndWait();
    bool Active() const { return writer_ != nullptr; }

private:
    void OfferRestore();
    void Changed();
    void SaveNow();

    MainWindow& window_;
    std::string path_;
    int lockFd_ = -1;
    QTimer pause_;
    std::unique_ptr<TaskListWriter> writer_;
};

}  // namespace tessary
