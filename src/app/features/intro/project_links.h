#pragma once

#include <QUrl>

// The project's pages the introduction and the About page link to.
namespace project_links {

inline QUrl repository() {
    return QUrl(QStringLiteral("https://github.com/quillmarsh/quillmarsh"));
}
inline QUrl terms() {
    return QUrl(QStringLiteral("https://github.com/quillmarsh/quillmarsh#terms"));
}
inline QUrl privacy() {
    return QUrl(QStringLiteral("https://github.com/quillmarsh/quillmarsh#privacy"));
}
inline QUrl license() {
    return QUrl(QStringLiteral("https://github.com/quillmarsh/korvane-next/blob/main/LICENSE.md"));
}
// The support bot: the Telegram application link first, its web page otherwise.
inline QUrl botApp() {
    return QUrl(QStringLiteral("tg://resolve?domain=quillmarsh_bot"));
}
inline QUrl botWeb() {
    return QUrl(QStringLiteral("https://t.me/quillmarsh_bot"));
}

} // namespace project_links
