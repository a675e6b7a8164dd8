// Every caption of every window shows whole at the default font.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "convert/ui/progress_dialog.h"
#include "ui_fixture.h"

namespace tessary::testing {
namespace {

// The captions of a window that do not fit their control, as "name: text".
QStringList ClippedCaptions(QWidget* window) {
    // Gathers one "name: text" entry per clipped caption, so a failure message names every
    // offending control at once.
    QStringList clipped;
    // findChildren searches recursively, so captions inside group boxes and nested layouts are
    // checked too.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QFontMetrics metrics(widget->font());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Empty labels, labels that show a pixmap and rich-text labels are skipped, because
            // measuring their text's advance would not reflect what they draw.
            if (label->text().isEmpty() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText) continue;
            const QRect room = label->contentsRect();
            // A wrapping label fits if the height it needs at its width fits its contents rect. A
            // single-line label must fit the width, and the font height may exceed the rect height
            // by up to 2 pixels.
            const bool fits = label->wordWrap()
                                  ? label->heightForWidth(room.width()) <= room.height()
                                  : metrics.horizontalAdvance(label->text()) <= room.width() &&
                                        metrics.height() <= room.height() + 2;
            if (!fits) clipped << label->objectName() + QStringLiteral(": ") + label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            if (button->text().isEmpty()) continue;
            // An icon costs its width plus 4 pixels. For example, a 16-pixel icon adds 20.
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            // The measure is text advance + icon + 10 pixels against the button width. For
            // example, 60 px of text with a 16 px icon needs 60 + 20 + 10 = 90 px.
            if (metrics.horizontalAdvance(button->text()) + icon + 2 * (4 + 1) > button->width()) {
                clipped << button->objectName() + QStringLiteral(": ") + button->text();
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // Check boxes are judged by their own size hint, which covers the indicator as well as
            // the text.
            if (box->sizeHint().width() > box->width()) clipped << box->objectName() + QStringLiteral(": ") + box->text();
        }
    }
    return clipped;
}

TEST_F(WindowTest, NoCaptionOfAnyWindowIsCut) {
    AddFiles({Media().video});
    Repaint();
    // ClippedCaptions runs a second time only to build the failure message.
    EXPECT_TRUE(ClippedCaptions(form.get()).isEmpty()) << ClippedCaptions(form.get()).join(", ").toStdString();
    // Each secondary window is shown before it is measured and hidden again, so the next window is
    // checked on its own.
    settings->show();
    EXPECT_TRUE(ClippedCaptions(settings).isEmpty()) << ClippedCaptions(settings).join(", ").toStdString();
    settings->hide();
    saveProfile->show();
    EXPECT_TRUE(ClippedCaptions(saveProfile).isEmpty()) << ClippedCaptions(saveProfile).join(", ").toStdString();
    saveProfile->hide();
    ProgressDialog convert(*form, form->converter(), form->runState(), form.get());
    // The clip label gets a sample caption so its size is judged against text of a real length.
    convert.clipLabel->setText(QStringLiteral("Current Clip [1/1]:"));
    EXPECT_TRUE(ClippedCaptions(&convert).isEmpty()) << ClippedCaptions(&convert).join(", ").toStdString();
}

}  // namespace
}  // namespace tessary::testing
