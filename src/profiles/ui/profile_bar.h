#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tessary {

// The profile bar: a 488 x 21 area showing the name and the category icon of
// the last chosen profile on one of three bands of the picture profile_bak
// (normal, hover, pressed). The window decides the look; the bar only draws
// and reports the pointer.
class TProfileBar : public QWidget {
    Q_OBJECT
public:
    enum class Look { Normal = 0, Hover = 1, Pressed = 2 };

    explicit TProfileBar(QWidget* parent = nullptr);

    void SetLook(Look look);
    Look look() const { return look_; }
    // Caption (with every "&" removed) and category (1..3) drawn on the bar.
    void SetProfile(const QString& caption, int category);
    const QString& caption() const { return caption_; }
    int category() const { return category_; }

signals:
    void mouseEntered();
    void mouseLeft();
    void mousePressed(Qt::MouseButton button);
    void mouseReleased(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Look look_ = Look::Normal;
    QString caption_;
    int category_ = 0;
};

}  // namespace tessary
