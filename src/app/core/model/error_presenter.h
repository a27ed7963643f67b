#pragma once

#include "async/error.h"
#include "core/model/failure.h"
#include "core/model/http_request_error.h"

#include <concepts>
#include <exception>
#include <optional>

class Translations;

// Presents HTTP request failures by kind.
class HttpErrorPresenter {
public:
    explicit HttpErrorPresenter(const Translations& t)
        : t_(t) {}

    Presentation present(const HttpRequestError& error) const;

private:
    const Translations& t_;
};

// Turns any error, thrown or held as a value, into the texts toasts and dialogs show. Never throws.
class ErrorPresenter {
public:
    explicit ErrorPresenter(const Translations& t)
        : t_(t) {}

    Presentation errorToPair(const platform::Error& error) const { return errorToPair(error.exception); }
    Presentation errorToPair(const std::exception_ptr& error) const;
    Presentation errorToPair(const Failure& failure) const;
    // Any other value, as if it had been thrown.
    template <typename E>
    requires(!std::derived_from<E, Failure> && !std::same_as<E, platform::Error> &&
             !std::same_as<E, std::exception_ptr>) Presentation errorToPair(const E& error)
    const { return errorToPair(std::make_exception_ptr(error)); }

    // The one-line form, for error toasts.
    template <typename E> QString presentShortError(const E& error) const { return errorToPair(error).type; }

    // Titled by what failed; the error's title and detail below it.
    template <typename E> Presentation presentError(const E& error, const QString& action) const {
        return withAction(errorToPair(error), action);
    }

    // The sentence for saved data that is in use, cannot be written or has no room; none for other errors.
    std::optional<QString> savedDataProblem(const std::exception_ptr& error) const;

private:
    static Presentation withAction(const Presentation& pair, const QString& action);

    const Translations& t_;
};
