#include "platform/ui/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace tessary {
namespace {
constexpr char kActivate[] = "activate\n";
constexpr char kOpen[] = "open\n";
// A request larger than this is no request of ours.
constexpr qsizetype kMaxRequestBytes = 16 * 1024 * 1024;

// The user's runtime folder: owner-only, as the desktop (or Qt, which makes
// a private one when the desktop sets none) keeps it.
QString RuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(QStringLiteral("tessary-%1").arg(getuid()));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

// The user the process at the other end of a connected local socket runs
// as; -1 when it cannot be told.
long long PeerUser(const QLocalSocket& socket) {
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0) return -1;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
    return static_cast<long long>(credentials.uid);
}

bool SameUser(const QLocalSocket& socket) { return PeerUser(socket) == static_cast<long long>(getuid()); }
}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString name, QString folder, QObject* parent)
    : QObject(parent), name_(std::move(name)), folder_(std::move(folder)) {}

QString SingleInstanceGuard::LockPath() const {
    return QDir(folder_.isEmpty() ? RuntimeFolder() : folder_).filePath(name_ + QStringLiteral(".lock"));
}

QString SingleInstanceGuard::SocketPath() const {
    return QDir(folder_.isEmpty() ? RuntimeFolder() : folder_).filePath(name_ + QStringLiteral(".socket"));
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (server_) server_->close();
}

bool SingleInstanceGuard::TryAcquire() {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(LockPath());
    // The lock lives as long as the process; a lock left by a crashed
    // instance is recognised by its dead process id and taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    // A socket left behind by a crashed instance would block listening.
    const QString socketPath = SocketPath();
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::OnConnection);
    server_->listen(socketPath);
    return true;
}

void SingleInstanceGuard::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only this user's own starts are heard.
        if (!SameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A request may come in pieces: it is gathered until it is whole.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > kMaxRequestBytes || HandleRequest(*buffer)) {
                buffer->clear();
                socket->disconnectFromServer();
            }
        });
    }
}

bool SingleInstanceGuard::HandleRequest(const QByteArray& request) {
    QByteArrayList paths;
    if (request.startsWith(kOpen)) {
        const qsizetype start = qsizetype(sizeof(kOpen) - 1);
        const qsizetype end = request.indexOf("\n\n", start - 1);
        if (end < 0) return false;
        for (const QByteArray& line : request.mid(start, end + 1 - start).split('\n')) {
            if (!line.isEmpty()) paths << QByteArray::fromPercentEncoding(line);
        }
    } else if (!request.startsWith(kActivate)) {
        return request.contains('\n');  // no request of ours: dropped once a line is in
    }
    // The listeners run from the event loop, not inside this socket's
    // handler: they may process events, in which the socket goes away.
    QTimer::singleShot(0, this, [this, paths] {
        if (!paths.isEmpty()) emit pathsHandedOver(paths);
        emit activationRequested();
    });
    return true;
}

// Sends a request to the running instance of this user. A local socket keeps
// what was written for the reader even after this side has closed, so a later
// start may end right after sending. The first instance listens a moment
// after it takes the lock: a start in that moment tries again until the time
// is up.
bool SingleInstanceGuard::Send(const QByteArray& request, int timeoutMs) {
    handOverError_.clear();
    QElapsedTimer timer;
    timer.start();
    const QString path = SocketPath();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(std::max(1, timeoutMs - static_cast<int>(timer.elapsed())))) break;
        if (timer.elapsed() >= timeoutMs) {
            // Qt's own words for a socket file that is gone ("Invalid name")
            // would mislead: the instance is there, it does not listen.
            handOverError_ = QStringLiteral("The running Tessary does not answer at %1.").arg(path);
            return false;
        }
        socket.abort();
        QThread::msleep(50);
    }
    if (!SameUser(socket)) {
        socket.abort();
        handOverError_ = QStringLiteral("The program listening at %1 belongs to another user.").arg(path);
        return false;
    }
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) {
            handOverError_ = QStringLiteral("The running Tessary did not take the request (%1).").arg(socket.errorString());
            return false;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstanceGuard::ActivateRunning(int timeoutMs) { return Send(kActivate, timeoutMs); }

bool SingleInstanceGuard::HandOver(const QStringList& paths, int timeoutMs) {
    QByteArrayList names;
    for (const QString& path : paths) names << QFile::encodeName(path);
    return HandOver(names, timeoutMs);
}

bool SingleInstanceGuard::HandOver(const QByteArrayList& paths, int timeoutMs) {
    if (paths.isEmpty()) return ActivateRunning(timeoutMs);
    QByteArray request(kOpen);
    for (const QByteArray& path : paths) request += path.toPercentEncoding("/") + '\n';
    request += '\n';
    return Send(request, timeoutMs);
}

}  // namespace tessary
