#include "core/utils/validators.h"

#include <QHostAddress>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Anchored at the very end of the text: a trailing line break does not pass.
QRegularExpression whole(const QString& pattern, bool caseInsensitive = false) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              caseInsensitive ? QRegularExpression::CaseInsensitiveOption
                                              : QRegularExpression::NoPatternOption);
}

bool matches(const QRegularExpression& expression, const QString& text) {
    return expression.match(text).hasMatch();
}

bool isIpv4(QStringView text) {
    // Counted before splitting: a long text of dots would otherwise become thousands of pieces.
    if (text.count(u'.') != 3)
        return false;
    for (const QStringView part : text.split(u'.')) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isIpv6(QStringView text) {
    if (text.contains(u'%'))
        return false; // zone ids are not part of the standard text form
    QHostAddress address;
    return address.setAddress(text.toString()) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

bool isPort(const QString& text) {
    static const auto expression =
        whole(uR"(^([1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])$)"_s);
    return matches(expression, text);
}

bool isUrl(const QString& text) {
    // Scheme, optional credentials, a dotted IPv4 form or a host name (letters from U+00A1 up count), port, rest.
    // Each label is written "X+(?:-X+)*": a form like "(?:X+-?)*X+" accepts the same labels but splits a run of
    // letters in exponentially many ways when the rest does not match, and the engine then gives up and answers no.
    // "\S+(?::\S*)?@" is "\S+@" (a colon is not white space) without the quadratic retries. No part matches a line
    // break, so the leading look-ahead refuses one at once instead of after retrying every way to end the labels.
    static const auto expression = whole(uR"(^(?=[^\n]*\z)(?:(?:https?|ftp):\/\/)(?:\S+@)?)"
                                         uR"((?:(?:[0-9]{1,3}\.){3}[0-9]{1,3}|)"
                                         uR"((?:[a-z\x{00a1}-\x{10ffff}0-9]+(?:-[a-z\x{00a1}-\x{10ffff}0-9]+)*))"
                                         uR"((?:\.[a-z\x{00a1}-\x{10ffff}0-9]+(?:-[a-z\x{00a1}-\x{10ffff}0-9]+)*)*)"
                                         uR"((?:\.(?:[a-z\x{00a1}-\x{10ffff}]{2,}))))"
                                         uR"((?::\d{2,5})?(?:\/[^\s]*)?#?.*$)"_s);
    return matches(expression, text.trimmed().toLower());
}

bool isDomain(const QString& text) {
    static const auto expression = whole(uR"(^([a-zA-Z\d\-]+\.)+[a-zA-Z\d\-]{2,}$)"_s, true);
    return matches(expression, text);
}

bool isDomainSuffix(const QString& text) {
    static const auto expression = whole(uR"(^\.?([a-zA-Z\d\-_]+\.)*[a-zA-Z\d\-]{2,}$)"_s, true);
    return matches(expression, text);
}

bool isIpCidr(const QString& text) {
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0 && text.indexOf(u'/', slash + 1) >= 0)
        return false;
    const QStringView address = slash < 0 ? QStringView(text) : QStringView(text).first(slash);
    const bool v6 = address.contains(u':');
    if (!(v6 ? isIpv6(address) : isIpv4(address)))
        return false;
    if (slash < 0)
        return true;
    const QString prefix = text.sliced(slash + 1);
    static const auto prefixExpression = whole(uR"(^(0|[1-9]\d{0,2})$)"_s);
    if (!matches(prefixExpression, prefix))
        return false;
    return prefix.toInt() <= (v6 ? 128 : 32);
}

bool isPortOrPortRange(const QString& text) {
    static const auto expression =
        whole(uR"(^(65000|6[0-4]\d{3}|[1-5]\d{4}|[1-9]\d{0,3})(:(65000|6[0-4]\d{3}|[1-5]\d{4}|[1-9]\d{0,3}))?$)"_s);
    return matches(expression, text);
}

bool isProcessPath(const QString& text) {
    static const auto windowsForm =
        whole(uR"(^[a-zA-Z]:\\([^<>:"\\/|?*]*(?<!\\)\\)*[^<>:"\\/|?*]+(?<![\s.])\.(exe|bat|cmd|com)$)"_s, true);
    static const auto linuxForm = whole(uR"(^/([^/]*(?<!/)/)*[^/]+$)"_s);
    static const auto macosForm = whole(uR"(^/([^/:]*(?<!/)/)*[^/:]+$)"_s);
    return matches(windowsForm, text) || matches(linuxForm, text) || matches(macosForm, text);
}

bool isProcessName(const QString& text) {
    static const auto windowsForm = whole(uR"(^[^<>:"\\/|?*]+(?<![\s.])\.(exe|bat|cmd|com)$)"_s, true);
    static const auto linuxForm = whole(uR"(^[^\\]+$)"_s);
    static const auto macosForm = whole(uR"(^[^\\:]+$)"_s);
    return matches(windowsForm, text) || matches(linuxForm, text) || matches(macosForm, text);
}

QString outsideName(const QString& text) {
    const auto dropped = [](QChar c) { return isControlCharacter(c) || isBidiControl(c); };
    if (std::ranges::none_of(text, dropped))
        return text;
    QString name = text;
    name.removeIf(dropped);
    return name;
}
