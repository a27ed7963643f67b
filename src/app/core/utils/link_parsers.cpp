#include "core/utils/link_parsers.h"

#include "core/utils/validators.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// The client's own schemes: the program's and the core's.
const std::array<QString, 2> ownSchemes{u"quillmarsh"_s, u"korvane"_s};
const std::array<QString, 6> foreignSchemes{u"v2ray"_s, u"v2rayn"_s,    u"v2rayng"_s,
                                            u"clash"_s, u"clashmeta"_s, u"sing-box"_s};

template <std::size_t N> bool among(const std::array<QString, N>& schemes, const QString& scheme) {
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// A name carried in a fragment, as the user wrote it: "My%20VPN" is "My VPN".
QString fragmentName(const QUrl& uri) {
    return uri.fragment(QUrl::FullyDecoded);
}

// The link's result as it may be stored: escapes are decoded by now, so a "%00" or "%E2%80%AE" is a character
// here. A URL holding a control or bidi character is no link; the name loses such characters.
std::optional<LinkResult> checked(const QString& name, const QString& url) {
    if (hasControlCharacters(url) || hasBidiControls(url))
        return std::nullopt;
    return LinkResult{outsideName(name), url};
}

// Decodes one query component: "+" is a blank, then percent escapes as UTF-8. A broken escape stays as written.
QString decodeQueryComponent(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// The query's parameters by decoded name; for a name given twice the last value wins.
std::map<QString, QString> queryParameters(const QUrl& uri) {
    std::map<QString, QString> parameters;
    if (!uri.hasQuery())
        return parameters;
    const QString query = uri.query(QUrl::FullyEncoded);
    for (const QString& element : query.split(u'&')) {
        const qsizetype equals = element.indexOf(u'=');
        if (equals == -1) {
            if (!element.isEmpty())
                parameters[decodeQueryComponent(element)] = QString();
        } else if (equals != 0) {
            parameters[decodeQueryComponent(element.left(equals))] = decodeQueryComponent(element.mid(equals + 1));
        }
    }
    return parameters;
}

std::optional<QString> parameter(const std::map<QString, QString>& parameters, const QString& name) {
    const auto found = parameters.find(name);
    if (found == parameters.end())
        return std::nullopt;
    return found->second;
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A "%" that starts no escape stands for itself: "%25". QUrl would otherwise take the whole text as unencoded and
// encode every escape a second time.
QString escapeStrayPercents(const QString& text) {
    QString fixed;
    fixed.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        fixed += text[i];
        if (text[i] == u'%' && !(i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])))
            fixed += u"25"_s;
    }
    return fixed;
}

std::optional<QUrl> parseUri(const QString& text) {
    // A NUL, line break or escape inside is no link (the URL parser would carry it into names and configurations).
    if (text.isEmpty() || text.size() > LinkParser::maxLinkLength || hasControlCharacters(text))
        return std::nullopt;
    QUrl uri(escapeStrayPercents(text), QUrl::TolerantMode);
    if (!uri.isValid())
        return std::nullopt;
    return uri;
}

// Whether "//" follows the scheme's colon: the link has an authority part, even an empty one.
bool hasAuthority(const QString& text, const QString& scheme) {
    return text.mid(scheme.size() + 1, 2) == u"//"_s;
}

} // namespace

QString LinkResult::toString() const {
    return u"LinkResult(name: "_s + name + u", url: "_s + url + u')';
}

std::optional<LinkResult> LinkParser::parse(const QString& text) {
    if (auto link = simple(text))
        return link;
    return deep(text);
}

std::optional<LinkResult> LinkParser::simple(const QString& text) {
    if (text.size() > maxLinkLength || !isUrl(text))
        return std::nullopt;
    const auto uri = parseUri(text.trimmed());
    if (!uri)
        return std::nullopt;
    const auto parameters = queryParameters(*uri);
    // A shared subscription names itself in its fragment when it has no name parameter.
    const auto name = parameter(parameters, u"name"_s);
    return checked(name && !name->isEmpty() ? *name : fragmentName(*uri), uri->toString(QUrl::FullyEncoded));
}

std::optional<LinkResult> LinkParser::deep(const QString& text) {
    const QString trimmed = text.trimmed();
    const auto uri = parseUri(trimmed);
    if (!uri)
        return std::nullopt;
    const QString scheme = uri->scheme().toLower();
    if (scheme.isEmpty() || !hasAuthority(trimmed, scheme))
        return std::nullopt;
    const auto parameters = queryParameters(*uri);

    // Every link scheme whose host is "import" is read as the client's own: the import links of the foreign
    // schemes name their subscription the same way.
    if (among(ownSchemes, scheme) || (among(foreignSchemes, scheme) && uri->host() == u"import"_s)) {
        if (const auto url = parameter(parameters, u"url"_s)) {
            const auto name = parameter(parameters, u"name"_s);
            return checked(name && !name->isEmpty() ? *name : fragmentName(*uri), *url);
        }
        // The subscription URL is the path after its leading "/"; a link without one names nothing.
        const QString path = uri->path(QUrl::FullyEncoded);
        if (path.isEmpty())
            return std::nullopt;
        QString url = path.mid(1);
        if (uri->hasQuery())
            url += u'?' + uri->query(QUrl::FullyEncoded);
        return checked(fragmentName(*uri), url);
    }

    if (among(foreignSchemes, scheme)) {
        const auto url = parameter(parameters, u"url"_s);
        if (!url)
            return std::nullopt;
        return checked(parameter(parameters, u"name"_s).value_or(QString()), *url);
    }
    return std::nullopt;
}

bool LinkParser::isForeignScheme(const QString& scheme) {
    return among(foreignSchemes, scheme.toLower());
}

QString LinkParser::generateSubShareLink(const QString& url, const QString& name) {
    auto uri = parseUri(url);
    if (!uri)
        return QString();
    // A name parameter is read back before the fragment, so it carries the shared name too; the rest of the query
    // stays as it is.
    if (uri->hasQuery()) {
        QStringList elements = uri->query(QUrl::FullyEncoded).split(u'&');
        bool renamed = false;
        for (QString& element : elements) {
            const qsizetype equals = element.indexOf(u'=');
            if (equals <= 0 || decodeQueryComponent(element.left(equals)) != u"name"_s ||
                decodeQueryComponent(element.mid(equals + 1)) == name)
                continue;
            element = element.left(equals + 1) + QString::fromLatin1(QUrl::toPercentEncoding(name));
            renamed = true;
        }
        if (renamed)
            uri->setQuery(elements.join(u'&'), QUrl::TolerantMode);
    }
    uri->setFragment(name, QUrl::DecodedMode);
    return uri->toString(QUrl::FullyEncoded);
}
