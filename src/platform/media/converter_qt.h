#pragma once

#include <QObject>

#include <atomic>
#include <mutex>

#include "platform/media/converter.h"

namespace tessary {

// Carries the converter's notifications from its worker thread to the thread
// this object lives on (normally the UI thread) with queued calls, in the
// order they occur. At most one progress and one preview post are in flight;
// a progress or preview that comes while one is pending is dropped.
// Termination notifications always go through.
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

    std::mutex mutex_;  // guards target_
    ConverterObserver* target_;
    std::atomic<bool> progressPending_{false};
    std::atomic<bool> previewPending_{false};
};

}  // namespace tessary
