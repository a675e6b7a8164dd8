/*
 * Implements two widgets. TPictureBox keeps a box-sized QImage: SetPicture scales a BGR frame into
 * it through nearest-index maps placed by BoxMapping, and paintEvent draws that image, plus the
 * selection and eight handles when selection is enabled. The mouse handlers share dragGrip_,
 * dragStart_ and dragStartRect_: a press records the grip under the cursor together with the start
 * point and rectangle, each move rebuilds the rectangle from that start through Dragged and emits
 * selectionResizing, and a release ends the drag. TTrackEdit forwards its value calls to a
 * QSpinBox and pops up a slider that writes into it.
 */
#include "edit/ui/picture_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

constexpr double kHandleHalf = 3;    // half the side of a drawn handle
constexpr double kGripReach = 4;     // how near a handle the mouse grabs it
constexpr double kMinimumSide = 2;   // the smallest selection a drag leaves

}  // namespace

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background first; paintEvent paints the image or a black fill itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events also arrive with no button held, so the cursor can change over handles before a
    // drag.
    setMouseTracking(true);
}

void TPictureBox::SetPicture(const BgrBitmap& frame) {
    // The mapping is rebuilt on every call from the current box size, the frame size and the pixel
    // aspect.
    mapping_ = BoxMapping::For(width(), height(), frame.width(), frame.height(), pixelAspect_);
    // The image is reallocated only when the box size changed; otherwise it is reused and cleared
    // to black.
    if (image_.size() != size()) image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::black);
    const PixelRect& p = mapping_.picture;
    if (!frame.empty() && p.width() > 0 && p.height() > 0) {
        // columns[x] and lines[y] are the source column and line drawn at target x and y of the
        // picture rectangle.
        const std::vector<int> columns = NearestIndexMap(frame.width(), p.width());
        const std::vector<int> lines = NearestIndexMap(frame.height(), p.height());
        for (int y = 0; y < p.height(); ++y) {
            const std::uint8_t* source = frame.Line(lines[static_cast<std::size_t>(y)]);
            auto* target = reinterpret_cast<QRgb*>(image_.scanLine(p.top + y)) + p.left;
            for (int x = 0; x < p.width(); ++x) {
                const std::uint8_t* pixel = source + 3 * columns[static_cast<std::size_t>(x)];
                // Source pixels are 3 bytes in blue, green, red order, so bytes 2, 1 and 0 give
                // qRgb its red, green and blue.
                target[x] = qRgb(pixel[2], pixel[1], pixel[0]);
            }
        }
    }
    update();
}

void TPictureBox::SetPixelAspect(double pixelAspect) {
    // NaN, infinity, zero or a negative value falls back to square pixels.
    pixelAspect_ = std::isfinite(pixelAspect) && pixelAspect > 0 ? pixelAspect : 1.0;
}

void TPictureBox::ClearPicture() {
    mapping_ = BoxMapping::For(width(), height(), 0, 0);
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::black);
    update();
}

void TPictureBox::SetSelectionEnabled(bool enabled) {
    selectionEnabled_ = enabled;
    // Otherwise a resize or move cursor set over a handle would stay after selection is turned
    // off.
    if (!enabled) unsetCursor();
    update();
}

void TPictureBox::SetSelection(const BoxRect& selection) {
    selection_ = selection;
    update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_.isNull()) painter.fillRect(rect(), Qt::black);
    else painter.drawImage(0, 0, image_);
    if (!selectionEnabled_) return;
    const QRectF frame(QPointF(selection_.left, selection_.top), QPointF(selection_.right, selection_.bottom));
    // A light dashed line over a dark one shows on any picture.
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    // The rectangle is shrunk by one so that the edges fall on the last covered pixels: a
    // selection from 10 to 50 draws them at 10 and 49.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    QPen dashes(QColor(255, 255, 255), 1, Qt::DashLine);
    painter.setPen(dashes);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    painter.setBrush(QColor(255, 255, 255));
    // Handle centres sit on the drawn edges and their midpoints; the centre pair is skipped below,
    // which leaves eight handles.
    const double xs[3] = {selection_.left, (selection_.left + selection_.right) / 2, selection_.right - 1};
    const double ys[3] = {selection_.top, (selection_.top + selection_.bottom) / 2, selection_.bottom - 1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1) continue;
            painter.drawRect(QRectF(xs[i] - kHandleHalf, ys[j] - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf));
        }
    }
}

