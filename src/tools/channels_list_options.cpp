// The channels list's options dialog (see channels_list_options.h). The
// filter and its settings belong to channels_list.cpp; the dialog reads
// them when it opens and writes them back on every way out.
#include "tools/channels_list_options.h"

#include "core/text_buffer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/frame_menu.h"
#include "app/window_ops.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "model/connection.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"
#include "tools/channels_list.h"

namespace {

// Points at the dialog only while chanlist_open_options runs its exec; while set, a second open
// beeps and fails. chanlist_options_create never sets it.
QDialog* g_open = nullptr;

// Sanitizes the name the same way delete_file does before joining it to chans_dir. A name that
// sanitizes to empty counts as missing without the disk being asked.
bool list_file_exists(const std::string& name)
{
    std::string safe = name;
    file_sanitize_name(safe, true);
    return !safe.empty() && file_exists(main_settings.chans_dir + safe, 1);
}

// Modal editor over one Connection's filter. The constructor builds the widgets, fills them
// through load, and only then connects the signals. Every button and Esc end in finish, which
// writes the controls back before closing.
class ChanListOptions : public QDialog {
public:
    explicit ChanListOptions(Connection* conn) : conn_(conn)
    {
        setObjectName("chanlist_options");
        setWindowTitle(QStringLiteral("Kanal Listesi Seçenekleri"));
        help_topic_mark(this, 580);
        auto* form = new QFormLayout;
        form_ = form;
        match_ = new QComboBox(this);
        match_->setObjectName("c130");
        match_->setEditable(true);
        match_->lineEdit()->setMaxLength(1024);
        // Words typed become history on the way out, blanks collapsed.
        match_->setInsertPolicy(QComboBox::NoInsert);
        auto* remove = new QPushButton(QStringLiteral("Sil"), this);
        remove->setObjectName("c131");
        auto* match_row = new QHBoxLayout;
        match_row->addWidget(match_, 1);
        match_row->addWidget(remove);
        form->addRow(QStringLiteral("Eşleşen kelimeler:"), match_row);
        topic_ = new QCheckBox(QStringLiteral("Konuları da ara"), this);
        topic_->setObjectName("c133");
        form->addRow(topic_);
        min_ = new QSpinBox(this);
        min_->setObjectName("c134");
        max_ = new QSpinBox(this);
        max_->setObjectName("c135");
        // The same range that load clamps to, so the values load sets are shown as they are.
        for (QSpinBox* s : {min_, max_})
            s->setRange(0, 9999);
        auto* range = new QHBoxLayout;
        range->addWidget(min_);
        range->addWidget(max_);
        form->addRow(QStringLiteral("Kullanıcı sayısı (en az, en çok):"), range);
        hide_ = new QCheckBox(QStringLiteral("Bu kelimeleri içeren kanalları gizle:"), this);
        hide_->setObjectName("c132");
        hide_words_ = new QLineEdit(this);
        hide_words_->setObjectName("c137");
        hide_words_->setMaxLength(1024);
        // The checkbox is the row's label, so lock_layout's setRowVisible on hide_words_ hides the
        // checkbox and the field together.
        form->addRow(hide_, hide_words_);
        nameless_ = new QCheckBox(QStringLiteral("Adsız kanalları gizle"), this);
        nameless_->setObjectName("c138");
        // The button has no text yet; lock_layout gives it the lock or unlock caption from the
        // password state.
        lock_ = new QPushButton(this);
        lock_->setObjectName("c136");
        // With autoDefault off, focusing this button never makes it the default, so Enter keeps
        // pressing OK rather than opening the lock dialog.
        lock_->setAutoDefault(false);
        auto* nameless_row = new QHBoxLayout;
        nameless_row->addWidget(nameless_, 1);
        nameless_row->addWidget(lock_);
        form->addRow(nameless_row);
        file_ = new QComboBox(this);
        file_->setObjectName("c140");
        file_->setEditable(true);
        file_->lineEdit()->setMaxLength(1024);
        auto* del = new QPushButton(QStringLiteral("Dosyayı sil"), this);
        del->setObjectName("c141");
        auto* file_row = new QHBoxLayout;
        file_row->addWidget(file_, 1);
        file_row->addWidget(del);
        form->addRow(QStringLiteral("Liste dosyası:"), file_row);

        auto* buttons = new QHBoxLayout;
        list_ = new QPushButton(QStringLiteral("Listele"), this);
        list_->setObjectName("c139");
        apply_ = new QPushButton(QStringLiteral("Uygula"), this);
        apply_->setObjectName("c142");
        auto* ok = new QPushButton(QStringLiteral("Tamam"), this);
        ok->setObjectName("c1");
        ok->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("İptal"), this);
        cancel->setObjectName("c2");
        for (QPushButton* b : {list_, apply_, ok, cancel})
            buttons->addWidget(b);
        // The combos take a width of their own, not that of their longest
        // entry: a history entry of 1,024 characters or a long file name
        // made the dialog wider than the screen.
        for (QComboBox* box : {match_, file_}) {
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            box->setMinimumContentsLength(24);
        }
        auto* top = new QVBoxLayout(this);
        top->addLayout(form);
        top->addLayout(buttons);
        // A dialog of a fixed size, as the template-built ones are.
        top->setSizeConstraint(QLayout::SetFixedSize);

