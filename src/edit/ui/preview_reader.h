#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace tessary {

class Probe;
class ReadGuard;

// A probe on a thread of its own, for a dialog that shows a file's pictures:
// the dialog's thread never opens or decodes the file itself. Reads run one
// after the other, each guarded; what a read hands back runs on the
// receiver's thread, queued. A read stuck inside the system (a named pipe
// nobody writes to, a mount that stopped answering) cannot be interrupted:
// giving the reader up leaves its thread to it and waits for nothing.
class PreviewReader {
public:
    // Runs on the reader's thread with its probe and the guard its reads
    // ask; returns what the receiver is to do with the result (may be empty).
    using Read = std::function<std::function<void()>(Probe&, ReadGuard&)>;

    explicit PreviewReader(QObject* receiver);
    // Gives the read up at FFmpeg's next ask and hands nothing more back.
    ~PreviewReader();
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    void Post(Read read);
    // Whether a read has shown no sign of life for the deadline.
    bool Stalled(std::chrono::milliseconds deadline) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tessary
