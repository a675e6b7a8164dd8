#include "app/ui/logo_flash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "profiles/ui/pictures.h"

namespace tessary {

Tlogo_flash::Tlogo_flash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("logo_flash"));
    setFixedSize(450, 227);
    Timer1 = new QTimer(this);
    Timer1->setInterval(30);
    Timer2 = new QTimer(this);
    Timer2->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &Tlogo_flash::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &Tlogo_flash::Timer2Timer);
}

void Tlogo_flash::CentreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
    }
}

void Tlogo_flash::Sync() {
    // A timer switched on anew starts a fresh interval, as the fade expects.
    if (fade_.stepTimerOn() != Timer1->isActive()) fade_.stepTimerOn() ? Timer1->start() : Timer1->stop();
    if (fade_.holdTimerOn() != Timer2->isActive()) fade_.holdTimerOn() ? Timer2->start() : Timer2->stop();
}

void Tlogo_flash::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fade_.OnShow();
    setWindowOpacity(0.0);
    Sync();
}

void Tlogo_flash::Timer1Timer() {
    const int opacity = fade_.OnStepTick();
    setWindowOpacity(opacity / 255.0);
    Sync();
    if (fade_.closeRequested()) {
        Timer1->stop();
        Timer2->stop();
        accept();
    }
}

void Tlogo_flash::Timer2Timer() {
    fade_.OnHoldTick();
    Sync();
}

void Tlogo_flash::MouseButton() {
    fade_.OnMouseButton();
    if (fade_.immediateOpacity() >= 0) setWindowOpacity(fade_.immediateOpacity() / 255.0);
    Sync();
}

void Tlogo_flash::mousePressEvent(QMouseEvent*) { MouseButton(); }
void Tlogo_flash::mouseReleaseEvent(QMouseEvent*) { MouseButton(); }

void Tlogo_flash::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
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
