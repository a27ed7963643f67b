#pragma once

#include "features/settings/widget/option_page.h"

// The resolvers and domain strategies of the proxy core, and fake DNS.
class DnsOptionsPage final : public OptionPage {
    Q_OBJECT

public:
    explicit DnsOptionsPage(platform::ProviderContainer& container, QWidget* parent = nullptr);

private:
    void build() override;
};
