#pragma once

#include "features/settings/widget/option_page.h"

// Fragmenting the client hello, mixed SNI case and padding; fragmenting is the master switch.
class TlsTricksPage final : public OptionPage {
    Q_OBJECT

public:
    explicit TlsTricksPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    void build() override;
};
