// The channels folder's dialogs (see channels_folder_dialog.h). The entries
// and their fields belong to channels_folder.cpp; the folder dialog keeps a
// working copy of them and writes it back when it closes after a change.
#include "tools/channels_folder_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "app/caption_fit.h"
#include "app/frame_menu.h"
#include "app/network_chooser.h"
#include "app/startup.h"
#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/numerics/isupport.h"
#include "irc/numerics/logon.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "app/locks.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"
#include "tools/channels_folder.h"

namespace {

// These convert between UTF-8 std::string and QString for all the dialog code.
QString q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
std::string u(const QString& s) { return to_utf8(s); }

bool logged_on(Connection* conn)
{
    return conn_is_live(conn) && conn_is_connected(conn) && conn->registered;
}

void run_line(Connection* conn, const std::string& line)
{
    if (conn_is_live(conn))
        script_exec_line(conn->status_window.data(), line.c_str(), nullptr, 0, nullptr, nullptr, conn);
}

// A folder name as the user typed it: double quotes, commas and
// backslashes become blanks, blanks collapse.
std::string clean_folder(const std::string& text)
{
    // Control characters also become blanks, so "Work\Home" ends as "Work Home"; leading blanks
    // are dropped after collapsing.
    std::string s = text;
    for (char& c : s)
        if (c == '"' || c == ',' || c == '\\' || static_cast<unsigned char>(c) < 32)
            c = ' ';
    s = text_collapse_blanks(s);
    const std::size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

// Whether a name starts with a channel-type character of the connection
// (of the usual ones without a live connection, or before its server named
// its types).
bool is_channel(const std::string& name, Connection* conn)
{
    // Once the server has named its channel types, isupport decides; before that, and with no live
    // connection, # and & count.
    if (conn_is_live(conn) && !conn->chan_types.empty())
        return !name.empty() && isupport_is_chantype(name.c_str(), conn);
    return !name.empty() && (name[0] == '#' || name[0] == '&');
}

// Prefixes # when the collapsed text is not a channel, so "chat" becomes "#chat". Text after a
// blank is kept, and blank input gives empty.
std::string channel_of(const std::string& typed, Connection* conn)
{
    std::string ch = text_collapse_blanks(typed);
    const std::size_t a = ch.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    ch.erase(0, a);
    if (!is_channel(ch, conn))
        ch = "#" + ch;
    return ch;
}

// The expanded folders, kept between openings.
std::set<std::string> g_expanded;

// ---- The entry dialog (561) ----

class EntryDialog : public QDialog {
public:
    // Fills the controls from the entry's fields. An empty entry gives empty controls and only the
    // placeholder in the networks box.
    EntryDialog(QWidget* owner, const std::string& entry, const std::string& caption,
                const std::vector<std::string>& folders, Connection* conn)
        : QDialog(owner), conn_(conn)
    {
        setObjectName("chanfolder_entry");
        setWindowTitle(caption.empty() ? QStringLiteral("Kanal Ekle") : q(caption));
        auto* grid = new QGridLayout(this);
        // One size, that of its controls: no resize border along the bottom.
        grid->setSizeConstraint(QLayout::SetFixedSize);
        channel_ = add_line(grid, 0, "Kanal:", "c101", chanfolder_entry_field(entry, 1));
        description_ = add_line(grid, 1, "Açıklama:", "c102", chanfolder_entry_field(entry, 2));
        key_ = add_line(grid, 2, "Şifre:", "c103", chanfolder_entry_field(entry, 3));
        networks_ = new QComboBox(this);
        networks_->setObjectName("c104");
        const std::string nets = chanfolder_entry_field(entry, 4);
        std::size_t pos = 0;
        // Field 4 is split at commas, and each collapsed piece is listed unless it is empty or a
        // single blank.
        while (pos <= nets.size()) {
            std::size_t end = nets.find(',', pos);
            if (end == std::string::npos)
                end = nets.size();
            const std::string name = text_collapse_blanks(nets.substr(pos, end - pos));
            if (!name.empty() && name != " ")
                networks_->addItem(q(name));
            pos = end + 1;
        }
        if (networks_->count() == 0)
            networks_->addItem(q(placeholder()));
        auto* add = new QPushButton(QStringLiteral("Ekle"), this);
        add->setObjectName("c107");
        auto* del = new QPushButton(QStringLiteral("Sil"), this);
        del->setObjectName("c108");
        auto* row = new QHBoxLayout;
        row->addWidget(networks_, 1);
        row->addWidget(add);
        row->addWidget(del);
        grid->addWidget(new QLabel(QStringLiteral("Ağlar:")), 3, 0);
        grid->addLayout(row, 3, 1);
        autojoin_ = new QCheckBox(QStringLiteral("Bağlanınca gir"), this);
        autojoin_->setObjectName("c105");
        // Fields 5 and 6 count as checked when they read as a non-zero number.
        autojoin_->setChecked(std::atoi(chanfolder_entry_field(entry, 5).c_str()) != 0);
        minimised_ = new QCheckBox(QStringLiteral("Küçültülmüş gir"), this);
        minimised_->setObjectName("c106");
        minimised_->setChecked(std::atoi(chanfolder_entry_field(entry, 6).c_str()) != 0);
        grid->addWidget(autojoin_, 4, 1);
        grid->addWidget(minimised_, 5, 1);
        folder_ = new QComboBox(this);
        folder_->setObjectName("c109");
        folder_->setEditable(true);
        // Each folder name is listed once; MatchFixedString ignores case, so a second spelling is
        // not added.
        for (const std::string& f : folders)
            if (folder_->findText(q(f), Qt::MatchFixedString) < 0)
                folder_->addItem(q(f));
        // The entry's own folder is shown as typed text even when it is not among the listed
        // names.
        folder_->setCurrentText(q(chanfolder_entry_field(entry, 7)));
        grid->addWidget(new QLabel(QStringLiteral("Klasör:")), 6, 0);
        grid->addWidget(folder_, 6, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        grid->addWidget(buttons, 7, 0, 1, 2);
        connect(add, &QPushButton::clicked, this, [this] {
            // Networks of the server list, chosen in the networks chooser,
            // join the list (the placeholder goes); the first added is chosen.
            std::vector<std::string> have;
            for (int i = 0; i < networks_->count(); ++i)
                if (u(networks_->itemText(i)) != placeholder())
                    have.push_back(u(networks_->itemText(i)));
            std::vector<std::string> added;
            if (!networks_dialog_run(this, have, &added))
                return;
            // have is empty only while the placeholder is the sole item, so clearing removes just
            // the placeholder.
            if (have.empty())
                networks_->clear();
            const int first = networks_->count();
            for (const std::string& name : added)
                networks_->addItem(q(name));
            networks_->setCurrentIndex(first);
        });
        connect(del, &QPushButton::clicked, this, [this] {
            const int i = networks_->currentIndex();
            if (i < 0)
                return;
            networks_->removeItem(i);
            if (networks_->count() == 0)
                networks_->addItem(q(placeholder()));
            // The item before the removed one becomes current, or the first item when the first
            // was removed.
            networks_->setCurrentIndex(std::max(0, i - 1));
        });
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept_entry(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        channel_->setFocus();
    }

    // The text is loaded from the string table on each call; build and the add button recognise it
    // by comparing against this text.
    static std::string placeholder() { return text_load_string(1918); }

    // Builds the entry; empty when there is no channel.
    std::string build() const
    {
        // Commas become blanks and only the first word is kept as the channel, prefixed with #
        // when it is not one.
        std::string channel = u(channel_->text());
        for (char& c : channel)
            if (c == ',')
                c = ' ';
        channel = text_collapse_blanks(channel);
        const std::size_t a = channel.find_first_not_of(' ');
        if (a == std::string::npos)
            return std::string();
        channel = channel.substr(a, channel.find(' ', a) - a);
        if (!is_channel(channel, conn_))
            channel = "#" + channel;
        std::string e = channel;
        std::string description = u(description_->text());
        // Double quotes in the description become blanks so that they cannot end its quoted field
        // early.
        for (char& c : description)
            if (c == '"')
                c = ' ';
        e += ",";
        if (!description.empty())
            e += "\"" + description + "\"";
        std::string key = u(key_->text());
        // The key is cut at its first comma and written unquoted.
        key = key.substr(0, key.find(','));
        e += "," + key + ",";
        std::string nets;
        // Each network is cut at a comma, stripped of quotes and collapsed, and the placeholder
        // and empty names are skipped. Adding stops at the first name that would take the entry
        // plus three characters past 512, which drops that name and all later ones.
        for (int i = 0; i < networks_->count(); ++i) {
            std::string n = u(networks_->itemText(i));
            n = text_collapse_blanks(n.substr(0, n.find(',')));
            for (char& c : n)
                if (c == '"')
                    c = ' ';
            n = text_collapse_blanks(n);
            if (n.empty() || n == " " || n == placeholder())
                continue;
            if (e.size() + nets.size() + n.size() + 3 > 512)
                break;
            nets += (nets.empty() ? "" : ",") + n;
        }
        if (!nets.empty())
            e += "\"" + nets + "\"";
        e += ",";
        if (autojoin_->isChecked())
            e += "1";
        e += ",";
        if (minimised_->isChecked())
            e += "1";
        e += ",";
        const std::string folder = clean_folder(u(folder_->currentText()));
        if (!folder.empty())
            e += "\"" + folder + "\"";
        if (e.size() > kLongText)
            e.resize(kLongText);
        // For example, channel chat, description Talk, no key, network Net and join on connect
        // give "#chat,"Talk",,"Net",1,,", which trims to "#chat,"Talk",,"Net",1".
        return chanfolder_trim_commas(e);
    }

    // accept_entry sets this on OK, and chanfolder_entry_dialog reads it after exec; it stays
    // empty after a cancel.
    std::string result;

private:
    Connection* conn_ = nullptr;  // whose channel types decide what is a channel
    // Adds a labelled line edit in the given grid row, limited to 256 characters.
    QLineEdit* add_line(QGridLayout* grid, int row, const char* label, const char* name, const std::string& text)
    {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaxLength(256);
        edit->setText(q(text));
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    }

    // An entry without a channel keeps the dialog open: the error beep sounds and focus returns to
    // the channel line.
    void accept_entry()
    {
        result = build();
        if (result.empty()) {
            beep_error(0);
            channel_->setFocus();
            return;
        }
        accept();
    }

    QLineEdit* channel_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* key_ = nullptr;
    QComboBox* networks_ = nullptr;
    QCheckBox* autojoin_ = nullptr;
    QCheckBox* minimised_ = nullptr;
    QComboBox* folder_ = nullptr;
};

// ---- The folder dialog (560) ----

struct Entry {
    // The id is unique within the working copy: loaded entries keep their load numbers and new
    // ones take next_id_ + 1. Tree items carry it as UserRole, where 0 marks a folder item.
    int id = 0;
    std::string text;
};

class FolderDialog;
// At most one folder dialog exists. The pointer is set on opening and cleared in finish, and
// QPointer also clears it when the dialog is deleted.
QPointer<FolderDialog> g_dialog;

// The folder dialog is a non-modal window over a working copy of the entries, with a typed-channel
// join line, a tree of folders and entries, and the two connect options. Edits stay in entries_
// until finish writes them. Every way of closing passes through closeEvent.
class FolderDialog : public QDialog {
public:
    // Owned by the frame, so that it goes with it and never keeps the
    // program running on its own.
    explicit FolderDialog(Connection* conn) : QDialog(frame_window.data()), conn_(conn)
    {
        setObjectName("chanfolder");
        // Closing deletes the dialog later, so code that closes it keeps in locals anything it
        // still needs.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(q(text_load_string(5307)));
        auto* top = new QVBoxLayout(this);
        auto* typed_row = new QHBoxLayout;
        typed_ = new QLineEdit(this);
        typed_->setObjectName("c262");
        typed_->setMaxLength(256);
        // Buttons are made without auto-default, so only the default chosen in update_buttons
        // takes Enter.
        join_typed_ = button("c263", "Gir");
        typed_row->addWidget(typed_, 1);
        typed_row->addWidget(join_typed_);
        top->addLayout(typed_row);
        auto* middle = new QHBoxLayout;
        tree_ = new QTreeWidget(this);
        tree_->setObjectName("c264");
        tree_->setHeaderHidden(true);
        tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        middle->addWidget(tree_, 1);
        auto* side = new QVBoxLayout;
        add_ = button("c265", "Ekle");
        edit_ = button("c266", "Düzenle");
        delete_ = button("c267", "Sil");
        join_ = button("c268", "Gir");
        names_ = button("c269", "Kişiler");
        for (QPushButton* b : {join_, names_, add_, edit_, delete_})
            side->addWidget(b);
        side->addStretch(1);
        middle->addLayout(side);
        top->addLayout(middle);
        show_on_connect_ = new QCheckBox(QStringLiteral("Bağlanınca bu pencereyi aç"), this);
        show_on_connect_->setObjectName("c270");
        show_on_connect_->setChecked(opt(OPT_CHANFOLDER_SHOW_ON_CONNECT) != 0);
        join_on_connect_ = new QCheckBox(QStringLiteral("Bağlanınca işaretli kanallara gir"), this);
        join_on_connect_->setObjectName("c271");
        join_on_connect_->setChecked(opt(OPT_CHANFOLDER_JOIN_ON_CONNECT) != 0);
        top->addWidget(show_on_connect_);
        top->addWidget(join_on_connect_);
        auto* close = button("c1", "Kapat");
        top->addWidget(close, 0, Qt::AlignRight);
        // The dialog keeps the size its controls ask for: it is not
        // resized, and its frame shows no resize border along its bottom.
        top->setSizeConstraint(QLayout::SetFixedSize);

        // Enter reaches the default button (the typed channel's, else the
        // tree's), once: the box itself does not act on it as well.
        connect(typed_, &QLineEdit::textChanged, this, [this] { update_buttons(); });
        // While the typed-channel button is default, Enter in the tree reaches it too; tree focus
        // then joins the selection instead of the typed text.
        connect(join_typed_, &QPushButton::clicked, this, [this] {
            if (tree_->hasFocus())
                join_selected(false);
            else
                join_typed();
        });
        connect(join_, &QPushButton::clicked, this, [this] { join_selected(false); });
        connect(add_, &QPushButton::clicked, this, [this] { add_entry(); });
        connect(edit_, &QPushButton::clicked, this, [this] { edit_selected(); });
        connect(delete_, &QPushButton::clicked, this, [this] { delete_selected(); });
        connect(names_, &QPushButton::clicked, this, [this] { names_selected(); });
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });
        // Double clicking a folder only toggles it, and an entry is joined on its own.
        connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            if (item && item->data(0, Qt::UserRole).toInt() > 0)
                join_selected(true);
            update_buttons();
        });

        // Load numbers become entry ids and next_id_ their maximum, so added entries get fresh
        // ids.
        StringNode* list = chanfolder_load();
        for (StringNode* n = list; n; n = n->next) {
            entries_.push_back({n->number, n->text});
            next_id_ = std::max(next_id_, n->number);
        }
        strlist_free(&list);
        fill_tree();
        update_buttons();
        typed_->setFocus();
    }

