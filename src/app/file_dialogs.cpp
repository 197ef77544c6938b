/*
 * Runs the program's single file and folder chooser on the toolkit's widget-based file dialog and
 * keeps every result in one state for the whole module. filedlg_open decodes the mode, works out
 * the start folder, name and filter from the remembered folder, and builds a ChooserDialog with a
 * send panel or picture preview. Its accept reads the name field, checks the files and packs them
 * with filedlg_collect into a tab-separated list relative to one folder, which filedlg_open copies
 * into the state. Callers read the files back through filedlg_selected_file or get full paths from
 * file_dialog_run.
 */
#include "app/file_dialogs.h"

#include <algorithm>
#include <cstdlib>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>

#include "core/files.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"
#include "script/exec/script_text.h"

Signal<void(const std::string& path)> filedlg_sound_asked;

namespace {

// Most bytes the tab-separated selection list may hold; filedlg_collect stops before it would pass
// this.
constexpr std::size_t kListUsable = 4150;
// Byte limit that cut applies to the remembered folder, the chosen name, the send folder and the
// accept caption.
constexpr std::size_t kPathUsable = 1024;
// Limit for nicks: characters taken from the nick field on accept, and the length passed when
// saved nicks are read.
constexpr int kNickUsable = 256;

// One state for the whole program; filedlg_state hands it out by reference, and every dialog in
// this file reads and writes it.
FileDialogState g_state;

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

std::string bytes(const QString& s)
{
    return to_utf8(s);
}

// Keeps at most usable bytes; a shorter string comes back unchanged.
std::string cut(std::string s, std::size_t usable)
{
    if (s.size() > usable)
        s.resize(usable);
    return s;
}

bool has_wildcard(const QString& s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// The filter pairs of the string table's filter text, whose last character
// separates them: {description, patterns}.
std::vector<std::pair<QString, QString>> filter_pairs()
{
    const QString text = QString::fromUtf8(text_load_string(5104)).left(255);
    std::vector<std::pair<QString, QString>> pairs;
    if (text.isEmpty())
        return pairs;
    // The last character is the separator, so a text such as "A|x|B|y|" splits into A, x, B, y and
    // an empty last part.
    const QStringList parts = text.split(text.back());
    // Parts are taken two at a time; a lone part left at the end is dropped, and a pair with
    // either half empty is skipped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty() && !parts[i + 1].isEmpty())
            pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

QString qt_filter(const std::pair<QString, QString>& pair)
{
    QString patterns = pair.second;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return pair.first + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

// Where a dialog opens: the folder, the preselected name (or pattern) and
// the filter to show, from the remembered folder.
struct StartPoint {
    QString folder;
    QString name;
    int filter = 1;  // counted from 1
};

StartPoint start_point(const std::string& remembered)
{
    StartPoint s;
    if (remembered.empty()) {
        s.folder = qs(file_program_dir());
        s.filter = 2;
        return s;
    }
    const QString text = qs(remembered);
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    s.folder = slash >= 0 ? text.left(slash + 1) : QString();
    s.name = slash >= 0 ? text.mid(slash + 1) : text;
    if (s.name == QLatin1String(".") || s.name == QLatin1String(".."))
        s.name.clear();
    // A name of exactly "*.*" picks filter 2; anything else starts at 1 and may be moved by its
    // extension below.
    s.filter = s.name == QLatin1String("*.*") ? 2 : 1;
    const int dot = s.name.lastIndexOf(QLatin1Char('.'));
    // Only an extension longer than two characters is looked up: "a.txt" gives 5-1-1 = 3 and
    // searches, "a.js" gives 2 and keeps the filter.
    if (dot >= 0 && s.name.size() - dot - 1 > 2) {
        const QString ext = s.name.mid(dot + 1);
        const auto pairs = filter_pairs();
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].second.contains(ext, Qt::CaseInsensitive)) {
                s.filter = static_cast<int>(i) + 1;
                break;
            }
    }
    // A folder that is missing or not a directory falls back to the program's folder.
    if (s.folder.isEmpty() || !QFileInfo(s.folder).isDir())
        s.folder = qs(file_program_dir());
    // The trailing slash is dropped except for the root, which stays "/".
    if (s.folder.size() > 1 && s.folder.endsWith(QLatin1Char('/')))
        s.folder.chop(1);
    return s;
}

// The send variant's controls below the file list: the nick with the
// recent ones, the count and total size of the chosen files, the send
// options and the packet size.
struct DccSendPanel {
    QComboBox* nick = nullptr;     // 152
    QLabel* count = nullptr;       // 153
    QLabel* size = nullptr;        // 147
    QCheckBox* close = nullptr;    // 144
    QCheckBox* fast = nullptr;     // 151
    QCheckBox* fill = nullptr;     // 146
    QComboBox* packet = nullptr;   // 154
};

// Sets the number as the widget's object name and returns the widget, so creating and naming fit
// in one expression.
template <class W>
W* named(int id, W* w)
{
    w->setObjectName(QString::number(id));
    return w;
}

// The dialog itself: the names typed or picked are read the way the
// shared state wants them, and a file that must exist is checked here.
class ChooserDialog : public QFileDialog {
public:
    // base_ is the mode's last digit, may_miss_ lets a missing file through, and multi_ lets
    // several names be collected.
    ChooserDialog(QWidget* parent, const QString& title, int base, bool may_miss, bool multi)
        : QFileDialog(parent, title), base_(base), may_miss_(may_miss), multi_(multi)
    {
        // The S key held with Alt sends instead of playing; it is watched
        // for the whole run of the dialog.
        qApp->installEventFilter(this);
    }

    ~ChooserDialog() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    // The tab-separated list built by filedlg_collect, set only when accept closes the dialog.
    std::string list;
    QString chosen_folder;  // the folder the chosen names lie in
    // Set when filedlg_collect left an entry out for want of room.
    bool too_many = false;
    DccSendPanel dcc;

    void accept() override
    {
        // The folder browser keeps the toolkit's own accept.
        if (base_ == 0) {
            QFileDialog::accept();
            return;
        }
        // The name field is found by its object name; without it the field reads as empty and the
        // list selection is used.
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const std::string field = edit ? bytes(edit->text()) : std::string();
        const QString folder = directory().absolutePath();
        std::vector<std::string> names = filedlg_split_names(field);
        // A folder typed alone is opened, not chosen; an empty name or a
        // pattern leaves the dialog as it is.
        if (names.size() == 1) {
            const QString one = qs(names[0]);
            if (has_wildcard(one)) {
                QFileDialog::accept();
                return;
            }
            const QFileInfo info(QDir(folder), one);
            if (info.isDir()) {
                QFileDialog::accept();
                return;
            }
        }
        std::string nick;
        // In the send variant an empty nick keeps the dialog open with the focus on the nick box.
        // The check boxes are stored before the files are checked, so they stay stored even when a
        // later step keeps the dialog open.
        if (base_ == 2) {
            nick = text_trim_blanks(bytes(dcc.nick->currentText().left(kNickUsable)));
            if (nick.empty()) {
                dcc.nick->setFocus();
                beep_error(0);
                return;
            }
            g_state.dcc.close_when_done = dcc.close->isChecked();
            g_state.dcc.fast_send = dcc.fast->isChecked();
            g_state.dcc.fill_spaces = dcc.fill->isChecked();
        }
        // With nothing typed, the files selected in the list are used, folders left out.
        if (names.empty()) {
            for (const QString& f : selectedFiles())
                if (!QFileInfo(f).isDir())
                    names.push_back(bytes(f));
        }
        std::vector<std::string> paths;
        for (const std::string& n : names) {
            const QString full = QDir::cleanPath(QDir(folder).absoluteFilePath(qs(n)));
            // One missing file rejects the whole choice with the error sound, unless missing files
            // are allowed or the base is 3 (a name to save to).
            if (!may_miss_ && base_ != 3 && !QFileInfo(full).isFile()) {
                beep_error(0);
                return;
            }
            paths.push_back(bytes(full));
        }
        // Names typed with a path of their own that all lie in one folder
        // are chosen from there, as if the dialog had been moved to it.
        QString in;
        // Example: with multi, "/a/x" and "/a/y" give "/a", while "/a/x" and "/b/y" fall back to
        // the dialog's folder; without multi only the first path counts.
        for (std::size_t i = 0; i < paths.size() && (multi_ || i == 0); ++i) {
            const QString parent = QFileInfo(qs(paths[i])).absolutePath();
            if (i == 0)
                in = parent;
            else if (parent != in)
                in = folder;
        }
        if (in.isEmpty())
            in = folder;
        bool over = false;
        const std::string chosen = filedlg_collect(paths, bytes(in) + "/", multi_, &over);
        // An empty list (every path was the folder, or the first entry did not fit) keeps the
        // dialog open; the send variant moves the focus to the file list.
        if (chosen.empty()) {
            if (base_ == 2)
                if (auto* files = findChild<QAbstractItemView*>(QStringLiteral("listView")))
                    files->setFocus();
            return;
        }
        // Alt on OK plays one chosen file as a sound and keeps the dialog;
        // in the send variant Alt with S held sends as usual.
        const bool alt = (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0;
        const bool plays = base_ != 6 && alt && !(base_ == 2 && s_held_);
        if (plays) {
            // With more than one path nothing is played, yet the dialog still stays open.
            if (paths.size() == 1)
                filedlg_sound_asked.fire(paths[0]);
            return;
        }
        list = chosen;
        chosen_folder = in;
        too_many = over;
        if (base_ == 2) {
            g_state.dcc.nick = nick;
            // Example: list index 3 gives 512 << 3 = 4096; no selection (index -1) is raised to 0
            // and gives 512.
            g_state.dcc.packet_size = 512 << std::max(0, dcc.packet->currentIndex());
        }
        // QDialog's accept closes at once and skips the file dialog's own reading of the name
        // field, which has been read above.
        QDialog::accept();
    }

    // Shows the number and total size of the names in the name field.
    void show_counts()
    {
        // Only the send variant has the count and size labels.
        if (base_ != 2)
            return;
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const std::vector<std::string> names = filedlg_split_names(edit ? bytes(edit->text()) : std::string());
        const QDir folder = directory();
        std::uint64_t total = 0;
        for (const std::string& n : names) {
            std::uint64_t one = 0;
            // A name whose size cannot be read adds nothing to the total.
            if (file_size64(bytes(folder.absoluteFilePath(qs(n))), one))
                total += one;
        }
        // Exactly one name takes the singular text, any other count, 0 included, the plural one.
        const std::string count = names.size() == 1
                                      ? "1 " + std::string(text_load_string(5106))
                                      : std::to_string(names.size()) + " " + text_load_string(5107);
        std::string size;
        num_format_bytes(static_cast<double>(total), size, 1, 0, 0, 0, 0);
        dcc.count->setText(qs(count));
        dcc.size->setText(qs(size));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Alt with Enter is OK with Alt held (the dialog itself ignores
        // Enter with a modifier).
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::AltModifier)) {
            accept();
            return;
        }
        QFileDialog::keyPressEvent(e);
    }

    // Installed on the application, this filter sees every key event while the dialog lives;
    // auto-repeat is ignored so the flag changes only on a real press or release.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_S && !k->isAutoRepeat())
                s_held_ = e->type() == QEvent::KeyPress;
        }
        return QFileDialog::eventFilter(watched, e);
    }

private:
    int base_;
    bool may_miss_;
    bool multi_;
    // Read by accept to tell sending with Alt and S held from playing with Alt.
    bool s_held_ = false;
};

