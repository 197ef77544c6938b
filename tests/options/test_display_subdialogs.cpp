// The tray, visual style and line-marker dialogs behind the buttons of the
// Display Options page, as a user reaches them. Each edits the options
// dialog's staging copy: its values become live, saved and shown by the
// running program only with the options dialog's OK.
#include "options/staged_dialog_fixture.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QPointer>

#include "app/child_window.h"
#include "app/frame_look.h"
#include "model/colors.h"
#include "app/frame_menu.h"
#include "app/startup.h"
#include "commands/script_file_commands.h"
#include "display/line_marker.h"
#include "irc/numerics/logon.h"
#include "irc/numerics/numerics.h"
#include "script/exec/script_types.h"
#include "support/script_engine.h"

namespace {

constexpr int kDisplayOptionsPage = 420;
constexpr int kMarkerButton = 428;
constexpr int kStyleButton = 429;
constexpr int kWindowsButton = 430;
constexpr int kTrayButton = 431;

class DisplaySubdialogs : public StagedDialogFixture {
protected:
    void SetUp() override
    {
        StagedDialogFixture::SetUp();
        saved_style = visual_style;
        saved_border = win_border_option;
        saved_marker = marker_settings;
        visual_style = VisualStyleSettings();
        marker_settings = MarkerSettings();
    }
    void TearDown() override
    {
        visual_style = saved_style;
        win_border_option = saved_border;
        marker_settings = saved_marker;
        StagedDialogFixture::TearDown();
    }
    void sub(int button, const std::function<void(QDialog*)>& act, int options_button = 1)
    {
        run([&](QDialog* d) {
            open_small(d, kDisplayOptionsPage, button, act);
            click(d, options_button);
        });
    }
    // Clicks a button of the dialog; the file dialog that opens picks
    // `file`. True when one opened.
    static bool pick_file(QDialog* dialog, int button, const std::string& file)
    {
        return answer_modal(dialog, [&] { click(dialog, button); }, [&](QDialog* fd) {
            auto* chooser = qobject_cast<QFileDialog*>(fd);
            ASSERT_TRUE(chooser);
            chooser->selectFile(QString::fromStdString(file));
            fd->accept();
        });
    }
    static void set_box(QDialog* d, int control, bool on)
    {
        if ((dlg_checked(d, control) != 0) != on)
            click(d, control);
        ASSERT_EQ(dlg_checked(d, control) != 0, on) << control;
    }
    static bool preview_shown(QDialog* d)
    {
        auto* label = qobject_cast<QLabel*>(dlg_item(d, 106));
        return label && !label->pixmap().isNull();
    }
    std::string picture(const char* name)
    {
        const std::string path = settings.path() + name;
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    VisualStyleSettings saved_style;
    int saved_border = 1;
    MarkerSettings saved_marker;
};

// ---- Tray ----

TEST_F(DisplaySubdialogs, TheTrayIconFileIsChosenClearedAndRefused)
{
    const std::string icon = picture("tepsi.png");
    const std::string not_icon = settings.path() + "bozuk.ico";
    spit(not_icon, "not a picture\n");
    main_settings.trayicon_file.clear();

    // Chosen and kept: live and in the file only after the options OK.
    sub(kTrayButton, [&](QDialog* d) {
        EXPECT_TRUE(preview_shown(d)) << "the program's own icon";
        EXPECT_TRUE(pick_file(d, 105, icon));
        EXPECT_TRUE(preview_shown(d));
        click(d, 1);
    }, 2);
    EXPECT_EQ(main_settings.trayicon_file, "");
    sub(kTrayButton, [&](QDialog* d) {
        EXPECT_TRUE(pick_file(d, 105, icon));
        click(d, 1);
    });
    EXPECT_EQ(main_settings.trayicon_file, icon);
    EXPECT_EQ(ini("files", "trayicon"), "tepsi.png") << "kept relative to the settings folder";

    // A file that gives no icon beeps and falls back to the program's icon.
    sub(kTrayButton, [&](QDialog* d) {
        const int was = beeps;
        EXPECT_TRUE(pick_file(d, 105, not_icon));
        EXPECT_EQ(beeps, was + 1);
        EXPECT_TRUE(preview_shown(d));
        click(d, 1);
    });
    EXPECT_EQ(main_settings.trayicon_file, "");

    // The default button drops a chosen file; the dialog's Cancel keeps it.
    main_settings.trayicon_file = icon;
    sub(kTrayButton, [&](QDialog* d) {
        click(d, 109);
        click(d, 2);
    });
    EXPECT_EQ(main_settings.trayicon_file, icon);
    sub(kTrayButton, [&](QDialog* d) {
        click(d, 109);
        click(d, 1);
    });
    EXPECT_EQ(main_settings.trayicon_file, "");
    EXPECT_EQ(ini("files", "trayicon"), "");
}

// ---- The main window's always-on-top ----

// The windows dialog's on-top box is the main window's on-top option: the
// options dialog's OK makes the frame stay on top (or not) and ticks its
// system-menu item at once; the box alone, or a cancelled options dialog,
// leaves the frame as it was.
TEST_F(DisplaySubdialogs, TheOnTopBoxMovesTheMainWindowOnlyOnOK)
{
    QPointer<QMainWindow> made;
    QMdiArea* mdi = test_frame_mdi(made);
    ASSERT_TRUE(mdi);
    const QPointer<QMainWindow> saved_frame = frame_window;
    frame_window = made.data();
    made->show();
    ASSERT_EQ(frame_menu_build(), 1);
    auto on_top = [&] { return made->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    auto ticked = [] {
        for (QAction* a : frame_system_menu()->actions())
            if (a->data().toInt() == 261)
                return a->isChecked();
        return false;
    };
    ASSERT_FALSE(on_top());

    struct Step {
        bool box;
        int options_button;  // 1 OK, 2 Cancel
        bool expected;
    } steps[] = {
        {true, 2, false},   // cancelled: nothing moves
        {true, 1, true},    // OK: on top, ticked
        {true, 1, true},    // the same again: still on top
        {false, 2, true},   // cancelled: stays on top
        {false, 1, false},  // OK: off
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.box) + "/" + std::to_string(st.options_button));
        const bool before = on_top();
        sub(kWindowsButton, [&](QDialog* d) {
            set_box(d, 114, st.box);
            click(d, 1);
            EXPECT_EQ(on_top(), before) << "not before the options OK";
            EXPECT_EQ(ticked(), before);
        }, st.options_button);
        test_drain_events();
        EXPECT_EQ(on_top(), st.expected);
        EXPECT_EQ(ticked(), st.expected);
        EXPECT_EQ(opt(OPT_DESKTOP_WINDOWS_ON_TOP), st.expected ? 1 : 0);
        EXPECT_TRUE(made->isVisible());
    }

