/*
 * Makes a QSlider jump to the pressed point and follow the pointer while the left button is held.
 * held_ is set on a left press and cleared on the matching release, which then emits
 * mouseReleased. Other buttons, and moves without such a press, go to QSlider's own handling.
 */
#include "platform/ui/seek_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace tessary {

SeekSlider::SeekSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

int SeekSlider::ValueAt(const QPoint& point) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels only width minus handle width pixels, so the pointer is shifted
    // back by half a handle before mapping. With width 200 and a 20-pixel handle, x = 10 maps to
    // minimum and x = 190 to maximum.
    const int span = width() - handle.width();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), point.x() - handle.width() / 2, span,
                                           option.upsideDown);
}

QPoint SeekSlider::PointForValue(int value) const {
    // The first pixel a press maps to that value (the two mappings round
    // differently, so the one a press uses is searched).
    for (int x = 0; x < width(); ++x) {
        if (ValueAt(QPoint(x, height() / 2)) == value) return QPoint(x, height() / 2);
    }
    // When no pixel maps to the value, the nearer end is used.
    return QPoint(value <= minimum() ? 0 : width() - 1, height() / 2);
}

void SeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    held_ = true;
    setValue(ValueAt(event->position().toPoint()));
    event->accept();
}

void SeekSlider::mouseMoveEvent(QMouseEvent* event) {
    if (held_) {
        setValue(ValueAt(event->position().toPoint()));
        event->accept();
        return;
    }
    QSlider::mouseMoveEvent(event);
}

void SeekSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !held_) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    held_ = false;
    event->accept();
    emit mouseReleased();
}

}  // namespace tessary
