// The notify page and its two dialogs (see notify_pages.h). The notify list
// itself belongs to irc/lists/notify_list; the page edits copies and hands
// them over on apply.
#include "tools/notify_pages.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/file_dialogs.h"
#include "core/encodings.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/nick_colours.h"
#include "irc/lists/notify_list.h"
#include "media/sound_player.h"
#include "model/connection.h"
#include "platform/platform_utils.h"

namespace {

// Conversions between the UTF-8 std::string form and QString.
QString q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
std::string u(const QString& s) { return to_utf8(s); }

std::string first_word(const std::string& text)
{
    // Leading spaces are skipped and the word ends at the next space or at the end: "  bob x"
    // gives "bob", and "   " gives an empty string.
    const std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    return text.substr(a, text.find(' ', a) - a);
}

// The part before the first '!': "bob!u@h" gives "bob", and a nick without '!' is returned whole.
std::string nick_before_bang(const std::string& nick) { return nick.substr(0, nick.find('!')); }

std::string row_nick(const std::string& row)
{
    const NotifyEntryParts p = notify_entry_parse(row);
    return p.nick;
}

// A sound as its button shows it: string 2982 none, 2983 the beep, else the
// file with its full path.
QString sound_label(const std::string& sound)
{
    if (sound.empty())
        return q(text_load_string(2982));
    if (text_equal_nocase(sound, "beep"))
        return q(text_load_string(2983));
    std::string full = sound;
    return q(file_abs_settings_dir(full));
}

// The sound a button stands for: "", "beep" or a file's full path. The
// button's text may show the path shortened.
std::string sound_of(const QPushButton* b)
{
    return u(b->property("sound").toString());
}

// Shows a sound on its button. A path longer than the room of the dialog's
// text boxes is shortened in its middle, so that a deep folder keeps the
// dialog (and its OK button) on the screen.
void show_sound(QPushButton* b, const std::string& sound)
{
    const QString label = sound_label(sound);
    // Only a real file keeps its full path in the "sound" property. A "beep" in any case is stored
    // as "beep", so sound_of and cycle_sound can compare it exactly.
    const bool file = !sound.empty() && !text_equal_nocase(sound, "beep");
    b->setProperty("sound", file ? label : q(sound.empty() ? std::string() : std::string("beep")));
    const QFontMetrics fm(b->font());
    // The room is 17 widths of 'x' in the button's font. A longer label loses its middle to an
    // ellipsis, while the property keeps the whole path.
    b->setText(fm.elidedText(label, Qt::ElideMiddle, fm.horizontalAdvance(QLatin1Char('x')) * 17));
}

// A sound file inside the settings folder is kept relative to it.
std::string sound_stored(const std::string& path)
{
    // An empty sound and the beep pass unchanged.
    if (path.empty() || text_equal_nocase(path, "beep"))
        return path;
    return file_relative_to_settings_dir(path);
}

// Sound buttons cycle: none -> beep -> a chosen file (none when cancelled);
// a shown file goes back to none.
void cycle_sound(QPushButton* b)
{
    const std::string now = sound_of(b);
    if (now.empty()) {
        show_sound(b, "beep");
        return;
    }
    if (now == "beep") {
        // The program's file dialog, in the sounds folder on its waves.
        FileDialogState& state = filedlg_state();
        // The file dialog starts in the waves folder with a *.wav pattern. On a choice, the chosen
        // name is joined to the folder the dialog leaves in remembered_folder.
        state.remembered_folder = main_settings.waves_dir + "*.wav";
        std::string file;
        if (filedlg_open(b->window(), 1, text_load_string(5101), nullptr, 4) == 1)
            file = state.remembered_folder + state.chosen_name;
        // A cancelled dialog leaves file empty, so the button goes back to none.
        show_sound(b, file);
        return;
    }
    show_sound(b, std::string());
}

QPushButton* sound_button(QWidget* owner, const char* name, const std::string& sound)
{
    auto* b = new QPushButton(owner);
    b->setObjectName(name);
    show_sound(b, sound);
    // With auto-default off, the button does not become the dialog's default button when it has
    // focus, so Enter does not trigger it.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [b] { cycle_sound(b); });
    return b;
}

// A preview button: stops whatever the player plays; when nothing plays,
// plays the sound its neighbouring sound button shows (the beep repeats as
// the beep option says; a file goes to the player for the current
// connection, an error sound when it cannot be played).
void preview_sound(const QPushButton* sound)
{
    // The button acts as a toggle: if any of the three players is busy, the press only stops it.
    if (sound_device_open(kPlayingWave) || sound_device_open(kPlayingMidi) || sound_device_open(kPlayingSong)) {
        sound_stop(0, 1);
        return;
    }
    const std::string chosen = sound_of(sound);
    if (chosen.empty())
        return;
    if (chosen == "beep") {
        // The beep goes through the repeat timer, as the beep option says.
        beep_repeat_timer(1);
        return;
    }
    if (!sound_play_file(chosen, -1, conn_current()))
        beep_error(0);
}

QPushButton* preview_button(QWidget* owner, const char* name, const QPushButton* sound)
{
    auto* b = new QPushButton(owner);
    b->setObjectName(name);
    b->setIcon(owner->style()->standardIcon(QStyle::SP_MediaPlay));
    b->setAutoDefault(false);
    // The preview keeps a pointer to its sound button and reads the sound at the moment of the
    // press.
    QObject::connect(b, &QPushButton::clicked, b, [sound] { preview_sound(sound); });
    return b;
}

// ---- The entry dialog (661) ----

class EntryDialog : public QDialog {
public:
    EntryDialog(QWidget* owner, const std::string& row) : QDialog(owner)
    {
        setObjectName("notify_entry");
        setWindowTitle(row.empty() ? QStringLiteral("Bildirim Ekle") : q(text_load_string(220)));
        const NotifyEntryParts p = notify_entry_parse(row);
        auto* grid = new QGridLayout(this);
        // One size, that of its controls: no resize border along the bottom.
        grid->setSizeConstraint(QLayout::SetFixedSize);
        // The fields are filled from the parsed row; an empty row, when adding, gives empty
        // fields.
        nick_ = line(grid, 0, "Nick:", "c101", p.nick);
        note_ = line(grid, 1, "Not:", "c102", p.note);
        // Each sound button is made with its preview beside it, so that Tab
        // walks them in the order they are shown.
        on_ = sound_button(this, "c103", p.on_sound);
        grid->addWidget(new QLabel(QStringLiteral("Gelince:")), 2, 0);
        grid->addWidget(on_, 2, 1);
        grid->addWidget(preview_button(this, "c104", on_), 2, 2);
        off_ = sound_button(this, "c105", p.off_sound);
        grid->addWidget(new QLabel(QStringLiteral("Gidince:")), 3, 0);
        grid->addWidget(off_, 3, 1);
        grid->addWidget(preview_button(this, "c106", off_), 3, 2);
        whois_ = new QCheckBox(QStringLiteral("Gelince whois yap"), this);
        whois_->setObjectName("c107");
        whois_->setChecked(p.whois);
        defaults_ = new QCheckBox(QStringLiteral("Varsayılan sesleri kullan"), this);
        defaults_->setObjectName("c108");
        defaults_->setChecked(p.default_sounds != 0);
        grid->addWidget(whois_, 4, 1);
        grid->addWidget(defaults_, 5, 1);
        networks_ = line(grid, 6, "Ağlar:", "c109", p.networks);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        grid->addWidget(buttons, 7, 0, 1, 2);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            // OK needs a nick, and only its first word counts. Blank or all-space input beeps and
            // keeps the dialog open with the nick field focused.
            if (first_word(u(nick_->text())).empty()) {
                beep_error(0);
                nick_->setFocus();
                return;
            }
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        nick_->setFocus();
    }

