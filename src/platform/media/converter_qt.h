#pragma once

#include <QObject>

#include <mutex>

#include "platform/media/converter.h"
#include "platform/media/converter_events.h"

namespace tessary {

// Carries the converter's notifications from its worker thread to the thread
// this object lives on (normally the UI thread) with queued calls, in the
// order they occur, through a ConverterEventQueue: of what waits, the newest
// progress of each task and the newest preview; every termination goes through.
class QtConverterAdapter : public QObject, public ConverterObserver {
public:
    // target receives the notifications on this object's thread.
    explicit QtConverterAdapter(ConverterObserver* target, QObject* parent = nullptr);
    ~QtConverterAdapter() override;

    // nullptr detaches: notifications still queued or still to come are dropped.
    void SetTarget(ConverterObserver* target);

    // Worker thread.
    void OnProgress(const TProgressInfo& info) override;
    void OnPreviewBitmap(const TPreviewInfo& info) override;
    void OnTerminate(const TTerminateInfo& info) override;

private:
    ConverterObserver* CurrentTarget();
    // This object's thread: hands everything waiting to the target.
    void Deliver();

    std::mutex mutex_;  // guards target_
    ConverterObserver* target_;
    ConverterEventQueue events_;
};

}  // namespace tessary
