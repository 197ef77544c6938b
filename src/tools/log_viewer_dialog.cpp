/*
 * Shows the log viewer as a modal dialog over the log folder and connects its controls to the
 * model in log_viewer. Changing the folder or order, pressing the search button or "show all"
 * restarts a short single-shot timer whose timeout runs refresh, which lists the files and refills
 * the list. While refresh searches, its progress callback pumps the event loop, so the search
 * button, relabelled as stop, can raise a flag that ends the scan. File names travel as raw bytes
 * in item data and are decoded only for display. Before a delete or rename, windows logging to the
 * chosen files close their logs and reopen them afterwards.
 */
#include "tools/log_viewer_dialog.h"

#include "app/frame_menu.h"
#include "app/input_dialog.h"
#include "core/files.h"
#include "core/encodings.h"
#include "core/ini.h"
#include "core/list_sort.h"
#include "display/draw.h"
#include "display/logging.h"
#include "model/window_record.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"
#include "script/exec/script_text.h"
#include "tools/log_viewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// One label per order value, with the index equal to the value 0..7, so the combo's current index
// is the order itself.
const char* const kOrderNames[] = {
    "Ad, Ağ, Tarih", "Ad, Tarih, Ağ", "Ağ, Ad, Tarih", "Ağ, Tarih, Ad",
    "Tarih, Ad, Ağ", "Tarih, Ağ, Ad", "Son Ayarlanan", "Dosya Boyutu",
};

