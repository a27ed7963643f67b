#include "korvanecore/core_interface/error_description.h"

#include "core/model/grpc_call_error.h"

#include <stdexcept>

QString describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const GrpcCallError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
