#include "prefs/ui/update_check.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>

#include "core/settings.h"
#include "platform/program_folder.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "prefs/ui/preferences_dialog.h"
#include "prefs/ui/update_dialog.h"
#include "prefs/ui/http_fetch.h"
#include "prefs/signature.h"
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

UpdateCheck::UpdateCheck(PreferencesDialog& preferences, UpdateDialog& update, QWidget* owner)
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
    const QString unavailable = QStringLiteral("Server is unavailable, please try again later!");

    std::optional<QByteArray> text;
    std::optional<QByteArray> signature;
    {
        HttpFetch http(update_.ProgramName.toUtf8());
        const QString address = DescriptionAddress();
        text = http.Fetch(QUrl(address), kDescriptionMaxBytes);
        if (text) signature = http.Fetch(QUrl(address + QStringLiteral(".sig")), kSignatureBytes);
    }
    if (!text) {
        busy.End();
        if (asked) {
            ShowMessage(parent, MessageKind::Error,
                        QStringLiteral("Can not updating, please check your network connection!"));
        }
        return;
    }
    // Only the vendor's own description counts: signed with the key of the
    // settings. Without a usable key nothing verifies.
    const std::string descriptionText = text->toStdString();
    const std::string signatureBytes = signature ? signature->toStdString() : std::string();
    if (!signature || !VerifySignature(descriptionText, signatureBytes, Settings().UpdateKey())) {
        busy.End();
        ShowMessage(parent, MessageKind::Warning, unavailable);
        return;
    }

    const UpdateDescription description = ParseUpdateDescription(descriptionText);
    if (ParseVersion(kProgramVersion) >= description.version) {
        busy.End();
        if (asked) ShowMessage(parent, MessageKind::Information, QStringLiteral("No updates available now!"));
        return;
    }
    if (!description.hasDownload) return;

    // A page to open must be a web page; a download needs files, each with
    // its size and digest.
    const bool usable = description.link ? IsWebAddress(*description.link)
                                         : !description.addresses.empty() &&
                                               description.files.size() == description.addresses.size();
    if (!usable) {
        busy.End();
        ShowMessage(parent, MessageKind::Warning, unavailable);
        return;
    }

    busy.End();
    const QString announcement = QString::fromStdString(description.announcement);
    if (!description.link && !ProgramFolderWritable()) {
        // An installed copy that its user cannot write is updated by the
        // system, not by itself: it says so and downloads nothing.
        ShowMessage(parent, MessageKind::Information, announcement + PackagedUpdateNote());
        return;
    }
    if (ShowMessage(parent, MessageKind::Information, announcement, MessageButtons::OkCancel) != MessageAnswer::Ok) {
        return;
    }
    if (description.link) {
        OpenWithShell(QString::fromStdString(*description.link));
        return;
    }
    update_.SetDownloads(descriptionText, signatureBytes);
    update_.exec();
}

QString UpdateCheck::PackagedUpdateNote() {
    const Settings settings;
    return QStringLiteral(
               "\nThis copy of Tessary is installed for every user of this computer and cannot update itself. "
               "The new version comes with your system's software updates (the package manager), "
               "or from the vendor's page: %1")
        .arg(QString::fromStdString(settings.VendorHost() + settings.ProductPath()));
}

}  // namespace tessary
