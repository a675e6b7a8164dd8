#include "platform/media/converter_qt.h"

#include <QMetaObject>

#include <memory>

namespace tessary {

QtConverterAdapter::QtConverterAdapter(ConverterObserver* target, QObject* parent)
    : QObject(parent), target_(target) {}

QtConverterAdapter::~QtConverterAdapter() = default;

void QtConverterAdapter::SetTarget(ConverterObserver* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

ConverterObserver* QtConverterAdapter::CurrentTarget() {
    std::lock_guard lock(mutex_);
    return target_;
}

void QtConverterAdapter::OnProgress(const TProgressInfo& info) {
    if (progressPending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, info] {
            progressPending_.store(false);
            if (ConverterObserver* target = CurrentTarget()) target->OnProgress(info);
        },
        Qt::QueuedConnection);
}

void QtConverterAdapter::OnPreviewBitmap(const TPreviewInfo& info) {
    if (previewPending_.exchange(true)) return;
    auto copy = std::make_shared<TPreviewInfo>(info);
    QMetaObject::invokeMethod(
        this,
        [this, copy] {
            previewPending_.store(false);
            if (ConverterObserver* target = CurrentTarget()) target->OnPreviewBitmap(*copy);
        },
        Qt::QueuedConnection);
}

void QtConverterAdapter::OnTerminate(const TTerminateInfo& info) {
    QMetaObject::invokeMethod(
        this,
        [this, info] {
            if (ConverterObserver* target = CurrentTarget()) target->OnTerminate(info);
        },
        Qt::QueuedConnection);
}

}  // namespace tessary
