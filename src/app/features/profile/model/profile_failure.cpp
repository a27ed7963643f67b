/*
 * Turns each kind of profile failure into a translated text for the user and an untranslated one
 * naming the case and its data, and sorts caught exceptions into these kinds. present returns a
 * heading with an optional message, taken from the translations it is given. fromError is the way
 * in from a catch site: it keeps a profile failure as it is and wraps anything else as unexpected.
 */
#include "features/profile/model/profile_failure.h"

#include "gen/translations.h"

namespace {

QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

} // namespace

Presentation ProfileUnexpectedFailure::present(const Translations& t) const {
    // The user sees only the heading; the caught error and its trace appear in toString alone.
    return {t.errors().profiles().unexpected(), std::nullopt};
}

QString ProfileUnexpectedFailure::toString() const {
    const QString trace = stackTrace.isEmpty() ? QStringLiteral("null") : stackTrace.toString();
    return QStringLiteral("ProfileFailure.unexpected(error: ") + caughtErrorText(error) +
           QStringLiteral(", stackTrace: ") + trace + QLatin1Char(')');
}

Presentation ProfileNotFoundFailure::present(const Translations& t) const {
    return {t.errors().profiles().notFound(), std::nullopt};
}

QString ProfileNotFoundFailure::toString() const {
    return QStringLiteral("ProfileFailure.notFound()");
}

Presentation ProfileInvalidConfigFailure::present(const Translations& t) const {
    // The reasons are tried in a fixed order: an option failure replaces the whole text, heading
    // included, then comes the limit, and the message counts only when neither is set.
    if (configOptionFailure)
        return configOptionFailure->present(t);
    if (limit) {
        const auto& texts = t.errors().profiles();
        return {texts.invalidConfig(), limit->kind == ProfileLimit::Kind::outbounds ? texts.tooManyProxies(limit->most)
                                                                                    : texts.tooManyValues(limit->most)};
    }
    // The core refuses a configuration past the client's receive limit with this sentence; the client says it in
    // the user's language.
    if (message == QLatin1String("The subscription is too large"))
        return {t.errors().profiles().invalidConfig(), t.errors().download().tooLarge().title()};
    // Reached when the text is not exactly the sentence above; it is then shown untranslated, or
    // left out if there is none.
    return {t.errors().profiles().invalidConfig(), message};
}

QString ProfileInvalidConfigFailure::toString() const {
    // Unset parts print as null, except the limit, which is left out: a limit of 500 outbounds
    // ends in ", limit: outbounds 500)".
    return QStringLiteral("ProfileFailure.invalidConfig(message: ") + orNull(message) +
           QStringLiteral(", configOptionFailure: ") +
           (configOptionFailure ? configOptionFailure->toString() : QStringLiteral("null")) +
           (limit ? QStringLiteral(", limit: ") +
                        (limit->kind == ProfileLimit::Kind::outbounds ? QStringLiteral("outbounds ")
                                                                      : QStringLiteral("jsonElements ")) +
                        QString::number(limit->most)
                  : QString()) +
           QLatin1Char(')');
}

Presentation ProfileDownloadFailure::present(const Translations& t) const {
    // The status code selects the wording here and goes into the error code below, so both
    // describe the same answer.
    const DownloadProblemText text = problem.text(t, statusCode);
    QStringList tips;
    tips.reserve(text.tips.size());
    for (const QString& tip : text.tips)
        tips.append(QStringLiteral("• ") + tip);
    QString message = text.why + QStringLiteral("\n\n") + tips.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
                      t.errors().download().errorCode() + QStringLiteral(": ") + problem.code(statusCode);
    // Without this check an empty detail would leave a heading with nothing under it.
    if (!detail.isEmpty())
        message += QStringLiteral("\n\n") + t.errors().download().details() + QStringLiteral(":\n") + detail;
    return {text.title, message};
}

QString ProfileDownloadFailure::toString() const {
    // sameWhenAskedAgain is not printed although operator== compares it, so two unequal failures
    // can print alike.
    return QStringLiteral("ProfileFailure.download(problem: ") + problem.toString() + QStringLiteral(", statusCode: ") +
           (statusCode ? QString::number(*statusCode) : QStringLiteral("null")) + QStringLiteral(", detail: ") +
           detail + QLatin1Char(')');
}

Presentation ProfileCancelByUserFailure::present(const Translations& t) const {
    return {t.errors().profiles().canceledByUser(), message};
}

QString ProfileCancelByUserFailure::toString() const {
    return QStringLiteral("ProfileFailure.cancelByUser(message: ") + message + QLatin1Char(')');
}

ProfileFailure ProfileFailure::fromError(const std::exception_ptr& error, const platform::StackTrace& stackTrace) {
    // Rethrowing a null exception_ptr is undefined behaviour, so it has to be sorted out first.
    if (!error)
        return unexpected(error, stackTrace);
    try {
        // Rethrowing is how the stored type is found. A failure matched below keeps its own data
        // and the given stack trace is not used; a case added to the union needs its own catch, or
        // it ends up as unexpected.
        std::rethrow_exception(error);
    } catch (const ProfileFailure& failure) {
        return failure;
    } catch (const ProfileUnexpectedFailure& f) {
        return f;
    } catch (const ProfileNotFoundFailure& f) {
        return f;
    } catch (const ProfileInvalidConfigFailure& f) {
        return f;
    } catch (const ProfileDownloadFailure& f) {
        return f;
    } catch (const ProfileCancelByUserFailure& f) {
        return f;
    } catch (...) {
    }
    return unexpected(error, stackTrace);
}