    Connection* connection() const { return conn_; }

    // Puts a new entry into the working copy and the tree.
    void put_entry(const std::string& text)
    {
        entries_.push_back({++next_id_, text});
        changed_ = true;
        fill_tree();
        select_id(next_id_);
    }

    // Returns the distinct folder names in working-copy order; of several spellings the first met
    // is kept.
    std::vector<std::string> folders() const
    {
        std::vector<std::string> out;
        for (const Entry& e : entries_) {
            const std::string f = chanfolder_entry_field(e.text, 7);
            if (!f.empty() && std::none_of(out.begin(), out.end(), [&](const std::string& o) {
                    return chanfolder_same_folder(o, f);
                }))
                out.push_back(f);
        }
        return out;
    }

protected:
    // The dialog's own closeEvent would ask reject() again, which comes back
    // here through close() and leaves the window open: take the close as it is.
    void closeEvent(QCloseEvent* event) override
    {
        finish();
        event->accept();
    }
    // Esc and OK both lead to close, so each way out runs finish through closeEvent.
    void reject() override { close(); }
    void accept() override { close(); }

private:
    QPushButton* button(const char* name, const char* text)
    {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    }

    // Keeps the two options and writes the list back when it changed.
    void finish()
    {
        // finish can be reached more than once while closing, and the flag makes the options and
        // the list be written once.
        if (finished_)
            return;
        finished_ = true;
        // Clearing the pointer at once lets a new dialog open before this one is deleted.
        if (g_dialog == this)
            g_dialog = nullptr;
        remember_expanded();
        const int show = show_on_connect_->isChecked() ? 1 : 0;
        const int join = join_on_connect_->isChecked() ? 1 : 0;
        // The options are written together, and only when either differs from the stored value.
        if (show != opt(OPT_CHANFOLDER_SHOW_ON_CONNECT) || join != opt(OPT_CHANFOLDER_JOIN_ON_CONNECT)) {
            opt_set(OPT_CHANFOLDER_SHOW_ON_CONNECT, show);
            opt_set(OPT_CHANFOLDER_JOIN_ON_CONNECT, join);
            ini_save_options();
        }
        if (!changed_)
            return;
        // Uses the same ordering as chanfolder_load, so the file is written folders first and
        // entries keep their ids as node numbers.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            const std::string fa = chanfolder_entry_field(a.text, 7);
            const std::string fb = chanfolder_entry_field(b.text, 7);
            if (fa.empty() != fb.empty())
                return !fa.empty();
            if (const int c = text_sort_compare(fa, fb); c != 0)
                return c < 0;
            return text_sort_compare(chanfolder_entry_field(a.text, 1), chanfolder_entry_field(b.text, 1)) < 0;
        });
        StringNode* list = nullptr;
        for (const Entry& e : entries_)
            if (StringNode* h = strlist_append(list, std::string_view(e.text), e.id))
                list = h;
        if (!chanfolder_save(list))
            beep_error(0);
        strlist_free(&list);
    }

    void remember_expanded()
    {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = tree_->topLevelItem(i);
            // Only folder items, with UserRole 0, carry an expanded state.
            if (it->data(0, Qt::UserRole).toInt() != 0)
                continue;
            const std::string name = u(it->text(0)).substr(0);
            const std::string key = chanfolder_folder_key(name);
            if (it->isExpanded())
                g_expanded.insert(key);
            else
                g_expanded.erase(key);
        }
    }

    void fill_tree()
    {
        // The current expansion is saved before clearing and reapplied to the rebuilt folder items
        // at the end.
        if (tree_->topLevelItemCount() > 0)
            remember_expanded();
        tree_->clear();
        // Entries whose channel reads empty are removed from the working copy itself, so a later
        // save leaves them out.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return chanfolder_entry_field(e.text, 1).empty(); }),
                       entries_.end());
        std::vector<QTreeWidgetItem*> folder_items;
        for (const Entry& e : entries_) {
            std::string label = chanfolder_entry_field(e.text, 1);
            const std::string description = chanfolder_entry_field(e.text, 2);
            // The description follows " - " only when the whole label stays within kLongText.
            if (!description.empty() && label.size() + 3 + description.size() <= kLongText)
                label += " - " + description;
            const std::string folder = chanfolder_entry_field(e.text, 7);
            QTreeWidgetItem* parent = nullptr;
            // Entries whose folders differ only in case, Turkish letters included, share one
            // folder item named by the first spelling met.
            if (!folder.empty()) {
                for (QTreeWidgetItem* f : folder_items)
                    if (chanfolder_same_folder(u(f->text(0)), folder))
                        parent = f;
                if (!parent) {
                    parent = new QTreeWidgetItem(tree_, QStringList(q(folder)));
                    parent->setData(0, Qt::UserRole, 0);
                    folder_items.push_back(parent);
                }
            }
            auto* item = parent ? new QTreeWidgetItem(parent, QStringList(q(label)))
                                : new QTreeWidgetItem(tree_, QStringList(q(label)));
            item->setData(0, Qt::UserRole, e.id);
        }
        // Folders first, by name; then the loose channels; inside a folder
        // its channels by name. Case is ignored everywhere.
        auto before = [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            const bool fa = a->data(0, Qt::UserRole).toInt() == 0;
            const bool fb = b->data(0, Qt::UserRole).toInt() == 0;
            if (fa != fb)
                return fa;
            return text_sort_compare(a->text(0).toStdString(), b->text(0).toStdString()) < 0;
        };
        for (QTreeWidgetItem* f : folder_items) {
            // Children are taken out, sorted and put back, since they were added in working-copy
            // order.
            QList<QTreeWidgetItem*> kids = f->takeChildren();
            std::stable_sort(kids.begin(), kids.end(), before);
            f->addChildren(kids);
        }
        std::vector<QTreeWidgetItem*> tops;
        while (tree_->topLevelItemCount() > 0)
            tops.push_back(tree_->takeTopLevelItem(0));
        std::stable_sort(tops.begin(), tops.end(), before);
        for (QTreeWidgetItem* t : tops)
            tree_->addTopLevelItem(t);
        for (QTreeWidgetItem* f : folder_items) {
            const std::string key = chanfolder_folder_key(u(f->text(0)));
            // A folder opens only when its key is in g_expanded, so one with no stored key starts
            // collapsed.
            f->setExpanded(g_expanded.count(key) != 0);
        }
    }

    // Selects and makes current the first item with that id; when none has it, the selection stays
    // empty.
    void select_id(int id)
    {
        tree_->clearSelection();
        for (QTreeWidgetItemIterator it(tree_); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == id) {
                tree_->setCurrentItem(*it);
                (*it)->setSelected(true);
                break;
            }
    }

    Entry* entry_by_id(int id)
    {
        for (Entry& e : entries_)
            if (e.id == id)
                return &e;
        return nullptr;
    }

    // The entries a selection stands for: an entry itself, a folder all of
    // its entries.
    std::vector<Entry> selected_entries(bool folders_too)
    {
        // seen keeps an entry chosen both directly and through its folder from appearing twice.
        // Folder children are added only when folders_too is true.
        std::vector<Entry> out;
        std::set<int> seen;
        for (QTreeWidgetItem* item : tree_->selectedItems()) {
            const int id = item->data(0, Qt::UserRole).toInt();
            if (id > 0) {
                if (Entry* e = entry_by_id(id); e && seen.insert(id).second)
                    out.push_back(*e);
            } else if (folders_too) {
                for (int i = 0; i < item->childCount(); ++i) {
                    const int cid = item->child(i)->data(0, Qt::UserRole).toInt();
                    if (Entry* e = entry_by_id(cid); e && seen.insert(cid).second)
                        out.push_back(*e);
                }
            }
        }
        return out;
    }

    void update_buttons()
    {
        join_typed_->setEnabled(!typed_->text().trimmed().isEmpty());
        const int selected = static_cast<int>(tree_->selectedItems().size());
        delete_->setEnabled(selected > 0);
        join_->setEnabled(selected > 0);
        names_->setEnabled(selected > 0);
        // Edit needs exactly one selected item, whether an entry or a folder.
        edit_->setEnabled(selected == 1);
        // The typed-channel button is default while there is text; otherwise the join button is
        // default when something is selected.
        join_typed_->setDefault(join_typed_->isEnabled());
        join_->setDefault(!join_typed_->isEnabled() && join_->isEnabled());
    }

    // Actions that need the connection call this, and a dead connection sounds the error beep.
    bool live()
    {
        if (conn_is_live(conn_))
            return true;
        beep_error(0);
        return false;
    }

    void join_typed()
    {
        if (!live())
            return;
        const std::string channel = channel_of(u(typed_->text()), conn_);
        // A refusal by the lock returns silently and leaves the dialog open.
        if (channel.empty() || !lock_join_allowed(conn_, channel, 3))
            return;
        // close() schedules the dialog's deletion, so the connection is kept in a local for what
        // follows.
        Connection* conn = conn_;
        close();
        if (logged_on(conn)) {
            run_line(conn, "/join " + channel);
        } else if (conn_queue_autojoin(channel, 7, conn)) {
            if (QWidget* status = conn->status_window.data())
                status->activateWindow();
            if (!conn_is_connected(conn) && !conn_is_connecting(conn))
                post_app_message(WM_APP_CONNECT_TOGGLE, 0, reinterpret_cast<intptr_t>(conn));
        } else {
            beep_error(0);
        }
    }

    // Joins the chosen entries (a double click: entries only, no folders).
    void join_selected(bool entries_only)
    {
        if (!live())
            return;
        // A double click passes true, so folders in the selection are left out.
        const std::vector<Entry> chosen = selected_entries(!entries_only);
        if (chosen.empty()) {
            beep_error(0);
            return;
        }
        bool started = false, refused = false;
        for (const Entry& e : chosen) {
            if (!conn_is_live(conn_))
                break;
            // Each entry may join, queue or connect. A result of 2 means a join started and 3
            // means the lock refused, and the loop ends if the connection dies midway.
            const int r = chanfolder_join_entry(e.text, conn_, 1);
            started |= r == 2;
            refused |= r == 3;
        }
        // The dialog closes only when at least one join started; it stays open when all were
        // refused or nothing was done.
        if (refused)
            beep_error(0);
        if (started)
            close();
    }

    void names_selected()
    {
        if (!live())
            return;
        const std::vector<Entry> chosen = selected_entries(true);
        if (chosen.empty()) {
            beep_error(0);
            return;
        }
        Connection* conn = conn_;
        // The dialog closes first, then one /names line per chosen entry goes to the saved
        // connection.
        close();
        for (const Entry& e : chosen)
            run_line(conn, "/names " + chanfolder_entry_field(e.text, 1));
    }

    std::string selected_folder()
    {
        // Uses the current item, not the selection: a folder gives its name and an entry gives its
        // folder field, which may be empty.
        QTreeWidgetItem* item = tree_->currentItem();
        if (!item)
            return std::string();
        if (item->data(0, Qt::UserRole).toInt() == 0)
            return u(item->text(0));
        if (Entry* e = entry_by_id(item->data(0, Qt::UserRole).toInt()))
            return chanfolder_entry_field(e->text, 7);
        return std::string();
    }

    void add_entry()
    {
        // Six commas leave fields 1 to 6 empty, so the editor opens with only the folder filled,
        // as in ",,,,,,"Work"".
        std::string entry = ",,,,,," + (selected_folder().empty() ? std::string() : "\"" + selected_folder() + "\"");
        if (chanfolder_entry_dialog(this, entry, std::string(), folders(), conn_))
            put_entry(entry);
    }

    void edit_selected()
    {
        const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
        if (sel.size() != 1) {
            beep_error(0);
            return;
        }
        QTreeWidgetItem* item = sel.front();
        const int id = item->data(0, Qt::UserRole).toInt();
        // An entry opens the entry editor, while a folder item goes to the rename dialog.
        if (id > 0) {
            Entry* e = entry_by_id(id);
            if (!e)
                return;
            std::string text = e->text;
            if (!chanfolder_entry_dialog(this, text, text_load_string(1251), folders(), conn_))
                return;
            // After the modal editor the entry is found again by id rather than through e.
            if ((e = entry_by_id(id))) {
                e->text = text;
                changed_ = true;
                fill_tree();
                select_id(id);
            }
            return;
        }
        rename_folder(u(item->text(0)));
    }

    // The rename dialog: 0 unchanged or cancelled, 1 renamed, 2 merged into
    // an existing folder.
    void rename_folder(const std::string& old_name)
    {
        QDialog d(this);
        d.setObjectName("chanfolder_rename");
        d.setWindowTitle(QStringLiteral("Klasörü Yeniden Adlandır"));
        auto* lay = new QVBoxLayout(&d);
        auto* edit = new QLineEdit(&d);
        edit->setObjectName("c101");
        edit->setMaxLength(256);
        edit->setText(q(old_name));
        lay->addWidget(edit);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
        lay->addWidget(buttons);
        // One size, that of its controls, wide enough for the whole caption:
        // no resize border along the bottom.
        dlg_fix_size_for_caption(d);
        int outcome = 0;
        std::string new_name;
        connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
        connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
            new_name = clean_folder(u(edit->text()));
            // An empty name, or the old name in another case, counts as no change and just closes.
            if (new_name.empty() || chanfolder_same_folder(new_name, old_name)) {
                outcome = 0;
                d.accept();
                return;
            }
            const bool exists = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
                return chanfolder_same_folder(chanfolder_entry_field(e.text, 7), new_name);
            });
            // Merging asks first; answering No keeps the rename dialog open with the text
            // selected.
            if (exists) {
                if (QMessageBox::question(&d, QStringLiteral("Klasör"),
                                          q(text_load_string(1252)),
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
                    edit->selectAll();
                    edit->setFocus();
                    return;
                }
                outcome = 2;
            } else {
                outcome = 1;
            }
            d.accept();
        });
        if (d.exec() != QDialog::Accepted || outcome == 0)
            return;
        // Every entry whose folder matches the old name, in any spelling, gets the new name
        // written quoted into field 7.
        for (Entry& e : entries_)
            if (chanfolder_same_folder(chanfolder_entry_field(e.text, 7), old_name))
                e.text = chanfolder_set_field(e.text, 7, new_name);
        changed_ = true;
        const std::string key = chanfolder_folder_key(new_name);
        const std::string old_key = chanfolder_folder_key(old_name);
        // A plain rename carries an open folder's state to the new key, while a merge keeps the
        // target folder's own state.
        remember_expanded();
        if (outcome == 1 && g_expanded.count(old_key))
            g_expanded.insert(key);
        fill_tree();
        for (int i = 0; i < tree_->topLevelItemCount(); ++i)
            if (chanfolder_same_folder(u(tree_->topLevelItem(i)->text(0)), new_name)) {
                tree_->clearSelection();
                tree_->setCurrentItem(tree_->topLevelItem(i));
                tree_->topLevelItem(i)->setSelected(true);
            }
    }

    void delete_selected()
    {
        const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
        if (sel.isEmpty()) {
            beep_error(0);
            return;
        }
        // No confirmation is asked. The ids come from the chosen entries plus every entry whose
        // folder matches a selected folder in any spelling.
        std::set<int> ids;
        for (const Entry& e : selected_entries(true))
            ids.insert(e.id);
        // A folder goes with all its entries, also ones the tree shows under
        // another spelling of its name.
        for (QTreeWidgetItem* item : sel)
            if (item->data(0, Qt::UserRole).toInt() == 0)
                for (const Entry& e : entries_)
                    if (chanfolder_same_folder(chanfolder_entry_field(e.text, 7), u(item->text(0))))
                        ids.insert(e.id);
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [&](const Entry& e) { return ids.count(e.id) != 0; }),
                       entries_.end());
        // The deletion reaches the file only when the dialog finishes.
        changed_ = true;
        fill_tree();
        update_buttons();
    }

    Connection* conn_ = nullptr;
    std::vector<Entry> entries_;
    int next_id_ = 0;
    bool changed_ = false;
    bool finished_ = false;
    QLineEdit* typed_ = nullptr;
    QPushButton* join_typed_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* join_ = nullptr;
    QPushButton* names_ = nullptr;
    QCheckBox* show_on_connect_ = nullptr;
    QCheckBox* join_on_connect_ = nullptr;
};

