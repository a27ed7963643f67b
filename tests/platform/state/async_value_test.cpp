/*
 * Checks what an AsyncValue<int> reports while loading, with data, while reloading and after an
 * error. One parameterised test runs each case of a table through the flags, the pointer
 * accessors, when(), toString() and value(). A separate test covers equality, where an error
 * equals itself but not a second throw with the same message.
 */
#include "state/async_value.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

// The throw gives Error::current() an exception in flight to capture. Each call throws anew, so
// two results carry different error objects.
AsyncValue<int> failed() {
    try {
        throw std::runtime_error("unreachable");
    } catch (...) {
        return AsyncValue<int>::error(Error::current());
    }
}

struct AccessCase {
    const char* name;
    AsyncValue<int> value;
    bool loading;
    // Can be true together with loading, since a reload keeps the value it had before.
    bool hasValue;
    bool hasError;
    QString whenGives;
    QString text;
};

class AsyncValueAccess : public ::testing::TestWithParam<AccessCase> {};

} // namespace

TEST_P(AsyncValueAccess, reportsItsState) {
    const AccessCase& c = GetParam();
    EXPECT_EQ(c.value.isLoading(), c.loading);
    EXPECT_EQ(c.value.hasValue(), c.hasValue);
    EXPECT_EQ(c.value.hasError(), c.hasError);
    EXPECT_EQ(c.value.valueOrNull() != nullptr, c.hasValue);
    EXPECT_EQ(c.value.errorOrNull() != nullptr, c.hasError);
    // Loading wins over a kept value here: the reloading case still holds 7, yet gives "…" and not
    // "7".
    EXPECT_EQ(c.value.when([](int v) { return QString::number(v); }, [](const Error& e) { return e.message(); },
                           [] { return QStringLiteral("…"); }),
              c.whenGives);
    EXPECT_EQ(c.value.toString(), c.text);
    // The error case must be asked for first, because it has no value either and would otherwise
    // be taken for plain loading.
    if (c.hasError)
        EXPECT_THROW(c.value.value(), std::runtime_error);
    else if (!c.hasValue)
        EXPECT_THROW(c.value.value(), AsyncValueLoadingError);
    else
        EXPECT_EQ(c.value.value(), *c.value.valueOrNull());
}

INSTANTIATE_TEST_SUITE_P(
    AsyncValue, AsyncValueAccess,
    ::testing::Values(
        AccessCase{"loading", AsyncValue<int>::loading(), true, false, false, "…", "AsyncValue.loading()"},
        AccessCase{"data", AsyncValue<int>::data(7), false, true, false, "7", "AsyncValue.data(7)"},
        AccessCase{"reloading", AsyncValue<int>::reloading(AsyncValue<int>::data(7)), true, true, false, "…",
                   "AsyncValue.loading(previous: 7)"},
        AccessCase{"reloadingAfterError", AsyncValue<int>::reloading(failed()), true, false, false, "…",
                   "AsyncValue.loading()"},
        AccessCase{"error", failed(), false, false, true, "unreachable", "AsyncValue.error(unreachable)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AsyncValue, equalityComparesKindValueAndErrorObject) {
    const auto error = failed();
    EXPECT_EQ(AsyncValue<int>::data(1), AsyncValue<int>::data(1));
    EXPECT_NE(AsyncValue<int>::data(1), AsyncValue<int>::data(2));
    EXPECT_NE(AsyncValue<int>::loading(), AsyncValue<int>::reloading(AsyncValue<int>::data(1)));
    EXPECT_EQ(error, error);
    EXPECT_NE(error, failed()) << "another throw is another error";
}
