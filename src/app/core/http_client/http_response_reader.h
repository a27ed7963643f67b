#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>
#include <optional>
#include <utility>

// Reads the answer to one HTTP/1.1 GET from the bytes of its connection, strictly: the head within its limits, then
// the body as its framing says (chunked, a Content-Length, or up to the close). A body that does not end as its
// framing says is never taken as complete. Pure: no sockets, no clock.
class HttpResponseReader {
public:
    // The status line and every header line together.
    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr int maxHeaderFields = 100;
    // One chunk-size line, extensions included.
    static constexpr qsizetype maxChunkLine = 4 * 1024;
    // All trailer lines of a chunked body together.
    static constexpr qsizetype maxTrailerBytes = 16 * 1024;

    // The head and trailer budgets; tests shrink them.
    struct Limits {
        qsizetype headBytes = maxHeadBytes;
        qsizetype trailerBytes = maxTrailerBytes;
    };

    HttpResponseReader() = default;
    explicit HttpResponseReader(Limits limits)
        : limits_(limits) {}

    enum class Error {
        none,
        // The status line or a header line is malformed, or the head is past its limits.
        badHead,
        // Content-Length or Transfer-Encoding cannot frame a body (an unknown coding, lengths that disagree).
        badFraming,
        // A chunk-size line that is not hex, too long or too large, a chunk not followed by its line end, or trailers
        // past their limit.
        badChunk,
        // The connection closed before the body ended as its framing says.
        cutShort,
    };

    struct Head {
        int status = 0;
        // In the order received; names as the server wrote them.
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    // Body bytes as they are read; returning false stops the reader where it is (the caller has given up).
    using BodySink = std::function<bool(QByteArrayView)>;

    // Reads as much of bytes as it can and returns how many it took. It stops right after the head is complete (so
    // that the caller may look at it before any body byte), when the answer has ended, when it failed, or when the
    // sink asked it to stop.
    qsizetype feed(QByteArrayView bytes, const BodySink& sink);
    // The peer closed the connection: a body read up to the close ends here, any other unfinished answer is cut short.
    void close();

    bool hasHead() const { return head_.has_value(); }
    const Head& head() const { return *head_; }
    bool isDone() const { return state_ == State::done; }
    Error error() const { return error_; }
    // The body length the framing gives: the Content-Length; none for a chunked body or one read up to the close.
    std::optional<qint64> declaredLength() const { return declared_; }

private:
    enum class State { statusLine, headers, lengthBody, closeBody, chunkLine, chunkData, chunkEnd, trailers, done, failed };

    // The next line of the head or of the chunk framing, its line end taken off; none while it is incomplete.
    // A line longer than limit (its line end included) fails the reader with tooLong.
    std::optional<QByteArray> takeLine(QByteArrayView bytes, qsizetype& at, qsizetype limit, Error tooLong);
    bool readStatusLine(const QByteArray& line);
    bool readHeaderLine(const QByteArray& line);
    void startBody();
    bool readChunkLine(const QByteArray& line);
    void fail(Error error);

    Limits limits_;
    State state_ = State::statusLine;
    Error error_ = Error::none;
    QByteArray partialLine_;
    qsizetype headBytes_ = 0;
    qsizetype trailerBytes_ = 0;
    Head building_;
    std::optional<Head> head_;
    std::optional<qint64> declared_;
    qint64 remaining_ = 0;
};
