/*
 * Draws the profile bar: the look picks one 21-pixel band of profile_bak.png, or a plain colour
 * when that picture is missing, and the caption goes on top, with an icon for categories 1 to 3.
 * Mouse events are only passed on as signals, and the window sets the look.
 */
#include "profiles/ui/profile_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "profiles/ui/pictures.h"

namespace tessary {
namespace {
constexpr int kBandHeight = 21;
}

TProfileBar::TProfileBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile_bar"));
    setFixedSize(488, kBandHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TProfileBar::SetLook(Look look) {
    look_ = look;
    update();
}

void TProfileBar::SetProfile(const QString& caption, int category) {
    caption_ = caption;
    caption_.remove(QLatin1Char('&'));
    category_ = category;
    update();
}

void TProfileBar::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    const QPixmap bands = ProgramPicture(QStringLiteral("profile_bak.png"));
    const int band = static_cast<int>(look_);
    if (!bands.isNull()) {
        // The bands are stacked top to bottom, so look Hover (1) reads source rows 21 to 41.
        canvas.drawPixmap(QRect(0, 0, 489, kBandHeight), bands, QRect(0, band * kBandHeight, 489, kBandHeight));
    } else {
        // Without the band picture the bar keeps the three looks in plain
        // colours of the window's scheme.
        static const QColor kBands[3] = {QColor(52, 84, 120), QColor(40, 118, 212), QColor(30, 62, 98)};
        canvas.fillRect(rect(), kBands[band]);
    }
    QFont font = canvas.font();
    font.setPixelSize(12);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(QColor(248, 248, 248));
    // The baseline sits 3 pixels plus the font ascent below the top, and the text starts at x 25,
    // leaving room for the icon at x 5.
    canvas.drawText(QPoint(25, 3 + canvas.fontMetrics().ascent()), caption_);
    if (category_ >= 1 && category_ <= 3) {
        const QPixmap icon =
            ProgramPicture(QStringLiteral("imagelist3_%1.png").arg(category_ - 1));
        if (!icon.isNull()) canvas.drawPixmap(5, 2, icon);
    }
}

void TProfileBar::enterEvent(QEnterEvent*) { emit mouseEntered(); }
void TProfileBar::leaveEvent(QEvent*) { emit mouseLeft(); }
void TProfileBar::mousePressEvent(QMouseEvent* event) { emit mousePressed(event->button()); }
void TProfileBar::mouseReleaseEvent(QMouseEvent* event) { emit mouseReleased(event->button()); }

}  // namespace tessary
