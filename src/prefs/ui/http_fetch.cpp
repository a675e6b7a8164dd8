#include "prefs/ui/http_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace tessary {
namespace {

bool IsWeb(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    return address.isValid() && !address.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int g_requestMsForTesting = 0;  // UI thread only

int RequestMs() { return g_requestMsForTesting > 0 ? g_requestMsForTesting : HttpFetch::kRequestMs; }

}  // namespace

void HttpFetch::SetRequestDeadlineForTesting(int ms) { g_requestMsForTesting = ms; }

qint64 HttpFetch::Deadline(qint64 bytes) {
    const qint64 counted = std::clamp<qint64>(bytes, 0, qint64(1) << 40);
    return RequestMs() + counted / kSlowestBytesPerSecond * 1000;
}

HttpFetch::HttpFetch(QByteArray userAgent)
    : network_(new QNetworkAccessManager), userAgent_(std::move(userAgent)) {}

HttpFetch::~HttpFetch() { delete network_; }

qint64 HttpFetch::ContentLength(const QUrl& address) {
    if (!IsWeb(address)) return -1;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    request.setTransferTimeout(kStallMs);
    // The length must be the length of the file itself, not of a
    // compressed transfer.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = network_->get(request);
    // A nested loop until the headers come: bounded by the transfer timeout
    // set above (the reply fails once the server says nothing for kStallMs).
    QEventLoop loop;
    qint64 length = -1;
    bool answered = false;
    auto takeHeaders = [&] {
        if (answered) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        answered = true;
        const QVariant header = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status.toInt() == 200 && header.isValid()) length = header.toLongLong();
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, takeHeaders);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (reply->error() == QNetworkReply::NoError) takeHeaders();
        answered = true;
        loop.quit();
    });
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Cancelled && Cancelled()) loop.quit();
    });
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
    deadline.start(RequestMs());
    loop.exec();
    poll.stop();
    deadline.stop();
    // Only the headers were wanted.
    reply->abort();
    reply->deleteLater();
    return length;
}

HttpFetch::ReadEnd HttpFetch::Read(const QUrl& address, qint64 expectedBytes,
                                   const std::function<bool(const QByteArray&)>& onPiece) {
    const std::function<bool()>& cancelled = Cancelled;
    if (!IsWeb(address)) return ReadEnd::Failed;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    request.setTransferTimeout(kStallMs);
    // The length must be the length of the file itself, not of a
    // compressed transfer.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = network_->get(request);
    // A nested loop until the answer ends: bounded by the transfer timeout
    // set above, and by the caller's cancel.
    QEventLoop loop;
    ReadEnd end = ReadEnd::Complete;
    bool done = false;
    auto stop = [&](ReadEnd how) {
        if (done) return;
        done = true;
        end = how;
        loop.quit();
    };
    // The piece handler lets events run, which may report more data or the
    // end of the answer while the reading loop below is still at work: the
    // loop then reads on, and it alone ends the read.
    bool draining = false;
    bool finished = false;
    auto drain = [&] {
        if (done || draining) return;
        draining = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{draining};
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() != 200) return stop(ReadEnd::Failed);
        while (!done && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kPieceBytes);
            if (piece.isEmpty()) break;
            if (!onPiece(piece)) return stop(ReadEnd::Cancelled);
            if (cancelled && cancelled()) return stop(ReadEnd::Cancelled);
        }
        if (finished && reply->bytesAvailable() == 0) {
            stop(reply->error() == QNetworkReply::NoError ? ReadEnd::Complete : ReadEnd::Failed);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
        finished = true;
        drain();
    });
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) stop(ReadEnd::Cancelled);
    });
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { stop(ReadEnd::Failed); });
    deadline.start(static_cast<int>(std::min<qint64>(Deadline(expectedBytes), INT_MAX)));
    loop.exec();
    poll.stop();
    deadline.stop();
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
    return end;
}

std::optional<QByteArray> HttpFetch::Fetch(const QUrl& address, qint64 maxBytes) {
    const qint64 length = ContentLength(address);
    if (length < 0 || length > maxBytes) return std::nullopt;
    QByteArray content;
    const ReadEnd end = Read(address, length, [&](const QByteArray& piece) {
        content += piece;
        return content.size() <= length;
    });
    if (end != ReadEnd::Complete || content.size() != length) return std::nullopt;
    return content;
}

}  // namespace tessary
