/*
 * Performs a blocking HTTP GET over its own sockets and OpenSSL, and turns the outcome into a
 * reply message. A URL is split into parts, a new connection sends one request and collects raw
 * bytes until the response looks whole or the stream ends, and those bytes are then parsed. A
 * redirect puts a new URL into the same loop, under the deadline fixed at the start. Failures
 * travel upwards as a code with a detail text and become the reply's error fields at the top.
 */
#include "http_fetch.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the raw bytes, so headers and chunk framing count towards it as well as the body.
constexpr std::size_t kMaxResponseBytes = 32u << 20;
constexpr int kMaxRedirects = 5;

struct Failure {
    kcore::FetchUrlError code;
    std::string detail;
};

// Holds either a value or the Failure that ends the step; the void form is for steps that have
// nothing to hand back.
template <typename T> using Outcome = std::expected<T, Failure>;

// As parseUrl fills it, host has lost its brackets, port is not empty and target starts with a
// slash. The port stays text because getaddrinfo takes it that way.
struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string target; // path and query
};

std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for the negative values that plain
    // char can give for bytes above 127.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

// Works from the outside in: scheme, fragment, target, user info, port, brackets. After an https
// scheme, "u@Host:8443?q=1#top" gives host "Host", port "8443" and target "/?q=1". The host keeps
// its case; the scheme is compared in lower case.
Outcome<Url> parseUrl(std::string_view text) {
    Url url;
    const auto separator = text.find("://");
    const auto scheme =
        separator == std::string_view::npos ? std::string() : lower(std::string(text.substr(0, separator)));
    if (scheme != "http" && scheme != "https")
        return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "unsupported URL: " + std::string(text)});
    url.tls = scheme == "https";
    auto rest = text.substr(separator + 3);
    // The fragment is for the client and is not sent. Cutting it first also keeps a slash or '@'
    // inside it out of the splits below.
    rest = rest.substr(0, rest.find('#'));
    const auto slash = rest.find_first_of("/?");
    auto authority = rest.substr(0, slash);
    url.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (url.target.front() == '?')
        url.target.insert(0, "/");
    // The last '@' ends the user info, which is dropped and not sent.
    authority = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    const auto closing = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // A colon inside brackets belongs to an IPv6 address, so "[::1]" has no port while "[::1]:81"
    // has port 81.
    if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
        url.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']')
        authority = authority.substr(1, authority.size() - 2);
    url.host = std::string(authority);
    // This also covers a colon with nothing after it, as in "host:".
    if (url.port.empty())
        url.port = url.tls ? "443" : "80";
    if (url.host.empty())
        return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "URL without a host: " + std::string(text)});
    return url;
}

kcore::FetchUrlError socketErrorCode(int error) {
    switch (error) {
    case ECONNREFUSED:
        return kcore::FETCH_URL_ERROR_REFUSED;
    case ECONNRESET:
    // Writing to a connection that the peer has closed gives EPIPE, so it is reported like a
    // reset.
    case EPIPE:
        return kcore::FETCH_URL_ERROR_RESET;
    case ENETUNREACH:
    case EHOSTUNREACH:
        return kcore::FETCH_URL_ERROR_UNREACHABLE;
    case ETIMEDOUT:
        return kcore::FETCH_URL_ERROR_TIMEOUT;
    default:
        return kcore::FETCH_URL_ERROR_OTHER;
    }
}

Failure socketFailure(int error) {
    return {socketErrorCode(error), std::strerror(error)};
}

Failure timedOut() {
    return {kcore::FETCH_URL_ERROR_TIMEOUT, "the request timed out"};
}

