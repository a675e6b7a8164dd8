#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QByteArrayList>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace tessary {

// The lock that keeps one instance of the program running for each user.
// The first instance takes the lock file and listens on a local socket of the
// same name beside it, both in the user's own runtime folder (owner-only);
// a later start of the same user finds the lock taken, asks the first
// instance to come to the front and ends. Each side checks that the other
// runs as the same user before it takes or sends anything.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultName = "Brindle_Tessary";

    // folder: where the lock and the socket lie; empty = the user's runtime
    // folder.
    explicit SingleInstanceGuard(QString name = QString::fromLatin1(kDefaultName), QString folder = {},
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
    // window. True when the running instance has taken them. The paths go
    // as the file system's bytes: a name that is no UTF-8 arrives unchanged.
    bool HandOver(const QByteArrayList& paths, int timeoutMs = 2000);
    bool HandOver(const QStringList& paths, int timeoutMs = 2000);
    // Why the last ActivateRunning or HandOver failed, for the user.
    const QString& HandOverError() const { return handOverError_; }

    const QString& name() const { return name_; }
    // The lock file and the socket.
    QString LockPath() const;
    QString SocketPath() const;

signals:
    // A later start asked this instance to raise, restore and activate its
    // main window.
    void activationRequested();
    // A later start handed over these paths (files and folders); sent just
    // before activationRequested.
    void pathsHandedOver(const QByteArrayList& paths);

private:
    void OnConnection();
    // A request is a first line "activate", or "open" followed by one
    // percent-encoded path per line and an empty line. False while it is
    // not complete.
    bool HandleRequest(const QByteArray& request);
    bool Send(const QByteArray& request, int timeoutMs);

    QString name_;
    QString folder_;
    QString handOverError_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tessary