// The type of a folder in the file list, in the words of the translation in
// use (the toolkit asks for it under a name its Turkish catalogue lacks).
class FileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QCoreApplication::translate("QFileDialog", "Folder");
        return QFileIconProvider::type(info);
    }
};

// The file list's detail columns (size, type, date) as wide as what they
// show once a folder is read, the name taking the rest; the dialog grows
// when the list would leave the name too little room.
void fit_file_columns(QFileDialog& dialog)
{
    // Kept for the program's life: the dialog's file reader may ask it
    // until the reader itself is gone.
    static FileTypes* const types = new FileTypes;
    // Every dialog shares this one provider.
    dialog.setIconProvider(types);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!view || !model)
        return;
    // Runs each time a folder has been read. Example: average character width 7 gives a name width
    // of 210; with a viewport of 500 and details of 350 the room is 150, so the dialog grows by 60
    // and the name column gets 210.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [&dialog, view] {
        int details = 0;
        for (int col = 1; col < view->header()->count(); ++col) {
            view->resizeColumnToContents(col);
            // Hidden columns add nothing to the width the details take.
            details += view->header()->isSectionHidden(col) ? 0 : view->header()->sectionSize(col);
        }
        const int name = view->fontMetrics().averageCharWidth() * 30;
        const int room = view->viewport()->width() - details;
        if (room < name)
            dialog.resize(dialog.width() + name - room, dialog.height());
        view->setColumnWidth(0, std::max(name, room));
    });
}