// One connection, plain or TLS, whose every wait ends at the shared deadline.
class Connection {
public:
    explicit Connection(Clock::time_point deadline)
        : deadline_(deadline) {}
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it and it is
    // closed here, after the TLS state is gone.
    ~Connection() {
        if (ssl_)
            SSL_free(ssl_);
        if (context_)
            SSL_CTX_free(context_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would free the same TLS handles and close the same descriptor twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Tries the addresses in the resolver's order and stays with the first that accepts a TCP
    // connection. A TLS failure there is returned without trying the next address. When none
    // connects, the last error is the one reported.
    Outcome<void> open(const Url& url) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (const int error = ::getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found); error != 0)
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_DNS, url.host + ": " + ::gai_strerror(error)});
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
        Failure last{kcore::FETCH_URL_ERROR_UNREACHABLE, "no address for " + url.host};
        for (const auto* address = found; address; address = address->ai_next) {
            auto connected = connectTo(*address);
            if (connected)
                return url.tls ? handshake(url.host) : Outcome<void>();
            last = connected.error();
            // The deadline is shared, so once it has passed a further address would have no time
            // left.
            if (last.code == kcore::FETCH_URL_ERROR_TIMEOUT)
                break;
        }
        return std::unexpected(last);
    }

    Outcome<void> writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            // Either call may take fewer bytes than offered, hence the outer loop. A repeated
            // SSL_write must see the same buffer and length, which holds because the view moves on
            // after a success. MSG_NOSIGNAL makes send return EPIPE where a SIGPIPE could end the
            // process.
            auto written =
                ssl_ ? tlsIo([&] { return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())); })
                     : plainIo(POLLOUT, [&] { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
            if (!written)
                return std::unexpected(written.error());
            bytes.remove_prefix(*written);
        }
        return {};
    }

    // 0 at the end of the stream.
    Outcome<std::size_t> read(char* buffer, std::size_t size) {
        if (ssl_)
            return tlsIo([&] { return SSL_read(ssl_, buffer, static_cast<int>(size)); });
        return plainIo(POLLIN, [&] { return ::recv(fd_, buffer, size, 0); });
    }

