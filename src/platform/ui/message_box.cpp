/*
 * Puts every modal message box behind one replaceable service. ShowMessage forwards to
 * MessageBoxes(), which returns an installed service or the QMessageBox-based default. The default
 * maps the kind to an icon and the button choice to standard buttons. It shows the text as plain
 * text and turns the box's result back into a MessageAnswer.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace tessary {
namespace {

class QtMessageBoxService final : public MessageBoxService {
public:
    MessageAnswer Show(QWidget* parent, MessageKind kind, const QString& text,
                       MessageButtons buttons) override {
        QMessageBox::Icon icon = QMessageBox::Information;
        switch (kind) {
            case MessageKind::Information: icon = QMessageBox::Information; break;
            case MessageKind::Warning: icon = QMessageBox::Warning; break;
            case MessageKind::Error: icon = QMessageBox::Critical; break;
            case MessageKind::Question: icon = QMessageBox::Question; break;
        }
        // MessageButtons::Ok keeps this start value; the two other choices replace it.
        QMessageBox::StandardButtons set = QMessageBox::Ok;
        if (buttons == MessageButtons::OkCancel) set = QMessageBox::Ok | QMessageBox::Cancel;
        if (buttons == MessageButtons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
        // The title falls back to "Tessary" when the application has no display name set.
        const QString title =
            QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Tessary")
                                                             : QApplication::applicationDisplayName();
        QMessageBox box(icon, title, text, set, parent);
        // Texts may hold what others chose (file names, a server's
        // announcement): shown as they are, never as markup with links.
        box.setTextFormat(Qt::PlainText);
        // Cancel, Yes and No map straight to their answers; Ok and any other result fall through
        // to the checks below.
        switch (box.exec()) {
            case QMessageBox::Cancel: return MessageAnswer::Cancel;
            case QMessageBox::Yes: return MessageAnswer::Yes;
            case QMessageBox::No: return MessageAnswer::No;
            default: break;
        }
        // Closing the box with Escape or the title bar counts as the safe answer.
        if (buttons == MessageButtons::OkCancel && box.clickedButton() == nullptr) return MessageAnswer::Cancel;
        // Ok is returned when a button was clicked, or when the box offered Ok alone.
        if (buttons == MessageButtons::YesNo && box.clickedButton() == nullptr) return MessageAnswer::No;
        return MessageAnswer::Ok;
    }
};

QtMessageBoxService& QtService() {
    static QtMessageBoxService service;
    return service;
}
MessageBoxService* g_service = nullptr;  // UI thread only

}  // namespace

// A null g_service, as at start or after SetMessageBoxService(nullptr), selects the QMessageBox
// service.
MessageBoxService& MessageBoxes() { return g_service ? *g_service : QtService(); }

void SetMessageBoxService(MessageBoxService* service) { g_service = service; }

MessageAnswer ShowMessage(QWidget* parent, MessageKind kind, const QString& text, MessageButtons buttons) {
    return MessageBoxes().Show(parent, kind, text, buttons);
}

}  // namespace tessary
