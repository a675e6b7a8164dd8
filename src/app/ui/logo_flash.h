#pragma once

#include <QDialog>
#include <QTimer>

#include "app/splash_fade.h"

namespace tessary {

// The splash: a borderless 450 x 227 picture centred on the screen that
// fades in, holds and fades out, then closes itself. Shown modally once at
// start-up.
class LogoFlash : public QDialog {
    Q_OBJECT
public:
    explicit LogoFlash(QWidget* parent = nullptr);

    QTimer* stepTimer = nullptr;  // step, 30 ms
    QTimer* holdTimer = nullptr;  // hold, 2000 ms
    const SplashFade& fade() const { return fade_; }

    void CentreOnScreen();
    void OnStepTimer();
    void OnHoldTimer();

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
