/*
 * The splash dialog hands every timer tick and mouse button to its SplashFade, applies the opacity
 * the fade returns to the window, and then calls Sync so the two Qt timers run exactly when the
 * fade asks. The 30 ms step timer moves the opacity and the 2000 ms hold timer ends the hold. When
 * the fade requests closing, both timers stop and the dialog is accepted.
 */
#include "app/ui/logo_flash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "profiles/ui/pictures.h"

namespace tessary {

LogoFlash::LogoFlash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("logo_flash"));
    setFixedSize(450, 227);
    stepTimer = new QTimer(this);
    stepTimer->setInterval(30);
    holdTimer = new QTimer(this);
    holdTimer->setInterval(2000);
    connect(stepTimer, &QTimer::timeout, this, &LogoFlash::OnStepTimer);
    connect(holdTimer, &QTimer::timeout, this, &LogoFlash::OnHoldTimer);
}

void LogoFlash::CentreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Example: on a 1920-pixel-wide screen at x 0, the 450-pixel dialog goes to 0 + 960 - 225
        // = 735.
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
    }
}

void LogoFlash::Sync() {
    // A timer switched on anew starts a fresh interval, as the fade expects.
    if (fade_.stepTimerOn() != stepTimer->isActive()) fade_.stepTimerOn() ? stepTimer->start() : stepTimer->stop();
    if (fade_.holdTimerOn() != holdTimer->isActive()) fade_.holdTimerOn() ? holdTimer->start() : holdTimer->stop();
}

void LogoFlash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fade_.OnShow();
    // The window starts invisible, so the first step tick fades it in from nothing.
    setWindowOpacity(0.0);
    Sync();
}

void LogoFlash::OnStepTimer() {
    const int opacity = fade_.OnStepTick();
    // The fade works in 0–255, so 128 gives about half opacity.
    setWindowOpacity(opacity / 255.0);
    Sync();
    if (fade_.closeRequested()) {
        // Both timers stop before accept, so no tick reaches a closed dialog.
        stepTimer->stop();
        holdTimer->stop();
        accept();
    }
}

void LogoFlash::OnHoldTimer() {
    fade_.OnHoldTick();
    Sync();
}

void LogoFlash::MouseButton() {
    fade_.OnMouseButton();
    // A negative value means the button leaves the opacity where it is.
    if (fade_.immediateOpacity() >= 0) setWindowOpacity(fade_.immediateOpacity() / 255.0);
    Sync();
}

void LogoFlash::mousePressEvent(QMouseEvent*) { MouseButton(); }
void LogoFlash::mouseReleaseEvent(QMouseEvent*) { MouseButton(); }

void LogoFlash::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    // The picture is looked up on every paint; a missing file gives a null pixmap and the fallback
    // below.
    const QPixmap picture = ProgramPicture(QStringLiteral("splash.png"));
    if (!picture.isNull()) {
        canvas.drawPixmap(rect(), picture);
        return;
    }
    // Without the picture the splash shows the program's name.
    canvas.fillRect(rect(), QColor(30, 62, 98));
    QFont font = canvas.font();
    font.setPixelSize(44);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(QColor(248, 248, 248));
    canvas.drawText(rect(), Qt::AlignCenter, QStringLiteral("Tessary"));
}

}  // namespace tessary
