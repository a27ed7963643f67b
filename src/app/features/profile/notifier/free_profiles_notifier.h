#pragma once

#include "core/logger/logger.h"
#include "features/profile/model/free_profile.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The address of the maker's list of free subscriptions (a raw file of the project's repository); tests point it
// at a loopback server.
extern const platform::Provider<QString> freeProfilesUrlProvider;

// Every entry of the list of free subscriptions, downloaded when first watched: through the core first, then with
// the client's own HTTP client. A status other than 200 there gives an empty list; a network error or a document
// that cannot be read fails the build. Rebuilt when the HTTP client or the core service is replaced.
class FreeProfilesNotifier : public platform::AsyncNotifier<QList<FreeProfile>>, private AppLogger {
public:
    FreeProfilesNotifier();
    QCoro::Task<QList<FreeProfile>> build(platform::Ref ref) override;
};

extern const platform::AsyncNotifierProvider<FreeProfilesNotifier> freeProfilesNotifierProvider;

// The entries for the current region setting (or for every region), in document order; a new region setting
// filters again without a new download.
extern const platform::FutureProvider<QList<FreeProfile>> freeProfilesFilteredByRegionProvider;

// A tap on an entry: its consent, then (on Continue) the add of its subscription with the override it needs.
// Answers whether the add was started.
QCoro::Task<bool> addFreeProfile(platform::ProviderContainer& container, FreeProfile profile);