    frame_menus_destroy();
    frame_window = saved_frame;
    delete made.data();
}

// ---- Visual style ----

TEST_F(DisplaySubdialogs, VisualStyleControlsRoundTripTheStylesSection)
{
    struct Case {
        int frame;  // combo index = stored "thin"
        int size;   // 1..5
        bool font;
        bool buttons;
    } cases[] = {
        {0, 1, false, true},
        {3, 5, true, false},
        {2, 3, false, false},
        {1, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame * 10 + c.size);
        sub(kStyleButton, [&](QDialog* d) {
            ASSERT_EQ(combo_count(d, 102), 4);
            EXPECT_EQ(combo_text(d, 102, 1), "İnce");
            ASSERT_EQ(combo_count(d, 103), 5);
            choose(d, 102, c.frame);
            choose(d, 103, c.size - 1);
            set_box(d, 101, c.font);
            set_box(d, 105, c.buttons);
            click(d, 1);
        });
        EXPECT_EQ(visual_style.thin, c.frame);
        EXPECT_EQ(win_border_option, c.frame) << "new windows take the border at once";
        EXPECT_EQ(visual_style.size, c.size);
        EXPECT_EQ(visual_style.font, c.font ? 1 : 0);
        EXPECT_EQ(visual_style.buttons, c.buttons ? 1 : 0);
        EXPECT_EQ(ini("styles", "thin"), std::to_string(c.frame));
        EXPECT_EQ(ini("styles", "size"), std::to_string(c.size));
        EXPECT_EQ(ini("styles", "font"), c.font ? "1" : "0");
        EXPECT_EQ(ini("styles", "buttons"), c.buttons ? "1" : "0");
        // Read back at start-up as written.
        const VisualStyleSettings written = visual_style;
        visual_style = VisualStyleSettings();
        styles_load();
        EXPECT_EQ(visual_style.thin, written.thin);
        EXPECT_EQ(visual_style.size, written.size);
        // Opened again, the controls show it.
        sub(kStyleButton, [&](QDialog* d) {
            EXPECT_EQ(dlg_combo_index(d, 102), c.frame);
            EXPECT_EQ(dlg_combo_index(d, 103), c.size - 1);
            EXPECT_EQ(dlg_checked(d, 101) != 0, c.font);
            EXPECT_EQ(dlg_checked(d, 105) != 0, c.buttons);
        }, 2);
    }

    // Changed, then the options dialog cancelled: nothing moves.
    const std::string thin_before = ini("styles", "thin");
    sub(kStyleButton, [&](QDialog* d) {
        choose(d, 102, 0);
        click(d, 1);
    }, 2);
    EXPECT_EQ(visual_style.thin, 1);
    EXPECT_EQ(ini("styles", "thin"), thin_before);
}

TEST_F(DisplaySubdialogs, OutOfRangeStylesShowTheirDefaults)
{
    visual_style.thin = 7;
    visual_style.size = 0;
    sub(kStyleButton, [&](QDialog* d) {
        EXPECT_EQ(dlg_combo_index(d, 102), 1);
        EXPECT_EQ(combo_text(d, 103, dlg_combo_index(d, 103)), "2");
        click(d, 1);
    });
    EXPECT_EQ(visual_style.thin, 1);
    EXPECT_EQ(visual_style.size, 2);
}

TEST_F(DisplaySubdialogs, TheBorderColourIsChosenAndTheFaceColourMeansDefault)
{
    auto choose_colour = [](QDialog* d, const QColor& colour) {
        return answer_modal(d, [&] { click(d, 104); }, [&](QDialog* cd) {
            auto* chooser = qobject_cast<QColorDialog*>(cd);
            ASSERT_TRUE(chooser);
            chooser->setCurrentColor(colour);
            cd->accept();
        });
    };
    struct Case {
        QColor colour;
        long stored;
        const char* text;
    } cases[] = {
        {QColor(10, 20, 30), 0x1E140A, "1971210"},
        {QColor(255, 255, 255), 0xFFFFFF, "16777215"},
        {QApplication::palette().color(QPalette::Button), -1, "default"},
        {QColor(0, 0, 1), 0x010000, "65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sub(kStyleButton, [&](QDialog* d) {
            EXPECT_TRUE(choose_colour(d, c.colour));
            click(d, 1);
        });
        EXPECT_EQ(visual_style.color, c.stored);
        EXPECT_EQ(ini("styles", "color"), c.text);
        visual_style = VisualStyleSettings();
        styles_load();
        EXPECT_EQ(visual_style.color, c.stored) << "read back as written";
    }
    // The colour dialog cancelled keeps the colour.
    sub(kStyleButton, [&](QDialog* d) {
        answer_modal(d, [&] { click(d, 104); }, [](QDialog* cd) { cd->reject(); });
        click(d, 1);
    });
    EXPECT_EQ(visual_style.color, 0x010000);
}

