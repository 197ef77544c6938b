// Shared set-up of the tests of printed window lines (support/lines_fixture.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QMainWindow;
class TextMeasurer;
struct Connection;
struct WindowRecord;

// Ten pixels a character (twelve in bold), sixteen a line.
TextMeasurer* lines_test_measurer();

// The beeps asked for since the last reset.
extern int lines_test_beeps;

// What the window's log was given since the last reset.
struct LoggedLine {
    WindowRecord* rec;
    std::string text;
    int no_stamp;
    std::uint32_t colour;
};
extern std::vector<LoggedLine> lines_test_log;

// The frame the windows open in.
QMainWindow* lines_test_frame();

void lines_test_pump();
// No windows, no connections, the default options and colours, the windows
// wired as the program wires them, a temporary settings folder.
void lines_test_reset();
Connection* lines_test_conn();
WindowRecord* lines_test_open(const std::string& name, int type, int subtype, Connection* conn);
WindowRecord* lines_test_status(Connection* conn);
// Empties a window's buffer.
void lines_test_clear(WindowRecord* rec);
std::vector<std::string> lines_texts(const WindowRecord* rec);
