/*
 * Gets an error's text by rethrowing the carried exception and catching it by type.
 */
#include "async/error.h"

#include <string>

namespace platform {

QString Error::message() const {
    // Rethrowing a null exception pointer is undefined, so an Error that carries nothing is
    // answered before the try.
    if (!exception)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const std::string& text) {
        return QString::fromStdString(text);
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace platform
