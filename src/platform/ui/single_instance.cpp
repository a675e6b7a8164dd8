#include "platform/ui/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace tessary {
namespace {
constexpr char kActivate[] = "activate\n";
constexpr char kOpen[] = "open\n";
// A request larger than this is no request of ours.
constexpr qsizetype kMaxRequestBytes = 16 * 1024 * 1024;

QString LockPath(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return QDir(folder).filePath(name + QStringLiteral(".lock"));
}
}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (server_) server_->close();
}

bool SingleInstanceGuard::TryAcquire() {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(LockPath(name_));
    // The lock lives as long as the process; a lock left by a crashed
    // instance is recognised by its dead process id and taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    // A socket left behind by a crashed instance would block listening.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::OnConnection);
    server_->listen(name_);
    return true;
}

void SingleInstanceGuard::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
    QStringList paths;
    if (request.startsWith(kOpen)) {
        const qsizetype start = qsizetype(sizeof(kOpen) - 1);
        const qsizetype end = request.indexOf("\n\n", start - 1);
        if (end < 0) return false;
        for (const QByteArray& line : request.mid(start, end + 1 - start).split('\n')) {
            if (!line.isEmpty()) paths << QString::fromUtf8(QByteArray::fromPercentEncoding(line));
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

namespace {
// Sends a request. A local socket keeps what was written for the reader even
// after this side has closed, so a later start may end right after sending.
bool Send(const QString& name, const QByteArray& request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}
}  // namespace

bool SingleInstanceGuard::ActivateRunning(int timeoutMs) { return Send(name_, kActivate, timeoutMs); }

bool SingleInstanceGuard::HandOver(const QStringList& paths, int timeoutMs) {
    if (paths.isEmpty()) return ActivateRunning(timeoutMs);
    QByteArray request(kOpen);
    for (const QString& path : paths) request += path.toUtf8().toPercentEncoding("/") + '\n';
    request += '\n';
    return Send(name_, request, timeoutMs);
}

}  // namespace tessary
