// The outbound details body: which boxes and rows it shows for an outbound, and the group's speed tiles.
#include "features/proxy/widget/outbound_info_widget.h"
#include "proxy_fixture.h"
#include "wait.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

kcore::OutboundInfo detailsOf(const char* tag, const char* display, const char* host, int port) {
    kcore::OutboundInfo info;
    info.set_tag(tag);
    info.set_tag_display(display);
    info.set_host(host);
    info.set_port(port);
    return info;
}

// The rows' labels and values, in order, as "label=value".
QStringList infoRowsOf(const OutboundInfoWidget& widget) {
    QStringList rows;
    for (const auto* value : widget.findChildren<QLabel*>()) {
        if (value->objectName().startsWith(QStringLiteral("value_")))
            rows << value->objectName().mid(6) + u'=' + value->text();
    }
    return rows;
}

// The objects of the details column, top to bottom, by what they are.
QStringList columnOf(const OutboundInfoWidget& widget) {
    QStringList parts;
    const QWidget* content = widget.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
    if (!content || !content->layout())
        return parts;
    for (int i = 0; i < content->layout()->count(); ++i) {
        const QWidget* part = content->layout()->itemAt(i)->widget();
        if (!part)
            parts << QStringLiteral("tiles");
        else if (part->inherits("InsecureProxyNote"))
            parts << QStringLiteral("insecure");
        else if (!part->objectName().isEmpty())
            parts << part->objectName();
        else if (const auto* label = qobject_cast<const QLabel*>(part))
            parts << label->text();
    }
    return parts;
}

class OutboundDetails : public ::testing::Test, protected proxytest::ProxyFixture {};

TEST_F(OutboundDetails, showsOnlyTheBoxesAndRowsItHasValuesFor) {
    struct Case {
        const char* what;
        kcore::OutboundInfo info;
        QStringList rows;
        QStringList column;
    };
    auto failing = detailsOf("a§1", "a", "10.0.0.1", 0);
    failing.set_error("dial tcp: refused");
    failing.set_insecure_reason("plaintext");
    failing.mutable_ipinfo()->set_ip("203.0.113.7");
    failing.mutable_ipinfo()->set_country_code("DE");
    failing.mutable_ipinfo()->set_org("Example Net");
    auto insecureOnly = detailsOf("b", "b", "", 443);
    insecureOnly.set_insecure_reason("weak_cipher");
    const Case cases[] = {
        {"everything",
         failing,
         {"IP=203.0.113.7", "Country=DE", "Organization=Example Net", "Server=10.0.0.1", "Full tag=a§1"},
         {"failureReason", "insecure", "infoRows", "Speed", "tiles"}},
        {"host and port",
         detailsOf("c", "c", "proxy.example", 8443),
         {"Server=proxy.example:8443"},
         {"infoRows", "Speed", "tiles"}},
        // An empty host hides the server row even with a port; the same tag hides the full tag: no box at all.
        {"nothing to list", insecureOnly, {}, {"insecure", "Speed", "tiles"}},
    };
    for (const Case& c : cases) {
        OutboundInfoWidget widget(*container);
        widget.setOutbound(c.info);
        EXPECT_EQ(infoRowsOf(widget), c.rows) << c.what;
        EXPECT_EQ(columnOf(widget), c.column) << c.what;
    }
}

TEST_F(OutboundDetails, aGroupsSpeedTilesShowADashAndStartNoTest) {
    auto group = detailsOf("auto", "auto", "", 0);
    group.set_is_group(true);
    OutboundInfoWidget widget(*container);
    widget.setOutbound(group);
    widget.show();
    for (const char* name : {"uploadTile", "downloadTile"}) {
        auto* tile = widget.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(tile) << name;
        EXPECT_TRUE(tile->accessibleName().endsWith(QStringLiteral(" —"))) << tile->accessibleName().toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    EXPECT_TRUE(proxies->calls.isEmpty()) << proxies->calls.join(u',').toStdString();

    // A proxy's tile starts its test.
    auto proxy = detailsOf("p", "p", "", 0);
    widget.setOutbound(proxy);
    QTest::mouseClick(widget.findChild<QWidget*>(QStringLiteral("uploadTile")), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !proxies->calls.filter(QStringLiteral("upload:p")).isEmpty(); }))
        << proxies->calls.join(u',').toStdString();
}

} // namespace
