/*
 * Builds the one-line text of a log record and finds where in the application it came from.
 * formatRecord puts time, level and logger before the result of messageOf, which asks originOf for
 * the first stack frame in the application's sources outside the logging folder. A caller that
 * must not wait gets the bare message while the trace is unresolved.
 */
#include "core/logger/log_format.h"

#include <QDateTime>
#include <QDir>

namespace {

QString threeDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

const QString& loggingSourceDir() {
    static const QString dir = appSourceRoot() % u"core/logger/";
    return dir;
}

// The function's qualified name without its parameter list: the text before the parenthesis that opens the last
// parenthesised group, so "(anonymous namespace)::f(int)" and "T::operator()(int) const" keep their names.
QString memberOf(const QString& function) {
    // Walking back from the last parenthesis and counting depth skips nested groups: "A::run(void
    // (*)(int)) const" gives "A::run".
    const qsizetype close = function.lastIndexOf(u')');
    if (close < 0)
        return function.trimmed();
    int depth = 0;
    qsizetype open = close;
    for (; open >= 0; --open) {
        if (function[open] == u')')
            ++depth;
        else if (function[open] == u'(' && --depth == 0)
            break;
    }
    // With unbalanced parentheses the loop ends at -1, and the whole text is kept as the name.
    QString member = open > 0 ? function.left(open) : function;
    member.remove(QStringLiteral("(anonymous namespace)::"));
    return member.trimmed();
}

std::optional<QString> originOfFrame(const platform::StackTrace::Frame& frame) {
    // A frame without a file or line cannot be shown as an origin.
    if (frame.file.isEmpty() || frame.line <= 0)
        return std::nullopt;
    // The path is cleaned first, so that "." and ".." parts do not defeat the prefix tests.
    const QString file = QDir::cleanPath(frame.file);
    // Frames of the logging code are passed over, or they could be named instead of the code that
    // logged.
    if (!file.startsWith(appSourceRoot()) || file.startsWith(loggingSourceDir()))
        return std::nullopt;
    return memberOf(frame.function) % u" (" % file.mid(file.lastIndexOf(u'/') + 1) % u':' %
           QString::number(frame.line) % u')';
}

} // namespace

const QString& appSourceRoot() {
    // Stack traces name files relative to the source tree (platform::StackTrace), in which this file lies in
    // src/app/core/logger/.
    static const QString root = QStringLiteral("src/app/");
    return root;
}

QString timeOfDayOf(LogInstant time) {
    const qint64 micros = time.time_since_epoch().count();
    // Integer division rounds towards zero, so negative times are shifted to round down: -1
    // microsecond gives millisecond -1 and a rest of 999, not a negative rest.
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const qint64 subMillis = micros - millis * 1000;
    const QTime clock = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).time();
    QString text = clock.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (subMillis != 0)
        text += threeDigits(subMillis);
    return text;
}

std::optional<QString> originOf(const std::optional<platform::StackTrace>& stackTrace) {
    if (!stackTrace)
        return std::nullopt;
    for (const platform::StackTrace::Frame& frame : stackTrace->frames()) {
        if (auto origin = originOfFrame(frame))
            return origin;
    }
    return std::nullopt;
}

bool originReady(const LogRecord& record) {
    return !record.stackTrace || record.stackTrace->isResolved();
}

QString messageOf(const LogRecord& record, bool waitForOrigin) {
    // Checked before originOf, which reads the frames of the trace.
    if (!waitForOrigin && !originReady(record))
        return record.message;
    if (const auto origin = originOf(record.stackTrace))
        return record.message % u"  <-  " % *origin;
    return record.message;
}

QString formatRecord(const LogRecord& record, bool waitForOrigin) {
    return timeOfDayOf(record.time) % u" [" % record.level.shortName().toUpper() % u"] [" % record.loggerName % u"] " %
           messageOf(record, waitForOrigin);
}
