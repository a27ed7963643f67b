#pragma once

enum class Brightness { light, dark };

// The desktop's current appearance, read from the application palette (the window colour's lightness).
Brightness platformBrightness();