// Builds the send variant's controls into the dialog's layout, filled from
// the shared state.
void add_dcc_panel(ChooserDialog& dialog)
{
    auto* panel = new QWidget(&dialog);
    panel->setObjectName(QStringLiteral("dcc_send_panel"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    DccSendPanel& p = dialog.dcc;
    p.nick = named(152, new QComboBox(panel));
    p.nick->setEditable(true);
    p.nick->setInsertPolicy(QComboBox::NoInsert);
    // The recent nicks become the box's choices; the preset nick is put in the edit text after
    // them.
    for (const std::string& n : dccnicks_load())
        p.nick->addItem(qs(n));
    p.nick->setEditText(qs(g_state.dcc.nick));
    p.count = named(153, new QLabel(qs(text_load_string(5108)), panel));
    p.size = named(147, new QLabel(qs(text_load_string(5109)), panel));
    p.close = named(144, new QCheckBox(QStringLiteral("Bitince pencereyi &kapat"), panel));
    p.fast = named(151, new QCheckBox(QStringLiteral("&Hızlı gönder"), panel));
    p.fill = named(146, new QCheckBox(QStringLiteral("&Boşlukları alt çizgi yap"), panel));
    p.close->setChecked(g_state.dcc.close_when_done);
    p.fast->setChecked(g_state.dcc.fast_send);
    p.fill->setEnabled(true);
    p.fill->setChecked(g_state.dcc.fill_spaces);
    p.packet = named(154, new QComboBox(panel));
    // When the stored packet size is not in the list, selected stays -1 and no row is chosen,
    // which accept then reads as 512.
    int selected = -1;
    for (int size : kDccPacketSizes) {
        if (size == g_state.dcc.packet_size)
            selected = p.packet->count();
        p.packet->addItem(QString::number(size));
    }
    p.packet->setCurrentIndex(selected);
    auto* nick_label = new QLabel(QStringLiteral("&Nick:"), panel);
    nick_label->setBuddy(p.nick);
    grid->addWidget(nick_label, 0, 0);
    grid->addWidget(p.nick, 0, 1, 1, 2);
    grid->addWidget(p.count, 0, 3);
    grid->addWidget(p.size, 0, 4);
    grid->addWidget(p.close, 1, 1);
    grid->addWidget(p.fast, 1, 2);
    grid->addWidget(p.fill, 1, 3);
    auto* packet_label = new QLabel(QStringLiteral("&Paket:"), panel);
    packet_label->setBuddy(p.packet);
    grid->addWidget(packet_label, 2, 0);
    grid->addWidget(p.packet, 2, 1);
    // The panel goes in a new row spanning every column, and only when the dialog's layout is a
    // grid.
    if (auto* outer = qobject_cast<QGridLayout*>(dialog.layout()))
        outer->addWidget(panel, outer->rowCount(), 0, 1, outer->columnCount());
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&dialog] { dialog.show_counts(); });
        // Entering a folder clears the typed names, so the counts are shown again for an empty
        // field.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, edit, [&dialog, edit] {
            edit->clear();
            dialog.show_counts();
        });
    }
    // With no preset nick the nick box gets the focus first.
    if (g_state.dcc.nick.empty())
        p.nick->setFocus();
}