private:
    Outcome<void> wait(short events) {
        // The time left is worked out afresh, so many short waits still add up to one deadline.
        // With 250.7 ms left poll gets 250; less than a whole millisecond rounds to 0 and counts
        // as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0)
            return std::unexpected(timedOut());
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready == 0)
            return std::unexpected(timedOut());
        // An interrupted poll returns success, and plainIo and tlsIo then try their operation
        // again and come back here if it still cannot proceed.
        if (ready < 0 && errno != EINTR)
            return std::unexpected(socketFailure(errno));
        return {};
    }

    Outcome<void> connectTo(const addrinfo& address) {
        // Drops the socket of the address tried before, since fd_ holds one at a time.
        if (fd_ >= 0)
            ::close(fd_);
        // Non-blocking, so that connect and later reads and writes return at once and the waiting
        // happens in wait, under the deadline.
        fd_ = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
        if (fd_ < 0)
            return std::unexpected(socketFailure(errno));
        if (::connect(fd_, address.ai_addr, address.ai_addrlen) == 0)
            return {};
        if (errno != EINPROGRESS)
            return std::unexpected(socketFailure(errno));
        if (auto ready = wait(POLLOUT); !ready)
            return ready;
        // Writability says that the attempt has ended, not that it worked; SO_ERROR holds the
        // result, such as ECONNREFUSED for a closed port.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
        return error == 0 ? Outcome<void>() : std::unexpected(socketFailure(error));
    }

    // The trusted roots, the verify mode and the expected peer have to be in place before
    // SSL_connect, because the certificate is judged during that call.
    Outcome<void> handshake(const std::string& host) {
        context_ = SSL_CTX_new(TLS_client_method());
        if (!context_)
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_TLS, "cannot make a TLS context"});
        SSL_CTX_set_default_verify_paths(context_);
        // On a client this mode makes the handshake fail when the certificate does not verify;
        // without it the connection would go on regardless.
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(context_);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1 || !expectPeer(host))
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_TLS, "cannot set up TLS for " + host});
        auto done = tlsIo([&] { return SSL_connect(ssl_); });
        if (done)
            return {};
        // A refused certificate comes out of tlsIo as a general TLS error. The verify result holds
        // the precise cause, so it is asked first and gets its own code.
        if (const long verdict = SSL_get_verify_result(ssl_); verdict != X509_V_OK)
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_CERTIFICATE, X509_verify_cert_error_string(verdict)});
        return std::unexpected(done.error());
    }

    // An address is checked against the certificate's IP names and sent without SNI; a name against its DNS names.
    bool expectPeer(const std::string& host) {
        // Room for an IPv6 address, the larger of the two. The bytes are not used: inet_pton
        // serves here as a test of whether the host is a literal address.
        unsigned char address[16];
        if (::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1)
            return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
        return SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1 && SSL_set1_host(ssl_, host.c_str()) == 1;
    }

    // Tries the operation before waiting, so data that is already there costs no poll. The
    // operation must be repeatable, since it runs again after an interruption or a wait.
    template <typename Op> Outcome<std::size_t> plainIo(short events, Op op) {
        for (;;) {
            const auto n = op();
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return std::unexpected(socketFailure(errno));
            if (auto ready = wait(events); !ready)
                return std::unexpected(ready.error());
        }
    }

    template <typename Op> Outcome<std::size_t> tlsIo(Op op) {
        for (;;) {
            // SSL_get_error also looks at this thread's error queue, so an old entry could make
            // the result of this call look like a failure.
            ERR_clear_error();
            // Lets the SSL_ERROR_SYSCALL case tell an end of stream, which leaves errno at 0, from
            // a real socket error.
            errno = 0;
            const int n = op();
            if (n > 0)
                return static_cast<std::size_t>(n);
            switch (SSL_get_error(ssl_, n)) {
            // The direction comes from the TLS state, not from the caller: a write may first have
            // to read, and a read may have to write.
            case SSL_ERROR_WANT_READ:
                if (auto ready = wait(POLLIN); !ready)
                    return std::unexpected(ready.error());
                continue;
            case SSL_ERROR_WANT_WRITE:
                if (auto ready = wait(POLLOUT); !ready)
                    return std::unexpected(ready.error());
                continue;
            // The peer announced the end with a close_notify, which maps to the same 0 that recv
            // gives on a plain connection.
            case SSL_ERROR_ZERO_RETURN:
                return 0;
            case SSL_ERROR_SYSCALL:
                if (errno == 0) // the peer closed without a close_notify, as many servers do
                    return 0;
                return std::unexpected(socketFailure(errno));
            default: {
                char text[256] = {};
                ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
                return std::unexpected(Failure{kcore::FETCH_URL_ERROR_TLS, text});
            }
            }
        }
    }

    Clock::time_point deadline_;
    // -1 stands for no socket, because 0 is a valid descriptor.
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    // Null on a plain connection; writeAll and read choose between TLS and plain I/O by this
    // pointer.
    SSL* ssl_ = nullptr;
};

struct Response {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The comparison is exact and parseResponse stores names in lower case, so pass the name in
    // lower case. The first of several equal names wins, and a missing header looks the same as an
    // empty one.
    std::string header(std::string_view name) const {
        const auto found = std::ranges::find(headers, name, &std::pair<std::string, std::string>::first);
        return found == headers.end() ? std::string() : found->second;
    }
};

// For "4\r\nabcd\r\n0\r\n\r\n" the size line ends at 1, the data is the 4 bytes from offset 3, and
// 1 + 2 + 4 + 2 = 9 bytes are dropped. The next size is 0, which ends the body; trailers after it
// are not read.
Outcome<std::string> decodeChunked(std::string_view body) {
    std::string out;
    while (true) {
        const auto lineEnd = body.find("\r\n");
        if (lineEnd == std::string_view::npos)
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "truncated chunked body"});
        std::size_t size = 0;
        // The size is hexadecimal, and parsing stops at the first other character, so an extension
        // after ';' is ignored.
        const auto [end, error] = std::from_chars(body.data(), body.data() + lineEnd, size, 16);
        // Bounding the size by the bytes at hand keeps the sum in the length check below from
        // overflowing.
        if (error != std::errc() || size > body.size())
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "malformed chunked body"});
        if (size == 0)
            return out;
        if (body.size() < lineEnd + 2 + size)
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "truncated chunked body"});
        out.append(body.substr(lineEnd + 2, size));
        // The line break after the data may be cut off, and removing more than the view holds is
        // undefined, hence the min.
        body.remove_prefix(std::min(body.size(), lineEnd + 2 + size + 2));
    }
}

