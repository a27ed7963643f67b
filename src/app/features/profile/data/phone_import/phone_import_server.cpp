/*
 * Runs a small HTTP server through which a phone on the local network hands over one text per form
 * post. Each request first passes onHead, which decides from the head alone whether to refuse it,
 * show the form or read a body; onBody then decodes the form, checks the text and emits it as an
 * entry. The random token is part of the address and is the only path served. The miss count, the
 * lock and the number of waiting entries are shared by all requests, and whoever takes an entry
 * must call handled() to free its place.
 */
#include "features/profile/data/phone_import/phone_import_server.h"

#include "core/utils/hex_digit.h"
#include "core/utils/validators.h"
#include "features/common/lan/local_network.h"

#include <QRandomGenerator>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

LanHttpResponse phoneNotFound() {
    return plainResponse(404, "Not found", "Not found");
}

LanHttpResponse phoneSecured(LanHttpResponse response) {
    addSecurityHeaders(response);
    return response;
}

// Digits are kept as text, so leading zeros survive: 004217 is as likely as any other of the
// million tokens.
QString makeSixDigitToken() {
    QString token;
    for (int i = 0; i < 6; ++i)
        token += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return token;
}

// application/x-www-form-urlencoded, whatever its parameters.
bool isFormType(const std::optional<QByteArray>& type) {
    // Parameters after a semicolon are cut off before the comparison, so
    // "application/x-www-form-urlencoded; charset=utf-8" passes. A missing type is no form.
    if (!type)
        return false;
    const qsizetype semicolon = type->indexOf(';');
    return (semicolon < 0 ? *type : type->left(semicolon)).trimmed().toLower() == "application/x-www-form-urlencoded";
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end an error; otherwise the decoder would hold
    // its bytes back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// One form component: "+" as a blank, %XX as its byte, the bytes as UTF-8; none for a broken escape or bytes that
// are no UTF-8.
std::optional<QString> formComponent(QByteArrayView raw) {
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 and it is
            // refused, while "%41" goes on to 4 * 16 + 1 = 65, the letter A.
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int high = hexDigitValue(raw[i + 1]);
            const int low = hexDigitValue(raw[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += c;
        }
    }
    // Decoded only once all bytes are together, as one character may span several escapes:
    // "%C3%A9" is a single letter.
    return strictUtf8(bytes);
}

// The value of the field "link" of a form body (the last one when repeated, empty when absent); none when the body
// is malformed.
std::optional<QString> linkField(const QByteArray& body) {
    // The raw body is checked besides its parts. A raw byte C3 followed by "%A9" would join into
    // valid UTF-8 in formComponent, but is refused here.
    if (!strictUtf8(body))
        return std::nullopt;
    QString link;
    for (const QByteArray& pair : body.split('&')) {
        // Doubled or trailing "&" and an empty body give empty pieces, which are no fields.
        if (pair.isEmpty())
            continue;
        // Only the first "=" separates, so "link=a=b" has the value "a=b". Without one the whole
        // piece is the name and the value is empty.
        const qsizetype equals = pair.indexOf('=');
        const auto name = formComponent(QByteArrayView(pair).first(equals < 0 ? pair.size() : equals));
        const auto value = formComponent(equals < 0 ? QByteArrayView() : QByteArrayView(pair).sliced(equals + 1));
        // A broken field spoils the whole body, even when it is not the link.
        if (!name || !value)
            return std::nullopt;
        if (*name == u"link"_s)
            link = *value;
    }
    return link;
}

} // namespace

