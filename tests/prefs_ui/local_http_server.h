#pragma once

#include <QByteArray>
#include <memory>
#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A tiny HTTP server on 127.0.0.1 for the update tests: it answers GET
// requests for the paths it was given, with or without a Content-Length,
// and records every request. It runs on the thread of its creator, so the
// program's waiting loops serve it.
class LocalHttpServer : public QTcpServer {
public:
    struct Page {
        QByteArray body;
        bool withLength = true;
        // When set, only this many bytes of the body are sent and the
        // connection stays open (a stalled download).
        int holdAfter = -1;
        // When set, the body goes out one byte at a time at this interval
        // (a trickling server).
        int trickleMs = 0;
    };
    struct Request {
        QByteArray path;
        QByteArray userAgent;
    };

    LocalHttpServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    void Put(const QByteArray& path, const QByteArray& body, bool withLength = true) {
        pages[path] = {body, withLength, -1, 0};
    }
    int Count(const QByteArray& path) const {
        int count = 0;
        for (const Request& request : requests) count += request.path == path;
        return count;
    }

    QMap<QByteArray, Page> pages;
    QList<Request> requests;

private:
    void Answer(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffers_.remove(socket);
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request{first.value(1), {}};
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:")) request.userAgent = line.mid(11).trimmed();
        }
        requests << request;
        QByteArray answer;
        const auto page = pages.find(request.path);
        if (page == pages.end()) {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
            if (page->withLength) answer += "Content-Length: " + QByteArray::number(page->body.size()) + "\r\n";
            answer += "\r\n";
            if (first.value(0) != "HEAD") {
                answer += page->holdAfter >= 0 ? page->body.left(page->holdAfter) : page->body;
            }
            if (page->holdAfter >= 0) {
                socket->write(answer);
                return;
            }
            if (page->trickleMs > 0 && first.value(0) != "HEAD") {
                socket->write(answer.left(answer.size() - page->body.size()));
                auto* timer = new QTimer(socket);
                auto sent = std::make_shared<qsizetype>(0);
                const QByteArray body = page->body;
                connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
                    if (*sent >= body.size()) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(body.mid((*sent)++, 1));
                });
                timer->start(page->trickleMs);
                return;
            }
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QMap<QTcpSocket*, QByteArray> buffers_;
};