// Corners are tested before edges, and an edge grabs only near its midpoint. With a selection from
// 10 to 50 across and 20 to 60 down, the point (12, 41) is near the left edge and the middle
// height 40, so it gives Left, while (12, 30) misses every handle and gives Move because it lies
// inside.
TPictureBox::Grip TPictureBox::GripAt(const QPointF& point) const {
    const BoxRect& s = selection_;
    const double middleX = (s.left + s.right) / 2;
    const double middleY = (s.top + s.bottom) / 2;
    auto near = [&](double a, double b) { return std::abs(a - b) <= kGripReach; };
    const bool left = near(point.x(), s.left);
    const bool right = near(point.x(), s.right);
    const bool top = near(point.y(), s.top);
    const bool bottom = near(point.y(), s.bottom);
    if (left && top) return Grip::TopLeft;
    if (right && top) return Grip::TopRight;
    if (left && bottom) return Grip::BottomLeft;
    if (right && bottom) return Grip::BottomRight;
    if (left && near(point.y(), middleY)) return Grip::Left;
    if (right && near(point.y(), middleY)) return Grip::Right;
    if (top && near(point.x(), middleX)) return Grip::Top;
    if (bottom && near(point.x(), middleX)) return Grip::Bottom;
    if (point.x() >= s.left && point.x() <= s.right && point.y() >= s.top && point.y() <= s.bottom) {
        return Grip::Move;
    }
    return Grip::None;
}

void TPictureBox::UpdateCursor(Grip grip) {
    switch (grip) {
    case Grip::None: unsetCursor(); break;
    case Grip::Move: setCursor(Qt::SizeAllCursor); break;
    case Grip::Left:
    case Grip::Right: setCursor(Qt::SizeHorCursor); break;
    case Grip::Top:
    case Grip::Bottom: setCursor(Qt::SizeVerCursor); break;
    case Grip::TopLeft:
    case Grip::BottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case Grip::TopRight:
    case Grip::BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    }
}

// Works from the rectangle and point recorded at the press and the total offset since then, so
// clamping at a border never builds up error over many moves.
BoxRect TPictureBox::Dragged(const QPointF& point) const {
    const double dx = point.x() - dragStart_.x();
    const double dy = point.y() - dragStart_.y();
    const double boxWidth = width();
    const double boxHeight = height();
    BoxRect r = dragStartRect_;
    if (dragGrip_ == Grip::Move) {
        const double w = r.width();
        const double h = r.height();
        // The size is kept and the left edge is held in [0, box width - w]: with a box 280 wide, a
        // selection 100 wide dragged to left 200 stops at 180, right 280. The max with 0 keeps
        // std::clamp's lower bound no greater than its upper one when the selection is wider than
        // the box.
        r.left = std::clamp(r.left + dx, 0.0, std::max(0.0, boxWidth - w));
        r.top = std::clamp(r.top + dy, 0.0, std::max(0.0, boxHeight - h));
        r.right = r.left + w;
        r.bottom = r.top + h;
        return r;
    }
    const bool left = dragGrip_ == Grip::Left || dragGrip_ == Grip::TopLeft || dragGrip_ == Grip::BottomLeft;
    const bool right = dragGrip_ == Grip::Right || dragGrip_ == Grip::TopRight || dragGrip_ == Grip::BottomRight;
    const bool top = dragGrip_ == Grip::Top || dragGrip_ == Grip::TopLeft || dragGrip_ == Grip::TopRight;
    const bool bottom = dragGrip_ == Grip::Bottom || dragGrip_ == Grip::BottomLeft || dragGrip_ == Grip::BottomRight;
    // Each moved edge stays inside the box and at least kMinimumSide from the opposite edge: with
    // left 10 and right 50, dragging left by 45 stops it at 48. The max and min keep the clamp
    // bounds ordered for a selection already narrower than that.
    if (left) r.left = std::clamp(r.left + dx, 0.0, std::max(0.0, r.right - kMinimumSide));
    if (right) r.right = std::clamp(r.right + dx, std::min(boxWidth, r.left + kMinimumSide), boxWidth);
    if (top) r.top = std::clamp(r.top + dy, 0.0, std::max(0.0, r.bottom - kMinimumSide));
    if (bottom) r.bottom = std::clamp(r.bottom + dy, std::min(boxHeight, r.top + kMinimumSide), boxHeight);
    return r;
}