    std::string text() const
    {
        NotifyEntryParts p;
        p.whois = whois_->isChecked();
        // Only the first word of the nick is kept. The note goes as typed, the networks are
        // cleaned, and both sounds are made relative to the settings folder.
        p.nick = first_word(u(nick_->text()));
        p.note = u(note_->text());
        p.on_sound = sound_stored(sound_of(on_));
        p.off_sound = sound_stored(sound_of(off_));
        p.default_sounds = defaults_->isChecked() ? 1 : 0;
        p.networks = notify_networks_clean(u(networks_->text()));
        return notify_entry_text(p);
    }

private:
    QLineEdit* line(QGridLayout* grid, int row, const char* label, const char* name, const std::string& text)
    {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        // Each text box takes at most 256 characters.
        e->setMaxLength(256);
        e->setText(q(text));
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        grid->addWidget(e, row, 1);
        return e;
    }
    QLineEdit* nick_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* on_ = nullptr;
    QPushButton* off_ = nullptr;
    QCheckBox* whois_ = nullptr;
    QCheckBox* defaults_ = nullptr;
    QLineEdit* networks_ = nullptr;
};

}  // namespace

// ---- The text form ----

NotifyEntryParts notify_entry_parse(const std::string& text)
{
    NotifyEntryParts p;
    std::string rest = text;
    // cut takes everything after the tag's first occurrence as its value and drops both tag and
    // value from rest.
    auto cut = [&rest](const char* tag) {
        const std::size_t at = rest.find(tag);
        if (at == std::string::npos)
            return std::string();
        std::string value = rest.substr(at + std::char_traits<char>::length(tag));
        rest.resize(at);
        return value;
    };
    // Tags are cut in the reverse of the order notify_entry_text writes them, so each value ends
    // where the next tag began. Example: "+bobNOTE:hiWAVE:a.wavNETWORK:x,y" gives networks "x,y",
    // on_sound "a.wav", note "hi", and leaves rest "+bob".
    p.networks = cut("NETWORK:");
    p.default_sounds = cut("DEFSNDS:") == "1" ? 1 : 0;
    p.off_sound = cut("WAVE2:");
    p.on_sound = cut("WAVE:");
    p.note = cut("NOTE:");
    std::string nick = first_word(rest);
    // A leading '+' sets whois and is dropped from the nick.
    if (!nick.empty() && nick[0] == '+') {
        p.whois = true;
        nick.erase(0, 1);
    }
    // The nick is cut at whole UTF-8 letters to kShortText.
    utf8_cut(nick, kShortText);
    p.nick = nick;
    return p;
}

