/*
 * Turns the bytes of one connection into a head and a stream of body pieces through a state
 * machine that can pause at any byte. The feed loop moves state_ along: status line and headers,
 * then startBody picks the framing, then length, chunk or close states lead to done. Lines cut by
 * the end of a buffer wait in partialLine_, while body bytes go straight to the sink without being
 * stored. The caller feeds again from the returned offset, and calls close once the peer has
 * closed, because only that ends a body without declared framing.
 */
#include "core/http_client/http_response_reader.h"

#include "core/utils/hex_digit.h"

#include <algorithm>
#include <cstring>

namespace {

// Seventeen hex digits would pass what a qint64 holds; no real chunk comes near fifteen.
constexpr int maxChunkSizeDigits = 15;
// The Content-Length digits a qint64 holds with room to spare.
constexpr int maxLengthDigits = 18;

// strchr also finds the terminating NUL of its string, so the last test is what keeps a NUL byte
// out of header names.
bool isTokenChar(char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Empty text counts as no number, and signs or spaces are refused here because Qt's own
// conversions would let some of them through.
bool isDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The comma-separated items of every header of that name, trimmed, empty ones left out.
QList<QByteArray> listOf(const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    // Repeated headers and comma lists give the same result: two "Content-Length: 5" lines and one
    // "5, 5" both yield two items.
    QList<QByteArray> items;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& item : value.split(','))
            if (const QByteArray trimmed = item.trimmed(); !trimmed.isEmpty())
                items.append(trimmed);
    }
    return items;
}

// Tells a header with an empty value from an absent one, which listOf cannot: an empty
// Content-Length must fail as bad framing, not be read up to the close.
bool hasHeader(const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    return std::ranges::any_of(headers, [&](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

// The first error stays, and a finished answer cannot fail afterwards, so close may be called
// after done without effect.
void HttpResponseReader::fail(Error error) {
    if (state_ == State::failed || state_ == State::done)
        return;
    state_ = State::failed;
    error_ = error;
}

std::optional<QByteArray> HttpResponseReader::takeLine(QByteArrayView bytes, qsizetype& at, qsizetype limit,
                                                        Error tooLong) {
    const char* begin = bytes.data() + at;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(bytes.size() - at)));
    const qsizetype end = newline ? newline - bytes.data() + 1 : bytes.size();
    // Checked before anything is stored, so partialLine_ never outgrows the limit. On failure the
    // offset stays at the start of the refused bytes.
    if (partialLine_.size() + (end - at) > limit) {
        fail(tooLong);
        return std::nullopt;
    }
    if (!newline) {
        partialLine_.append(begin, end - at);
        at = end;
        return std::nullopt;
    }
    // Taking the stored part also empties it, so the next line starts fresh.
    QByteArray line = std::exchange(partialLine_, {});
    line.append(begin, end - at - 1);
    at = end;
    // A line ended by a bare LF is accepted as well.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpResponseReader::readStatusLine(const QByteArray& line) {
    // "HTTP/1.x NNN[ reason]"
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[8] != ' ')
        return false;
    const QByteArrayView code = QByteArrayView(line).sliced(9, 3);
    if (!isDigits(code) || code[0] == '0' || (line.size() > 12 && line[12] != ' '))
        return false;
    // Starting from an empty head drops the fields of an interim answer that came before.
    building_ = Head{};
    building_.status = code.toByteArray().toInt();
    return building_.status != 101; // a switch of protocols was never asked for
}

bool HttpResponseReader::readHeaderLine(const QByteArray& line) {
    // NUL and a bare CR never reach whoever reads the value. Only the new part is cleaned, so that many folded
    // lines cost no more than one long one.
    const auto clean = [](QByteArray part) { return part.replace('\0', ' ').replace('\r', ' '); };
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // An obsolete folded line continues the value before it.
        if (building_.headers.isEmpty())
            return false;
        QByteArray& value = building_.headers.last().second;
        value += ' ';
        value += clean(line.trimmed());
        return true;
    }
    // Refuses a line without a colon as well as one with an empty name.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray name = line.left(colon);
    // A space before the colon fails here too, since it is no token character.
    if (!std::ranges::all_of(name, isTokenChar))
        return false;
    if (building_.headers.size() >= maxHeaderFields)
        return false;
    building_.headers.emplaceBack(name, clean(line.mid(colon + 1).trimmed()));
    return true;
}

// Runs once head_ is set and chooses the state that reads the body. A framing failure leaves the
// head readable, so hasHead alone does not mean that the answer is usable.
void HttpResponseReader::startBody() {
    const Head& head = *head_;
    if (head.status == 204 || head.status == 304) {
        state_ = State::done;
        return;
    }
    if (hasHeader(head.headers, "transfer-encoding")) {
        // Only chunked is asked for (and a length beside it does not count).
        const QList<QByteArray> codings = listOf(head.headers, "transfer-encoding");
        if (codings.size() != 1 || codings[0].compare("chunked", Qt::CaseInsensitive) != 0)
            return fail(Error::badFraming);
        state_ = State::chunkLine;
        return;
    }
    if (hasHeader(head.headers, "content-length")) {
        const QList<QByteArray> lengths = listOf(head.headers, "content-length");
        if (lengths.isEmpty())
            return fail(Error::badFraming);
        // Items are compared as text: "5, 5" is taken as 5, but "5, 05" fails.
        for (const QByteArray& length : lengths)
            if (!isDigits(length) || length.size() > maxLengthDigits || length != lengths[0])
                return fail(Error::badFraming);
        declared_ = lengths[0].toLongLong();
        remaining_ = *declared_;
        state_ = remaining_ == 0 ? State::done : State::lengthBody;
        return;
    }
    state_ = State::closeBody;
}