Outcome<Response> parseResponse(std::string_view raw) {
    const auto headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos || !raw.starts_with("HTTP/"))
        return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "not an HTTP response"});
    Response response;
    auto head = raw.substr(0, headerEnd);
    const auto firstLineEnd = std::min(head.find("\r\n"), head.size());
    const auto statusLine = head.substr(0, firstLineEnd);
    const auto space = statusLine.find(' ');
    // Parsing stops after the digits, so "HTTP/1.1 404 Not Found" gives 404 and the reason phrase
    // is ignored.
    if (space == std::string_view::npos ||
        std::from_chars(statusLine.data() + space + 1, statusLine.data() + statusLine.size(), response.status).ec !=
            std::errc())
        return std::unexpected(Failure{kcore::FETCH_URL_ERROR_OTHER, "malformed status line"});
    head.remove_prefix(firstLineEnd);
    // At the top of the loop head starts with the line break before the next header. Two bytes go,
    // then the line itself, which leaves head at the following break or empty.
    while (!head.empty()) {
        head.remove_prefix(std::min<std::size_t>(2, head.size()));
        const auto line = head.substr(0, std::min(head.find("\r\n"), head.size()));
        head.remove_prefix(line.size());
        // The first colon splits the line, so a value such as a URL may hold colons of its own. A
        // line without a colon is skipped.
        if (const auto colon = line.find(':'); colon != std::string_view::npos)
            response.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
    }
    const auto body = raw.substr(headerEnd + 4);
    // Chunked framing is looked at first; otherwise the body is whatever came after the blank
    // line, without consulting Content-Length.
    if (lower(response.header("transfer-encoding")).find("chunked") != std::string::npos) {
        auto decoded = decodeChunked(body);
        if (!decoded)
            return std::unexpected(decoded.error());
        response.body = std::move(*decoded);
    } else {
        response.body = std::string(body);
    }
    return response;
}

// Whether the bytes so far hold a whole response, so a server that keeps the connection open is not waited for.
bool complete(std::string_view raw) {
    const auto headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return false;
    const auto head = lower(std::string(raw.substr(0, headerEnd)));
    const auto bodySize = raw.size() - headerEnd - 4;
    if (head.find("transfer-encoding: chunked") != std::string::npos)
        return raw.ends_with("\r\n0\r\n\r\n") || (bodySize == 5 && raw.ends_with("0\r\n\r\n"));
    // The leading line break ties the match to the start of a line, so "x-content-length:" does
    // not match.
    if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        std::size_t length = 0;
        // 17 is the length of the text searched for, line break and colon included. The min covers
        // a value made of blanks up to the end, where the search finds nothing.
        const auto digits = std::min(head.find_first_not_of(' ', at + 17), head.size());
        std::from_chars(head.data() + digits, head.data() + head.size(), length);
        return bodySize >= length;
    }
    // Without a recognised length the end of the stream decides, which the request's "Connection:
    // close" asks the server for.
    return false;
}