std::string notify_entry_text(const NotifyEntryParts& p)
{
    std::string t;
    // Fields are written in the order the parser expects, with networks last.
    if (p.whois)
        t += '+';
    t += p.nick;
    if (!p.note.empty())
        t += "NOTE:" + p.note.substr(0, utf8_cut_length(p.note, kShortText));
    if (!p.on_sound.empty())
        t += "WAVE:" + p.on_sound;
    if (!p.off_sound.empty())
        t += "WAVE2:" + p.off_sound;
    if (p.default_sounds)
        t += "DEFSNDS:1";
    if (!p.networks.empty())
        t += "NETWORK:" + p.networks;
    utf8_cut(t, kLongText);
    return t;
}

std::string notify_networks_clean(const std::string& typed)
{
    std::string out;
    // The text is first cut to kShortText at a letter boundary. Spaces then become commas, empty
    // items are dropped and trailing commas removed: " a  b,,c " gives "a,b,c".
    for (char c : typed.substr(0, utf8_cut_length(typed, kShortText))) {
        if (c == ' ')
            c = ',';
        if (c == ',' && (out.empty() || out.back() == ','))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ',')
        out.pop_back();
    return out;
}

int notify_rows_store(std::vector<std::string>& rows, const std::string& text, int replace)
{
    const std::string nick = row_nick(text);
    // A row without a nick returns -1 and leaves the rows untouched.
    if (nick.empty())
        return -1;
    // The row being edited is removed first, so an edit that keeps its nick replaces that row.
    if (replace >= 0 && replace < static_cast<int>(rows.size()))
        rows.erase(rows.begin() + replace);
    auto same = [&](auto pred) {
        return std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return pred(row_nick(r)); });
    };
    // Then any other row with the same nick (case ignored) goes, or, when there is none, one whose
    // nick equals the new nick's part before '!'. This way a nick is listed only once.
    auto it = same([&](const std::string& n) { return text_equal_nocase(n, nick); });
    if (it == rows.end())
        it = same([&](const std::string& n) { return text_equal_nocase(n, nick_before_bang(nick)); });
    if (it != rows.end())
        rows.erase(it);
    rows.push_back(text);
    // A stable sort by nick, so rows that compare equal keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
        return text_sort_compare(row_nick(a), row_nick(b)) < 0;
    });
    // Returns the new row's position after sorting, for selecting it: rows "alice" and "bob" with
    // "carol" replacing index 1 give "alice", "carol" and 1.
    return static_cast<int>(std::find(rows.begin(), rows.end(), text) - rows.begin());
}