// File and folder names are kept as their bytes: a log named after a peer's
// Latin-5 channel or nick holds bytes that are not UTF-8, and a round trip
// through a QString would name another file. They are shown as such names
// read in the windows.
QVariant name_data(const std::string& name)
{
    return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

std::string name_of(const QVariant& data)
{
    // The inverse of name_data: the bytes come back unchanged, so the file acted on is the one
    // listed.
    const QByteArray b = data.toByteArray();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString name_shown(const std::string& name)
{
    return display_decode(name, utf8_detect(name) == 2 ? 1 : 0, 0);
}

class LogViewDialog : public QDialog {
public:
    explicit LogViewDialog(const std::string& log_dir) : log_dir_(log_dir)
    {
        setWindowTitle("Log Dosyaları");
        setObjectName("logview");
        help_topic_mark(this, 610);
        auto* grid = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        folder_ = new QComboBox;
        folder_->setObjectName("folder");
        order_ = new QComboBox;
        order_->setObjectName("order");
        for (const char* n : kOrderNames)
            order_->addItem(QString::fromUtf8(n));
        top->addWidget(folder_);
        top->addWidget(order_);
        grid->addLayout(top);
        auto* search_row = new QHBoxLayout;
        search_ = new QComboBox;
        search_->setObjectName("search");
        search_->setEditable(true);
        names_only_ = new QCheckBox("Sadece ad");
        names_only_->setObjectName("names_only");
        go_ = new QPushButton("&Kabul");
        go_->setObjectName("go");
        search_row->addWidget(search_, 1);
        search_row->addWidget(names_only_);
        search_row->addWidget(go_);
        grid->addLayout(search_row);
        progress_ = new QProgressBar;
        progress_->setRange(0, 100);
        grid->addWidget(progress_);
        list_ = new QListWidget;
        list_->setObjectName("files");
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->addWidget(list_, 1);
        auto* buttons = new QHBoxLayout;
        show_all_ = new QPushButton("Hepsini Göster");
        show_ = new QPushButton("Göster");
        merge_ = new QPushButton("Birleştir");
        rename_ = new QPushButton("Yeniden Adlandır");
        delete_ = new QPushButton("Sil");
        help_ = new QPushButton("Yardım");
        help_->setObjectName("help");
        show_all_->setObjectName("show_all");
        show_->setObjectName("show");
        merge_->setObjectName("merge");
        rename_->setObjectName("rename");
        delete_->setObjectName("delete");
        for (QPushButton* b : {show_all_, show_, merge_, rename_, delete_, help_})
            buttons->addWidget(b);
        grid->addLayout(buttons);

        std::string v;
        // The saved order goes through logview_set_order, which clamps it, and the combo then
        // shows the clamped value: a stored "9" shows order 0.
        ini_read("logview", "order", "0", v, 256, main_ini_path);
        logview_set_order(std::atoi(v.c_str()));
        order_->setCurrentIndex(logview_order());
        for (const auto& f : logview_fill_folders(log_dir_))
            folder_->addItem(f.empty() ? QString("Main folder") : name_shown(f), name_data(f));
        ini_read("logview", "folder", "", v, 1024, main_ini_path);
        // The last folder is looked up by its bytes. A folder removed since then falls back to the
        // main folder at index 0.
        const int fi = folder_->findData(name_data(v));
        folder_->setCurrentIndex(fi >= 0 ? fi : 0);
        history_ = logview_filter_history_load(main_ini_path);
        for (const auto& h : history_)
            search_->addItem(QString::fromStdString(h));
        // The history fills the drop-down, but the field starts empty, so the first refresh lists
        // every file.
        search_->setCurrentText("");

        // Single-shot: each trigger restarts the countdown, so several quick changes lead to one
        // refresh.
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
        connect(order_, &QComboBox::currentIndexChanged, this, [this](int i) {
            logview_set_order(i);
            // The clamped value is what gets saved.
            ini_write("logview", "order", std::to_string(logview_order()).c_str(), main_ini_path);
            timer_.start(100);
        });
        connect(folder_, &QComboBox::currentIndexChanged, this, [this](int) {
            ini_write("logview", "folder", name_of(folder_->currentData()).c_str(), main_ini_path);
            timer_.start(50);
        });
        connect(go_, &QPushButton::clicked, this, [this] {
            // During a search this handler is reached through processEvents inside refresh. It
            // only raises stop_, which the progress callback then returns as 0.
            if (searching_) {
                stop_ = true;
                return;
            }
            const std::string text = search_->currentText().toStdString();
            // The text enters the history and is saved before the refresh; an empty text is not
            // added.
            logview_filter_history_add(history_, text);
            logview_filter_history_save(history_, main_ini_path);
            timer_.start(50);
        });
        connect(show_all_, &QPushButton::clicked, this, [this] {
            // Clearing the search and refreshing lists every file again.
            search_->setCurrentText("");
            timer_.start(50);
        });
        connect(list_, &QListWidget::itemSelectionChanged, this, [this] { update_buttons(); });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { show_file(); });
        connect(show_, &QPushButton::clicked, this, [this] { show_file(); });
        connect(delete_, &QPushButton::clicked, this, [this] { delete_files(); });
        connect(rename_, &QPushButton::clicked, this, [this] { rename_file(); });
        connect(merge_, &QPushButton::clicked, this, [this] { merge_files(); });
        connect(help_, &QPushButton::clicked, this, [] { help_open(std::string(), std::string(), 610); });
        // The first refresh runs here in the constructor, so the list is filled before the dialog
        // shows.
        refresh();
    }

    std::vector<std::string> selected() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected())
                out.push_back(name_of(list_->item(i)->data(Qt::UserRole)));
        return out;
    }

    std::string folder() const
    {
        // The chosen folder's bytes become a path inside the log folder; a name that would leave
        // it gives the log folder.
        return logview_folder_path(log_dir_, name_of(folder_->currentData()));
    }

    void refresh()
    {
        // searching_ disables the folder, order, show-all and file buttons and turns the search
        // button into stop until the scan returns.
        searching_ = true;
        stop_ = false;
        go_->setText("Durdur");
        update_buttons();
        const std::string text = search_->currentText().toStdString();
        const auto entries = logview_refresh(folder(), text, names_only_->isChecked() ? 1 : 0, [this](int pct) {
            progress_->setValue(pct);
            // Pumping events keeps the dialog responsive and lets a click on the stop button run
            // during the scan.
            QApplication::processEvents();
            return stop_ ? 0 : 1;
        });
        // The list is rebuilt from scratch, so any earlier selection is dropped.
        list_->clear();
        for (const auto& e : entries) {
            std::string size;
            num_format_bytes(static_cast<double>(e.size), size, 1, 0, 0, 0, 0);
            auto* item = new QListWidgetItem(name_shown(e.name) + QString::fromStdString(" (" + size + ")"));
            item->setData(Qt::UserRole, name_data(e.name));
            list_->addItem(item);
        }
        progress_->setValue(0);
        searching_ = false;
        go_->setText("&Kabul");
        update_buttons();
    }

    void update_buttons()
    {
        // While searching no file counts as selected, so every file button is off.
        const std::size_t n = searching_ ? 0 : selected().size();
        for (QWidget* w : {static_cast<QWidget*>(folder_), static_cast<QWidget*>(order_),
                           static_cast<QWidget*>(show_all_)})
            w->setEnabled(!searching_);
        // Show and rename need exactly one file; merge and delete need at least one.
        show_->setEnabled(n == 1);
        rename_->setEnabled(n == 1);
        merge_->setEnabled(n >= 1);
        delete_->setEnabled(n >= 1);
    }

    // The log opens in the desktop's program for it; when it cannot, the
    // user is told why.
    void show_file()
    {
        const auto sel = selected();
        if (sel.size() != 1)
            return;
        const std::string path = folder() + sel[0];
        // A file gone since the listing is reported, and the list is refreshed so that it
        // disappears.
        if (!file_exists(path, 1)) {
            message_dialog_hook("Log Dosyaları", "'" + path + "' log dosyası artık yok.");
            refresh();
            return;
        }
        if (!shell_show_file(path, 2))
            message_dialog_hook("Log Dosyaları", "'" + path +
                                                     "' log dosyası açılamadı: masaüstünde metin dosyalarını "
                                                     "açan bir program yok.");
    }

    void delete_files()
    {
        const auto sel = selected();
        if (sel.empty())
            return;
        // Anything but Yes leaves the files as they are.
        if (QMessageBox::question(this, "Onayı Sil",
                                  "Seçtiniz Dosyaları çöpe göndermek istediğinize eminmisiniz ?") !=
            QMessageBox::Yes)
            return;
        // Windows writing to the chosen files close their logs first and reopen them afterwards,
        // whether the delete worked or not.
        const std::vector<WindowRecord*> writing = close_logs_of(sel);
        logview_delete(folder(), sel);
        reopen_logs(writing);
        refresh();
    }

    void rename_file()
    {
        const auto sel = selected();
        if (sel.size() != 1)
            return;
        // The program's own question: one size that holds its caption whole.
        // The name is offered as it is listed; kept as it was, the file
        // keeps its own name.
        const std::string shown = to_utf8(name_shown(sel[0]));
        std::string to = shown;
        // Cancelled, emptied or unchanged input ends here, before any log is closed.
        if (input_dialog_run(this, "Yeniden Adlandır", "Yeni ad:", &to, 0, 0, 0, 0, 0, 0) != 1 || to.empty() ||
            to == shown)
            return;
        const std::vector<WindowRecord*> writing = close_logs_of(sel);
        // The typed name goes as UTF-8 to logview_rename, which refuses names that leave the
        // folder or already exist. The logs are reopened before any warning is shown.
        const int done = logview_rename(folder(), sel[0], to);
        reopen_logs(writing);
        if (!done)
            QMessageBox::warning(this, "Yeniden Adlandır", "Dosya yeniden adlandırılamadı.");
        refresh();
    }

    void merge_files()
    {
        const auto sel = selected();
        if (sel.empty())
            return;
        QDialog d(this);
        d.setWindowTitle("Birleştir");
        auto* lay = new QVBoxLayout(&d);
        // One size, that of its controls: no resize border along the bottom.
        lay->setSizeConstraint(QLayout::SetFixedSize);
        auto* target = new QComboBox;
        target->setEditable(true);
        // The chosen files are offered as targets. The box is editable, so a new name can be
        // typed.
        for (const auto& s : sel)
            target->addItem(name_shown(s), name_data(s));
        auto* del = new QCheckBox("Birleştirilen dosyaları sil");
        auto* ok = new QPushButton("Tamam");
        lay->addWidget(target);
        lay->addWidget(del);
        lay->addWidget(ok);
        connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
        if (d.exec() != QDialog::Accepted)
            return;
        // A chosen file is merged into by its own name; a typed one is new.
        const int chosen = target->findText(target->currentText());
        const std::string into =
            chosen >= 0 ? name_of(target->itemData(chosen)) : target->currentText().toStdString();
        // A failed merge only beeps; the list is refreshed either way.
        const int done = logview_merge(folder(), sel, into, del->isChecked() ? 1 : 0);
        if (!done)
            beep_error(0);
        refresh();
    }

