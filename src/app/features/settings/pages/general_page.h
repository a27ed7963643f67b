#pragma once

#include "features/settings/widget/option_page.h"

// The interface language, the theme, what closing the window does and starting minimized.
class GeneralPage final : public OptionPage {
    Q_OBJECT

public:
    explicit GeneralPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    void build() override;
};
