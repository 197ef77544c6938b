// The address book's highlight page: the switch that turns highlighting on
// (245) and the highlight list (246) in its list form, one line per entry,
// edited with the highlight entry dialog (Add 247, Edit 248, a double
// click), Delete (249), Up (250) and Down (251). It works on a copy; OK puts
// a changed list in place of the running one and saves it.
#pragma once

#include <QWidget>

class QCheckBox;
class QListWidget;
class QPushButton;

class HighlightPage : public QWidget {
public:
    HighlightPage();
    // The list and the switch as they are now.
    void fill();
    // OK: the switch is stored; a changed list replaces the running one and
    // is saved.
    void apply();

    QCheckBox* enabled = nullptr;
    QListWidget* list = nullptr;

private:
    void update_buttons();
    void add_or_edit(bool edit);
    void remove_selected();
    void move_selected(int step);
    // Puts a line in the list: a line whose words (the text before the tab)
    // are already there is replaced; returns its row.
    int put_line(const QString& line, int replacing_row);

    QPushButton *add_ = nullptr, *edit_ = nullptr, *delete_ = nullptr, *up_ = nullptr, *down_ = nullptr;
    bool changed_ = false;
};
