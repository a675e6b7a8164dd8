#pragma once

#include <QSlider>

namespace tessary {

// A seek slider as players have it: pressing the left button anywhere on it
// jumps there, and moving with the button held follows the pointer.
// MouseHeld() tells a value change made by the user's hand from one made by
// the program.
class SeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit SeekSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    bool MouseHeld() const { return held_; }
    // The point a click must hit to choose a value.
    QPoint PointForValue(int value) const;

signals:
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ValueAt(const QPoint& point) const;
    bool held_ = false;
};

}  // namespace tessary
