/*
 * Runs the address book as a modal dialog over one live connection, with six pages: contacts,
 * whois, notify, control, nick colours and highlight. abook_dialog_run builds the dialog, records
 * it in g_dialog for the length of exec(), and open_at fills it from the contacts file and the
 * whois view's collected fields. Whois and CTCP requests record their target with
 * abook_whois_begin before the line is sent. The replies come back through the abook_whois_ended
 * and abook_whois_missing signals, which fill the open dialog or schedule an opening with
 * abook_open_later. Contact edits are written through abook_write_contact, and OK applies every
 * page and saves the options. address_book_dialog_install must run before the menu command and the
 * signal listeners do anything, and uninstall removes them along with any openings still waiting.
 */
#include "tools/address_book_dialog.h"

#include <algorithm>
#include <ctime>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/frame_menu.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "display/address_open.h"
#include "irc/link/send_queue.h"
#include "irc/lists/ignore_list.h"
#include "model/connection.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"
#include "tools/address_book.h"
#include "tools/address_book_highlight.h"
#include "tools/control_pages.h"
#include "tools/notify_pages.h"
#include "tools/notify_window.h"

#include <QTreeWidget>
#include "core/options.h"

namespace {

// QString::fromUtf8 on c_str() reads up to the first NUL, so an embedded NUL ends the text.
QString q(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

std::string s_of(const QString& t)
{
    return to_utf8(t);
}

// Skips leading spaces and tabs and returns the text up to the next space or tab. For example, "
// bob smith" gives "bob", while an empty or all-blank text gives "". Every nick, address and
// server field is acted on through this, so words after the first are ignored.
std::string first_word(const std::string& text)
{
    const std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const std::size_t e = text.find_first_of(" \t", a);
    return text.substr(a, e == std::string::npos ? std::string::npos : e - a);
}

std::string str(int id)
{
    return text_load_string(id);
}

class AbookDialog;
// Set only while abook_dialog_run is inside exec(). Because it is a QPointer, it reads null if the
// dialog object goes away.
QPointer<AbookDialog> g_dialog;
// The page that was shown when OK was last pressed. Menu openings return to it, and Cancel leaves
// it unchanged.
int g_last_page = 0;
// The contact that open_at shows when it is given no name. A save or OK updates it.
std::string g_last_contact;
// Listener ids filled by add_once and passed to drop when uninstalling.
int g_ended_listener = 0;
int g_missing_listener = 0;

// The contact picture: a left click chooses a file, a right click removes it.
class PictureLabel : public QLabel {
public:
    // Left unset, a click on the picture does nothing.
    std::function<void(Qt::MouseButton)> clicked;
protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (clicked) clicked(e->button());
    }
};

class AbookDialog : public QDialog {
public:
    // Rows are added to pages_ in the same order as their widgets are added to stack_, so a row
    // index is also a stack index. page_row and row_page depend on this order.
    AbookDialog(Connection* conn, QWidget* parent) : QDialog(parent), conn_(conn)
    {
        setObjectName("addressBook");
        setWindowTitle(q(str(201)));
        auto* top = new QHBoxLayout(this);
        pages_ = new QListWidget;
        dlg_set_item_id(pages_, 101);
        pages_->addItem(q(str(210)));
        pages_->addItem(q(str(211)));
        pages_->addItem(q(str(212)));
        pages_->addItem(q(str(213)));
        pages_->addItem(q(str(214)));
        pages_->addItem(q(str(215)));
        pages_->setFixedWidth(110);
        stack_ = new QStackedWidget;
        stack_->addWidget(build_contacts());
        stack_->addWidget(build_whois());
        notify_ = new NotifyPage;
        // The nick chosen in the Notify List window is the row chosen here.
        notify_->fill(conn, notify_window_selected_nick(conn));
        stack_->addWidget(notify_);
        // An absent connection gives the control page an empty chan_types.
        control_ = new ControlPage(conn ? conn->chan_types : std::string());
        cnick_ = new CnickPage;
        stack_->addWidget(control_);
        stack_->addWidget(cnick_);
        highlight_ = new HighlightPage;
        stack_->addWidget(highlight_);
        auto* right = new QVBoxLayout;
        right->addWidget(stack_, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(QString::fromUtf8("Tamam"));
        auto* cancel = new QPushButton(QString::fromUtf8("İptal"));
        dlg_set_item_id(ok, 1);
        dlg_set_item_id(cancel, 2);
        // Help opens the help topic of the page shown; the pages' topics
        // follow their tab strings.
        auto* help = new QPushButton(QString::fromUtf8("Yardım"));
        dlg_set_item_id(help, 9);
        ok->setDefault(true);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        buttons->addWidget(help);
        right->addLayout(buttons);
        top->addWidget(pages_);
        top->addLayout(right, 1);
        // The dialog keeps the size its largest page asks for: it is not
        // resized, and its frame shows no resize border along its bottom.
        top->setSizeConstraint(QLayout::SetFixedSize);
        // The help topic of a page is 210 plus its row, starting with the contacts row.
        help_topic_mark(this, 210);
        // A row of -1 (no selection) leaves the shown page and the help topic unchanged.
        connect(pages_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0) stack_->setCurrentIndex(row);
            if (row >= 0) help_topic_mark(this, 210 + row);
            picture_->setVisible(row == kAbookContacts);
        });
        connect(ok, &QPushButton::clicked, this, [this] { press_ok(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // With no row selected, std::max selects topic 210.
        connect(help, &QPushButton::clicked, this,
                [this] { help_open(std::string(), std::string(), 210 + std::max(0, pages_->currentRow())); });
    }

    // Opening: the contact names, the whois list or the remembered contact.
    void open_at(int page, const std::string& name)
    {
        // Adds the section names in file order. The combo box is filled only here and by saves.
        for (const std::string& n : abook_read_contacts()) nick_->addItem(q(n));
        // Filling the list must not pick its first contact: a nick shown over
        // empty fields would be saved over that contact's stored ones.
        nick_->setCurrentIndex(-1);
        nick_->setEditText(QString());
        const WhoisInfo& info = abook_whois_info();
        // A name that is passed in takes precedence over the remembered contact.
        std::string chosen = name.empty() ? g_last_contact : name;
        // On the whois page, a given name only goes into the nick field and sends nothing. Without
        // a name, the collected replies refill the page. On other pages, the whois nick (front
        // field, code 0) is used only when there is no name and no remembered contact.
        if (page == kAbookWhois) {
            if (!name.empty()) whois_nick_->setText(q(name));
            else if (!info.empty()) fill_whois();
        } else if (name.empty() && !info.empty() && chosen.empty()) {
            chosen = info.front().text;
        }
        // A chosen name that has no section still ends up as the combo box text, with empty
        // fields.
        show_contact(chosen, true);
        show_page(page);
    }

    // The whois page from the collected fields (the replies ended).
    void fill_whois()
    {
        // field() returns the text of the first entry with that code, or "" when there is none.
        const WhoisInfo& info = abook_whois_info();
        auto field = [&info](int code) {
            for (const WhoisField& f : info)
                if (f.code == code) return f.text;
            return std::string();
        };
        // An empty channels, idle or away field shows string 205 instead of a blank.
        auto or_none = [](const std::string& t) { return t.empty() ? str(205) : t; };
        whois_nick_->setText(q(info.empty() ? std::string() : info.front().text));
        set(154, field(1));
        set(157, field(2));
        set(160, or_none(field(4)));
        set(162, or_none(field(5)));
        set(165, or_none(field(6)));
        set(167, field(7));
        // Trailing dots are removed from the detail before it is combined. With status "X" and
        // detail "Y.", the result is "X (Y)". With no status, the result is the detail alone, or
        // string 206 when both are empty.
        std::string status = field(8);
        std::string detail = field(9);
        while (!detail.empty() && detail.back() == '.') detail.pop_back();
        if (status.empty()) status = detail.empty() ? str(206) : detail;
        else if (!detail.empty()) status += " (" + detail + ")";
        set(170, status);
        set(172, field(10));
    }

    // The nick asked about is not on IRC: the control that waited says so.
    void show_missing(int control)
    {
        set(control, str(3570));
        show_page(kAbookWhois);
    }

    // The page's row in the page list (the rows are contacts, whois,
    // control, nick colours, highlight); a page not shown here is the
    // contacts page.
    static int page_row(int page)
    {
        // Maps a page constant to its row in the page list. Any constant not listed here gives row
        // 0.
        switch (page) {
        case kAbookWhois: return 1;
        case kAbookNotify: return 2;
        case kAbookControl: return 3;
        case kAbookNickColours: return 4;
        case kAbookHighlight: return 5;
        }
        return 0;
    }
    // The inverse of page_row. Rows outside 0 to 5, including -1, give the contacts page, so
    // g_last_page always holds a page that page_row knows.
    static int row_page(int row)
    {
        static const int kPages[] = {kAbookContacts, kAbookWhois, kAbookNotify, kAbookControl, kAbookNickColours, kAbookHighlight};
        return row >= 0 && row < 6 ? kPages[row] : kAbookContacts;
    }
    // Setting the row switches the stack through the currentRowChanged handler. Only the pages
    // with a list or kinds control are given focus.
    void show_page(int page)
    {
        pages_->setCurrentRow(page_row(page));
        if (page == kAbookNotify) notify_->list->setFocus();
        else if (page == kAbookControl) control_->kinds->setFocus();
        else if (page == kAbookNickColours) cnick_->list->setFocus();
        else if (page == kAbookHighlight) highlight_->list->setFocus();
    }
    ControlPage* control_page() const { return control_; }
    CnickPage* cnick_page() const { return cnick_; }
    NotifyPage* notify_page() const { return notify_; }

    // Every action goes through this, so once conn_is_live reports the connection gone, the
    // actions see null and fail with the error sound.
    Connection* connection() const { return conn_is_live(conn_) ? conn_ : nullptr; }

private:
    // Adds a label in column 0 and the edit in column 1 of the given row. The edit is registered
    // under its id so that set and get can reach it, and it is limited to kLongText characters.
    QLineEdit* line(int id, QGridLayout* grid, int row, const char* label, bool read_only = false)
    {
        auto* e = new QLineEdit;
        e->setMaxLength(static_cast<int>(kLongText));
        e->setReadOnly(read_only);
        dlg_set_item_id(e, id);
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        grid->addWidget(e, row, 1);
        return e;
    }
    // autoDefault is off so that pressing Enter in a field does not press this button, leaving OK
    // as the default button.
    QPushButton* button(int id, const char* text)
    {
        auto* b = new QPushButton(QString::fromUtf8(text));
        dlg_set_item_id(b, id);
        b->setAutoDefault(false);
        return b;
    }
    // Finds the control by its item id. An id that is not a QLineEdit is ignored here, and in get
    // it reads as "". The whois page's read-only fields have no member pointers and are reached
    // only this way.
    void set(int id, const std::string& t)
    {
        if (auto* e = qobject_cast<QLineEdit*>(dlg_item(this, id))) e->setText(q(t));
    }
    std::string get(int id)
    {
        auto* e = qobject_cast<QLineEdit*>(dlg_item(this, id));
        return e ? s_of(e->text()) : std::string();
    }

    QWidget* build_contacts()
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        nick_ = new QComboBox;
        nick_->setEditable(true);
        // NoInsert means typing a nick never adds a row. Rows appear only after a successful save.
        nick_->setInsertPolicy(QComboBox::NoInsert);
        nick_->lineEdit()->setMaxLength(static_cast<int>(kShortText));
        dlg_set_item_id(nick_, 122);
        grid->addWidget(new QLabel(QString::fromUtf8("Nick:")), 0, 0);
        grid->addWidget(nick_, 0, 1);
        save_ = button(123, "Ekle");
        del_ = button(124, "Sil");
        auto* row0 = new QHBoxLayout;
        row0->addWidget(save_);
        row0->addWidget(del_);
        grid->addLayout(row0, 0, 2);
        name_ = line(126, grid, 1, "Ad:");
        email_ = line(128, grid, 2, "E-posta:");
        grid->addWidget(button(129, "Gönder"), 2, 2);
        website_ = line(131, grid, 3, "Web sitesi:");
        grid->addWidget(button(132, "Ziyaret"), 3, 2);
        ipaddr_ = line(134, grid, 4, "IP adresi:");
        grid->addWidget(button(135, "Sohbet"), 4, 2);
        auto* row5 = new QHBoxLayout;
        row5->addWidget(button(136, "Whois"));
        row5->addWidget(button(121, "Bildirim"));
        grid->addLayout(row5, 5, 2);
        notes_ = new QPlainTextEdit;
        dlg_set_item_id(notes_, 138);
        grid->addWidget(new QLabel(QString::fromUtf8("Notlar:")), 5, 0);
        grid->addWidget(notes_, 6, 0, 1, 2);
        picture_ = new PictureLabel;
        dlg_set_item_id(picture_, 139);
        picture_->setFixedSize(96, 96);
        picture_->setFrameShape(QFrame::Box);
        picture_->setAlignment(Qt::AlignCenter);
        grid->addWidget(picture_, 6, 2);
        picture_->clicked = [this](Qt::MouseButton b) { picture_click(b); };

        // activated fires only when the user picks a row, which then loads that contact and
        // selects it.
        connect(nick_, &QComboBox::activated, this, [this](int i) { show_contact(s_of(nick_->itemText(i)), true); });
        // textEdited fires only for the user's typing, not for setEditText calls, so filling the
        // combo box does not start typed_nick.
        connect(nick_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { typed_nick(s_of(t)); });
        connect(nick_->lineEdit(), &QLineEdit::editingFinished, this, [this] { save_if_existing(); });
        for (QLineEdit* e : {name_, email_, website_, ipaddr_}) {
            connect(e, &QLineEdit::textEdited, this, [this] { edited(); });
            connect(e, &QLineEdit::editingFinished, this, [this] { save_if_existing(); });
        }
        // setPlainText and clear() also emit textChanged. Without the filling_ guard, loading or
        // clearing a contact would mark it as edited.
        connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
            if (!filling_) edited();
        });
        // QPlainTextEdit has no editingFinished signal, so eventFilter performs the silent save
        // when the notes lose focus.
        notes_->installEventFilter(this);
        connect(save_, &QPushButton::clicked, this, [this] { abook_save_contact(0); });
        connect(del_, &QPushButton::clicked, this, [this] { abook_delete_contact(); });
        connect(static_cast<QPushButton*>(dlg_item(page, 129)), &QPushButton::clicked, this,
                [this] { open_first_word(s_of(email_->text()), true); });
        connect(static_cast<QPushButton*>(dlg_item(page, 132)), &QPushButton::clicked, this,
                [this] { open_first_word(s_of(website_->text()), false); });
        connect(static_cast<QPushButton*>(dlg_item(page, 135)), &QPushButton::clicked, this, [this] { chat(); });
        // Copies the contact's nick into the whois field and sends a WHOIS. The page switches only
        // when the request was actually sent.
        connect(static_cast<QPushButton*>(dlg_item(page, 136)), &QPushButton::clicked, this, [this] {
            whois_nick_->setText(q(first_word(s_of(nick_->currentText()))));
            if (abook_whois_request(152)) show_page(kAbookWhois);
        });
        // The nick's notify entry on the notify page; the error sound when
        // the nick has none.
        connect(static_cast<QPushButton*>(dlg_item(page, 121)), &QPushButton::clicked, this, [this] {
            if (!notify_->select_nick(first_word(s_of(nick_->currentText())))) {
                beep_error(0);
                return;
            }
            show_page(kAbookNotify);
        });
        return page;
    }

