#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// A private temporary directory that exists for the test's lifetime.
inline QTemporaryDir makeTempDir() {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    return dir;
}

} // namespace testsupport