// Menu 142 (and WM_APP+83): the folder dialog for the connection the
// message named, else the current one.
int menu_142(int, intptr_t lparam)
{
    Connection* conn = frame_channels_folder_conn;
    // Opened at logon only where a frame is there to own it.
    if (conn && !frame_window)
        return 1;
    // A missing or dead connection falls back to the current one.
    if (!conn_is_live(conn))
        conn = conn_current();
    // With a dialog already open this returns 0 without the error beep that chanfolder_open_dialog
    // would sound.
    if (g_dialog)
        return 0;
    return chanfolder_open_dialog(static_cast<int>(lparam), conn);
}

// Menu 141: the active channel (with its topic) as a new entry.
int menu_141(int, intptr_t)
{
    QWidget* active = win_active.get();
    WindowRecord* rec = active ? win_record_of(active) : nullptr;
    Connection* conn = active ? conn_of_window(active) : nullptr;
    if (!conn_is_live(conn))
        conn = conn_current();
    std::string text;
    // Only a channel window gives text, its name and topic, which become channel and description.
    // Any other window gives empty text, which chanfolder_add_from_text rejects with a beep.
    if (rec && rec->type == kWinChannel)
        text = rec->name + " " + rec->topic;
    if (!chanfolder_add_from_text(text, conn))
        return 1;
    return 1;
}