// The picture variant's preview: the named file, else the same name with
// the usual picture extensions in turn.
void load_preview(QLabel* preview, const QString& path)
{
    QPixmap picture;
    const QFileInfo info(path);
    if (info.isFile()) {
        picture.load(path);
    } else if (!info.fileName().isEmpty()) {
        // Example: "/p/cat" that is no file tries "/p/cat.bmp", ".jpg", ".png" and ".gif" in turn
        // and keeps the first that loads.
        const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
        for (const char* ext : {".bmp", ".jpg", ".png", ".gif"})
            if (picture.load(stem + QLatin1String(ext)))
                break;
    }
    if (picture.isNull()) {
        preview->clear();
        return;
    }
    // The picture is scaled to the label's size, keeping its proportions.
    preview->setPixmap(picture.scaled(preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Only the chosen name, folder and list are cleared; the remembered folder and the send choice are
// kept.
void clear_result()
{
    g_state.chosen_name.clear();
    g_state.selection_folder.clear();
    g_state.selection_list.clear();
}

// Once the dialog has gone its owner is the active window again at once,
// as the system does for an owned dialog: what the choice sets off next (a
// question owned by the window that has the focus, such as the script
// warning after a script is loaded from the script editor) finds it
// active, instead of waiting for the window manager's focus change.
void give_back_activation(QWidget* owner)
{
    // A hidden or minimised owner is left as it is.
    if (!owner || !owner->isVisible() || owner->isMinimized())
        return;
    owner->activateWindow();
    QApplication::setActiveWindow(owner);
}

}  // namespace

FileDialogState& filedlg_state()
{
    return g_state;
}

std::vector<std::string> filedlg_split_names(const std::string& field)
{
    std::vector<std::string> names;
    std::size_t i = field.find('"');
    if (i == std::string::npos) {
        std::string one = field;
        // Without quotes the whole field is one name, with spaces and tabs trimmed from both ends;
        // a field of blanks gives no names.
        while (!one.empty() && (one.back() == ' ' || one.back() == '\t'))
            one.pop_back();
        std::size_t lead = 0;
        while (lead < one.size() && (one[lead] == ' ' || one[lead] == '\t'))
            ++lead;
        one.erase(0, lead);
        if (!one.empty())
            names.push_back(one);
        return names;
    }
    // Text outside quotes is ignored: the field x "y" "" "z gives only "y", the empty pair skipped
    // and the unclosed quote dropped.
    while (i != std::string::npos) {
        const std::size_t end = field.find('"', i + 1);
        if (end == std::string::npos)
            break;
        if (end > i + 1)
            names.push_back(field.substr(i + 1, end - i - 1));
        i = field.find('"', end + 1);
    }
    return names;
}

std::string filedlg_collect(const std::vector<std::string>& paths, const std::string& folder, bool multi,
                            bool* too_many)
{
    std::string inside = folder;
    file_add_trailing_slash(inside);
    // bare_folder is inside without its last character, so a path equal to the folder matches
    // written either way; a one-character folder is used as it is.
    std::string bare_folder = inside.size() > 1 ? inside.substr(0, inside.size() - 1) : inside;
    std::string list;
    for (const std::string& p : paths) {
        // Example: folder "/d" with paths "/d/a", "/e/b" and "/d" gives "a\t/e/b".
        if (p == inside || p == bare_folder || p.empty())
            continue;
        std::string entry = p;
        // Only a path strictly longer than the folder prefix is shortened, so an entry is never
        // left empty.
        if (entry.size() > inside.size() && entry.compare(0, inside.size(), inside) == 0)
            entry.erase(0, inside.size());
        // need counts the tab before every entry but the first; the entry that would pass the
        // limit is left out, and so is every one after it.
        const std::size_t need = entry.size() + (list.empty() ? 0 : 1);
        if (list.size() + need > kListUsable) {
            if (too_many)
                *too_many = true;
            break;
        }
        if (!list.empty())
            list += '\t';
        list += entry;
        // Without multi the first entry that was not skipped is the only one taken.
        if (!multi)
            break;
    }
    return list;
}

// Example: list "a\tb\t/x/c" with folder "/d/": n = 0 gives "3", n = 2 gives "/d/b", n = 3 gives
// "/x/c", n = 4 gives empty; a negative n always gives empty.
void filedlg_selected_file(int n, std::string& out)
{
    out.clear();
    const std::string& list = g_state.selection_list;
    if (n <= 0) {
        if (n == 0)
            out = std::to_string(list.empty() ? 0 : std::count(list.begin(), list.end(), '\t') + 1);
        return;
    }
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = list.find('\t', start);
        if (start == std::string::npos)
            return;
        ++start;
    }
    // A start at the end of the list, as after a trailing tab, gives empty.
    if (start >= list.size())
        return;
    const std::size_t end = list.find('\t', start);
    const std::string entry = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A full path starts at the root; any other entry lies in the dialog's
    // folder, also a name holding ":" or "\\" and a sub-folder's file.
    if (entry[0] == '/')
        out = entry;
    else
        out = g_state.selection_folder + entry;
}

int filedlg_open(QWidget* owner, int mode, const std::string& title, const char* ok_caption, int placement)
{
    if (g_state.busy || !qApp) {
        beep_error(0);
        return 0;
    }
    // Example: mode 111 is base 1 with a missing file allowed and several files; 120 has a tens
    // digit of 2 and is refused below, as is any base over 6.
    const int base = mode % 10;
    const bool may_miss = (mode / 10) % 10 == 1;
    const bool multi = mode >= 100 || base == 2;
    if (mode < 0 || mode >= 200 || (mode / 10) % 10 > 1 || (base > 6)) {
        beep_error(0);
        return 0;
    }
    // An owner that is hidden or minimised gives way to the main window.
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    if (parent && (!parent->isVisible() || parent->isMinimized()))
        parent = QApplication::activeWindow();
    // The folder browser always returns 1, so the result is 1 only when it left a remembered
    // folder.
    if (base == 0)
        return folderdlg_browse(parent, title), g_state.remembered_folder.empty() ? 0 : 1;

    // The previous result is cleared before the dialog opens, so a cancel leaves no earlier choice
    // behind.
    clear_result();
    g_state.too_many = false;
    g_state.placement = placement;
    g_state.ok_caption = ok_caption ? cut(ok_caption, kPathUsable) : std::string();
    // Bases 2 and 3 without a caption of their own take a default from the string table.
    if (g_state.ok_caption.empty() && (base == 3 || base == 2))
        g_state.ok_caption = text_load_string(base == 2 ? 5111 : 5112);

    // The send files and folder are cleared; the nick and options stay as the dialog's presets.
    if (base == 2) {
        g_state.dcc.files.clear();
        g_state.dcc.folder.clear();
    }
    const StartPoint start = start_point(g_state.remembered_folder);
    ChooserDialog dialog(parent, qs(title), base, may_miss, multi);
    dialog.setObjectName(QStringLiteral("file_dialog"));
    if (base == 2)
        help_topic_mark(&dialog, 1190);
    // The widget-based dialog is needed because the overrides and the lookups of its child widgets
    // by object name work only on it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    fit_file_columns(dialog);
    // AnyFile lets a new name through; accept checks existence itself when the mode asks for it.
    dialog.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    if (!g_state.ok_caption.empty())
        dialog.setLabelText(QFileDialog::Accept, qs(g_state.ok_caption));
    QStringList filters;
    int filter = start.filter;
    if (!start.name.isEmpty() && has_wildcard(start.name) && start.name != QLatin1String("*.*")) {
        // Callers write several kinds as "*.bmp;*.jpg"; the list matches each.
        QString patterns = start.name;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << patterns;
        filter = 1;
    }
    for (const auto& pair : filter_pairs())
        filters << qt_filter(pair);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The 1-based filter is clamped to the list, so a filter past the end selects the last
        // one.
        dialog.selectNameFilter(filters.value(std::min<int>(filter, filters.size()) - 1));
    }
    dialog.setDirectory(start.folder);
    // A plain name is preselected; a pattern acts only as the filter.
    if (!start.name.isEmpty() && !has_wildcard(start.name))
        dialog.selectFile(start.name);
    QLabel* preview = nullptr;
    if (base == 6) {
        preview = new QLabel(&dialog);
        preview->setObjectName(QStringLiteral("139"));
        preview->setFixedSize(160, 160);
        preview->setAlignment(Qt::AlignCenter);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
        QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                         [preview](const QString& path) { load_preview(preview, path); });
        QObject::connect(&dialog, &QFileDialog::directoryEntered, preview, [&dialog] {
            if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->clear();
        });
    }

    if (base == 2)
        add_dcc_panel(dialog);

    // busy refuses any other dialog during the modal run; the current folder is put back
    // afterwards, whatever the dialog did to it.
    g_state.busy = true;
    const QString here = QDir::currentPath();
    const int code = dialog.exec();
    give_back_activation(parent);
    QDir::setCurrent(here);
    g_state.busy = false;

    // Cancel still passes on too_many, so the caller can tell an empty choice caused by an
    // overlong entry.
    if (code != QDialog::Accepted || dialog.list.empty()) {
        g_state.remembered_folder.clear();
        clear_result();
        g_state.too_many = dialog.too_many;
        return 0;
    }
    // accept's chosen folder wins; the dialog's own folder is the fallback.
    std::string folder =
        bytes(dialog.chosen_folder.isEmpty() ? dialog.directory().absolutePath() : dialog.chosen_folder);
    file_add_trailing_slash(folder);
    // The send variant returns here: the selection list stays empty and the remembered folder is
    // not changed.
    if (base == 2) {
        g_state.dcc.files = dialog.list;
        g_state.dcc.folder = cut(folder, kPathUsable);
        g_state.too_many = dialog.too_many;
        dccnicks_remember(g_state.dcc.nick);
        return 1;
    }
    // Example: list "a.txt\tb" with folder "/d/" gives first "/d/a.txt" and chosen name "a.txt".
    g_state.remembered_folder = cut(folder, kPathUsable);
    g_state.selection_folder = g_state.remembered_folder;
    g_state.selection_list = dialog.list;
    g_state.too_many = dialog.too_many;
    std::string first;
    filedlg_selected_file(1, first);
    const std::size_t slash = first.find_last_of('/');
    g_state.chosen_name = cut(slash == std::string::npos ? first : first.substr(slash + 1), kPathUsable);
    return 1;
}

