#pragma once

#include <QFileDevice>

// The permissions of a file holding user data or secrets: its owner reads and writes it, nobody else.
inline constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
