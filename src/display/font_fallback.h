// Font fallback: characters that a window's font cannot draw are drawn by
// the toolkit in another font that has them. This part keeps the setting
// (section [language] "linking", on by default): with the setting off,
// fonts do not fall back and missing characters show as the font's
// replacement glyph.
#pragma once

class QFont;

// The setting, read from the main settings file on first use.
int fontlink_option();
// Sets it for the run (the options page writes the settings file).
void fontlink_set_option(int on);
// Makes the font fall back, or not, as the setting says.
void fontlink_apply(QFont& font);