void TPictureBox::mousePressEvent(QMouseEvent* event) {
    // Another button, or any press while selection is off, goes to the default handling and leaves
    // the drag state alone.
    if (!selectionEnabled_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press away from the selection records None, so the moves that follow only update the
    // cursor.
    dragGrip_ = GripAt(event->position());
    dragStart_ = event->position();
    dragStartRect_ = selection_;
    UpdateCursor(dragGrip_);
}

void TPictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (!selectionEnabled_) return;
    if (dragGrip_ == Grip::None) {
        UpdateCursor(GripAt(event->position()));
        return;
    }
    const BoxRect moved = Dragged(event->position());
    // A step that changes nothing, such as one clamped at a border, neither repaints nor signals.
    if (moved == selection_) return;
    selection_ = moved;
    update();
    emit selectionResizing();
}

void TPictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing a different button does not end a left-button drag.
    if (dragGrip_ != Grip::None && event->button() == Qt::LeftButton) {
        dragGrip_ = Grip::None;
        UpdateCursor(GripAt(event->position()));
    }
}

// ---- TTrackEdit ----

TTrackEdit::TTrackEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    spin_ = new QSpinBox(this);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    button_ = new QToolButton(this);
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setFixedWidth(16);
    // The spin box takes all the width left beside the 16-pixel button.
    layout->addWidget(spin_, 1);
    layout->addWidget(button_);
    // The spin box's changes, including those made from the track bar, come out as this widget's
    // valueChanged.
    connect(spin_, &QSpinBox::valueChanged, this, &TTrackEdit::valueChanged);
    connect(button_, &QToolButton::clicked, this, &TTrackEdit::PopUpTrackBar);
}

int TTrackEdit::value() const { return spin_->value(); }
void TTrackEdit::setValue(int value) { spin_->setValue(value); }
void TTrackEdit::setRange(int minimum, int maximum) { spin_->setRange(minimum, maximum); }
int TTrackEdit::maximum() const { return spin_->maximum(); }
int TTrackEdit::minimum() const { return spin_->minimum(); }
void TTrackEdit::setKeyboardTracking(bool tracking) { spin_->setKeyboardTracking(tracking); }

void TTrackEdit::PopUpTrackBar() {
    // A Qt::Popup frame closes on a click outside it and is then deleted, so each press of the
    // button builds a fresh one.
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::Box);
    auto* layout = new QHBoxLayout(popup);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* track = new QSlider(Qt::Horizontal, popup);
    // Range and value are copied when the bar opens; changes made to the spin box afterwards are
    // not shown on an open bar.
    track->setRange(spin_->minimum(), spin_->maximum());
    track->setValue(spin_->value());
    layout->addWidget(track);
    // Dragging the bar changes the field as the drag goes.
    connect(track, &QSlider::valueChanged, spin_, &QSpinBox::setValue);
    // At least 160 pixels wide, placed just under the field's lower-left corner in screen
    // coordinates.
    popup->resize(std::max(width(), 160), 28);
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

}  // namespace tessary