    QWidget* build_whois()
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        whois_nick_ = line(151, grid, 0, "Nick:");
        auto* whois = button(152, "Whois");
        grid->addWidget(whois, 0, 2);
        line(154, grid, 1, "Ad:", true);
        grid->addWidget(button(155, "Ekle"), 1, 2);
        line(157, grid, 2, "Adres:", true);
        grid->addWidget(button(158, "Bul"), 2, 2);
        line(160, grid, 3, "Kanallar:", true);
        line(162, grid, 4, "Boşta:", true);
        grid->addWidget(button(163, "Kopyala"), 4, 2);
        line(165, grid, 5, "Uzakta:", true);
        line(167, grid, 6, "Sunucu:", true);
        grid->addWidget(button(168, "Bağlan"), 6, 2);
        line(170, grid, 7, "Durum:", true);
        line(172, grid, 8, "CTCP cevabı:", true);
        auto* ctcp = new QHBoxLayout;
        // Each CTCP button passes its own id (173 to 176) to abook_whois_request, which selects
        // the request from it.
        const std::pair<int, const char*> ctcp_ids[4] = {{173, "Ping"}, {174, "Sürüm"}, {175, "Zaman"}, {176, "Finger"}};
        for (const auto& c : ctcp_ids) {
            QPushButton* b = button(c.first, c.second);
            ctcp->addWidget(b);
            const int id = c.first;
            connect(b, &QPushButton::clicked, this, [this, id] { abook_whois_request(id); });
        }
        grid->addLayout(ctcp, 9, 0, 1, 3);
        grid->setRowStretch(10, 1);
        connect(whois, &QPushButton::clicked, this, [this] { abook_whois_request(152); });
        connect(static_cast<QPushButton*>(dlg_item(page, 155)), &QPushButton::clicked, this, [this] { add_from_whois(); });
        connect(static_cast<QPushButton*>(dlg_item(page, 158)), &QPushButton::clicked, this, [this] {
            const std::string nick = first_word(s_of(whois_nick_->text()));
            ContactFields c;
            // The lookup ignores case. The contact is then shown under its stored spelling,
            // c.nick, rather than the typed one.
            if (nick.empty() || !abook_read_contacts(nick, c)) { beep_error(0); return; }
            show_contact(c.nick, true);
            show_page(kAbookContacts);
        });
        connect(static_cast<QPushButton*>(dlg_item(page, 163)), &QPushButton::clicked, this, [this] { copy_whois(); });
        // Holding Shift adds -m to the /server command. press_ok saves and accepts the dialog
        // before the command runs on the connection.
        connect(static_cast<QPushButton*>(dlg_item(page, 168)), &QPushButton::clicked, this, [this] {
            const std::string server = first_word(get(167));
            Connection* conn = connection();
            if (server.empty() || !conn) { beep_error(0); return; }
            const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
            const std::string line = (shift ? "/!.server -m " : "/!.server ") + server;
            press_ok();
            script_exec_line(nullptr, line.c_str(), nullptr, 0, nullptr, nullptr, conn);
        });
        return page;
    }

    // The notes' focus-out is checked here and then passed on unchanged to QDialog.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == notes_ && e->type() == QEvent::FocusOut) save_if_existing();
        return QDialog::eventFilter(o, e);
    }

    // The row of the contact in the nick list, named in any case (-1: none);
    // the file reads and removes contacts by the same rule.
    int contact_row(const std::string& nick) const
    {
        // An empty nick never matches any row.
        for (int i = 0; i < nick_->count() && !nick.empty(); ++i)
            if (abook_same_nick(s_of(nick_->itemText(i)), nick)) return i;
        return -1;
    }
    bool contact_exists(const std::string& nick) const { return contact_row(nick) >= 0; }

    // Button 123 says add for a new nick, save for an existing one (enabled
    // after an edit); delete only for an existing contact.
    void abook_update_contact_buttons()
    {
        // For a new nick, the button shows string 204 and is enabled whenever a nick is typed. For
        // an existing nick, it shows string 203 and is enabled only after an edit.
        const std::string nick = first_word(s_of(nick_->currentText()));
        const bool exists = contact_exists(nick);
        save_->setText(q(str(exists ? 203 : 204)));
        save_->setEnabled(!nick.empty() && (!exists || edited_));
        del_->setEnabled(exists);
    }

    void edited()
    {
        edited_ = true;
        abook_update_contact_buttons();
    }

    // A typed nick that matches a contact loads its fields without selecting its row, so the typed
    // text and cursor stay as they are. Any other nick clears the fields, which also clears
    // edited_.
    void typed_nick(const std::string& text)
    {
        const std::string nick = first_word(text);
        if (contact_exists(nick)) show_contact(nick, false);
        else clear_fields();
        abook_update_contact_buttons();
    }

    // filling_ keeps notes_->clear() from counting as an edit. edited_ is reset last, after the
    // picture is redrawn.
    void clear_fields()
    {
        filling_ = true;
        for (QLineEdit* e : {name_, email_, website_, ipaddr_}) e->clear();
        notes_->clear();
        filling_ = false;
        picture_path_.clear();
        abook_show_picture();
        edited_ = false;
    }

    // The contacts page from the file (mode 1 read).
    void show_contact(const std::string& nick, bool select)
    {
        ContactFields c;
        if (nick.empty() || !abook_read_contacts(nick, c)) {
            if (select && !nick.empty()) nick_->setEditText(q(nick));
            clear_fields();
            abook_update_contact_buttons();
            return;
        }
        filling_ = true;
        if (select) {
            const int i = contact_row(c.nick);
            if (i >= 0) nick_->setCurrentIndex(i);
            nick_->setEditText(q(c.nick));
        }
        name_->setText(q(c.name));
        email_->setText(q(c.email));
        website_->setText(q(c.website));
        ipaddr_->setText(q(c.ipaddr));
        std::string notes;
        for (std::size_t i = 0; i < c.notes.size(); ++i) notes += (i ? "\n" : "") + c.notes[i];
        notes_->setPlainText(q(notes));
        filling_ = false;
        picture_path_ = c.picture;
        abook_show_picture();
        edited_ = false;
        abook_update_contact_buttons();
    }

    // The notes are split on '\n', so every line is kept, empty ones included, and empty notes
    // give one empty line. abook_section_text drops the trailing empty lines.
    ContactFields from_page(const std::string& nick) const
    {
        ContactFields c;
        c.nick = nick;
        c.name = s_of(name_->text());
        c.email = s_of(email_->text());
        c.website = s_of(website_->text());
        c.ipaddr = s_of(ipaddr_->text());
        const QStringList lines = notes_->toPlainText().split(QLatin1Char('\n'));
        for (const QString& l : lines) c.notes.push_back(s_of(l));
        c.picture = picture_path_;
        return c;
    }