// The connection is local, so a redirect starts with a new one and its socket and TLS state are
// released on every return.
Outcome<Response> fetchOnce(const Url& url, const std::string& userAgent, Clock::time_point deadline) {
    Connection connection(deadline);
    if (auto opened = connection.open(url); !opened)
        return std::unexpected(opened.error());
    // The Host header leaves out the scheme's default port: 80 on plain HTTP is dropped, while 80
    // on https or 8080 on either is written.
    const std::string request =
        "GET " + url.target + " HTTP/1.1\r\nHost: " + url.host +
        ((url.port == "80" && !url.tls) || (url.port == "443" && url.tls) ? "" : ":" + url.port) +
        "\r\nUser-Agent: " + userAgent + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if (auto sent = connection.writeAll(request); !sent)
        return std::unexpected(sent.error());
    std::string raw;
    char buffer[16384];
    while (!complete(raw)) {
        auto n = connection.read(buffer, sizeof buffer);
        if (!n)
            return std::unexpected(n.error());
        if (*n == 0)
            break;
        raw.append(buffer, *n);
        // Checked after the append, so the buffer can pass the limit by at most one read of 16 KiB
        // before the fetch gives up.
        if (raw.size() > kMaxResponseBytes)
            return std::unexpected(Failure{kcore::FETCH_URL_ERROR_TOO_LARGE, "the response exceeds 32 MiB"});
    }
    return parseResponse(raw);
}

// Resolves the Location value against the URL that sent it. From target "/a/b?x=1", the location
// "c" drops the query and the last segment and leads to "/a/c".
Outcome<Url> redirectTarget(const Url& from, const std::string& location) {
    if (location.find("://") != std::string::npos)
        return parseUrl(location);
    const std::string origin = std::string(from.tls ? "https://" : "http://") + from.host + ':' + from.port;
    // Has to come before the single slash test, which would also match and would take the new host
    // for part of the path.
    if (location.starts_with("//"))
        return parseUrl(std::string(from.tls ? "https:" : "http:") + location);
    if (location.starts_with('/'))
        return parseUrl(origin + location);
    const auto path = from.target.substr(0, from.target.find('?'));
    return parseUrl(origin + path.substr(0, path.rfind('/') + 1) + location);
}

} // namespace

// An HTTP error status is not a failure here: a 404 fills status, headers and body and leaves the
// error unset. The error fields are for requests that gave no usable response.
kcore::FetchUrlResponse fetchUrl(const std::string& url, const std::string& userAgent,
                                 std::chrono::milliseconds timeout) {
    kcore::FetchUrlResponse reply;
    auto fail = [&](const Failure& failure) {
        reply.set_error(failure.code);
        reply.set_error_detail(failure.detail);
        return reply;
    };
    // Line breaks or blanks would let the caller write its own request lines.
    if (url.find_first_of("\r\n \t") != std::string::npos || userAgent.find_first_of("\r\n") != std::string::npos)
        return fail({kcore::FETCH_URL_ERROR_OTHER, "the URL or user agent holds line breaks or blanks"});
    // Taken once before the loop, so redirects use up the same time instead of getting a fresh
    // timeout.
    const auto deadline = Clock::now() + timeout;
    auto target = parseUrl(url);
    for (int redirects = 0;; ++redirects) {
        if (!target)
            return fail(target.error());
        auto response = fetchOnce(*target, userAgent, deadline);
        if (!response)
            return fail(response.error());
        const bool redirect = response->status == 301 || response->status == 302 || response->status == 303 ||
                              response->status == 307 || response->status == 308;
        const auto location = response->header("location");
        // With the limit at 5 there are at most six requests, and the sixth response is returned
        // as it is, even if it is another redirect. So is a redirect without a location.
        if (redirect && !location.empty() && redirects < kMaxRedirects) {
            // A location that does not parse is not handled here; the check at the top of the next
            // pass reports it.
            target = redirectTarget(*target, location);
            continue;
        }
        reply.set_status_code(response->status);
        // Repeated headers stay separate entries in the order received, with their names in lower
        // case.
        for (auto& [name, value] : response->headers) {
            auto* header = reply.add_headers();
            header->set_name(name);
            header->set_value(value);
        }
        reply.set_body(std::move(response->body));
        return reply;
    }
}

} // namespace standin
