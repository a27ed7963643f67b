#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

// Undoes the content coding of a body as it arrives (gzip or deflate, the codings the client asks for; any other
// body passes as it is), and stops a body that inflates like a bomb: past bombFloor bytes out, at most bombRatio
// times what came in.
class HttpBodyDecoder {
public:
    enum class Status { ok, corrupt, bomb, stopped };
    // Decoded bytes as they come; returning false stops the decoder (the caller has given up).
    using Sink = std::function<bool(QByteArrayView)>;

    static constexpr qint64 bombFloor = 10LL * 1024 * 1024;
    static constexpr qint64 bombRatio = 40;

    // For the value of a Content-Encoding header (empty: none).
    explicit HttpBodyDecoder(const QByteArray& contentEncoding);
    ~HttpBodyDecoder();
    HttpBodyDecoder(const HttpBodyDecoder&) = delete;
    HttpBodyDecoder& operator=(const HttpBodyDecoder&) = delete;

    // The codings the client accepts, for the request's Accept-Encoding.
    static constexpr const char* acceptEncoding = "gzip, deflate";

    bool decodes() const { return inflater_ != nullptr; }
    Status write(QByteArrayView bytes, const Sink& sink);
    // The body ended: a compressed stream must have ended with it.
    Status finish() const;

private:
    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
};
