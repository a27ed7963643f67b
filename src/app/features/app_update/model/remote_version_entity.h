#pragma once

#include "core/app_info/environment.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One file of a release.
struct ReleaseAsset {
    QString name;
    QString browserDownloadUrl;
    // Bytes; 0 when the feed gives none.
    qint64 size = 0;
    // Such as "sha256:" and 64 hexadecimal digits; none when the feed gives none.
    std::optional<QString> digest;

    bool operator==(const ReleaseAsset&) const = default;
};

// A release found in the release feed.
struct RemoteVersionEntity {
    // major.minor.patch of the tag.
    QString version;
    // The tag's part after "+", or empty.
    QString buildNumber;
    QString releaseTag;
    bool preRelease = false;
    // The release's web page.
    QString url;
    QDateTime publishedAt;
    Environment flavor = Environment::prod;
    QList<ReleaseAsset> assets;
    // The release notes' changelog section (Markdown).
    std::optional<QString> changelog;

    bool operator==(const RemoteVersionEntity&) const = default;

    // The version, then " dev" for a dev build.
    QString presentVersion() const;
    const ReleaseAsset* asset(const QString& name) const;
    QString toString() const;
};
