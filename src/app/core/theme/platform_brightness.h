#pragma once

enum class Brightness { light, dark };

// The desktop's current appearance, read from the application palette (the window colour's lightness).
Brightness platformBrightness();

// The desktop's appearance as it was before the application's own theme replaced the palette: read once, the
// first time it is asked (the start-up asks before it applies the stored theme).
Brightness desktopBrightness();
