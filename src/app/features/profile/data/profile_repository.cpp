/*
 * Stores, refreshes, lists and deletes profiles, each one a database row plus a file named after
 * its id. An add or content update fills a temporary file, has the parser derive the column values
 * and the core validate the file, and only then writes the row; the temporary file is removed at
 * the end. Validation changes the options the core holds, so the active profile's are put back
 * while a connection runs. Exceptions from the steps come back as unexpected failures. Watching
 * keeps the previous list, to reuse unchanged profiles and tell what changed.
 */
#include "features/profile/data/profile_repository.h"

#include "async/exception_handler.h"
#include "async/first_value.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/add_deadline.h"
#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/data/profile_data_providers.h"
#include "features/profile/data/profile_files.h"
#include "features/profile/data/profile_parser_provider.h"
#include "features/settings/data/config_option_data_providers.h"

#include <QHash>
#include <QUuid>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;
using platform::Error;
using platform::unit;

namespace {

// Each new profile whose fields equal the previous list's profile of that id is taken from there: unchanged
// rows stay shared between the lists (and with the lists a model keeps), so comparing them is a pointer
// comparison and freeing a list frees only the rows that changed.
class SameProfiles {
public:
    // Holds only a reference: the previous list must outlive this object and stay unchanged while
    // profiles are looked up in it.
    explicit SameProfiles(const std::optional<std::vector<ProfileEntity>>& previous) : previous_(previous) {}

    ProfileEntity keep(ProfileEntity fresh) {
        // The lookup is by id, the decision by full equality: a row with the same id but one
        // changed field is returned as the fresh one.
        if (const ProfileEntity* before = find(fresh.id()); before && *before == fresh)
            return *before;
        return fresh;
    }