// Changes the response in place. The policy lets the page use inline styles and post to its own
// origin, and blocks scripts, other resources and framing; no-store keeps the answer, which may
// carry the token, out of caches.
void addSecurityHeaders(LanHttpResponse& response) {
    response.set("cache-control", "no-store");
    response.set("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
}

bool PhoneImportServer::sameInConstantTime(QByteArrayView expected, QByteArrayView actual) {
    if (expected.size() != actual.size())
        return false;
    // Differences are gathered with OR, so one differing bit stays set to the end: '1' against '3'
    // leaves 2. Leaving the loop early would let the timing tell how many leading bytes matched.
    unsigned difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(actual[i]);
    return difference == 0;
}

// The handlers capture this, so the object has to stay at its place; start() therefore hands it
// out by pointer. They run only after start() has begun listening.
PhoneImportServer::PhoneImportServer(PhoneImportTexts texts)
    : texts_(std::move(texts))
    , token_(makeSixDigitToken())
    , http_(std::make_unique<LanHttpServer>([this](const LanHttpRequest& request) { return onHead(request); },
                                            [this](const LanHttpRequest& request, const QByteArray& body) {
                                                return onBody(request, body);
                                            })) {}

PhoneImportServer::~PhoneImportServer() {
    close();
}

std::expected<std::unique_ptr<PhoneImportServer>, QString> PhoneImportServer::start(const QHostAddress& address,
                                                                                   PhoneImportTexts texts) {
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<PhoneImportServer> server(new PhoneImportServer(std::move(texts)));
    if (!server->http_->listen(address, 0))
        return std::unexpected(server->http_->errorString());
    // Taken after listening, because the port is known only then. It is lower case, as own()
    // lowers the Host header before comparing.
    server->authority_ = server->url().authority().toLower().toUtf8();
    return server;
}

QUrl PhoneImportServer::url() const {
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(http_->address().toString());
    url.setPort(http_->port());
    url.setPath(u'/' + token_);
    return url;
}

// Stays at zero when called more often than entries came in, so surplus calls never raise the
// number that may wait.
void PhoneImportServer::handled() {
    pending_ = std::max(0, pending_ - 1);
}

void PhoneImportServer::close() {
    if (closed_)
        return;
    // Set before the transport closes, so that a second call returns at once and onBody refuses a
    // body that completes late.
    closed_ = true;
    http_->close();
}

// True only if both the path is the token's and the Host header names this server's address and
// port; a missing Host fails. The Host check keeps out pages that reach the server under a foreign
// name.
bool PhoneImportServer::own(const LanHttpRequest& request) const {
    const auto host = request.header("host");
    const bool ownHost = host && host->toLower() == authority_;
    const QByteArray expected = '/' + token_.toLatin1();
    return sameInConstantTime(expected, request.path) && ownHost;
}

// Any status but 200 is given the reason "Bad request", so the method suits 200 and 400 only.
LanHttpResponse PhoneImportServer::page(int status, const std::optional<QString>& error, bool sent) const {
    LanHttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Bad request";
    response.set("content-type", "text/html; charset=utf-8");
    addSecurityHeaders(response);
    response.body = phoneImportPage(texts_, u'/' + token_, error, sent).toUtf8();
    return response;
}

HeadDecision PhoneImportServer::onHead(const LanHttpRequest& request) {
    // Strangers and everyone after the lock get the same 404 as a wrong path, so the answer does
    // not tell them apart. Requests from outside the local network are not counted as misses.
    if (request.peer.isNull() || !isLocalNetwork(request.peer) || locked_)
        return phoneSecured(phoneNotFound());
    if (!own(request)) {
        // Browsers ask for the icon on their own, so it is not counted. Misses add up over all
        // peers and a right request does not reset them: the ninth changes nothing, the tenth
        // locks and signals once.
        if (request.path != "/favicon.ico" && ++misses_ >= missesToLock && !locked_) {
            locked_ = true;
            Q_EMIT lockedNow();
        }
        return phoneSecured(phoneNotFound());
    }
    if (request.method == "GET" || request.method == "HEAD")
        return page(200, std::nullopt, request.queryHasKey("sent"));
    if (request.method != "POST") {
        LanHttpResponse response = phoneSecured(plainResponse(405, "Method not allowed", "Method not allowed"));
        response.set("allow", "GET, POST");
        return response;
    }
    if (!isFormType(request.header("content-type")))
        return phoneSecured(plainResponse(415, "Unsupported media type", "Unsupported media type"));
    // Nothing of the body has been read yet; this passes on the size limit, the answer for
    // exceeding it and the deadline. The limit is three times maxTextBytes, since an escaped byte
    // takes three in the body.
    return ReadBody{maxBodyBytes, phoneSecured(plainResponse(413, "Too large", "Too large")), bodyDeadline_};
}

LanHttpResponse PhoneImportServer::onBody(const LanHttpRequest& request, const QByteArray& body) {
    const auto link = linkField(body);
    if (!link)
        return phoneSecured(plainResponse(400, "Bad request", "Bad request"));
    const QString text = link->trimmed();
    // Measured in UTF-8 bytes, not in QChars: a text of accented letters reaches the limit at
    // about half as many characters.
    if (text.toUtf8().size() > maxTextBytes)
        return phoneSecured(plainResponse(413, "Too large", "Too large"));
    // The form is shown again with the error text, unlike the plain answers to malformed input.
    if (text.isEmpty())
        return page(400, texts_.empty, false);
    // Line breaks and tabs belong to a pasted configuration; NUL, escape and the other control characters to none.
    const auto stray = [](QChar c) { return isControlCharacter(c) && c != u'\n' && c != u'\r' && c != u'\t'; };
    if (std::ranges::any_of(text, stray))
        return phoneSecured(plainResponse(400, "Bad request", "Bad request"));
    // Asked again here, because the server may have been locked or closed between the head and the
    // end of the body.
    if (locked_ || closed_)
        return phoneSecured(phoneNotFound());
    if (pending_ >= maxPending)
        return phoneSecured(plainResponse(429, "Too many requests", "Too many requests"));
    // Counted before the signal: a directly connected receiver may call handled() at once, and
    // from zero that call would be lost and the place stay taken.
    ++pending_;
    Q_EMIT entryReceived(PhoneEntry{text, request.peer.toString(), nextSerial_++});
    LanHttpResponse response;
    // 303 makes the browser fetch the form page with GET, so reloading it does not send the entry
    // twice. onHead finds the "sent" key and shows the confirmation.
    response.status = 303;
    response.reason = "See other";
    response.set("location", ('/' + token_ + u"?sent"_s).toUtf8());
    addSecurityHeaders(response);
    return response;
}
