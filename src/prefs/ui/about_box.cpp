/*
 * Builds the fixed-layout About dialog: a logo from the program folder if it loads, the name, the
 * version from kProgramVersion, and two link labels for the support address and vendor host read
 * from Settings. LinkLabel recolours itself through its palette when the pointer enters or leaves,
 * and runs onClick on a left-button release inside it. The dialog's click handlers pass the label
 * text to the shell, with "mailto:" in front of the mail address. ShowCentred positions the box,
 * then runs it modally.
 */
#include "prefs/ui/about_box.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <functional>

#include "core/settings.h"
#include "platform/ui/desktop.h"
#include "prefs/update_logic.h"
#include "platform/program_folder.h"

namespace tessary {
namespace {
// Hover and normal text colours; the constructor starts with the normal one.
const QColor kLinkHover(185, 207, 252);
const QColor kLinkNormal(115, 137, 202);
}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    Paint(kLinkNormal);
}

// Reads back the palette's WindowText, the colour Paint last set unless the palette was changed
// elsewhere.
QColor LinkLabel::colour() const { return palette().color(QPalette::WindowText); }

void LinkLabel::Paint(const QColor& colour) {
    // The palette is copied and only WindowText changes, so other colour roles stay as they were.
    QPalette look = palette();
    look.setColor(QPalette::WindowText, colour);
    setPalette(look);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    Paint(kLinkHover);
}

void LinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    Paint(kLinkNormal);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the label counts, so pressing and dragging off does
    // nothing; an empty onClick is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    setFixedSize(360, 230);

    auto* logo = new QLabel(this);
    logo->setGeometry(24, 24, 64, 64);
    const QPixmap picture(QString::fromStdString(InProgramFolder("data/pictures/tessary_64.png").string()));
    // A missing or unreadable picture leaves the logo label empty.
    if (!picture.isNull()) logo->setPixmap(picture);

    auto* name = new QLabel(QStringLiteral("Tessary"), this);
    name->setGeometry(108, 26, 220, 30);
    QFont big = name->font();
    // Six points above the default size, and bold.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    name->setFont(big);

    Label_version = new QLabel(QStringLiteral("Version"), this);
    Label_version->setObjectName(QStringLiteral("Label_version"));
    Label_version->setGeometry(108, 62, 54, 22);
    ver = new QLabel(QString::fromLatin1(kProgramVersion), this);
    ver->setObjectName(QStringLiteral("ver"));
    ver->setGeometry(164, 62, 60, 22);

    const Settings settings;
    // Settings are read once when the box is built, so later changes show only in a new box.
    Label_mail = new LinkLabel(QString::fromStdString(settings.SupportAddress()), this);
    Label_mail->setObjectName(QStringLiteral("Label_mail"));
    Label_mail->setGeometry(108, 104, 240, 22);
    Label_web = new LinkLabel(QString::fromStdString(settings.VendorHost()), this);
    Label_web->setObjectName(QStringLiteral("Label_web"));
    Label_web->setGeometry(108, 130, 240, 22);
    Label_mail->onClick = [this] { Label_mailClick(); };
    Label_web->onClick = [this] { Label_webClick(); };

    Button_ok = new QPushButton(QStringLiteral("OK"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setGeometry(264, 184, 80, 28);
    // As the default button, Enter presses "OK".
    Button_ok->setDefault(true);
    connect(Button_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::ShowCentred() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Worked: a 1920 by 1080 screen and the 360 by 230 box give x = 960 - 180 = 780 and y =
        // 540 - 115 = 425. Without a primary screen the box keeps its position.
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    exec();
}

void AboutBox::Label_mailClick() { OpenWithShell(QStringLiteral("mailto:") + Label_mail->text()); }

void AboutBox::Label_webClick() { OpenWithShell(Label_web->text()); }

}  // namespace tessary
