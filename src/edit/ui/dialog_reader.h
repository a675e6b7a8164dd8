#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QTimer;

namespace tessary {

class Probe;
class ReadGuard;

// A probe on a thread of its own, for a dialog that shows a file: the
// dialog's thread never opens or decodes the file itself. Reads run one
// after the other, each guarded; what a read hands back runs on the
// receiver's thread, queued. A read that gives no sign of life for the read
// deadline is reported once through stalled, on the receiver's thread. A
// read stuck inside the system (a named pipe nobody writes to, a mount that
// stopped answering) cannot be interrupted: giving the reader up leaves its
// thread to it and waits for nothing.
class DialogReader {
public:
    // Runs on the reader's thread with its probe and the guard its reads
    // ask; returns what the receiver is to do with the result (may be empty).
    using Read = std::function<std::function<void()>(Probe&, ReadGuard&)>;

    DialogReader(QObject* receiver, std::function<void()> stalled);
    // Gives the read up at FFmpeg's next ask and hands nothing more back.
    ~DialogReader();
    DialogReader(const DialogReader&) = delete;
    DialogReader& operator=(const DialogReader&) = delete;

    void Post(Read read);

private:
    void Watch();

    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<QTimer> watch_;
    std::function<void()> stalled_;
};

// What a dialog says of the file at path when it does not answer.
QString DoesNotAnswerText(const std::string& path);

}  // namespace tessary
