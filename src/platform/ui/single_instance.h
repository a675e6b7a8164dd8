#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace tessary {

// The system-wide lock that keeps one instance of the program running. The
// first instance takes the lock file and listens on a local socket of the
// same name; a later start finds the lock taken, asks the first instance to
// come to the front and ends.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultName = "Brindle_Tessary";

    explicit SingleInstanceGuard(QString name = QString::fromLatin1(kDefaultName),
                                 QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the lock. True when this is the first instance; it then holds the
    // lock for its whole life and listens for later starts.
    bool TryAcquire();
    // From a later start: asks the running instance to activate its window.
    // True when the request was delivered.
    bool ActivateRunning(int timeoutMs = 2000);
    // From a later start with files on its command line: hands the paths
    // (absolute) to the running instance, which adds them and activates its
    // window. True when the running instance has taken them.
    bool HandOver(const QStringList& paths, int timeoutMs = 2000);

    const QString& name() const { return name_; }

signals:
    // A later start asked this instance to raise, restore and activate its
    // main window.
    void activationRequested();
    // A later start handed over these paths (files and folders); sent just
    // before activationRequested.
    void pathsHandedOver(const QStringList& paths);

private:
    void OnConnection();
    // A request is a first line "activate", or "open" followed by one
    // percent-encoded path per line and an empty line. False while it is
    // not complete.
    bool HandleRequest(const QByteArray& request);

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tessary