        // load runs before the connects below, so its setEditText on file_ neither sets reload_
        // nor re-runs the Apply check.
        load();
        // findText is an exact match on the typed text, so only an identical entry goes. Clearing
        // the edit text leaves finish an empty match, so the removed words are not put back at the
        // head of the history.
        connect(remove, &QPushButton::clicked, this, [this] {
            const int i = match_->findText(match_->currentText());
            if (i >= 0)
                match_->removeItem(i);
            match_->setEditText(QString());
        });
        connect(del, &QPushButton::clicked, this, [this] { delete_file(); });
        // The layout is re-read whatever the lock dialog returns, because the password may have
        // been set or cleared inside it.
        connect(lock_, &QPushButton::clicked, this, [this] {
            chanlist_lock_dialog(this);
            lock_layout();
        });
        // Any name other than the one the dialog opened with asks for a reload on Apply. The flag
        // stays set even if the original name is typed back. Apply is usable only for a file that
        // exists.
        connect(file_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
            if (t.toStdString() != loaded_file_)
                reload_ = true;
            apply_->setEnabled(list_file_exists(t.toStdString()));
        });
        // finish receives the id, and done returns it from exec: 1 for OK, 2 for Cancel, 139 for
        // List, 142 for Apply. Cancel writes the settings back as well.
        connect(ok, &QPushButton::clicked, this, [this] { finish(1); });
        connect(cancel, &QPushButton::clicked, this, [this] { finish(2); });
        connect(list_, &QPushButton::clicked, this, [this] { finish(139); });
        connect(apply_, &QPushButton::clicked, this, [this] { finish(142); });
    }

    // Esc reads everything as well.
    void reject() override { finish(2); }