std::vector<std::string> dccnicks_load()
{
    std::vector<std::string> nicks;
    for (int i = 0; i < kDccRecentNicksMax; ++i) {
        std::string n;
        // Reading stops at the first empty key, so a gap ends the list.
        ini_read("dccnicks", ("n" + std::to_string(i)).c_str(), "", n, kNickUsable, main_ini_path);
        if (n.empty())
            break;
        nicks.push_back(n);
    }
    return nicks;
}

// Example: first "Bob" with nicks "bob", "Ann" and "" keeps "Bob" and "Ann".
void dccnicks_save(const std::string& first, const std::vector<std::string>& nicks)
{
    std::vector<std::string> kept;
    if (!first.empty())
        kept.push_back(first);
    for (const std::string& n : nicks) {
        // The cap is checked before an entry is added, so no more than kDccRecentNicksMax are
        // written.
        if (kept.size() >= static_cast<std::size_t>(kDccRecentNicksMax))
            break;
        if (n.empty())
            continue;
        bool seen = false;
        for (const std::string& k : kept)
            seen = seen || text_equal_nocase(k, n);
        if (!seen)
            kept.push_back(n);
    }
    for (std::size_t i = 0; i < kept.size(); ++i)
        ini_write("dccnicks", ("n" + std::to_string(i)).c_str(), kept[i].c_str(), main_ini_path);
    // Keys numbered from the count written onward are deleted, so a shorter list leaves no old
    // entries behind it.
    ini_delete_numbered_from("dccnicks", "n", static_cast<int>(kept.size()), main_ini_path);
}

