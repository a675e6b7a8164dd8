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

    // The Content-Length of a successful answer; -1 when there is no answer
    // within the request deadline, an error status, or no Content-Length.
    qint64 ContentLength(const QUrl& address);

    enum class ReadEnd { Complete, Cancelled, Failed };
    // Reads the content, handing it to onPiece in pieces of up to 1024 bytes;
    // onPiece returns false to stop. The whole read must end within the
    // deadline for that many bytes (Deadline); past it the read fails.
    ReadEnd Read(const QUrl& address, qint64 expectedBytes, const std::function<bool(const QByteArray&)>& onPiece);

    // Both steps for a small file: its length (required, at most maxBytes),
    // then its content, which must have exactly that length.
    std::optional<QByteArray> Fetch(const QUrl& address, qint64 maxBytes);

    // How long an answer may stall before the request fails.
    static constexpr int kStallMs = 30000;
    static constexpr qint64 kPieceBytes = 1024;
    // Every request ends within kRequestMs, and a read of a file within that
    // and one second more for every kSlowestBytesPerSecond of its length: a
    // server that trickles cannot hold the program for longer.
    static constexpr int kRequestMs = 30000;
    static constexpr qint64 kSlowestBytesPerSecond = 16 * 1024;
    static qint64 Deadline(qint64 bytes);
    // Tests shorten kRequestMs; 0 restores it.
    static void SetRequestDeadlineForTesting(int ms);

private:
    QNetworkAccessManager* network_;
    QByteArray userAgent_;
};

}  // namespace tessary