// Listener id for the logon folder-join notice, kept so that uninstall can drop it.
int g_folder_join_listener = 0;

}  // namespace

// Runs the entry editor modally. Only OK with a non-empty result replaces entry and gives 1;
// otherwise it gives 0 and entry is untouched.
int chanfolder_entry_dialog(QWidget* owner, std::string& entry, const std::string& caption,
                            const std::vector<std::string>& folders, Connection* conn)
{
    EntryDialog d(owner, entry, caption, folders, conn);
    if (d.exec() != QDialog::Accepted || d.result.empty())
        return 0;
    entry = d.result;
    return 1;
}

int chanfolder_open_dialog(int, Connection* conn)
{
    // Only one folder dialog is allowed, and only for a live connection; otherwise the error beep
    // sounds and 0 is returned.
    if (g_dialog || !conn_is_live(conn)) {
        beep_error(0);
        return 0;
    }
    auto* d = new FolderDialog(conn);
    g_dialog = d;
    d->show();
    d->raise();
    d->activateWindow();
    return 1;
}

int chanfolder_add_from_text(const std::string& text, Connection* conn)
{
    // A dead connection, or text without a channel, beeps and gives 0 before any dialog opens.
    if (!conn_is_live(conn)) {
        beep_error(0);
        return 0;
    }
    std::string entry = chanfolder_entry_from_text(text, conn);
    if (entry.empty()) {
        beep_error(0);
        return 0;
    }
    // An open folder dialog owns the editor and supplies its working copy's folders. Otherwise the
    // folders are read from the file, one per spelling.
    QWidget* owner = g_dialog ? static_cast<QWidget*>(g_dialog.data()) : nullptr;
    std::vector<std::string> folders = g_dialog ? g_dialog->folders() : std::vector<std::string>();
    if (!g_dialog) {
        StringNode* list = chanfolder_load();
        for (StringNode* n = list; n; n = n->next) {
            const std::string f = chanfolder_entry_field(n->text, 7);
            if (!f.empty() && std::none_of(folders.begin(), folders.end(),
                                           [&](const std::string& o) { return chanfolder_same_folder(o, f); }))
                folders.push_back(f);
        }
        strlist_free(&list);
    }
    if (!chanfolder_entry_dialog(owner, entry, std::string(), folders, conn))
        return 0;
    // An open dialog takes the entry into its working copy, written when it closes. Otherwise the
    // entry is appended to the file at once, and a failed write beeps.
    if (g_dialog) {
        g_dialog->put_entry(entry);
        return 1;
    }
    if (!chanfolder_append(entry)) {
        beep_error(0);
        return 0;
    }
    return 1;
}

// Registers menu commands 141 and 142 and has the logon folder-join notice run chanfolder_autojoin
// for the connection that logged on.
void channels_folder_install()
{
    frame_menu_command_register(141, menu_141);
    frame_menu_command_register(142, menu_142);
    irc_logon_folder_join.add_once(g_folder_join_listener, kLogonFolderJoin,
                                   [](Connection* conn) { chanfolder_autojoin(conn); });
}

// Drops the listener and unregisters both menu commands.
void channels_folder_uninstall()
{
    irc_logon_folder_join.drop(g_folder_join_listener);
    frame_menu_command_register(142, nullptr);
    frame_menu_command_register(141, nullptr);
}