void dccnicks_remember(const std::string& nick)
{
    dccnicks_save(nick, dccnicks_load());
}

int folderdlg_browse(QWidget* owner, const std::string& title)
{
    const StartPoint start = start_point(g_state.remembered_folder);
    QFileDialog dialog(owner, qs(title));
    dialog.setObjectName(QStringLiteral("file_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    fit_file_columns(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(start.folder);
    // The earlier flag is restored rather than cleared, so a caller that had already set it finds
    // it still set.
    const bool was_busy = g_state.busy;
    g_state.busy = true;
    const int code = dialog.exec();
    give_back_activation(owner);
    g_state.busy = was_busy;
    // The remembered folder is cleared first, so a cancel leaves it empty; filedlg_open's folder
    // base reads that as 0.
    g_state.remembered_folder.clear();
    if (code == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        std::string folder = bytes(QDir::cleanPath(dialog.selectedFiles().first()));
        file_add_trailing_slash(folder);
        g_state.remembered_folder = cut(folder, kPathUsable);
    }
    return 1;
}

int file_dialog_run(QWidget* owner, int kind, const std::string& start, const std::string& title,
                    const std::string& button, std::vector<std::string>& chosen)
{
    chosen.clear();
    if (g_state.busy || !qApp)
        return -1;
    std::string where = start;
    // A folder without a trailing slash gets one; otherwise start_point would read its last part
    // as a file name.
    if (!where.empty() && where.back() != '/' && QFileInfo(qs(where)).isDir())
        where += '/';
    g_state.remembered_folder = where;
    // A single file uses mode 11, base 1 with a missing file allowed; several files use 101, a
    // name to save uses base 3, and a folder uses 0.
    const int mode = kind == kFileDialogFolder ? 0 : kind == kFileDialogFiles ? 101 : kind == kFileDialogSaveName ? 3 : 11;
    if (filedlg_open(owner, mode, title, button.c_str(), 0) != 1)
        return 0;
    if (kind == kFileDialogFolder) {
        chosen.push_back(g_state.remembered_folder);
        return 1;
    }
    std::string count;
    // The count comes back as text and is read with atoi before each file is fetched by number.
    filedlg_selected_file(0, count);
    const int n = std::atoi(count.c_str());
    for (int i = 1; i <= n; ++i) {
        std::string one;
        filedlg_selected_file(i, one);
        chosen.push_back(one);
    }
    return chosen.empty() ? 0 : 1;
}
