#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "platform/system/power.h"

namespace tessary {
namespace {

class LogindPower final : public SystemPower {
public:
    void Reboot() override { Call(QStringLiteral("Reboot")); }
    void PowerOff() override { Call(QStringLiteral("PowerOff")); }

private:
    static void Call(const QString& method) {
        // logind checks the caller's right to do this (polkit); "interactive"
        // lets it ask the user for it when needed.
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), method);
        message << true;
        QDBusConnection::systemBus().asyncCall(message);
    }
};

}  // namespace

std::unique_ptr<SystemPower> MakeLogindPower() { return std::make_unique<LogindPower>(); }

}  // namespace tessary
