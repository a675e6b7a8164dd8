#include "prefs/ui/update_check.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>

#include "core/settings.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "prefs/ui/TForm_Preferences.h"
#include "prefs/ui/TForm_Update.h"
#include "prefs/ui/http_fetch.h"
#include "prefs/update_logic.h"

namespace tessary {
namespace {

// The busy pointer and the disabled "Update Now" of one check; both come back
// at the end whatever way the check ends.
class BusyCheck {
public:
    explicit BusyCheck(QPushButton* button) : button_(button) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        button_->setEnabled(false);
    }
    ~BusyCheck() { End(); }
    void End() {
        if (ended_) return;
        ended_ = true;
        button_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }

private:
    QPushButton* button_;
    bool ended_ = false;
};

}  // namespace

UpdateCheck::UpdateCheck(TForm_Preferences& preferences, TForm_Update& update, QWidget* owner)
    : preferences_(preferences), update_(update), owner_(owner) {
    QObject::connect(preferences_.Button_now, &QPushButton::clicked, preferences_.Button_now,
                     [this] { Button_nowClick(); });
}

QString UpdateCheck::DescriptionAddress() {
    const Settings settings;
    return QString::fromStdString(settings.VendorHost() + settings.UpdatePath());
}

void UpdateCheck::AutomaticCheck(const std::string& today) {
    Settings settings;
    if (CountDayOfUse(settings, today, preferences_.UpdateInterval()) && preferences_.UpdateOn()) {
        Button_nowClick();
    }
}

void UpdateCheck::Button_nowClick() {
    BusyCheck busy(preferences_.Button_now);
    // Some messages are only for a user who asked: the automatic check runs
    // with the preferences hidden.
    const bool asked = preferences_.isVisible();
    QWidget* parent = asked ? static_cast<QWidget*>(&preferences_) : owner_;

    std::optional<QByteArray> text;
    {
        HttpFetch http(update_.ProgramName.toUtf8());
        text = http.Fetch(QUrl(DescriptionAddress()), kDescriptionMaxBytes);
    }
    if (!text) {
        busy.End();
        if (asked) {
            ShowMessage(parent, MessageKind::Error,
                        QStringLiteral("Can not updating, please check your network connection!"));
        }
        return;
    }

    const UpdateDescription description = ParseUpdateDescription(text->toStdString());
    if (ParseVersion(kProgramVersion) >= description.version) {
        busy.End();
        if (asked) ShowMessage(parent, MessageKind::Information, QStringLiteral("No updates available now!"));
        return;
    }
    if (!description.hasDownload) return;

    // A page to open must be a web page; a download needs files.
    const bool usable = description.link ? IsWebAddress(*description.link) : !description.addresses.empty();
    if (!usable) {
        busy.End();
        ShowMessage(parent, MessageKind::Warning, QStringLiteral("Server is unavailable, please try again later!"));
        return;
    }

    busy.End();
    if (ShowMessage(parent, MessageKind::Information, QString::fromStdString(description.announcement),
                    MessageButtons::OkCancel) != MessageAnswer::Ok) {
        return;
    }
    if (description.link) {
        OpenWithShell(QString::fromStdString(*description.link));
        return;
    }
    update_.SetDownloads(description.addresses, description.targets);
    update_.exec();
}

}  // namespace tessary
