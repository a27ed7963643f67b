#pragma once

#include "core/router/dialog/proxy_dialog_args.h"
#include "core/theme/app_icons.h"
#include "features/proxy/model/speed_test_plan.h"

#include <QDialog>

#include <memory>

namespace platform {
class ProviderContainer;
}
class QButtonGroup;
class QPushButton;
class QVBoxLayout;
class SpeedTestSummary;
class Translations;

// Chooses what a bulk speed test measures: direction, amount per proxy, which proxies and how many of the fastest.
// "Start test" stores the choices (direction, size, then limit when offered) and closes with the target.
class SpeedTestDialog : public QDialog {
    Q_OBJECT
public:
    // The summary's colour moves to a new accent (orange from 500 MB) over this time.
    static constexpr int accentChangeMs = 250;

    SpeedTestDialog(const SpeedTestDialogArgs& args, platform::ProviderContainer& container, QWidget* parent = nullptr);

    const SpeedTestPlan& plan() const { return plan_; }
    // How far the summary's colour has moved to its accent (1: there).
    double accentShown() const;

private:
    QWidget* section(const QString& title, const QString& hint, const QList<std::pair<QString, qint64>>& choices,
                     qint64 current, const QString& name, std::function<void(qint64)> choose,
                     const QList<Glyph>& glyphs = {}, const QList<bool>& enabled = {});
    void rebuildLimits();
    void refresh();
    void start();

    platform::ProviderContainer& container_;
    std::shared_ptr<const Translations> texts_;
    SpeedTestPlan plan_;
    QVBoxLayout* sections_ = nullptr;
    QWidget* limitSection_ = nullptr;
    SpeedTestSummary* summary_ = nullptr;
    QPushButton* clear_ = nullptr;
};