// /saveini writes the live visual style into section "styles", whatever the
// file held, and the next start reads it back: a style chosen in the dialog
// survives a settings file that lost or changed the section meanwhile.
TEST_F(DisplaySubdialogs, SaveiniWritesTheStyleAndTheNextStartReadsIt)
{
    test_script_engine_install();
    script_file_commands_register();
    frame_look_install();
    // The start-up load's visual-style step (the other steps belong to
    // parts this program does not install).
    auto next_start = [] {
        SettingsLoad load;
        settings_loaded.fire_range(kLoadStyles, kLoadStyles + 1, load);
    };
    auto saveini = [&] { return script_exec_line(nullptr, "/saveini", nullptr, 1, nullptr, nullptr, conn); };
    auto section = [&] {
        return ini("styles", "thin") + "|" + ini("styles", "font") + "|" + ini("styles", "color") + "|" +
               ini("styles", "size") + "|" + ini("styles", "buttons");
    };
    struct Case {
        int frame;
        int size;
        bool font;
        bool buttons;
        const char* file_before;  // section "styles" as the file holds it before /saveini
        const char* written;
    } cases[] = {
        {0, 5, false, true, "", "0|0|default|5|1"},
        {3, 1, true, false, "[styles]\nthin=2\nfont=0\ncolor=255\nsize=4\nbuttons=1\n", "3|1|default|1|0"},
        {2, 3, true, true, "[styles]\nthin=9\nsize=0\n", "2|1|default|3|1"},
        {1, 2, false, false, "[styles]\nthin=1\nfont=1\ncolor=default\nsize=2\nbuttons=0\n", "1|0|default|2|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        sub(kStyleButton, [&](QDialog* d) {
            choose(d, 102, c.frame);
            choose(d, 103, c.size - 1);
            set_box(d, 101, c.font);
            set_box(d, 105, c.buttons);
            click(d, 1);
        });
        // The file changed behind the program's back.
        spit(main_ini_path, c.file_before);
        ASSERT_EQ(saveini(), 1);
        EXPECT_EQ(section(), c.written);
        // Saving writes; it leaves the live style alone.
        EXPECT_EQ(visual_style.thin, c.frame);
        EXPECT_EQ(visual_style.size, c.size);
        // Saved twice: the same file.
        const std::string once = slurp(main_ini_path);
        ASSERT_EQ(saveini(), 1);
        EXPECT_EQ(slurp(main_ini_path), once);

        // The next start reads what /saveini wrote.
        visual_style = VisualStyleSettings();
        visual_style.thin = 7;
        win_border_option = 7;
        next_start();
        EXPECT_EQ(visual_style.thin, c.frame);
        EXPECT_EQ(win_border_option, c.frame);
        EXPECT_EQ(visual_style.size, c.size);
        EXPECT_EQ(visual_style.font, c.font ? 1 : 0);
        EXPECT_EQ(visual_style.buttons, c.buttons ? 1 : 0);
        EXPECT_EQ(visual_style.color, -1);
    }

    // A chosen border colour is written as its number and read back.
    visual_style.color = 0x1E140A;
    spit(main_ini_path, "[styles]\ncolor=default\n");
    ASSERT_EQ(saveini(), 1);
    EXPECT_EQ(ini("styles", "color"), "1971210");
    visual_style = VisualStyleSettings();
    next_start();
    EXPECT_EQ(visual_style.color, 0x1E140A);
}

