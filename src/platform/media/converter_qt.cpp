/*
 * Carries converter notifications from worker threads to the Qt thread that owns the adapter. Each
 * On call only queues into events_, whose wake posts a queued Deliver to this object when the
 * queue turns non-empty. Deliver pops events one by one and hands them to the target, read under
 * mutex_ so SetTarget may change it meanwhile.
 */
#include "platform/media/converter_qt.h"

#include <QMetaObject>

namespace tessary {

QtConverterAdapter::QtConverterAdapter(ConverterObserver* target, QObject* parent)
    : QObject(parent),
      target_(target),
      events_([this] { QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection); }) {}

QtConverterAdapter::~QtConverterAdapter() = default;

void QtConverterAdapter::SetTarget(ConverterObserver* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

ConverterObserver* QtConverterAdapter::CurrentTarget() {
    std::lock_guard lock(mutex_);
    return target_;
}

void QtConverterAdapter::Deliver() {
    bool more = true;
    while (more) {
        const auto event = events_.Take(&more);
        // A follow-up Deliver posted below may find the queue already drained by this loop and
        // ends here.
        if (!event) return;
        ConverterObserver* target = CurrentTarget();
        if (target == nullptr) {
            // Without a target, everything still waiting is discarded rather than kept for a later
            // one.
            events_.Clear();
            return;
        }
        // While the target shows a box (a nested event loop), that call
        // hands over what follows, in order.
        if (more) QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
        ConverterEventQueue::Deliver(*event, *target);
    }
}

void QtConverterAdapter::OnProgress(const TProgressInfo& info) { events_.OnProgress(info); }

void QtConverterAdapter::OnPreviewBitmap(const TPreviewInfo& info) { events_.OnPreviewBitmap(info); }

void QtConverterAdapter::OnTerminate(const TTerminateInfo& info) { events_.OnTerminate(info); }

}  // namespace tessary
