#pragma once

#include <QString>

// A fresh local-proxy password: 8 characters from an alphabet without look-alikes, as "abcd-efgh".
QString generateProxySecret();