NotifySettingsCopy NotifySettingsCopy::current()
{
    NotifySettingsCopy c;
    // Copies the five options and the two default sounds. The page edits only this copy until
    // apply.
    c.open_on_connect = opt(OPT_NOTIFY_AUTO_OPEN);
    c.only_in_window = opt(OPT_NOTIFY_QUIET);
    c.in_active = opt(OPT_NOTIFY_ECHO_ACTIVE);
    c.show_address = opt(OPT_NOTIFY_SHOW_ADDRESS);
    c.show_time = opt(OPT_NOTIFY_SHOW_ONLINE_TIME);
    c.on_sound = notify_default_on_sound;
    c.off_sound = notify_default_off_sound;
    return c;
}

void NotifySettingsCopy::store() const
{
    // Writes the copy back. Saving it to disk is left to notify_opts_save, which apply calls next.
    opt_set(OPT_NOTIFY_AUTO_OPEN, open_on_connect);
    opt_set(OPT_NOTIFY_QUIET, only_in_window);
    opt_set(OPT_NOTIFY_ECHO_ACTIVE, in_active);
    opt_set(OPT_NOTIFY_SHOW_ADDRESS, show_address);
    opt_set(OPT_NOTIFY_SHOW_ONLINE_TIME, show_time);
    notify_default_on_sound = on_sound;
    notify_default_off_sound = off_sound;
}

// ---- The page ----

