/*
 * Turns the bytes of a body into decoded bytes, piece by piece, and hands them to the caller's
 * sink. The constructor picks the coding; without an inflater, write passes the bytes straight
 * through. Otherwise write starts zlib once two bytes have come, then inflates each piece into one
 * reused block. Calls go in order: write for each piece, then finish, which tells a complete
 * stream from one cut short.
 */
#include "core/http_client/http_body_decoder.h"

#include <zlib.h>

namespace {

constexpr qsizetype outputBlock = 64 * 1024;

} // namespace

struct HttpBodyDecoder::Inflater {
    enum class Wrapper { gzip, deflate };

    explicit Inflater(Wrapper wrapper)
        : wrapper(wrapper) {}
    ~Inflater() {
        if (started)
            inflateEnd(&stream);
    }

    // "deflate" is meant as a zlib stream, yet some servers send raw deflate: the first two bytes tell.
    bool start(QByteArrayView first) {
        // Adding 16 to the window bits makes zlib expect a gzip wrapper; 15 alone means a zlib
        // one, and -15 raw deflate. The bytes 0x78 0x9c pass as a zlib header: the low half of
        // 0x78 is 8, and 0x789c = 30876 = 31 * 996.
        int windowBits = 15 + 16;
        if (wrapper == Wrapper::deflate) {
            const auto b0 = static_cast<unsigned char>(first[0]);
            const auto b1 = static_cast<unsigned char>(first[1]);
            const bool zlibHeader = (b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0;
            windowBits = zlibHeader ? 15 : -15;
        }
        started = inflateInit2(&stream, windowBits) == Z_OK;
        return started;
    }

    Wrapper wrapper;
    z_stream stream{};
    bool started = false;
    bool ended = false;
    QByteArray pending; // the first byte of a deflate body, until the second tells its wrapper
    QByteArray output = QByteArray(outputBlock, Qt::Uninitialized);
    qint64 in = 0;
    qint64 out = 0;
};

HttpBodyDecoder::HttpBodyDecoder(const QByteArray& contentEncoding) {
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip")
        inflater_ = std::make_unique<Inflater>(Inflater::Wrapper::gzip);
    else if (coding == "deflate")
        inflater_ = std::make_unique<Inflater>(Inflater::Wrapper::deflate);
}

HttpBodyDecoder::~HttpBodyDecoder() = default;

HttpBodyDecoder::Status HttpBodyDecoder::write(QByteArrayView bytes, const Sink& sink) {
    if (!inflater_)
        return sink(bytes) ? Status::ok : Status::stopped;
    Inflater& z = *inflater_;
    if (bytes.isEmpty())
        return Status::ok;
    if (z.ended)
        return Status::corrupt; // bytes after the end of the compressed stream
    // Declared out here because bytes may become a view of it, which the loop below still reads.
    QByteArray joined;
    if (!z.started) {
        if (z.pending.size() + bytes.size() < 2) {
            z.pending.append(bytes);
            return Status::ok;
        }
        joined = std::exchange(z.pending, {});
        joined.append(bytes);
        bytes = joined;
        if (!z.start(bytes))
            return Status::corrupt;
    }
    const qint64 inBefore = z.in;
    z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.stream.avail_in = static_cast<uInt>(bytes.size());
    while (z.stream.avail_in > 0 && !z.ended) {
        z.stream.next_out = reinterpret_cast<Bytef*>(z.output.data());
        z.stream.avail_out = static_cast<uInt>(z.output.size());
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Status::corrupt;
        z.ended = result == Z_STREAM_END;
        const qsizetype produced = z.output.size() - static_cast<qsizetype>(z.stream.avail_out);
        z.out += produced;
        z.in = inBefore + bytes.size() - static_cast<qint64>(z.stream.avail_in);
        // Checked before the sink is called, so the block that crosses the limit is not delivered.
        // Only input zlib has consumed counts: 300000 bytes in allow 12000000 out, while 200000 in
        // still allow the floor of 10485760.
        if (z.out > bombFloor && z.out > bombRatio * z.in)
            return Status::bomb;
        if (produced > 0 && !sink(QByteArrayView(z.output).first(produced)))
            return Status::stopped;
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
    if (z.ended && z.stream.avail_in > 0)
        return Status::corrupt;
    return Status::ok;
}

HttpBodyDecoder::Status HttpBodyDecoder::finish() const {
    if (!inflater_)
        return Status::ok;
    // An empty body is no compressed stream at all, and stands as an empty one.
    if (!inflater_->started && inflater_->pending.isEmpty())
        return Status::ok;
    // A lone pending byte never started zlib, so it ends as corrupt, like a stream cut before its
    // end.
    return inflater_->ended ? Status::ok : Status::corrupt;
}