private:
    // Starts from the connection's filter. When that filter has no list file, the whole of
    // chanlist_defaults is used instead. History items go in before setEditText, so the edit shows
    // the filter's words, not the first history entry.
    void load()
    {
        ChannelListFilter f = chanlist_state(conn_).filter;
        if (f.list_file.empty())
            f = chanlist_defaults;
        topic_->setChecked(f.topic_option != 0);
        hide_->setChecked(f.hide_option != 0);
        nameless_->setChecked(f.nameless_option != 0);
        for (const std::string& h : chanlist_history)
            match_->addItem(QString::fromStdString(h));
        match_->setEditText(QString::fromStdString(f.match_words));
        hide_words_->setText(QString::fromStdString(f.hide_words));
        // Offers every .txt file in chans_dir in case-insensitive name order. An empty folder
        // still offers channels.txt.
        QStringList files = QDir(QString::fromStdString(main_settings.chans_dir))
                                .entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        if (files.isEmpty())
            files << QStringLiteral("channels.txt");
        file_->addItems(files);
        // Remembered so the file combo's handler can tell a changed name, which forces a reload.
        loaded_file_ = f.list_file.empty() ? "channels.txt" : f.list_file;
        file_->setEditText(QString::fromStdString(loaded_file_));
        min_->setValue(std::clamp(f.min_users, 0, 9999));
        max_->setValue(std::clamp(f.max_users, 0, 9999));
        apply_->setEnabled(list_file_exists(loaded_file_));
        // List sends a request, so it is usable only on a registered connection.
        list_->setEnabled(conn_->registered != 0);
        lock_layout();
    }

    // With a lock password the hide settings can be neither changed nor
    // read: they leave the dialog, which takes the height of what stays.
    void lock_layout()
    {
        // Locked means the stored password is not empty. nameless_ is hidden on its own, not by
        // row, so the lock button in the same row stays visible to unlock.
        const bool locked = !chanlist_lock_password.empty();
        for (QWidget* w : {static_cast<QWidget*>(hide_), static_cast<QWidget*>(hide_words_),
                           static_cast<QWidget*>(nameless_)})
            w->setEnabled(!locked);
        form_->setRowVisible(hide_words_, !locked);
        nameless_->setVisible(!locked);
        lock_->setText(locked ? QStringLiteral("Kilidi Aç") : QStringLiteral("Kilitle"));
    }

    // Works on the typed name. A name with no existing file beeps and asks nothing.
    void delete_file()
    {
        const std::string name = file_->currentText().toStdString();
        if (!list_file_exists(name)) {
            beep_error(0);
            return;
        }
        if (!confirm_delete(name))
            return;
        std::string safe = name;
        file_sanitize_name(safe, true);
        std::error_code ec;
        // The error_code overload throws nothing on failure, and the combo entry is removed either
        // way.
        std::filesystem::remove(main_settings.chans_dir + safe, ec);
        const int i = file_->findText(QString::fromStdString(name));
        if (i >= 0)
            file_->removeItem(i);
        apply_->setEnabled(file_->count() > 0 && list_file_exists(file_->currentText().toStdString()));
    }

    bool confirm_delete(const std::string& name);

    // Reads everything into the defaults, saves them and hands them to the
    // connection; then does what the button asks.
    void finish(int id)
    {
        // With the connection gone, nothing is saved and exec returns 0.
        if (!conn_is_live(conn_)) {
            beep_error(0);
            done(0);
            return;
        }
        // The controls are written straight into the global defaults, which are then saved and
        // copied to the connection.
        ChannelListFilter& f = chanlist_defaults;
        std::string file = file_->currentText().toStdString();
        // An empty name becomes channels.txt and always forces a reload, since loaded_file_ may
        // already name that file.
        if (file.empty()) {
            file = "channels.txt";
            reload_ = true;
        }
        f.list_file = file;
        const std::string match = text_collapse_blanks(match_->currentText().toStdString());
        // The history is what the combo lists: an entry removed with its
        // button stays removed.
        chanlist_history.clear();
        // The history is rebuilt from the combo's items in their order.
        for (int i = 0; i < match_->count(); ++i)
            chanlist_history.push_back(match_->itemText(i).toStdString());
        // The typed words move to the front with any case-insensitive duplicates dropped, and the
        // list is capped at 20. For example, history ["a b", "X"] with "x" typed becomes ["x", "a
        // b"].
        if (!match.empty()) {
            std::erase_if(chanlist_history, [&](const std::string& h) { return text_equal_nocase(h, match); });
            chanlist_history.insert(chanlist_history.begin(), match);
            if (chanlist_history.size() > 20)
                chanlist_history.resize(20);
        }
        f.match_words = match;
        f.hide_words = text_collapse_blanks(hide_words_->text().toStdString());
        f.topic_option = topic_->isChecked() ? 1 : 0;
        f.hide_option = hide_->isChecked() ? 1 : 0;
        f.nameless_option = nameless_->isChecked() ? 1 : 0;
        f.min_users = min_->value();
        f.max_users = max_->value();
        f.created_low = f.created_high = f.topic_low = f.topic_high = -9;
        chanlist_clamp(f);
        chanlist_save_settings();
        chanlist_copy_filter(0, conn_);
        // done hides the dialog first, so the list request or the refill runs with it already
        // closed.
        done(id);
        if (id == 139) {
            chanlist_send_list(std::string(), conn_);
        } else if (id == 142) {
            // Apply with no Channels List window asks for one to open before refilling. The refill
            // reads the file again only when reload_ is set.
            if (conn_->chanlist_window.isNull())
                chanlist_changed.fire(conn_, kChanListOpen);
            chanlist_refill(reload_ ? 1 : 0, conn_);
            // Asked for here, the list comes forward with the keyboard (a
            // server's reply opens it without).
            if (conn_is_live(conn_) && conn_->chanlist_window)
                win_op_activate(conn_->chanlist_window.data(), 1);
        }
    }

    // Not owned. finish checks that it is still live before using it.
    Connection* conn_;
    QFormLayout* form_;
    QComboBox* match_;
    QCheckBox* topic_;
    QCheckBox* hide_;
    QCheckBox* nameless_;
    QSpinBox* min_;
    QSpinBox* max_;
    QLineEdit* hide_words_;
    QComboBox* file_;
    QPushButton* list_;
    QPushButton* apply_;
    QPushButton* lock_ = nullptr;
    std::string loaded_file_;
    // Never cleared within a dialog's life; each open builds a new dialog.
    bool reload_ = false;
};

