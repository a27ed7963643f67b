#pragma once

#include "state/providers.h"

#include <QString>

class Translations;

// An error toast with a text of the proxy views, once the texts have loaded (nothing before).
void toastProxyError(const platform::Ref& ref, QString (*text)(const Translations&));
