/*
 * Turns errors of different types into a title and an optional detail for the user. A held
 * exception is first tried as a saved-data problem, then rethrown so that its type picks the
 * presentation. The Failure overload unwraps nested unexpected failures and hands a wrapped error
 * of another type back to the exception_ptr overload, so the two overloads call each other.
 */
#include "core/model/error_presenter.h"

#include "core/db/db_exceptions.h"
#include "core/model/error_text.h"
#include "core/model/grpc_call_error.h"
#include "gen/translations.h"

#include <sqlite3.h>

namespace {

// The nesting an UnexpectedFailure can build is finite, but a failure holding itself must not recurse forever.
constexpr int maxNesting = 32;

} // namespace

Presentation HttpErrorPresenter::present(const HttpRequestError& error) const {
    const auto& texts = t_.errors().connection();
    using Kind = HttpRequestError::Kind;
    switch (error.kind) {
    case Kind::connectTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
        // A timeout is shown by its title alone; error.message is dropped here, unlike in the
        // other cases.
        return {texts.timeout(), std::nullopt};
    case Kind::badCertificate:
        return {texts.badCertificate(), error.message};
    case Kind::badResponse:
        return {texts.badResponse(), error.message};
    case Kind::connectionError:
        return {texts.connectionError(), error.message};
    case Kind::cancelled:
    case Kind::other:
        break;
    }
    return {texts.unexpected(), error.message};
}

Presentation ErrorPresenter::errorToPair(const Failure& failure) const {
    try {
        const UnexpectedFailure* unexpected = asUnexpectedFailure(failure);
        // Each pass goes one wrapper deeper. A nested failure that wraps nothing further is
        // presented directly; after 32 passes the loop ends and the outermost failure presents
        // itself.
        for (int depth = 0; unexpected && unexpected->error && depth < maxNesting; ++depth) {
            try {
                std::rethrow_exception(unexpected->error);
            } catch (const Failure& nested) {
                unexpected = asUnexpectedFailure(nested);
                if (!unexpected || !unexpected->error)
                    return nested.present(t_);
            } catch (...) {
                return errorToPair(unexpected->error);
            }
        }
        return failure.present(t_);
    } catch (...) {
        // A failure's own present() threw: the error still gets a title.
        return {t_.errors().unexpected(), std::nullopt};
    }
}

std::optional<QString> ErrorPresenter::savedDataProblem(const std::exception_ptr& error) const {
    const auto& texts = t_.errors().savedData();
    try {
        // The error must not be null, since rethrowing a null exception_ptr is undefined;
        // errorToPair tests for that before calling.
        std::rethrow_exception(error);
    } catch (const DbNotWritableException&) {
        return texts.notWritable();
    } catch (const DbDiskFullException&) {
        return texts.full();
    } catch (const SqliteException& e) {
        switch (e.code()) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return texts.inUse();
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return texts.notWritable();
        case SQLITE_FULL:
            return texts.full();
        default:
            break;
        }
    } catch (...) {
    }
    return std::nullopt;
}

Presentation ErrorPresenter::errorToPair(const std::exception_ptr& error) const {
    if (!error)
        return {t_.errors().unexpected(), errorText(error)};
    // A database refusal the user can do something about: the sentence, and the raw text as the detail.
    if (const auto sentence = savedDataProblem(error))
        return {*sentence, errorText(error)};
    try {
        std::rethrow_exception(error);
    } catch (const GrpcCallError& e) {
        // Without a message, control leaves the try block for the last return, whose detail is
        // then a text like "gRPC Error (code: 14, message: null)".
        if (e.message)
            return {t_.errors().unexpected(), *e.message};
    } catch (const Failure& failure) {
        return errorToPair(failure);
    } catch (const HttpRequestError& e) {
        return HttpErrorPresenter(t_).present(e);
    } catch (...) {
    }
    return {t_.errors().unexpected(), errorText(error)};
}

Presentation ErrorPresenter::withAction(const Presentation& pair, const QString& action) {
    // With the action "Save", a pair of "Timeout" and "host" becomes the title "Save" with
    // "Timeout", a line break and "host" below it.
    if (pair.message)
        return {action, pair.type % u'\n' % *pair.message};
    return {action, pair.type};
}