// The name is unused. No is the default button, so Enter without a choice keeps the file.
bool ChanListOptions::confirm_delete(const std::string&)
{
    return QMessageBox::question(this, QStringLiteral("Onayı Sil"),
                                 QStringLiteral("Seçtiniz Dosyaları çöpe göndermek istediğinize eminmisiniz ?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The lock dialog: locked, the password typed once unlocks; unlocked, the
// password typed twice locks. A mismatch clears both, beeps and stays.
int lock_dialog_run(QWidget* owner)
{
    // A stack dialog; every widget is parented to it and goes with it.
    QDialog d(owner);
    d.setObjectName("chanlist_lock");
    d.setWindowTitle(QStringLiteral("Kilit"));
    // Read once at open. The OK handler judges by this value, not by the password's state at click
    // time.
    const bool locked = !chanlist_lock_password.empty();
    auto* form = new QFormLayout(&d);
    // One size, that of its controls (one field or two): no resize border
    // along the bottom.
    form->setSizeConstraint(QLayout::SetFixedSize);
    auto* entry = new QLineEdit(&d);
    entry->setObjectName("c131");
    entry->setEchoMode(QLineEdit::Password);
    entry->setMaxLength(256);
    auto* confirm = new QLineEdit(&d);
    confirm->setObjectName("c133");
    confirm->setEchoMode(QLineEdit::Password);
    confirm->setMaxLength(256);
    form->addRow(QStringLiteral("Şifre:"), entry);
    form->addRow(QStringLiteral("Tekrar:"), confirm);
    // Locked needs one entry, so the confirmation field and its label are hidden.
    if (locked) {
        confirm->hide();
        form->labelForField(confirm)->hide();
    }
    auto* ok = new QPushButton(QStringLiteral("Tamam"), &d);
    ok->setObjectName("c1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("İptal"), &d);
    cancel->setObjectName("c2");
    auto* row = new QHBoxLayout;
    row->addWidget(ok);
    row->addWidget(cancel);
    form->addRow(row);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    // Captures locals by reference; it only runs during d.exec() below, while they exist.
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        const std::string typed = entry->text().toStdString();
        // Unlocked, any two equal entries pass; two empty entries store an empty password, which
        // leaves the settings unlocked.
        const bool good = locked ? typed == chanlist_lock_password : typed == confirm->text().toStdString();
        if (!good) {
            entry->clear();
            confirm->clear();
            entry->setFocus();
            beep_error(0);
            return;
        }
        // Saved at once, apart from the options dialog's OK or Cancel.
        chanlist_lock_password = locked ? std::string() : typed;
        chanlist_save_settings();
        d.accept();
    });
    return d.exec() == QDialog::Accepted ? 1 : 0;
}

// Frame-menu handler for command 150. lparam is narrowed to int and passed as the placement, which
// chanlist_open_options ignores.
int menu_150(int, intptr_t lparam) { return chanlist_open_options(static_cast<int>(lparam)); }

} // namespace

int chanlist_lock_dialog(QWidget* owner) { return lock_dialog_run(owner); }

// Returns a hidden, unowned dialog, or null for a dead connection. g_open is left alone, so this
// path skips the single-open check.
QDialog* chanlist_options_create(Connection* conn)
{
    if (!conn_is_live(conn))
        return nullptr;
    return new ChanListOptions(conn);
}

int chanlist_open_options(int)
{
    Connection* conn = conn_current();
    // Refuses while a dialog is already open, without a live connection, or while a listing is
    // running.
    if (g_open || !conn_is_live(conn) || conn->chanlist_busy) {
        beep_error(0);
        return 0;
    }
    // The dialog lives on the stack for the exec. The result is 1 whatever button closed it.
    ChanListOptions d(conn);
    g_open = &d;
    d.exec();
    g_open = nullptr;
    return 1;
}

void channels_list_options_install() { frame_menu_command_register(150, menu_150); }