private:
    // The logging windows that write to one of the files of the folder:
    // their logs are closed with the closing line while the files change
    // (so that the line lands in the file as it was), and opened again,
    // with the opening lines, once they have changed.
    std::vector<WindowRecord*> close_logs_of(const std::vector<std::string>& names) const
    {
        namespace fs = std::filesystem;
        // Paths are compared after weakly_canonical, so "a/./b" and "a/b" agree. If either call
        // fails, the raw strings are compared instead.
        auto same = [](const std::string& a, const std::string& b) {
            std::error_code ea, eb;
            const fs::path pa = fs::weakly_canonical(a, ea), pb = fs::weakly_canonical(b, eb);
            return ea || eb ? a == b : pa == pb;
        };
        std::vector<WindowRecord*> out;
        // Every window is walked, but only those logging with a path are checked. A window is
        // taken once even when several names match it.
        for (WindowRecord* rec = win_list; rec; rec = rec->next) {
            if (!rec->logging || rec->log_path.empty())
                continue;
            for (const std::string& name : names)
                if (same(rec->log_path, folder() + name)) {
                    out.push_back(rec);
                    break;
                }
        }
        for (WindowRecord* rec : out)
            log_close(rec, 1);
        return out;
    }
    static void reopen_logs(const std::vector<WindowRecord*>& recs)
    {
        // Nothing between the close and this frees a window.
        for (WindowRecord* rec : recs)
            log_open(rec, 1);
    }

    std::string log_dir_;
    QComboBox* folder_ = nullptr;
    QComboBox* order_ = nullptr;
    QComboBox* search_ = nullptr;
    QCheckBox* names_only_ = nullptr;
    QPushButton* go_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton *show_all_ = nullptr, *show_ = nullptr, *merge_ = nullptr, *rename_ = nullptr,
                *delete_ = nullptr, *help_ = nullptr;
    std::vector<std::string> history_;
    QTimer timer_;
    bool searching_ = false;
    bool stop_ = false;
};

// The menu command's arguments are ignored.
int menu_logview(int, intptr_t)
{
    return logview_dialog_open();
}

int order_hook()
{
    // This is what the list sort reaches through sort_logview_order_hook once logview_install has
    // set it.
    return logview_order();
}

} // namespace

int logview_dialog_open()
{
    log_flush_all();  // the sizes and texts shown are the files' whole ones
    // Modal: exec returns when the dialog closes, and 1 is returned whatever the user did there.
    LogViewDialog d(log_folder());
    d.resize(560, 420);
    d.exec();
    return 1;
}

void logview_install()
{
    // The hook is set before the command is registered, so the order is readable from the first
    // time the viewer opens.
    sort_logview_order_hook = order_hook;
    frame_menu_command_register(155, menu_logview);
}

void logview_uninstall()
{
    // The reverse of install: the command is unregistered first, then the hook is cleared.
    frame_menu_command_register(155, nullptr);
    sort_logview_order_hook = nullptr;
}