bool HttpResponseReader::readChunkLine(const QByteArray& line) {
    qint64 size = 0;
    qsizetype digits = 0;
    while (digits < line.size() && hexDigitValue(line[digits]) >= 0) {
        // Leading zeros count as digits too. Fifteen digits reach at most 16^15 - 1, which is
        // below 2^60, so the multiplication cannot overflow.
        if (digits == maxChunkSizeDigits)
            return false;
        // For "1A;x=1" the size goes 1, then 1 * 16 + 10 = 26, and stops at the semicolon.
        size = size * 16 + hexDigitValue(line[digits]);
        ++digits;
    }
    if (digits == 0)
        return false;
    // Extensions follow a semicolon and are ignored.
    qsizetype at = digits;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at < line.size() && line[at] != ';')
        return false;
    remaining_ = size;
    // A chunk of size zero ends the data, so chunkData is only entered with bytes remaining.
    state_ = size == 0 ? State::trailers : State::chunkData;
    return true;
}

qsizetype HttpResponseReader::feed(QByteArrayView bytes, const BodySink& sink) {
    qsizetype at = 0;
    // Hands the sink the next part of the current length or chunk.
    const auto passOn = [&](qint64 limit) {
        const qsizetype count = static_cast<qsizetype>(std::min<qint64>(limit, bytes.size() - at));
        const bool more = sink(bytes.sliced(at, count));
        // The piece counts as taken even when the sink asks to stop, so a later feed does not
        // deliver it twice.
        at += count;
        return std::pair(count, more);
    };
    while (at < bytes.size()) {
        switch (state_) {
        case State::statusLine:
        case State::headers: {
            // The part of a line read before is already counted in headBytes_ and is part of the line again.
            const qsizetype before = at;
            // With a budget of 100, 40 bytes in finished lines and 10 in a partial one, headBytes_
            // is 50 and the limit is 100 - 50 + 10 = 60, the room left for the whole line.
            const auto line = takeLine(bytes, at, limits_.headBytes - headBytes_ + partialLine_.size(), Error::badHead);
            headBytes_ += at - before;
            if (!line)
                return at;
            if (state_ == State::statusLine) {
                if (!readStatusLine(*line)) {
                    fail(Error::badHead);
                    return at;
                }
                state_ = State::headers;
            } else if (!line->isEmpty()) {
                if (!readHeaderLine(*line)) {
                    fail(Error::badHead);
                    return at;
                }
            } else if (building_.status < 200) {
                // headBytes_ is not reset, so interim answers and the final head share one budget
                // and an endless run of them fails.
                state_ = State::statusLine; // an interim answer: the real one follows
            } else {
                // Must come before startBody, which reads the framing headers from head_.
                head_ = std::move(building_);
                startBody();
                return at;
            }
            break;
        }
        case State::lengthBody:
        case State::chunkData: {
            const auto [count, more] = passOn(remaining_);
            remaining_ -= count;
            // Updated before the sink's answer is looked at, so the state is right even when
            // reading stops on the last byte.
            if (remaining_ == 0)
                state_ = state_ == State::lengthBody ? State::done : State::chunkEnd;
            if (!more)
                return at;
            break;
        }
        case State::closeBody:
            if (!passOn(bytes.size() - at).second)
                return at;
            break;
        case State::chunkLine:
        case State::chunkEnd:
        case State::trailers: {
            // A chunk's end allows 2 bytes, just CR LF. The chunk-size limit applies to each line,
            // while trailers share a budget, so their stored part is added back as for the head.
            const qsizetype limit = state_ == State::chunkLine ? maxChunkLine
                                    : state_ == State::chunkEnd ? 2
                                                                : limits_.trailerBytes - trailerBytes_ +
                                                                      partialLine_.size();
            const qsizetype before = at;
            const auto line = takeLine(bytes, at, limit, Error::badChunk);
            if (state_ == State::trailers)
                trailerBytes_ += at - before;
            if (!line)
                return at;
            // A failure here needs no return: the next turn of the loop finds the failed state and
            // stops.
            if (state_ == State::chunkLine) {
                if (!readChunkLine(*line))
                    fail(Error::badChunk);
            } else if (state_ == State::chunkEnd) {
                if (line->isEmpty())
                    state_ = State::chunkLine;
                else
                    fail(Error::badChunk);
            } else if (line->isEmpty()) {
                state_ = State::done; // trailers are read and ignored
            }
            break;
        }
        // Bytes after the end are left untaken, and the returned offset shows the caller where
        // they start.
        case State::done:
        case State::failed:
            return at;
        }
    }
    return at;
}

void HttpResponseReader::close() {
    if (state_ == State::closeBody)
        state_ = State::done;
    else
        fail(Error::cutShort);
}
