#include "async/detached.h"
#include "core/router/dialog/profile_dialog_args.h"
#include "core/router/dialog/widgets/dialog_frame.h"
#include "core/router/dialog/widgets/dialog_support.h"
#include "core/router/dialog/widgets/setting_dialogs.h"
#include "features/common/widget/pref_tile.h"
#include "features/profile/notifier/profiles_notifier.h"
#include "gen/translations.h"

#include <QVBoxLayout>

#include <array>

SortProfilesDialog::SortProfilesDialog(platform::ProviderContainer& container, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("sortProfilesDialog"));
    const auto texts = dialog_support::textsOf(container);
    DialogFrame frame(this, texts->dialogs().sortProfiles().title());
    QVBoxLayout* column = nullptr;
    auto* rows = DialogFrame::rowsColumn(column);
    struct Row {
        ProfilesSort key;
        Glyph glyph;
        PrefTile* tile;
    };
    auto rowsOf = std::make_shared<std::vector<Row>>();
    constexpr std::array<ProfilesSort, 2> sorts{ProfilesSort::lastUpdate, ProfilesSort::name};
    constexpr std::array<Glyph, 2> glyphs{Glyph::history, Glyph::sort};
    for (std::size_t i = 0; i < sorts.size(); ++i) {
        const ProfilesSort key = sorts[i];
        const Glyph glyph = glyphs[i];
        // Made inside the column, so the layout counts them from the start (a parentless row is shown only later).
        auto* tile = new PrefTile(glyph, present(key, *texts), rows);
        tile->setObjectName(QString::fromLatin1(EnumNames<ProfilesSort>::names[std::size_t(key)]));
        tile->setCheckable(true);
        column->addWidget(tile);
        rowsOf->push_back({key, glyph, tile});
        connect(tile, &QAbstractButton::clicked, this, [&container, key] {
            auto& sort = container.notifier(profilesSortNotifierProvider);
            if (container.read(profilesSortNotifierProvider).first == key)
                platform::startDetached(sort.toggleMode());
            else
                platform::startDetached(sort.changeSort(key));
        });
    }
    // Two rows: no scrolling body, which would be sized before the rows are shown and hold only one of them.
    frame.addBody(rows, false);
    // The current key's row is chosen and shows its direction in the primary colour.
    subscriptions_.push_back(container.listen(
        profilesSortNotifierProvider,
        [rowsOf, texts](const ProfilesSortOrder& order) {
            for (const Row& row : *rowsOf) {
                const bool current = row.key == order.first;
                row.tile->setChecked(current);
                row.tile->setSubtitle(current ? directionLabel(row.key, *texts, order.second) : QString());
                if (auto* subtitle = row.tile->findChild<QWidget*>(QStringLiteral("subtitle")))
                    subtitle->setForegroundRole(QPalette::Highlight);
            }
        },
        {.fireImmediately = true}));
}