    // The previous list's profile of this id.
    const ProfileEntity* find(const QString& id) {
        if (!previous_)
            return nullptr;
        // Mostly the rows come in the order they came before.
        if (next_ < previous_->size() && (*previous_)[next_].id() == id)
            return &(*previous_)[next_++];
        // The index is built on the first miss, so a list that comes back in the same order does
        // not pay for the hash.
        if (byId_.isEmpty()) {
            byId_.reserve(static_cast<qsizetype>(previous_->size()));
            for (std::size_t i = 0; i < previous_->size(); ++i)
                byId_.insert((*previous_)[i].id(), i);
        }
        // An id the previous list lacks leaves the cursor where it was, so one inserted row does
        // not throw the following ones out of step.
        const auto found = byId_.constFind(id);
        if (found == byId_.cend())
            return nullptr;
        next_ = *found + 1;
        return &(*previous_)[*found];
    }

private:
    const std::optional<std::vector<ProfileEntity>>& previous_;
    std::size_t next_ = 0;
    QHash<QString, std::size_t> byId_;
};

// The list after a write that named the rows it touched: those rows mapped anew, every other one taken from the
// previous list in the stored order. False when a row is in neither (one left out before as unreadable): the
// caller maps the whole list then.
template <typename Map>
bool mapTouched(const ProfileDao::Rows& rows, SameProfiles& same, const Map& map, std::vector<ProfileEntity>& list) {
    // Pointers into the local copy below: that vector must not grow or shrink while they are in
    // use. The copy is needed because map moves each entry out and the rows are const.
    QHash<QString, ProfileEntry*> touched;
    auto fresh = rows.touched;
    for (ProfileEntry& row : fresh)
        touched.insert(row.id, &row);
    list.reserve(rows.order.size());
    for (const QString& id : rows.order) {
        // With the order a, b, c and only b named, a and c are copied from the previous list and b
        // is mapped from its new row. The caller must have checked that named is set before it is
        // dereferenced here.
        if (rows.named->contains(id)) {
            // A named id without a touched row is left out of the list and does not count as a
            // mismatch.
            if (ProfileEntry* row = touched.value(id))
                map(std::move(*row));
        } else if (const ProfileEntity* before = same.find(id)) {
            list.push_back(*before);
        } else {
            // The list may already hold some rows at this point, so the caller has to clear it
            // before mapping again.
            return false;
        }
    }
    return true;
}

ProfileFailure unexpectedOf(const Error& error) {
    return ProfileFailure::unexpected(error);
}

// A guarded step: its value, or what it threw as ProfileFailure::unexpected.
template <typename Body> std::invoke_result_t<Body&> guarded(Body body) {
    // The body is a by-value parameter and so lives in this coroutine's frame. That matters for
    // the lambdas passed in: a lambda coroutine reads its captures from the lambda object, which
    // has to outlast every suspension.
    std::optional<Error> thrown;
    try {
        auto running = body();
        co_return co_await running;
    } catch (...) {
        thrown = Error::current();
    }
    co_return std::unexpected(unexpectedOf(*thrown));
}

// Awaits the steps, then the clean-up whatever happened; what the steps threw becomes ProfileFailure::unexpected,
// delivered only once the clean-up is done.
template <typename CleanUp>
QCoro::Task<platform::Result<platform::Unit, ProfileFailure>>
stepsThenCleanUp(QCoro::Task<platform::Result<platform::Unit, ProfileFailure>> steps, CleanUp cleanUp) {
    // The steps are a QCoro task, which starts running when it is created, so they are already
    // under way when this function is entered. What they throw is held back until they are awaited
    // in the try block.
    std::optional<Error> thrown;
    platform::Result<platform::Unit, ProfileFailure> result = platform::unit;
    try {
        result = co_await steps;
    } catch (...) {
        thrown = Error::current();
    }
    // The clean-up stands after the try block because a coroutine may not co_await inside a catch
    // handler. This also gives success, a returned failure and an exception one common way out. An
    // exception from the clean-up itself is not caught here and would take the place of the
    // result.
    auto cleaning = cleanUp();
    co_await cleaning;
    if (thrown)
        co_return std::unexpected(unexpectedOf(*thrown));
    co_return result;
}

// Without braces, since the id also becomes part of the file names.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Removes the temporary files and row-less profile files that operations of earlier runs left behind when they
// were killed (they may hold credentials). A profile file older than the database file cannot be a leftover of an
// operation on it: it is the only copy of a profile whose database was lost, and stays; so do all of them when the
// table is empty or the database's creation time is unknown. Best effort: a failure is logged, never raised.
QCoro::Task<void> sweepLeftovers(std::shared_ptr<ProfileDataSource> dao, QString directory, Logger logger) {
    std::optional<Error> thrown;
    try {
        // The ids are read before the directory is swept: a file counts as left over only by
        // comparison with the rows that exist.
        auto reading = dao->allIds();
        QSet<QString> ids = co_await reading;
        auto dating = dao->fileCreated();
        std::optional<QDateTime> created = co_await dating;
        // An empty table is treated like an unknown creation time: the sweep then has no date to
        // compare with and leaves the profile files alone.
        if (ids.isEmpty())
            created.reset();
        auto sweeping = ProfileFiles::sweep(directory, std::move(ids), ProfileFiles::runStarted(), created);
        const QStringList removed = co_await sweeping;
        for (const QString& name : removed)
            logger.info(u"removed a file an interrupted operation left behind: "_s + name);
        co_return;
    } catch (...) {
        thrown = Error::current();
    }
    // Init awaits this function, so a sweep that fails must end in a log line: an exception here
    // would keep the whole repository from being built.
    logger.warning(u"leftover profile files can not be swept"_s, thrown, thrown->stackTrace);
}

// A new profile's file exists only once the core validated it; when its row then cannot be written the file is
// nobody's (and holds the profile's credentials).
QCoro::Task<void> removeUnstoredFile(QString path) {
    // Called after an insert has failed or been skipped. A second failure is swallowed so that the
    // caller still reports the first one.
    try {
        auto removing = ProfileFiles::remove(path);
        co_await removing;
    } catch (...) {
        // The next start's sweep takes it.
    }
}

} // namespace

ProfileRepositoryImpl::ProfileRepositoryImpl(std::shared_ptr<ProfileDataSource> profileDataSource,
                                             ProfilePathResolver profilePathResolver, std::shared_ptr<ProfileCore> core,
                                             std::shared_ptr<ConfigOptionRepository> configOptionRepository,
                                             std::shared_ptr<ProfileParser> profileParser,
                                             std::function<bool()> connectionRunning)
    : InfraLogger(u"ProfileRepositoryImpl"_s)
    , profileDataSource_(std::move(profileDataSource))
    , profilePathResolver_(std::move(profilePathResolver))
    , core_(std::move(core))
    , configOptionRepository_(std::move(configOptionRepository))
    , profileParser_(std::move(profileParser))
    , connectionRunning_(std::move(connectionRunning)) {}