NotifyPage::NotifyPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("notify_page");
    auto* top = new QVBoxLayout(this);
    on = new QCheckBox(QStringLiteral("Bildirim açık"), this);
    on->setObjectName("c180");
    top->addWidget(on);
    auto* row = new QHBoxLayout;
    list = new QTreeWidget(this);
    list->setObjectName("c181");
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Nick"), QStringLiteral("Network"), QStringLiteral("Note"),
                           QStringLiteral("Data")});
    row->addWidget(list, 1);
    auto* side = new QVBoxLayout;
    add_ = new QPushButton(QStringLiteral("Ekle"), this);
    add_->setObjectName("c182");
    edit_ = new QPushButton(QStringLiteral("Düzenle"), this);
    edit_->setObjectName("c183");
    delete_ = new QPushButton(QStringLiteral("Sil"), this);
    delete_->setObjectName("c184");
    auto* settings_button = new QPushButton(QStringLiteral("Ayarlar"), this);
    settings_button->setObjectName("c185");
    for (QPushButton* b : {add_, edit_, delete_, settings_button}) {
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    row->addLayout(side);
    top->addLayout(row);
    connect(add_, &QPushButton::clicked, this, [this] { add_or_edit(false); });
    connect(edit_, &QPushButton::clicked, this, [this] { add_or_edit(true); });
    connect(delete_, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(settings_button, &QPushButton::clicked, this, [this] { settings(); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    // A double-click edits only when the edit button is enabled, that is, when a row is current
    // and selected.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (edit_->isEnabled())
            add_or_edit(true);
    });
    // Edit and delete start disabled until a row is chosen.
    update_buttons();
}

void NotifyPage::fill(Connection* conn, const std::string& selected_nick)
{
    rows_.clear();
    // The rows are built from conn's entries, skipping a nick already shown, whether it matches
    // case-blind in full or by the part before '!'.
    for (NotifyEntry* e = notify_head(conn); e; e = e->next) {
        const bool shown = std::any_of(rows_.begin(), rows_.end(), [&](const std::string& r) {
            const std::string n = row_nick(r);
            return text_equal_nocase(n, e->nick) || text_equal_nocase(n, nick_before_bang(e->nick));
        });
        if (shown)
            continue;
        NotifyEntryParts p;
        p.whois = e->whois != 0;
        p.nick = e->nick;
        p.note = e->note;
        // Sounds are kept relative to the settings folder, as the entry dialog writes them.
        p.on_sound = sound_stored(e->on_sound);
        p.off_sound = sound_stored(e->off_sound);
        p.default_sounds = e->default_sounds;
        p.networks = e->network;
        rows_.push_back(notify_entry_text(p));
    }
    std::stable_sort(rows_.begin(), rows_.end(), [](const std::string& a, const std::string& b) {
        return text_sort_compare(row_nick(a), row_nick(b)) < 0;
    });
    // Remembers the enabled option and resets changed_, so apply can tell what has differed since
    // this fill.
    was_on_ = opt(OPT_NOTIFY_ENABLED);
    on->setChecked(was_on_ != 0);
    settings_ = NotifySettingsCopy::current();
    changed_ = false;
    // The first row is selected, or none for an empty list; a given nick then takes over when it
    // is found.
    show_rows(rows_.empty() ? -1 : 0);
    if (!selected_nick.empty())
        select_nick(selected_nick);
}

bool NotifyPage::select_nick(const std::string& nick)
{
    const std::string wanted = nick_before_bang(nick);
    // An empty wanted nick ends the loop at once with false. A row matches by whole nick or by the
    // parts before '!': "bob!x@y" finds a row "bob".
    for (std::size_t i = 0; i < rows_.size() && !wanted.empty(); ++i) {
        const std::string n = row_nick(rows_[i]);
        if (text_equal_nocase(n, nick) || text_equal_nocase(nick_before_bang(n), wanted)) {
            list->setCurrentItem(list->topLevelItem(static_cast<int>(i)));
            update_buttons();
            return true;
        }
    }
    return false;
}

void NotifyPage::show_rows(int select)
{
    list->clear();
    for (const std::string& r : rows_) {
        const NotifyEntryParts p = notify_entry_parse(r);
        // Columns: the nick with its '+' for whois, the networks, the note, and the whole row
        // text. The item joins the list through its parent.
        auto* item = new QTreeWidgetItem(list, {q((p.whois ? "+" : "") + p.nick), q(p.networks), q(p.note), q(r)});
        (void)item;
    }
    for (int c = 0; c < 4; ++c)
        list->resizeColumnToContents(c);
    // An out-of-range index leaves no current row.
    if (select >= 0 && select < list->topLevelItemCount())
        list->setCurrentItem(list->topLevelItem(select));
    update_buttons();
}

void NotifyPage::update_buttons()
{
    // Edit and delete need both a current item and a selection.
    const bool chosen = list->currentItem() && !list->selectedItems().isEmpty();
    edit_->setEnabled(chosen);
    delete_->setEnabled(chosen);
}

void NotifyPage::add_or_edit(bool edit)
{
    // -1 means adding. An edit without a current row does nothing.
    const int index = edit && list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    if (edit && index < 0)
        return;
    EntryDialog d(this, edit ? rows_[static_cast<std::size_t>(index)] : std::string());
    if (d.exec() != QDialog::Accepted)
        return;
    // A row without a nick is refused with a beep. Otherwise the stored row's new position is
    // selected and the page is marked changed.
    const int at = notify_rows_store(rows_, d.text(), index);
    if (at < 0) {
        beep_error(0);
        return;
    }
    changed_ = true;
    show_rows(at);
}

void NotifyPage::remove_selected()
{
    // With no current row, the press only beeps.
    QTreeWidgetItem* item = list->currentItem();
    if (!item) {
        beep_error(0);
        return;
    }
    const int index = list->indexOfTopLevelItem(item);
    rows_.erase(rows_.begin() + index);
    changed_ = true;
    // Selects the row now at the same place, or the new last row: removing index 2 of 3 selects 1.
    // An emptied list gives -1 and no selection.
    show_rows(std::min(index, static_cast<int>(rows_.size()) - 1));
}

void NotifyPage::settings()
{
    QDialog d(this);
    d.setObjectName("notify_settings");
    d.setWindowTitle(QStringLiteral("Bildirim Ayarları"));
    auto* grid = new QGridLayout(&d);
    // One size, that of its controls: no resize border along the bottom.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Each label is paired by index with its value and with an object name from c101 to c105.
    const char* labels[] = {"Bağlanınca Bildirim Listesini aç", "Bildirimleri yalnız Bildirim Listesinde göster",
                            "Bildirimleri etkin pencerede göster", "Adresi göster", "Zamanı göster"};
    int* values[] = {&settings_.open_on_connect, &settings_.only_in_window, &settings_.in_active,
                     &settings_.show_address, &settings_.show_time};
    QCheckBox* boxes[5];
    for (int i = 0; i < 5; ++i) {
        boxes[i] = new QCheckBox(QString::fromUtf8(labels[i]), &d);
        boxes[i]->setObjectName(QString("c%1").arg(101 + i));
        boxes[i]->setChecked(*values[i] != 0);
        grid->addWidget(boxes[i], i, 0, 1, 2);
    }
    QPushButton* on_sound = sound_button(&d, "c106", settings_.on_sound);
    grid->addWidget(new QLabel(QStringLiteral("Gelince:")), 5, 0);
    grid->addWidget(on_sound, 5, 1);
    grid->addWidget(preview_button(&d, "c107", on_sound), 5, 2);
    QPushButton* off_sound = sound_button(&d, "c108", settings_.off_sound);
    grid->addWidget(new QLabel(QStringLiteral("Gidince:")), 6, 0);
    grid->addWidget(off_sound, 6, 1);
    grid->addWidget(preview_button(&d, "c109", off_sound), 6, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    grid->addWidget(buttons, 7, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Cancel leaves the copy as it was.
    if (d.exec() != QDialog::Accepted)
        return;
    for (int i = 0; i < 5; ++i)
        *values[i] = boxes[i]->isChecked() ? 1 : 0;
    // The sounds are taken as full paths, as the buttons hold them.
    settings_.on_sound = sound_of(on_sound);
    settings_.off_sound = sound_of(off_sound);
}

void NotifyPage::apply()
{
    // The window shows the addresses or not as this setting says.
    const bool shown_differently = settings_.show_address != opt(OPT_NOTIFY_SHOW_ADDRESS);
    // The comparison above has to come before store, which overwrites the address option.
    settings_.store();
    notify_opts_save();
    const int now_on = on->isChecked() ? 1 : 0;
    // switched compares with the option still set before opt_set; was_on_ holds the state from
    // fill.
    const bool switched = now_on != opt(OPT_NOTIFY_ENABLED);
    opt_set(OPT_NOTIFY_ENABLED, now_on);
    if (changed_) {
        // With edited rows, each connection from position 1 until none is left has its list
        // rebuilt from the rows, then gets stage 3.
        for (int i = 1; Connection* c = conn_by_position(i); ++i) {
            notify_free_all(c);
            for (const std::string& r : rows_) {
                const NotifyEntryParts p = notify_entry_parse(r);
                notify_add((p.whois ? "+" : "") + p.nick, p.note, p.on_sound, p.off_sound, p.default_sounds,
                           p.networks, c);
            }
            notify_conn_stage(3, c);
        }
        notify_window_refresh();
        cnick_recolor_all();
        // The list is saved once, after every connection has been rebuilt.
        notify_save(nullptr);
    } else if (switched || now_on != was_on_) {
        for (int i = 1; Connection* c = conn_by_position(i); ++i)
            notify_conn_stage(3, c);
        notify_window_refresh();
        cnick_recolor_all();
    } else if (shown_differently) {
        notify_window_refresh();
    }
    // Reset, so that a second apply without edits does only what the settings call for.
    changed_ = false;
    was_on_ = now_on;
}