// /saveini writes the live line marker settings into section "marker" and
// the perform list into "perform.ini", whatever the files held; the next
// load reads both back.
TEST_F(DisplaySubdialogs, SaveiniWritesTheMarkerAndThePerformList)
{
    test_script_engine_install();
    script_file_commands_register();
    marker_install();
    numerics_install();
    const std::vector<std::string> saved_perform = perform_list;
    auto saveini = [&] { return script_exec_line(nullptr, "/saveini", nullptr, 1, nullptr, nullptr, conn); };
    const std::string perform_path = settings_dir + "perform.ini";
    struct Case {
        const char* what;
        MarkerSettings marker;
        std::vector<std::string> perform;
        const char* main_before;     // the main file before /saveini
        const char* perform_before;  // "perform.ini" before /saveini
    } cases[] = {
        {"over a file without them", {0, 20, 0, 0, ""}, {"All Networks,/join #a"}, "", ""},
        {"over older values", {1, 1, 15, 1, ""}, {"Ağ,/msg x y", "All Networks,/join #b"},
         "[marker]\nshow=off\nsize=9\ncolour=3\nmethod=0\n", "[perform]\nn0=All Networks,/join #old\n"},
        {"an emptied list", {1, 3, 4, 1, ""}, {}, "", "[perform]\nn0=All Networks,/join #old\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        marker_settings = c.marker;
        perform_list = c.perform;
        spit(main_ini_path, c.main_before);
        spit(perform_path, c.perform_before);
        ASSERT_EQ(saveini(), 1);
        EXPECT_EQ(ini("marker", "show"), c.marker.show ? "on" : "off");
        EXPECT_EQ(ini("marker", "size"), std::to_string(c.marker.size));
        EXPECT_EQ(ini("marker", "colour"), std::to_string(c.marker.colour));
        EXPECT_EQ(ini("marker", "method"), std::to_string(c.marker.method));
        marker_settings = MarkerSettings();
        marker_load();
        EXPECT_EQ(marker_settings.show, c.marker.show);
        EXPECT_EQ(marker_settings.size, c.marker.size);
        EXPECT_EQ(marker_settings.colour, c.marker.colour);
        EXPECT_EQ(marker_settings.method, c.marker.method);
        perform_list = {"All Networks,/stale"};
        perform_load();
        EXPECT_EQ(perform_list, c.perform);
    }
    perform_list = saved_perform;
}

// ---- Line marker ----

TEST_F(DisplaySubdialogs, LineMarkerControlsRoundTripTheMarkerSection)
{
    struct Case {
        bool show;
        int colour;  // 0..15
        int size;    // 1..20
        bool method;
    } cases[] = {
        {false, 0, 1, true},
        {true, 15, 20, false},
        {true, 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour * 100 + c.size);
        sub(kMarkerButton, [&](QDialog* d) {
            ASSERT_EQ(combo_count(d, 102), 16);
            // The colours are drawn as swatches, not named.
            auto* colours = qobject_cast<QComboBox*>(dlg_item(d, 102));
            EXPECT_EQ(colours->itemText(15), QString());
            EXPECT_EQ(colours->itemData(15, Qt::AccessibleTextRole).toString(), "color 15");
            const QImage swatch = colours->itemIcon(15).pixmap(colours->iconSize()).toImage();
            EXPECT_EQ(swatch.pixel(swatch.width() / 2, swatch.height() / 2), colour_palette_rgb(15));
            ASSERT_EQ(combo_count(d, 103), 20);
            EXPECT_EQ(combo_text(d, 103, 19), "20");
            set_box(d, 101, c.show);
            choose(d, 102, c.colour);
            choose(d, 103, c.size - 1);
            set_box(d, 105, c.method);
            click(d, 1);
        });
        EXPECT_EQ(marker_settings.show, c.show ? 1 : 0);
        EXPECT_EQ(marker_settings.colour, c.colour);
        EXPECT_EQ(marker_settings.size, c.size);
        EXPECT_EQ(marker_settings.method, c.method ? 1 : 0);
        EXPECT_EQ(ini("marker", "show"), c.show ? "on" : "off");
        EXPECT_EQ(ini("marker", "colour"), std::to_string(c.colour));
        EXPECT_EQ(ini("marker", "size"), std::to_string(c.size));
        EXPECT_EQ(ini("marker", "method"), c.method ? "1" : "0");
        const MarkerSettings written = marker_settings;
        marker_settings = MarkerSettings();
        marker_load();
        EXPECT_EQ(marker_settings.colour, written.colour);
        EXPECT_EQ(marker_settings.size, written.size);
        sub(kMarkerButton, [&](QDialog* d) {
            EXPECT_EQ(dlg_checked(d, 101) != 0, c.show);
            EXPECT_EQ(dlg_combo_index(d, 102), c.colour);
            EXPECT_EQ(dlg_combo_index(d, 103), c.size - 1);
            EXPECT_EQ(dlg_checked(d, 105) != 0, c.method);
        }, 2);
    }

    // Changed and cancelled, in either dialog: nothing moves.
    for (int options_button : {1, 2}) {
        SCOPED_TRACE(options_button);
        sub(kMarkerButton, [&](QDialog* d) {
            choose(d, 102, 9);
            click(d, options_button == 1 ? 2 : 1);
        }, options_button);
        EXPECT_EQ(marker_settings.colour, 4);
        EXPECT_EQ(ini("marker", "colour"), "4");
    }
}

TEST_F(DisplaySubdialogs, OutOfRangeMarkerValuesShowTheirDefaults)
{
    marker_settings.colour = 16;
    marker_settings.size = 0;
    sub(kMarkerButton, [&](QDialog* d) {
        EXPECT_EQ(dlg_combo_index(d, 102), 4);
        EXPECT_EQ(combo_text(d, 103, dlg_combo_index(d, 103)), "3");
        click(d, 1);
    });
    EXPECT_EQ(marker_settings.colour, 4);
    EXPECT_EQ(marker_settings.size, 3);
}

TEST_F(DisplaySubdialogs, TheMarkerPictureIsChosenAndCleared)
{
    const std::string pic = picture("isaret.png");
    main_settings.pics_dir.clear();
    sub(kMarkerButton, [&](QDialog* d) {
        EXPECT_EQ(dlg_text(d, 104), "(yok)");
        EXPECT_TRUE(pick_file(d, 104, pic));
        EXPECT_EQ(dlg_text(d, 104), pic);
        click(d, 1);
    });
    EXPECT_EQ(marker_settings.picture, pic);
    EXPECT_EQ(ini("marker", "picture"), pic);
    EXPECT_EQ(main_settings.pics_dir, settings.path()) << "the pictures folder follows the choice";

    // A set picture is cleared by a click, without a file dialog.
    sub(kMarkerButton, [&](QDialog* d) {
        EXPECT_FALSE(answer_modal(d, [&] { click(d, 104); }, [](QDialog*) {}));
        EXPECT_EQ(dlg_text(d, 104), "(yok)");
        click(d, 1);
    });
    EXPECT_EQ(marker_settings.picture, "");
    EXPECT_EQ(ini("marker", "picture"), "");
}

// Escape leaves each dialog as its Cancel does, and the options dialog's OK
// then keeps the values as they were.
TEST_F(DisplaySubdialogs, EscapeDropsWhatTheDialogChanged)
{
    marker_settings.show = 1;
    visual_style.font = 1;
    opt_set(OPT_TRAY_ICON_ALWAYS, 1);
    struct Case {
        int button;
        int box;
        std::function<int()> value;
    } cases[] = {
        {kMarkerButton, 101, [] { return marker_settings.show; }},
        {kStyleButton, 101, [] { return visual_style.font; }},
        {kTrayButton, 102, [] { return opt(OPT_TRAY_ICON_ALWAYS); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        sub(c.button, [&](QDialog* d) {
            ASSERT_TRUE(dlg_checked(d, c.box));
            click(d, c.box);
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
        });
        EXPECT_EQ(c.value(), 1);
    }
}

}  // namespace