template <typename T>
QCoro::Task<platform::Result<T, QString>> ProfileRepositoryImpl::callCore(platform::LazyTask<T, QString> call,
                                                                          std::optional<platform::Error>& thrown) {
    // Keeps two kinds of failure apart. A refusal by the core comes back as the error text in the
    // result; an exception lands in thrown, and the result is then just an empty error. Callers
    // therefore test thrown first. It is a reference into the caller's frame, which has to stay
    // alive until this task ends; the callers here await it at once.
    try {
        auto running = call();
        co_return co_await running;
    } catch (...) {
        thrown = Error::current();
    }
    co_return std::unexpected(QString());
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::init() {
    const QString directory = profilePathResolver_.directory();
    auto dao = profileDataSource_;
    const Logger logger = loggy();
    return platform::ExceptionHandler::exceptionHandler(
        [directory, dao, logger]() -> QCoro::Task<Outcome<Unit>> {
            // The directory has to exist before the sweep looks through it. A failure to create it
            // fails init, whereas a failed sweep does not.
            auto creating = ProfileFiles::ensureDirectory(directory);
            co_await creating;
            auto sweeping = sweepLeftovers(dao, directory, logger);
            co_await sweeping;
            co_return unit;
        },
        unexpectedOf);
}

platform::Stream<ProfileRepository::Update> ProfileRepository::watchAllUpdates(ProfilesSort sort, SortMode sortMode) {
    // Builds updates from plain lists and leaves the change at its default, so a listener learns
    // nothing about what differs. ProfileRepositoryImpl goes the other way round: it overrides
    // this method and derives watchAll from it.
    auto lists = watchAll(sort, sortMode);
    return platform::Stream<Update>([lists](platform::Observer<Update> observer) {
        auto onData = observer.onData;
        return lists.listen(platform::Observer<ProfileList>{
            [onData](const ProfileList& list) {
                if (onData)
                    onData(Update{list, {}});
            },
            observer.onError, observer.onDone});
    });
}

platform::Stream<ProfileRepository::Update> ProfileRepositoryImpl::watchAllUpdates(ProfilesSort sort,
                                                                                    SortMode sortMode) {
    // Rows become profiles on the database's worker, and the comparison with the previous list happens there too:
    // a one-row change of a long list costs the GUI thread only the hand-over. The log root takes the mapping's
    // warnings from that thread. Each listening gets its own copy of the mapping, and with it its own previous list.
    const Logger logger = loggy();
    // The mapping is mutable because it carries the previous list from one emission to the next.
    // For each emission it tries the short way through mapTouched, falls back to mapping all the
    // rows, compares the result with the previous list and then stores it as the new previous one.
    auto updates = profileDataSource_->watchAllMapped<Update>(
        sort, sortMode,
        [logger, previous = std::optional<std::vector<ProfileEntity>>()](const ProfileDao::Rows& rows) mutable {
            std::vector<ProfileEntity> list;
            SameProfiles same(previous);
            const auto map = [&](ProfileEntry&& entry) {
                // Id and name are copied before the entry is moved into the mapper, because the
                // warning below still needs them when the mapping throws.
                const QString id = entry.id;
                const QString name = entry.name;
                // Caught row by row: one unreadable profile costs only its own place in the list,
                // not the whole emission.
                try {
                    list.push_back(same.keep(ProfileEntryMapper::toEntity(std::move(entry))));
                } catch (...) {
                    const auto error = Error::current();
                    logger.warning(u"profile ["_s + id + u"] ("_s + name +
                                       u") can not be read, left out of the list"_s,
                                   error, error.stackTrace);
                }
            };
            // The short way needs a previous list to copy from and a write that named its rows.
            // The first emission has neither list nor cursor to build on and takes the full way.
            if (!(previous && rows.named && mapTouched(rows, same, map, list))) {
                // A refused mapTouched may have filled part of the list; without the clear those
                // profiles would appear twice. The cursor in same may have moved too, which does
                // no harm, as find falls back to the id index.
                list.clear();
                // Lists mostly keep their length.
                list.reserve(previous ? previous->size() : 0);
                rows.each(map);
            }
            // Must come before the exchange below, which overwrites the list it compares with.
            ProfileListChange change = changeBetween(previous, list);
            // The new list is copied into previous, and the old one is handed on to be released
            // instead of being destroyed here. On the first emission there is no old list and the
            // branch is skipped.
            if (auto before = std::exchange(previous, list))
                releaseProfilesElsewhere(std::move(*before));
            return Update{ProfileList(std::move(list)), std::move(change)};
        });
    return platform::Stream<Update>([updates](platform::Observer<Update> observer) {
        auto onData = observer.onData;
        // An error of the database stream is delivered as data, an update whose list is a failure,
        // so onError of the observer is not used. Listeners have to check the list itself for an
        // error.
        return updates.listen(platform::Observer<Update>{
            onData,
            [onData](const Error& error) {
                if (onData)
                    onData(Update{ProfileList(std::unexpect, unexpectedOf(error)), {}});
            },
            observer.onDone});
    });
}

platform::Stream<ProfileRepository::ProfileList> ProfileRepositoryImpl::watchAll(ProfilesSort sort, SortMode sortMode) {
    // Drops the change and passes the list on. Failures arrive inside the list, as watchAllUpdates
    // has already turned stream errors into data.
    auto updates = watchAllUpdates(sort, sortMode);
    return platform::Stream<ProfileList>([updates](platform::Observer<ProfileList> observer) {
        auto onData = observer.onData;
        return updates.listen(platform::Observer<Update>{
            [onData](const Update& update) {
                if (onData)
                    onData(update.list);
            },
            observer.onError, observer.onDone});
    });
}

ProfileRepository::Task<std::optional<ProfileEntity>> ProfileRepositoryImpl::getById(QString id) {
    auto dao = profileDataSource_;
    return platform::ExceptionHandler::exceptionHandler(
        [dao, id]() -> QCoro::Task<Outcome<std::optional<ProfileEntity>>> {
            auto reading = dao->getById(id);
            const auto row = co_await reading;
            // No row with this id is a success with an empty value, not a failure; only a read or
            // mapping that throws becomes one.
            if (!row)
                co_return std::optional<ProfileEntity>();
            co_return std::optional<ProfileEntity>(ProfileEntryMapper::toEntity(*row));
        },
        unexpectedOf);
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::upsertRemote(QString url, UpsertRemoteOptions options) {
    // The lambda holds a shared pointer because the coroutine it starts is a member and uses this
    // across its awaits.
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, url, options]() { return self->runUpsertRemote(url, options); }, unexpectedOf);
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>>
ProfileRepositoryImpl::runUpsertRemote(QString url, UpsertRemoteOptions options) {
    // The URL decides between add and refresh. A known profile that should become active is
    // activated here, before any download, so it stays activated even when the refresh then fails.
    auto dao = profileDataSource_;
    const bool activate = options.activate;
    auto looking = guarded([dao, url, activate]() -> QCoro::Task<Outcome<std::optional<ProfileEntity>>> {
        auto reading = dao->getByUrl(url);
        const auto row = co_await reading;
        if (!row)
            co_return std::optional<ProfileEntity>();
        auto found = ProfileEntryMapper::toEntity(*row);
        if (activate && !found.active()) {
            ProfileEntriesCompanion values;
            values.active = true;
            auto editing = dao->edit(found.id(), values);
            co_await editing;
        }
        co_return std::optional<ProfileEntity>(std::move(found));
    });
    auto found = co_await looking;
    if (!found)
        co_return std::unexpected(found.error());

    // A known profile keeps its id and with it its file path; only an unknown URL gets a new id.
    // The same id gives the steps and the clean-up the same temporary path.
    const QString id = *found ? (*found)->id() : newId();
    const QString tempPath = profilePathResolver_.tempFile(id);
    // Whatever happened, the temporary file goes before the result is delivered.
    auto running =
        stepsThenCleanUp(upsertSteps(url, options, *found, id), [tempPath] { return ProfileFiles::remove(tempPath); });
    co_return co_await running;
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>>
ProfileRepositoryImpl::upsertSteps(QString url, UpsertRemoteOptions options, std::optional<ProfileEntity> found,
                                   QString id) {
    const QString path = profilePathResolver_.file(id);
    const QString tempPath = profilePathResolver_.tempFile(id);
    auto dao = profileDataSource_;
    // Everything below runs under one deadline; its end reads as the server not answering in time.
    const AddDeadline deadline(profileParser_->clock(), options.deadline, options.cancelToken);
    options.cancelToken = deadline.token();
    // Leaves a failure as it is while the deadline still stands. Once it has expired, whatever the
    // parser reported becomes a timeout. The message uses whole seconds: a deadline of 45000 reads
    // as 45 s, and 1500 as 1 s because the division drops the rest.
    const auto timedOut = [&deadline, &options](const ProfileFailure& failure) {
        if (!deadline.expired())
            return failure;
        return ProfileFailure::download(DownloadProblem::timeout, std::nullopt,
                                        u"The add took longer than "_s +
                                            QString::number(options.deadline.count() / 1000) + u" s"_s);
    };

    // A profile found under the URL that is not a remote one also goes through the add, under its
    // existing id.
    if (!found || !found->isRemote()) {
        auto parse =
            profileParser_->addRemote(url, id, tempPath, options.cancelToken, options.onRetry, options.userOverride);
        auto parsing = parse();
        auto values = co_await parsing;
        if (!values)
            co_return std::unexpected(timedOut(values.error()));
        // The parser can succeed just as the deadline passes; its values are then dropped. The
        // cancel failure only serves as input, since timedOut answers with the timeout. This is
        // the last look at the deadline: validation and the insert run to their end.
        if (deadline.expired())
            co_return std::unexpected(timedOut(ProfileFailure::cancelByUser(ProfileParser::downloadCanceledMessage)));
        // Validation comes before the insert, so a row is written only for a configuration the
        // core has accepted.
        auto validating = runValidateConfig(path, tempPath, ProfileParser::profileOverrideHelper(*values));
        const auto valid = co_await validating;
        if (!valid)
            co_return valid;
        auto inserting = guarded([dao, values = *values]() -> QCoro::Task<Outcome<Unit>> {
            auto insert = dao->insert(values);
            co_await insert;
            co_return unit;
        });
        auto inserted = co_await inserting;
        // Only a new profile's file is removed. With a profile found, a row for this id exists
        // already and its file has to stay.
        if (!inserted && !found) {
            auto removing = removeUnstoredFile(path);
            co_await removing;
        }
        co_return inserted;
    }

    // Works on a copy of the stored remote profile. An override passed by the caller replaces the
    // stored one; without one, the stored override stays in force for the refresh.
    RemoteProfileEntity remote = *found->remote();
    if (options.userOverride)
        remote.userOverride = options.userOverride;
    auto parse = profileParser_->updateRemote(remote, tempPath, options.cancelToken, options.onRetry);
    auto parsing = parse();
    auto values = co_await parsing;
    if (!values)
        co_return std::unexpected(timedOut(values.error()));
    if (deadline.expired())
        co_return std::unexpected(timedOut(ProfileFailure::cancelByUser(ProfileParser::downloadCanceledMessage)));
    // From here on the refresh matches the add, except that the existing row is edited and a
    // failed edit leaves the file in place, because the row still refers to it.
    auto validating = runValidateConfig(path, tempPath, ProfileParser::profileOverrideHelper(*values));
    const auto valid = co_await validating;
    if (!valid)
        co_return valid;
    auto editing = guarded([dao, id, values = *values]() -> QCoro::Task<Outcome<Unit>> {
        auto edit = dao->edit(id, values);
        co_await edit;
        co_return unit;
    });
    co_return co_await editing;
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::validateConfig(QString path, QString tempPath,
                                                                              QString overrideJson) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, path, tempPath, overrideJson]() { return self->runValidateConfig(path, tempPath, overrideJson); },
        unexpectedOf);
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>>
ProfileRepositoryImpl::runValidateConfig(QString path, QString tempPath, QString overrideJson) {
    // The options are restored after a refused validation as well, since the core may have taken
    // the new options before it refused the file. The clean-up captures this, so whoever starts
    // the validation must keep the repository alive until it ends.
    auto running = stepsThenCleanUp(validateSteps(path, tempPath, overrideJson),
                                    [this, path] { return restoreActiveOptions(path); });
    co_return co_await running;
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>>
ProfileRepositoryImpl::validateSteps(QString path, QString tempPath, QString overrideJson) {
    // Merges the profile's override into the full set of options. If that fails, the core has not
    // been touched yet.
    auto options = configOptionRepository_->fullOptionsOverrided(overrideJson);
    if (!options)
        co_return std::unexpected(ProfileFailure::invalidConfig(std::nullopt, options.error()));

    std::optional<Error> thrown;
    // The options go to the core before the file is checked. An exception from either call becomes
    // an unexpected failure, while a refusal becomes invalidConfig with the core's own text.
    auto changing = callCore(core_->changeOptions(*options), thrown);
    const auto changed = co_await changing;
    if (thrown)
        co_return std::unexpected(unexpectedOf(*thrown));
    if (!changed)
        co_return std::unexpected(ProfileFailure::invalidConfig(changed.error()));

    auto validating = callCore(core_->validateConfigByPath(path, tempPath), thrown);
    const auto validated = co_await validating;
    if (thrown)
        co_return std::unexpected(unexpectedOf(*thrown));
    if (!validated)
        co_return std::unexpected(ProfileFailure::invalidConfig(validated.error()));
    co_return unit;
}

QCoro::Task<void> ProfileRepositoryImpl::restoreActiveOptions(QString validatedPath) {
    // Without a running connection nothing is put back, and the last validated profile's options
    // stay in the core. An unset callback counts as not running.
    if (!connectionRunning_ || !connectionRunning_())
        co_return;
    std::optional<Error> thrown;
    try {
        // Example: A is active and connected while B is validated. The core now holds options with
        // B's override, so those built from A's headers and override are sent again. With no
        // active profile there is nothing to send.
        auto reading = platform::firstValue(profileDataSource_->watchActiveProfile());
        const auto row = co_await reading;
        if (!row || profilePathResolver_.file(row->id) == validatedPath)
            co_return; // the validated profile is the active one: its options are the ones to keep
        const auto active = ProfileEntryMapper::toEntity(*row);
        const auto options = configOptionRepository_->fullOptionsOverrided(
            ProfileParser::profileOverride(active.populatedHeaders(), active.userOverride()));
        if (!options) {
            loggy().warning(u"the active profile's options can not be built to put back: "_s +
                            options.error().toString());
            co_return;
        }
        auto change = core_->changeOptions(*options);
        auto changing = change();
        const auto changed = co_await changing;
        if (!changed)
            loggy().warning(u"the core refused the active profile's options: "_s + changed.error());
        co_return;
    } catch (...) {
        thrown = Error::current();
    }
    // Reached only after an exception. It is logged and not passed on, because this runs as the
    // clean-up of a validation and would otherwise hide that validation's result.
    loggy().warning(u"the active profile's options can not be put back"_s, thrown, thrown->stackTrace);
}

ProfileRepository::Task<QString> ProfileRepositoryImpl::addLocal(QString content,
                                                                 std::optional<UserOverride> userOverride) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, content, userOverride]() { return self->runAddLocal(content, userOverride); }, unexpectedOf);
}

