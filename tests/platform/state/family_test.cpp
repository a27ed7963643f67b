#include "state/providers.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class Checklist : public Notifier<QStringList> {
public:
    explicit Checklist(QStringList selected) : selected_(std::move(selected)) {}
    QStringList build(Ref&) override { return selected_; }

private:
    QStringList selected_;
};

} // namespace

TEST(Family, givesOneDescriptorPerArgumentNamedAfterIt) {
    const Family<Provider<int>, int> doubled{"doubled", Lifetime::keepAlive(), [](Ref&, int n) { return 2 * n; }};
    const Family<NotifierProvider<Checklist>, QStringList> checklist{
        "checklist", Lifetime::autoDispose(),
        [](QStringList selected) { return std::make_unique<Checklist>(std::move(selected)); }};

    EXPECT_EQ(&doubled(3), &doubled(3));
    EXPECT_NE(&doubled(3), &doubled(4));
    EXPECT_EQ(doubled(3).name(), QStringLiteral("doubled(3)"));
    const QStringList tls{QStringLiteral("tls"), QStringLiteral("quic")};
    EXPECT_EQ(&checklist(tls), &checklist(QStringList{QStringLiteral("tls"), QStringLiteral("quic")}));

    ProviderContainer container;
    EXPECT_EQ(container.read(doubled(3)), 6);
    EXPECT_EQ(container.read(doubled(4)), 8);
    EXPECT_EQ(container.read(checklist(tls)), tls);
}

TEST(Family, eachMemberIsDisposedOnItsOwn) {
    testsupport::FakeClock clock;
    QList<int> disposed;
    const Family<Provider<int>, int> update{"updateProfile", Lifetime::autoDispose(60s), [&](Ref& ref, int id) {
                                                ref.onDispose([&disposed, id] { disposed << id; });
                                                return id;
                                            }};
    ProviderContainer container({}, clock);
    auto one = container.listen(update(1), [](int) {});
    auto two = container.listen(update(2), [](int) {});

    one.cancel();
    clock.advance(60s);

    EXPECT_EQ(disposed, QList<int>{1});
    EXPECT_FALSE(container.exists(update(1)));
    EXPECT_TRUE(container.exists(update(2)));
}
