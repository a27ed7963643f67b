#pragma once

#include <QProcessEnvironment>
#include <QString>

// The distribution channel.
enum class Release { general, googlePlay, appStore, microsoftStore };

QString releaseName(Release release);
QString releaseKey(Release release);

// "Release.<value>"
QString toString(Release release);

// Fixed when the library is built (QUILLMARSH_RELEASE_FLAVOUR); empty in ordinary builds.
QString buildReleaseFlavour();

// The channel of this build: the build-time flavour when it names one, else the sandboxed store copy, else general.
Release readRelease(const QString& flavour = buildReleaseFlavour(),
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