QCoro::Task<ProfileRepositoryImpl::Outcome<QString>>
ProfileRepositoryImpl::runAddLocal(QString content, std::optional<UserOverride> userOverride) {
    // Each call takes a new id, so the content is not matched against stored profiles the way a
    // remote add matches its URL.
    const QString id = newId();
    const QString path = profilePathResolver_.file(id);
    const QString tempPath = profilePathResolver_.tempFile(id);
    std::optional<Error> thrown;
    std::optional<ProfileFailure> failed;
    bool inserted = false;
    try {
        // The content must be on disk first: the core validates the temporary file, not the
        // string.
        auto writing = ProfileFiles::writeText(tempPath, content);
        co_await writing;
        auto parse = profileParser_->addLocal(content, id, tempPath, userOverride);
        auto parsing = parse();
        auto values = co_await parsing;
        if (!values) {
            failed = values.error();
        } else {
            auto validating = runValidateConfig(path, tempPath, ProfileParser::profileOverrideHelper(*values));
            const auto valid = co_await validating;
            if (!valid) {
                failed = valid.error();
            } else {
                auto inserting = profileDataSource_->insert(*values);
                co_await inserting;
                inserted = true;
            }
        }
    } catch (...) {
        thrown = Error::current();
    }
    // Covers every way of not reaching the insert's end, including an exception from the insert
    // after the core had already accepted the file.
    if (!inserted) {
        auto dropping = removeUnstoredFile(path);
        co_await dropping;
    }
    // Runs on success too, and before any result is returned, so the caller does not get its
    // answer while the temporary file is still there.
    auto removing = ProfileFiles::remove(tempPath);
    co_await removing;
    if (thrown)
        co_return std::unexpected(unexpectedOf(*thrown));
    // A failing step is raised inside the guard: the caller gets an unexpected failure carrying it.
    if (failed)
        co_return std::unexpected(ProfileFailure::unexpected(std::make_exception_ptr(*failed)));
    co_return id;
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::offlineUpdate(ProfileEntity profile, QString content) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, profile, content]() { return self->runOfflineUpdate(profile, content); }, unexpectedOf);
}

