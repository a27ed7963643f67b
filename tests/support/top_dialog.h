#pragma once

// Finds and drives the dialog a DialogHost shows on top, for tests of the real dialog views.

#include "core/router/dialog/widgets/dialog_host.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace testsupport {

inline QDialog* topDialog(DialogHost* host) {
    const auto views = host->openViews();
    return views.isEmpty() ? nullptr : views.last();
}

template <typename W> W* topDialogChild(DialogHost* host, const char* name) {
    QDialog* view = topDialog(host);
    return view ? view->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// Clicks a button of the top dialog by object name. Near the leading edge when asked: check boxes and radios take
// clicks on their indicator and label only.
inline void clickInTopDialog(DialogHost* host, const char* name, bool nearLeadingEdge) {
    auto* button = topDialogChild<QAbstractButton>(host, name);
    ASSERT_NE(button, nullptr) << name;
    if (nearLeadingEdge)
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace testsupport