public:
    // Saves the page's contact: mode 0 the button, 1 from the whois page,
    // 2 silently (only a contact that exists). 1 when saved.
    int abook_save_contact(int mode)
    {
        const std::string nick = first_word(s_of(nick_->currentText()));
        if (nick.empty() || (mode == 2 && !contact_exists(nick))) {
            if (mode != 2) beep_error(0);
            return 0;
        }
        if (!abook_write_contact(from_page(nick))) {
            beep_error(0);
            return 0;
        }
        // The section now carries the name as typed; so does its row.
        if (!contact_exists(nick)) nick_->addItem(q(nick));
        const int i = contact_row(nick);
        nick_->setItemText(i, q(nick));
        nick_->setCurrentIndex(i);
        edited_ = false;
        g_last_contact = nick;
        abook_update_contact_buttons();
        return 1;
    }

    // The question about the picture file comes before the section is removed. Answering yes
    // deletes the file from disk.
    void abook_delete_contact()
    {
        const std::string nick = first_word(s_of(nick_->currentText()));
        if (!contact_exists(nick)) { beep_error(0); return; }
        if (!picture_path_.empty() && file_exists(picture_path_, 1) &&
            QMessageBox::question(this, q(str(1920)), q(str(1905))) == QMessageBox::Yes)
            file_delete(picture_path_, 1);
        if (!abook_remove_contact(nick)) { beep_error(0); return; }
        nick_->removeItem(contact_row(nick));
        nick_->setEditText(QString());
        clear_fields();
        abook_update_contact_buttons();
    }

    // Asks the server about the nick of 151 (152 WHOIS, 173-176 CTCP);
    // the status control shows string 208 until the reply comes.
    int abook_whois_request(int command)
    {
        Connection* conn = connection();
        const int status = command == 152 ? 151 : 172;
        if (!conn || !conn->registered) {
            set(status, str(207));
            beep_error(0);
            return 0;
        }
        // The nick is cut to kShortText. Requests are refused for an empty nick, for string 208
        // (the waiting text itself, still showing in the field), and for CR, LF or comma, which
        // would end the IRC line or name several targets.
        const std::string nick = first_word(s_of(whois_nick_->text())).substr(0, kShortText);
        if (nick.empty() || nick == str(208) || nick.find_first_of("\r\n,") != std::string::npos) {
            beep_error(0);
            return 0;
        }
        // The target is recorded before sending, so abook_is_whois_target can match replies that
        // arrive to this request.
        abook_whois_begin(nick, conn, status);
        // A WHOIS blanks every reply field first. A CTCP request is sent as a PRIVMSG wrapped in
        // \x01, and PING carries the current time in seconds.
        if (command == 152) {
            for (int id : {154, 157, 160, 162, 165, 167, 170, 172}) set(id, std::string());
            irc_send_line("WHOIS " + nick + "\n", 0, conn);
        } else {
            std::string request = command == 173 ? "PING " + std::to_string(static_cast<long>(std::time(nullptr)))
                                : command == 174 ? "VERSION" : command == 175 ? "TIME" : "FINGER";
            irc_send_line("PRIVMSG " + nick + " :\x01" + request + "\x01\n", 0, conn);
        }
        set(status, str(208));
        return 1;
    }

