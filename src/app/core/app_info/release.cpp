/*
 * Names the distribution channels and works out which one this copy belongs to. Each channel has
 * two spellings: releaseName for display, and releaseKey, which readRelease compares with the
 * build flavour.
 */
#include "release.h"

#include <array>

#ifndef QUILLMARSH_RELEASE_FLAVOUR
#define QUILLMARSH_RELEASE_FLAVOUR ""
#endif

namespace {
// readRelease searches this list, so a channel missing here is never recognised from its flavour.
constexpr std::array allReleases{Release::general, Release::googlePlay, Release::appStore, Release::microsoftStore};
}

QString releaseName(Release release) {
    switch (release) {
    case Release::general:
        return QStringLiteral("general");
    case Release::googlePlay:
        return QStringLiteral("googlePlay");
    case Release::appStore:
        return QStringLiteral("appStore");
    case Release::microsoftStore:
        return QStringLiteral("microsoftStore");
    }
    // Reached only by a value outside the enum. Having no default case lets the compiler warn when
    // a new channel is not handled.
    return {};
}

QString releaseKey(Release release) {
    switch (release) {
    case Release::general:
        return QStringLiteral("general");
    case Release::googlePlay:
        return QStringLiteral("google-play");
    case Release::appStore:
        return QStringLiteral("app-store");
    case Release::microsoftStore:
        return QStringLiteral("microsoft-store");
    }
    return {};
}

QString toString(Release release) {
    return QStringLiteral("Release.") + releaseName(release);
}

QString buildReleaseFlavour() {
    return QStringLiteral(QUILLMARSH_RELEASE_FLAVOUR);
}

// The flavour must equal a key exactly: "google-play" gives googlePlay, while "googlePlay" matches
// nothing and falls through to the later checks.
Release readRelease(const QString& flavour, const QProcessEnvironment& environment) {
    for (const auto release : allReleases) {
        if (releaseKey(release) == flavour)
            return release;
    }
    // Only the variable's presence counts, not its value. It comes after the loop, so a flavour of
    // "general" wins even inside a sandbox.
    if (environment.contains(QStringLiteral("APP_SANDBOX_CONTAINER_ID")))
        return Release::appStore;
    return Release::general;
}
