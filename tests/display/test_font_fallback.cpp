// Font fallback: the setting.
#include <gtest/gtest.h>

#include <QFont>

#include <string>

#include "core/ini.h"
#include "display/draw.h"
#include "display/font_fallback.h"
#define KEST_TEST_WIDGETS
#include "support/test_support.h"

namespace {

// SetUp and TearDown both turn fallback on, so a test that turns it off does not leave it off.
class FontFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_app();
        fontlink_set_option(1);
    }
    void TearDown() override { fontlink_set_option(1); }
};

TEST_F(FontFallback, SettingOffStopsFallingBack)
{
    QFont base(QStringLiteral("DejaVu Sans"), 10);
    fontlink_set_option(0);
    // NoFontMerging keeps Qt from taking missing glyphs from other fonts; the variant carries it
    // only while the setting is 0.
    EXPECT_TRUE(draw_font_variant(base, 0, 0).styleStrategy() & QFont::NoFontMerging);
    fontlink_set_option(1);
    EXPECT_FALSE(draw_font_variant(base, 1, 1).styleStrategy() & QFont::NoFontMerging);
}

}  // namespace