private:
    // For an existing contact, the user is asked first using string 202 filled with the nick. Only
    // the name and email fields are overwritten, and the email takes the whois address
    // (user@host). A new contact starts with every field empty.
    void add_from_whois()
    {
        const std::string nick = first_word(s_of(whois_nick_->text()));
        if (nick.empty() || nick == str(208)) { beep_error(0); return; }
        ContactFields c;
        if (abook_read_contacts(nick, c)) {
            if (QMessageBox::question(this, q(str(201)), q(text_fill_id(202, {nick}))) != QMessageBox::Yes) return;
        } else {
            c = ContactFields();
        }
        c.nick = nick;
        c.name = get(154);
        c.email = get(157);
        if (!abook_write_contact(c)) { beep_error(0); return; }
        if (!contact_exists(nick)) nick_->addItem(q(nick));
        show_contact(nick, true);
        show_page(kAbookContacts);
    }

    // Builds "Label: value" lines joined with CRLF and skips empty fields. For example, "Nick:
    // bob\r\nName: Bob". The CTCP reply is not included.
    void copy_whois()
    {
        std::string text = "Nick: " + get(151);
        const std::pair<int, const char*> fields[] = {{154, "Name"}, {157, "Address"}, {160, "Channels"},
                                                      {162, "Idle time"}, {165, "Away info"}, {167, "Server"},
                                                      {170, "Status"}};
        for (const auto& f : fields)
            if (!get(f.first).empty()) text += std::string("\r\n") + f.second + ": " + get(f.first);
        clip_set_text(nullptr, text, 0);
    }

    // Requires a connected link, not just a registered one. The DCC target is the IP address
    // field's first word, or the nick when that field is empty.
    void chat()
    {
        Connection* conn = connection();
        if (!conn || !conn->connected) { beep_error(0); return; }
        std::string target = first_word(s_of(ipaddr_->text()));
        if (target.empty()) target = first_word(s_of(nick_->currentText()));
        if (target.empty()) { beep_error(0); return; }
        const std::string line = "/!.dcc chat " + target;
        press_ok();
        script_exec_line(nullptr, line.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }

    // For mail, a word without a colon is given the "mailto:" prefix. A word that already contains
    // a colon is opened as it is.
    void open_first_word(const std::string& text, bool mail)
    {
        const std::string word = first_word(text);
        if (word.empty()) { beep_error(0); return; }
        url_open_address(mail && word.find(':') == std::string::npos ? "mailto:" + word : word);
    }

    // Mode 2 means that leaving a field never adds a new nick. Only an existing contact that has
    // been edited is saved.
    void save_if_existing()
    {
        if (edited_) abook_save_contact(2);
    }

    // A file that does not load as a picture clears picture_path_ and shows warning 209. Otherwise
    // the picture is scaled to fit the 96x96 label, keeping its aspect ratio.
    void abook_show_picture()
    {
        picture_->clear();
        if (picture_path_.empty()) return;
        QPixmap pix(q(picture_path_));
        if (pix.isNull()) {
            picture_path_.clear();
            QMessageBox::warning(this, q(str(201)), q(str(209)));
            return;
        }
        picture_->setPixmap(pix.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    // A right click removes the picture. A left click opens the file dialog at the current
    // picture, else at the folder of the first existing contact picture, else at pics_dir.
    // Cancelling the file dialog, or clicking any other button, changes nothing.
    void picture_click(Qt::MouseButton b)
    {
        if (b == Qt::RightButton) {
            picture_path_.clear();
        } else if (b == Qt::LeftButton) {
            std::string folder = picture_path_.empty() ? abook_picture_folder() : picture_path_;
            // No picture known anywhere: the pictures folder.
            if (folder.empty()) folder = main_settings.pics_dir;
            const QString file = QFileDialog::getOpenFileName(this, q(str(5101)), q(folder),
                                                              "Pictures (*.bmp *.png *.jpg *.jpeg *.gif)");
            if (file.isEmpty()) return;
            picture_path_ = s_of(file);
        } else {
            return;
        }
        abook_show_picture();
        edited_ = true;
        // Saved with mode 1, so a picture chosen for a nick that has no contact yet adds that
        // contact.
        if (!first_word(s_of(nick_->currentText())).empty()) abook_save_contact(1);
    }

    // The edited contact is saved first, then every page's apply, then the options file. The page
    // and contact are remembered before accept() closes the dialog.
    void press_ok()
    {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        if (edited_ && !first_word(s_of(nick_->currentText())).empty()) abook_save_contact(0);
        notify_->apply();
        control_->apply();
        cnick_->apply();
        highlight_->apply();
        ini_save_options();
        g_last_page = row_page(pages_->currentRow());
        g_last_contact = first_word(s_of(nick_->currentText()));
        QApplication::restoreOverrideCursor();
        accept();
    }

    // The connection is held, not owned. connection() checks that it is still live before it is
    // used.
    Connection* conn_;
    QListWidget* pages_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ControlPage* control_ = nullptr;
    CnickPage* cnick_ = nullptr;
    HighlightPage* highlight_ = nullptr;
    NotifyPage* notify_ = nullptr;
    QComboBox* nick_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* del_ = nullptr;
    QLineEdit *name_ = nullptr, *email_ = nullptr, *website_ = nullptr, *ipaddr_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    PictureLabel* picture_ = nullptr;
    QLineEdit* whois_nick_ = nullptr;
    std::string picture_path_;
    bool edited_ = false;
    bool filling_ = false;
};

// lparam 2 opens the notify page and 5 opens the whois page. Any other value reopens the page
// shown at the last OK.
int menu_abook(int, intptr_t lparam)
{
    // 2 asks for the notify page (the treebar's notify folder), 5 the whois page.
    if (lparam == 2)
        return abook_dialog_run(kAbookNotify, std::string());
    return abook_dialog_run(lparam == 5 ? kAbookWhois : g_last_page, std::string());
}

// The whois view's replies ended: the open dialog shows them, else it
// opens at its whois page.
// The nick asked about is not on IRC: the open dialog's waiting control
// says so.
void whois_missing(Connection*, int control)
{
    // Runs only when a dialog is open. A control of 0 is ignored.
    if (g_dialog && control) g_dialog->show_missing(control);
}

// With no dialog open, the opening waits for the event loop, so this listener returns before the
// modal loop of exec() starts.
void whois_ended(Connection*)
{
    if (g_dialog) {
        g_dialog->fill_whois();
        g_dialog->show_page(kAbookWhois);
    } else {
        abook_open_later(kAbookWhois, std::string());
    }
}

}  // namespace

// Returns 0 when a dialog is already open or the current connection is not live. The dialog lives
// on the stack for the length of exec(), and g_dialog is set before open_at so that signals
// arriving during the opening reach it. Returns 1 whether the dialog was accepted or cancelled.
int abook_dialog_run(int page, const std::string& name)
{
    if (g_dialog) return 0;
    Connection* conn = conn_current();
    if (!conn_is_live(conn)) {
        beep_error(0);
        return 0;
    }
    AbookDialog d(conn, QApplication::activeWindow());
    g_dialog = &d;
    d.open_at(page, name);
    // The pages edit copies of the lists: what they show does not run out
    // behind them.
    ignore_hold_expiry(true);
    d.exec();
    ignore_hold_expiry(false);
    g_dialog = nullptr;
    return 1;
}

// Owns the openings still waiting for the event loop; taking the dialog
// down drops them with it.
static QObject* g_open_waiting = nullptr;

// The page and name are captured by value. A failed opening (a dialog already open, or no live
// connection) gives the error sound.
void abook_open_later(int page, const std::string& name)
{
    if (!g_open_waiting) g_open_waiting = new QObject(qApp);
    QTimer::singleShot(0, g_open_waiting, [page, name] {
        if (!abook_dialog_run(page, name)) beep_error(0);
    });
}

// With a nick, nothing is sent here. The view only starts collecting replies about the nick on the
// conn connection, with control 151, and whois_ended shows them when the replies end.
void uwho_open(const std::string& nick, Connection* conn)
{
    if (nick.empty()) {
        abook_open_later(kAbookWhois, std::string());
        return;
    }
    abook_whois_begin(nick, conn, 151);
}

// Registers menu command 156, and both listeners with order 50. add_once keeps one registration
// per listener id.
void address_book_dialog_install()
{
    frame_menu_command_register(156, menu_abook);
    abook_whois_ended.add_once(g_ended_listener, kAbookWhoisEndedDialog, whois_ended);
    abook_whois_missing.add_once(g_missing_listener, kAbookWhoisMissingDialog, whois_missing);
}

// Undoes install in reverse. Deleting g_open_waiting cancels any openings still waiting for the
// event loop.
void address_book_dialog_uninstall()
{
    abook_whois_ended.drop(g_ended_listener);
    abook_whois_missing.drop(g_missing_listener);
    frame_menu_command_register(156, nullptr);
    delete g_open_waiting;
    g_open_waiting = nullptr;
}
