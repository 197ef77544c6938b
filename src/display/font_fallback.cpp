/*
 * Caches the font-linking setting on first read, lets it be overridden for the run, and clears or
 * sets a QFont's no-merging bit from it.
 */
#include "display/font_fallback.h"

#include <QFont>

#include <string>

#include "core/ini.h"

namespace {

int g_option = -1;   // -1: not read yet

}  // namespace

int fontlink_option()
{
    if (g_option < 0) {
        std::string value;
        ini_read("language", "linking", "1", value, 306, main_ini_path);
        // Only a value that atoi reads as 0 turns it off.
        g_option = value.empty() || std::atoi(value.c_str()) != 0 ? 1 : 0;
    }
    return g_option;
}

void fontlink_set_option(int on)
{
    g_option = on ? 1 : 0;
}

void fontlink_apply(QFont& font)
{
    int strategy = font.styleStrategy();
    if (fontlink_option())
        strategy &= ~QFont::NoFontMerging;
    else
        strategy |= QFont::NoFontMerging;
    font.setStyleStrategy(QFont::StyleStrategy(strategy));
}
