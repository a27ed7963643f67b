/*
 * Provides two live values drawn from the profile data source: the active profile and whether any
 * profile exists. Each wraps a source stream in another that converts the elements and passes on
 * errors and the end. The active profile is converted row by row, while the count is reduced to a
 * yes or no and repeats are dropped.
 */
#include "features/profile/notifier/active_profile_notifier.h"

#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/data/profile_data_providers.h"

#include <memory>

platform::Stream<std::optional<ProfileEntity>> ActiveProfile::build(platform::Ref& ref) const {
    loggy().debug(QStringLiteral("watching active profile"));
    const auto rows = ref.watch(profileDataSourceProvider)->watchActiveProfile();
    return platform::Stream<std::optional<ProfileEntity>>(
        [rows](platform::Observer<std::optional<ProfileEntity>> observer) {
            // Copied out because the row callback needs them for as long as the subscription
            // lasts; onError also serves the source's own errors.
            auto onData = observer.onData;
            auto onError = observer.onError;
            return rows.listen(platform::Observer<std::optional<ProfileEntry>>{
                [onData, onError](const std::optional<ProfileEntry>& row) {
                    // Declared outside the try so that onData runs after it: an exception thrown
                    // by the listener is then not reported as a failed conversion.
                    std::optional<ProfileEntity> profile;
                    try {
                        if (row)
                            profile = ProfileEntryMapper::toEntity(*row);
                    } catch (...) {
                        if (onError)
                            onError(platform::Error::current());
                        // Leaves the subscription running, so the next row can replace the error
                        // with a profile.
                        return;
                    }
                    if (onData)
                        onData(profile);
                },
                onError, std::move(observer.onDone)});
        });
}

platform::Stream<bool> hasAnyProfile(platform::Ref& ref) {
    const auto counts = ref.watch(profileDataSourceProvider)->watchProfilesCount();
    return platform::Stream<bool>([counts](platform::Observer<bool> observer) {
        // Starts empty, and an empty optional equals neither true nor false, so the first count is
        // delivered even when it is 0. Counts of 0, 0, 1, 2, 0 deliver false, true, false.
        auto last = std::make_shared<std::optional<bool>>();
        auto onData = observer.onData;
        return counts.listen(platform::Observer<int>{[onData, last](int count) {
                                                         const bool any = count != 0;
                                                         if (*last == any)
                                                             return;
                                                         *last = any;
                                                         if (onData)
                                                             onData(any);
                                                     },
                                                     std::move(observer.onError), std::move(observer.onDone)});
    });
}

const platform::StreamProvider<std::optional<ProfileEntity>> activeProfileProvider{
    "activeProfileProvider", platform::Lifetime::keepAlive(),
    [](platform::Ref& ref) { return ActiveProfile().build(ref); }};

const platform::StreamProvider<bool> hasAnyProfileProvider{"hasAnyProfileProvider", platform::Lifetime::keepAlive(),
                                                           hasAnyProfile};
