#pragma once

#include <QString>
#include <optional>

// A subscription link read from a text: the URL to download and the name to give the profile (possibly empty).
struct LinkResult {
    QString name;
    QString url;

    bool operator==(const LinkResult&) const = default;
    QString toString() const;
};

// Decides whether a pasted, dropped or opened text is a subscription link, and builds the link a remote profile
// is shared under. Reads outside input: never throws, and a text longer than maxLinkLength or holding a control
// character (after trimming) is no link; nor is one whose URL holds a control or bidi character once its escapes are
// decoded. Names are given without such characters (outsideName).
class LinkParser {
public:
    static constexpr qsizetype maxLinkLength = 64 * 1024;

    // simple, and when that gives none, deep.
    static std::optional<LinkResult> parse(const QString& text);
    // A plain http, https or ftp URL; the name is its query parameter "name", else its decoded fragment.
    static std::optional<LinkResult> simple(const QString& text);
    // A deep link of the client's own schemes ("quillmarsh", "korvane"), or of a known foreign scheme: one whose
    // host is "import" is read as an own link, any other needs a "url" parameter. Fragment names are decoded.
    static std::optional<LinkResult> deep(const QString& text);
    // Whether a scheme (any case) is one of the other clients' link schemes that deep() reads.
    static bool isForeignScheme(const QString& scheme);
    // The subscription URL with its fragment replaced by the profile name, percent-encoded so that parse() gives
    // the same name back; the empty text when it does not parse.
    static QString generateSubShareLink(const QString& url, const QString& name);
};
