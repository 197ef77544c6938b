// Shared set-up of the bar tests: an offscreen frame with its MDI client and
// the real switchbar and treebar, every subsystem joined as the program
// joins them, and a connection whose server lines go through the real
// dispatcher into real windows. Defined in tests/bars/bar_fixture.cpp.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/hook_guard.h"
#include "support/test_support.h"
#include "support/test_wire.h"

class QColor;
class QWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct Connection;
struct WindowRecord;

class BarTest : public ::testing::Test {
protected:
    HookGuard hooks_;
    TempSettingsDir settings{"kest_bars_"};
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
    QWidget* bar = nullptr;
    QWidget* panel = nullptr;
    QTreeWidget* tree = nullptr;

    void SetUp() override;
    void TearDown() override;

    // A server line through the dispatcher, then the pending events.
    void feed(const std::string& line);
    // A further registered connection as "me" on the named server, with its
    // status window; its lines go through irc_dispatch_line.
    static Connection* add_connection(const std::string& server);
    // Joins a channel and gives back its window.
    WindowRecord* join(const std::string& channel);
    // Leaves a channel and closes its window when the part left it open.
    void leave(const std::string& channel);
    // Types a line into the status window's editbox and presses Enter; the
    // lines the status window printed for it.
    std::string type(const std::string& line);
    // Clicks the left button on a window's switchbar button.
    void click_button(WindowRecord* rec, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Whether a window's switchbar button, as the bar paints it, holds a
    // pixel of the colour.
    bool button_shows_colour(WindowRecord* rec, const QColor& colour) const;
    // A window's item in the treebar's tree, or null when it has none.
    QTreeWidgetItem* tree_item_of(WindowRecord* rec) const;
    // Makes the treebar again, where the frame's layout puts it: a new one
    // builds its tree from nothing.
    void remake_treebar();

public:
    // Delivers pending events.
    static void pump();
};

// Closes every window and frees every connection.
void bar_test_clear_windows();
