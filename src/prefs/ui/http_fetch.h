#pragma once

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tessary {

// HTTP access of the update check on Qt Network. Each call waits for its
// answer in a local event loop, so the windows stay alive meanwhile. Only
// http and https addresses are fetched. UI thread only.
class HttpFetch {
public:
    // userAgent: the program's file name.
    explicit HttpFetch(QByteArray userAgent);
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // Polled while waiting for an answer: true stops the request.
    std::function<bool()> Cancelled;

    // The Content-Length of a successful answer; -1 when there is no answer,
    // an error status, or no Content-Length.
    qint64 ContentLength(const QUrl& address);

    enum class ReadEnd { Complete, Cancelled, Failed };
    // Reads the content, handing it to onPiece in pieces of up to 1024 bytes;
    // onPiece returns false to stop.
    ReadEnd Read(const QUrl& address, const std::function<bool(const QByteArray&)>& onPiece);

    // Both steps for a small file: its length (required), then its content,
    // which must have exactly that length and at most maxBytes.
    std::optional<QByteArray> Fetch(const QUrl& address, qint64 maxBytes);

    // How long an answer may stall before the request fails.
    static constexpr int kStallMs = 30000;
    static constexpr qint64 kPieceBytes = 1024;

private:
    QNetworkAccessManager* network_;
    QByteArray userAgent_;
};

}  // namespace tessary
