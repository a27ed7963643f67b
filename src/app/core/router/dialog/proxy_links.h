#pragma once

#include <QString>

// The links under which the local proxy is offered to other applications.
namespace proxy_links {

// The user name of the local and LAN proxies.
inline constexpr char userName[] = "korvane";
inline constexpr char localHost[] = "127.0.0.1";
inline constexpr char localLabel[] = "Localhost only";
inline constexpr char lanLabel[] = "LAN only";

// "socks://" [korvane:<password>@] host ":" port "#" label; the password percent-encoded as a URI component,
// left out when empty.
QString fullLink(const QString& host, qint64 port, const QString& password, const QString& label);
// tg://socks?server=<host>&port=<port>[&user=korvane&pass=<password>], names and values as query components.
QString telegramLink(const QString& host, qint64 port, const QString& password);

// "#profile-title: LAN only", a line feed and the LAN form's full link: imported, the profile is titled "LAN only".
QString lanQrText(const QString& host, qint64 port, const QString& password);

} // namespace proxy_links
