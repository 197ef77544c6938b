// The notify page of the address book: the notify list as rows in the
// entries' text form ("[+]nick" "NOTE:" "WAVE:" "WAVE2:" "DEFSNDS:1"
// "NETWORK:"), edited through the notify entry dialog, the notify options
// and default sounds through the notify settings dialog. The page works on
// working copies that take effect when the address book's OK is pressed.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QCheckBox;
class QPushButton;
class QTreeWidget;
struct Connection;

// One entry's text form, split.
struct NotifyEntryParts {
    bool whois = false;
    std::string nick;
    std::string note;
    std::string on_sound;   // "", "beep" or a file
    std::string off_sound;
    int default_sounds = 0;
    std::string networks;   // comma list, empty = any
};
// Reads a text form from its end: "NETWORK:", "DEFSNDS:", "WAVE2:",
// "WAVE:", "NOTE:"; what remains is the nick with its optional "+".
NotifyEntryParts notify_entry_parse(const std::string& text);
// The text form of the parts (each part only with a value).
std::string notify_entry_text(const NotifyEntryParts& parts);
// A typed list of networks: leading blanks and commas dropped, blanks made
// commas, runs of commas made one.
std::string notify_networks_clean(const std::string& typed);
// Stores a row: in edit mode (`replace` >= 0) that row goes first; a row of
// the same nick is replaced, else one of the nick's part before '!'. The
// rows stay sorted; the index of the new row, -1 for an empty nick.
int notify_rows_store(std::vector<std::string>& rows, const std::string& text, int replace);

// The working copy of the notify options (dialog 662) and default sounds.
struct NotifySettingsCopy {
    int open_on_connect = 0;   // 101
    int only_in_window = 0;    // 102
    int in_active = 0;         // 103
    int show_address = 0;      // 104
    int show_time = 0;         // 105
    std::string on_sound;
    std::string off_sound;
    static NotifySettingsCopy current();
    void store() const;
};

class NotifyPage : public QWidget {
public:
    explicit NotifyPage(QWidget* parent = nullptr);
    // Fills the rows from the connection's list and the copies from the
    // settings; selects the row of `selected_nick` when given.
    void fill(Connection* conn, const std::string& selected_nick = std::string());
    // On the address book's OK: the notify switch, the options, and the list
    // when it changed, take effect on every connection and are saved.
    void apply();
    // Selects the row of the nick (case ignored; an entry written with an
    // address counts by its nick); false when the list has no such row.
    bool select_nick(const std::string& nick);
    const std::vector<std::string>& rows() const { return rows_; }
    bool changed() const { return changed_; }

    QCheckBox* on = nullptr;        // 180
    QTreeWidget* list = nullptr;    // 181

private:
    void show_rows(int select);
    void update_buttons();
    void add_or_edit(bool edit);
    void remove_selected();
    void settings();
    std::vector<std::string> rows_;
    bool changed_ = false;
    int was_on_ = 0;
    NotifySettingsCopy settings_;
    QPushButton* add_ = nullptr;    // 182
    QPushButton* edit_ = nullptr;   // 183
    QPushButton* delete_ = nullptr; // 184
};
