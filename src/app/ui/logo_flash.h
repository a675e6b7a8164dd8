#pragma once

#include <QDialog>
#include <QTimer>

#include "app/splash_fade.h"

namespace tessary {

// The splash: a borderless 450 x 227 picture centred on the screen that
// fades in, holds and fades out, then closes itself. Shown modally once at
// start-up.
class Tlogo_flash : public QDialog {
    Q_OBJECT
public:
    explicit Tlogo_flash(QWidget* parent = nullptr);

    QTimer* Timer1 = nullptr;  // step, 30 ms
    QTimer* Timer2 = nullptr;  // hold, 2000 ms
    const SplashFade& fade() const { return fade_; }

    void CentreOnScreen();
    void Timer1Timer();
    void Timer2Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Sync();
    void MouseButton();

    SplashFade fade_;
};

}  // namespace tessary
