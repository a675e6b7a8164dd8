#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "edit/box_geometry.h"
#include "platform/bitmap.h"

class QSpinBox;
class QToolButton;

namespace tessary {

// A black picture box: the frame given is drawn scaled to fit with its shape
// kept, centred, nearest-neighbour. Optionally it carries a rubber-band
// selection with four floating coordinates in box pixels, eight resize
// handles and the four-way move cursor; dragging it stays inside the box.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);

    // Draws frame into the box (the box keeps only its scaled picture). The
    // mapping then describes where it lies and its scales.
    void SetPicture(const BgrBitmap& frame);
    void ClearPicture();
    // The shape of one stored pixel of the frames given (width over height),
    // 1 for square pixels; frames are drawn at their displayed shape.
    void SetPixelAspect(double pixelAspect);
    const BoxMapping& mapping() const { return mapping_; }
    // What the box shows, box-sized (black around the picture).
    const QImage& image() const { return image_; }

    void SetSelectionEnabled(bool enabled);
    bool selectionEnabled() const { return selectionEnabled_; }
    BoxRect Selection() const { return selection_; }
    // Sets the selection from code; no resizing signal.
    void SetSelection(const BoxRect& selection);

signals:
    // The user moves or resizes the selection (sent for every step of a drag).
    void selectionResizing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What a point of the box grabs: nothing, the inside, or one of the
    // eight handles.
    enum class Grip { None, Move, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
    Grip GripAt(const QPointF& point) const;
    void UpdateCursor(Grip grip);
    BoxRect Dragged(const QPointF& point) const;

    QImage image_;
    BoxMapping mapping_;
    double pixelAspect_ = 1.0;
    bool selectionEnabled_ = false;
    BoxRect selection_;
    Grip dragGrip_ = Grip::None;
    QPointF dragStart_;
    BoxRect dragStartRect_;
};

// A whole-number field with a small button that pops up a track bar over
// the same range.
class TTrackEdit : public QWidget {
    Q_OBJECT
public:
    explicit TTrackEdit(QWidget* parent = nullptr);
    int value() const;
    void setValue(int value);
    void setRange(int minimum, int maximum);
    int maximum() const;
    int minimum() const;
    // Typing changes the value when the field is left or Enter is pressed,
    // not at every keystroke.
    void setKeyboardTracking(bool tracking);
    QSpinBox* spinBox() const { return spin_; }
    // Shows the track bar under the field.
    void PopUpTrackBar();

signals:
    void valueChanged(int value);

private:
    QSpinBox* spin_;
    QToolButton* button_;
};

}  // namespace tessary