QCoro::Task<ProfileRepositoryImpl::Outcome<ProfileEntity>> ProfileRepositoryImpl::storedLike(ProfileEntity profile) {
    // Reads the profile afresh by id, because the caller's copy may be out of date. A missing row
    // and a row of another type, such as a local profile given where a remote one is stored, both
    // count as not found.
    auto dao = profileDataSource_;
    const QString id = profile.id();
    auto reading = guarded([dao, id]() -> QCoro::Task<Outcome<std::optional<ProfileEntity>>> {
        auto get = dao->getById(id);
        const auto row = co_await get;
        if (!row)
            co_return std::optional<ProfileEntity>();
        co_return std::optional<ProfileEntity>(ProfileEntryMapper::toEntity(*row));
    });
    const auto stored = co_await reading;
    if (!stored)
        co_return std::unexpected(stored.error());
    if (!*stored || (*stored)->type() != profile.type())
        co_return std::unexpected(ProfileFailure::notFound());
    co_return **stored;
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>>
ProfileRepositoryImpl::runOfflineUpdate(ProfileEntity profile, QString content) {
    // What gets updated is the stored profile; the given one contributes its id, its type for the
    // check, and its override.
    auto looking = storedLike(profile);
    const auto stored = co_await looking;
    if (!stored)
        co_return std::unexpected(stored.error());
    // Only a warning: the update goes on, and the null override is carried into the changes.
    if (!profile.userOverride())
        loggy().warning(u"Updaing profile content with \"userOverride\" == null"_s);

    const QString tempPath = profilePathResolver_.tempFile(stored->id());
    auto running = stepsThenCleanUp(offlineUpdateSteps(*stored, profile, content, tempPath),
                                    [tempPath] { return ProfileFiles::remove(tempPath); });
    co_return co_await running;
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>>
ProfileRepositoryImpl::offlineUpdateSteps(ProfileEntity stored, ProfileEntity given, QString content,
                                          QString tempPath) {
    // Guarded, so a failed write returns as a failure and the steps after it are skipped.
    auto writing = guarded([tempPath, content]() -> QCoro::Task<Outcome<Unit>> {
        auto write = ProfileFiles::writeText(tempPath, content);
        co_await write;
        co_return unit;
    });
    const auto written = co_await writing;
    if (!written)
        co_return written;
    ProfileEntityChanges changes;
    // The change is present even when the override is null, which makes null a value to set. An
    // absent Value means leave the field alone, as runUpdateOverride uses it for the update time.
    changes.userOverride = Value<std::optional<UserOverride>>(std::in_place, given.userOverride());
    const auto edited = stored.copyWith(changes);
    // The parser derives the column values from the edited profile and the new content in the
    // temporary file; the override used for validation below is then taken from these values.
    const auto values = profileParser_->offlineUpdate(edited, tempPath);
    if (!values)
        co_return std::unexpected(values.error());
    auto validating = runValidateConfig(profilePathResolver_.file(stored.id()), tempPath,
                                        ProfileParser::profileOverrideHelper(*values));
    const auto valid = co_await validating;
    if (!valid)
        co_return valid;
    auto dao = profileDataSource_;
    // Written last, so a refused configuration leaves the row as it was.
    auto editing = guarded([dao, id = stored.id(), values = *values]() -> QCoro::Task<Outcome<Unit>> {
        auto edit = dao->edit(id, values);
        co_await edit;
        co_return unit;
    });
    co_return co_await editing;
}

ProfileRepository::Task<platform::Unit> ProfileRepository::updateOverride(ProfileEntity profile) {
    // Writes only the override column; a null override is stored as a default UserOverride.
    return setUserOverride(profile.id(), profile.userOverride().value_or(UserOverride()));
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::updateOverride(ProfileEntity profile) {
    auto self = shared_from_this();
    return platform::ExceptionHandler::exceptionHandler(
        [self, profile]() { return self->runUpdateOverride(profile); }, unexpectedOf);
}

QCoro::Task<ProfileRepositoryImpl::Outcome<platform::Unit>> ProfileRepositoryImpl::runUpdateOverride(ProfileEntity profile) {
    // Unlike the base version, this takes the stored profile with the new override through the
    // parser and writes the values it returns. Nothing is validated, so the core and its options
    // are not involved.
    auto looking = storedLike(profile);
    const auto stored = co_await looking;
    if (!stored)
        co_return std::unexpected(stored.error());
    ProfileEntityChanges changes;
    changes.userOverride = Value<std::optional<UserOverride>>(std::in_place, profile.userOverride());
    // The stored file is only read (a local profile without a name is named after its content), never written.
    const QString id = profile.id();
    auto values = profileParser_->offlineUpdate(stored->copyWith(changes), profilePathResolver_.file(id));
    if (!values)
        co_return std::unexpected(values.error());
    // Nothing was downloaded: the profile keeps the time of its last update.
    values->lastUpdate = Value<QDateTime>();
    auto editing = guarded([dao = profileDataSource_, id, values = *values]() -> QCoro::Task<Outcome<Unit>> {
        auto edit = dao->edit(id, values);
        co_await edit;
        co_return unit;
    });
    co_return co_await editing;
}

ProfileRepository::Task<QString> ProfileRepositoryImpl::getRawConfig(QString id) {
    const QString path = profilePathResolver_.file(id);
    return platform::ExceptionHandler::exceptionHandler(
        [path]() -> QCoro::Task<Outcome<QString>> {
            // Returns the stored file as text, without asking the core; a read that throws comes
            // back as an unexpected failure.
            auto reading = ProfileFiles::readText(path);
            co_return co_await reading;
        },
        unexpectedOf);
}

ProfileRepository::Task<QString> ProfileRepositoryImpl::generateConfig(QString id) {
    const QString path = profilePathResolver_.file(id);
    auto core = core_;
    return platform::ExceptionHandler::exceptionHandler(
        [core, path]() -> QCoro::Task<Outcome<QString>> {
            // Here the core builds the full configuration from the stored file. Its error is plain
            // text, so it is wrapped in an exception to fit the unexpected failure.
            auto generate = core->generateFullConfigByPath(path);
            auto generating = generate();
            auto config = co_await generating;
            if (!config)
                co_return std::unexpected(ProfileFailure::unexpected(
                    std::make_exception_ptr(std::runtime_error(config.error().toStdString()))));
            co_return *config;
        },
        unexpectedOf);
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::editColumn(QString id, ProfileEntriesCompanion values) {
    auto dao = profileDataSource_;
    return platform::ExceptionHandler::exceptionHandler(
        [dao, id, values]() -> QCoro::Task<Outcome<Unit>> {
            // The setters below each fill in a single field of the companion and leave the others
            // absent, so the edit does not touch the remaining columns.
            auto editing = dao->edit(id, values);
            co_await editing;
            co_return unit;
        },
        unexpectedOf);
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::setUserOverride(QString id, UserOverride userOverride) {
    ProfileEntriesCompanion values;
    // The column holds the override as text, hence the conversion.
    values.userOverride = std::optional<QString>(UserOverride::toStr(userOverride));
    return editColumn(std::move(id), std::move(values));
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::setAsActive(QString id) {
    ProfileEntriesCompanion values;
    values.active = true;
    return editColumn(std::move(id), std::move(values));
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::setPinned(QString id, bool pinned) {
    ProfileEntriesCompanion values;
    values.pinned = pinned;
    return editColumn(std::move(id), std::move(values));
}

ProfileRepository::Task<platform::Unit> ProfileRepositoryImpl::deleteById(QString id, bool isActive) {
    auto dao = profileDataSource_;
    const QString path = profilePathResolver_.file(id);
    return platform::ExceptionHandler::exceptionHandler(
        [dao, id, isActive, path]() -> QCoro::Task<Outcome<Unit>> {
            // The row goes first. If the run ends between the two steps, what remains is a file
            // without a row, which is what the sweep at the next start looks for; the other order
            // could leave a listed profile without its file. When deleting the row throws, the
            // file is kept.
            auto deleting = dao->deleteById(id, isActive);
            co_await deleting;
            // A file that is already gone counts as deleted.
            auto removing = ProfileFiles::remove(path);
            co_await removing;
            co_return unit;
        },
        unexpectedOf);
}

QCoro::Task<std::shared_ptr<ProfileRepository>> buildProfileRepository(platform::Ref ref) {
    auto dataSource = ref.watch(profileDataSourceProvider);
    auto pathResolver = ref.watch(profilePathResolverProvider);
    auto core = ref.watch(profileCoreProvider);
    auto configOptions = ref.watch(configOptionRepositoryProvider);
    auto parser = ref.watch(profileParserProvider);
    platform::Ref handle = ref;
    auto repository = std::make_shared<ProfileRepositoryImpl>(
        std::move(dataSource), std::move(pathResolver), std::move(core), std::move(configOptions), std::move(parser),
        [handle] { return handle.read(serviceRunningProvider); });
    // The repository is handed out only after init has finished, so nobody can start an add
    // through this provider while the sweep is still looking for files without rows. A failed init
    // is thrown and becomes the provider's error.
    auto init = repository->init();
    auto initialising = init();
    auto initialised = co_await initialising;
    if (!initialised)
        throw initialised.error();
    co_return repository;
}

const platform::FutureProvider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider{
    "profileRepositoryProvider", platform::Lifetime::keepAlive(), buildProfileRepository};
