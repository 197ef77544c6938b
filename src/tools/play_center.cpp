/*
 * Runs two modeless dialogs for the play queue: the Play Center, which lists the queue of one
 * connection and edits it, and Add Play, which turns its fields into a single /play command line
 * and runs it. The Play Center reads play_queue_items() and rebuilds its list in place, keeping
 * each request's item, selection and caret. Every button calls a play_queue_* function and then
 * refreshes. Add Play keeps presets in the ini section "play" and a history of played files in
 * "playfile", both as numbered keys n0, n1, and so on. Each dialog exists at most once, held by a
 * QPointer. play_center_install() ties queue changes to a refresh and requests for the control to
 * an open.
 */
#include "tools/play_center.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/connection.h"
#include "app/dispatch.h"
#include "app/file_dialogs.h"
#include "bars/switchbar.h"
#include "model/window_record.h"
#include "display/window_queries.h"
#include "tools/play_queue.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "platform/platform_utils.h"
#include "script/exec/script_types.h"

namespace {

// These ids double as the object names of the widgets; kClose is 1, apart from the others.
enum PlayCenterControl {
    kList = 101, kPause = 102, kSlower = 103, kFaster = 104, kAdd = 105, kStop = 106, kUp = 107, kDown = 108,
    kClose = 1,
};

// The list item's data beside its request: the number of the picture it shows.
constexpr int kPictureRole = Qt::UserRole + 1;

// conn_ is the connection whose queue is shown. When it is dropped to null,
// play_queue_items(nullptr) decides what the list holds.
class PlayCenter : public QDialog {
public:
    explicit PlayCenter(QWidget* parent) : QDialog(parent)
    {
        setObjectName("play_center");
        setWindowTitle(QString::fromUtf8("Play (Çalıştır) Merkezi"));
        setModal(false);
        setAttribute(Qt::WA_DeleteOnClose);
        dispatch_register_modeless(this, MODELESS_PLAY_CENTRE);  // its keys are its own
        setMinimumSize(100, 100);
        list_ = new QListWidget(this);
        list_->setObjectName(QString::number(kList));
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Every item is two lines beside a small picture: one measure serves
        // them all, so a long queue is not measured item by item at each
        // change.
        list_->setUniformItemSizes(true);
        auto* buttons = new QVBoxLayout;
        // The pause button's text is one of two loaded strings, and refresh() switches between
        // them as the queue is paused or running.
        pause_ = button(buttons, kPause, text_load_string(4415));
        // "+" makes the selected requests slower: command() passes +100 for kSlower and -100 for
        // kFaster to play_queue_retime().
        slower_ = button(buttons, kSlower, "+");
        faster_ = button(buttons, kFaster, "-");
        up_ = button(buttons, kUp, "&Yukarıya");
        down_ = button(buttons, kDown, "&Aşağıya");
        button(buttons, kAdd, "&Ekle");
        stop_ = button(buttons, kStop, "&Dur");
        buttons->addStretch();
        button(buttons, kClose, "Kapat");
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(list_, 1);
        layout->addLayout(buttons);
        // A change of selection by the user only re-evaluates which buttons are enabled; refresh()
        // blocks this signal while it rebuilds the list.
        connect(list_, &QListWidget::itemSelectionChanged, this, [this] { enable(); });
        restore_position();
    }

    // A null connection keeps the one shown before, so play_center_refresh() can pass null for a
    // dead connection without moving the view. refresh() then drops conn_ if it is no longer live.
    void show_for(Connection* conn)
    {
        if (conn)
            conn_ = conn;
        refresh();
    }

    // The small picture of the target's window kind: the window's own when
    // the target names one, else a channel's for a name that begins with a
    // channel-type character and a query's for any other.
    // The window of a target and the kind of window its picture shows.
    struct TargetKind {
        WindowRecord* w = nullptr;
        int type = kWinQuery, subtype = kQueryPrivate;
    };
    // "Status Window" maps to the connection's status window, and any other target is looked up by
    // name among its windows. When no window is found, the first letter is checked against the
    // connection's channel types, with "#&" used when it reports none. For example, "#room" with
    // no open window gets a channel picture and "alice" gets a private query picture. Without a
    // live connection, every target gets the query picture.
    TargetKind target_kind(const std::string& target) const
    {
        TargetKind k;
        if (conn_is_live(conn_)) {
            k.w = target == "Status Window" ? win_record_of(conn_->status_window) : win_find_by_name(target, conn_);
            const std::string types = conn_->chan_types.empty() ? "#&" : conn_->chan_types;
            if (!k.w && !target.empty() && types.find(target[0]) != std::string::npos)
                k.type = kWinChannel, k.subtype = 0;
        }
        if (k.w)
            k.type = k.w->type, k.subtype = k.w->subtype;
        return k;
    }

    // Draws the picture on a transparent 16x16 pixmap, so the list shows it without a background.
    static QIcon target_icon(const TargetKind& k)
    {
        QPixmap picture(16, 16);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        switchbar_draw_window_icon(painter, k.w, k.type, k.subtype, 0, 0, nullptr);
        painter.end();
        return QIcon(picture);
    }

    // Works in three passes over the list. The first deletes the items of requests that have left
    // the queue. The second inserts an item at each place whose id does not match. The third sets
    // text, picture, selection and caret only where they differ. Example: the list holds A,B,C and
    // the queue holds B,D,C. A is removed, leaving B,C. Row 0 matches B, row 1 holds C rather than
    // D so D is inserted, giving B,D,C, and row 2 then matches C.
    void refresh()
    {
        if (!conn_is_live(conn_))
            conn_ = nullptr;
        const std::vector<PlayItem> items = play_queue_items(conn_);
        // The selection and the caret stay with their requests, wherever
        // those moved; the top row stays where it was.
        auto id_of = [](const QListWidgetItem* it) { return it->data(Qt::UserRole).toULongLong(); };
        const QListWidgetItem* caret_item = list_->currentItem();
        const qulonglong caret = caret_item ? id_of(caret_item) : 0;
        // The row at the top of the viewport, or -1 when the list is empty.
        const int top = list_->indexAt(QPoint(0, 0)).row();
        std::vector<qulonglong> selected;
        for (const QListWidgetItem* it : list_->selectedItems())
            selected.push_back(id_of(it));
        auto id_at = [&items](std::size_t k) {
            return static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(items[k].id));
        };
        // Blocked signals keep itemSelectionChanged from running enable() for every item touched;
        // enable() runs once at the end instead.
        list_->blockSignals(true);
        // The items of requests that are gone go, a new request gets an item
        // of its own at its place, and the others keep theirs: only what
        // changed is set again, so a tick (which changes the playing
        // request's count alone) or a request added does not draw a long
        // queue anew.
        std::unordered_set<qulonglong> ids;
        for (std::size_t k = 0; k < items.size(); ++k)
            ids.insert(id_at(k));
        // Walks backwards so that takeItem() shifts only rows that have already been checked.
        for (int row = list_->count(); row-- > 0;)
            if (!ids.count(id_of(list_->item(row))))
                delete list_->takeItem(row);
        for (std::size_t k = 0; k < items.size(); ++k) {
            const qulonglong id = id_at(k);
            if (static_cast<int>(k) >= list_->count() || id_of(list_->item(static_cast<int>(k))) != id) {
                auto* made = new QListWidgetItem;
                made->setData(Qt::UserRole, id);
                list_->insertItem(static_cast<int>(k), made);
            }
        }
        // Keeps the item count equal to the queue's length whatever the first two passes left
        // behind.
        while (list_->count() > static_cast<int>(items.size()))
            delete list_->takeItem(list_->count() - 1);
        for (std::size_t k = 0; k < items.size(); ++k) {
            QListWidgetItem* it = list_->item(static_cast<int>(k));
            const qulonglong id = id_at(k);
            const QString text = QString::fromStdString(items[k].target + "\n" + detail(items[k]));
            if (it->text() != text)
                it->setText(text);
            const TargetKind kind = target_kind(items[k].target);
            // The picture number is stored beside the icon, so the 16x16 picture is drawn again
            // only when the target's window kind changes.
            const int picture = switchbar_icon_number(kind.w, kind.type, kind.subtype);
            const QVariant picture_data = it->data(kPictureRole);
            if (!picture_data.isValid() || picture_data.toInt() != picture) {
                it->setData(kPictureRole, picture);
                it->setIcon(target_icon(kind));
            }
            const bool chosen = std::find(selected.begin(), selected.end(), id) != selected.end();
            if (it->isSelected() != chosen)
                it->setSelected(chosen);
            // NoUpdate moves the caret back to its request without touching the selection just
            // restored.
            if (id == caret)
                list_->setCurrentItem(it, QItemSelectionModel::NoUpdate);
        }
        // Rows 0 and -1 need no scroll. A row past the new end is skipped because the list has
        // become shorter.
        if (top > 0 && top < list_->count())
            list_->scrollToItem(list_->item(top), QAbstractItemView::PositionAtTop);
        list_->blockSignals(false);
        pause_->setText(QString::fromStdString(text_load_string(play_queue_paused(conn_) ? 4416 : 4415)));
        enable();
    }

protected:
    // Accept, reject and Escape all end in QDialog::done(), so the position is saved however the
    // dialog closes.
    void done(int r) override
    {
        save_position();
        QDialog::done(r);
    }

private:
    // autoDefault is off so that Enter does not press whichever button has focus. Each click is
    // routed to command() with the control's id.
    QPushButton* button(QVBoxLayout* box, int id, const std::string& text)
    {
        auto* b = new QPushButton(QString::fromStdString(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        box->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, id] { command(id); });
        return b;
    }

    // The kind of request chooses both the text id and the fields filled into it; every kind shows
    // the delay and the file.
    static std::string detail(const PlayItem& it)
    {
        const std::string delay = std::to_string(it.delay);
        switch (it.kind) {
        case 1: return text_fill_id(4417, {delay, it.file, ""});
        case 2: return text_fill_id(4419, {std::to_string(it.line), delay, it.file, ""});
        case 3: return text_fill_id(4418, {it.topic, std::to_string(it.pos), std::to_string(it.count), delay, it.file, ""});
        default: return text_fill_id(4420, {std::to_string(it.pos), std::to_string(it.count), delay, it.file, ""});
        }
    }

    // Scans every row, so the result is in ascending row order rather than in the order the items
    // were selected. Stop relies on this when it reads rows.front().
    std::vector<int> selected_rows() const
    {
        std::vector<int> rows;
        for (int k = 0; k < list_->count(); ++k)
            if (list_->item(k)->isSelected())
                rows.push_back(k);
        return rows;
    }

    // Retiming and stopping accept any non-empty selection, while moving up or down needs exactly
    // one row.
    void enable()
    {
        const std::size_t n = selected_rows().size();
        slower_->setEnabled(n >= 1);
        faster_->setEnabled(n >= 1);
        stop_->setEnabled(n >= 1);
        up_->setEnabled(n == 1);
        down_->setEnabled(n == 1);
    }

    // A row out of range, such as -1, leaves nothing selected. The caret is set with NoUpdate so
    // the selection stays exactly this one row.
    void select_only(int row)
    {
        list_->clearSelection();
        if (row >= 0 && row < list_->count()) {
            list_->item(row)->setSelected(true);
            list_->setCurrentRow(row, QItemSelectionModel::NoUpdate);
        }
        enable();
    }

    // The selected rows index the queue as it stood at the last refresh, because the list mirrors
    // the queue's order.
    void command(int id)
    {
        if (!conn_is_live(conn_))
            conn_ = nullptr;
        const std::vector<int> rows = selected_rows();
        switch (id) {
        case kPause:
            if (!play_queue_toggle_pause(conn_))
                beep_error(0);
            break;
        case kSlower:
        case kFaster:
            if (play_queue_retime(conn_, rows, id == kSlower ? 100 : -100) == 0)
                beep_error(0);
            break;
        case kUp:
        case kDown: {
            // When the move succeeds, the returned row becomes the only selection. Repeated
            // presses therefore keep moving the same request.
            const int to = rows.size() == 1 ? play_queue_move(conn_, rows[0], id == kUp ? -1 : 1) : -1;
            if (to < 0)
                beep_error(0);
            else
                select_only(to);
            break;
        }
        case kStop:
            if (play_queue_remove(conn_, rows) == 0)
                beep_error(0);
            else
                select_only(rows.empty() ? -1 : std::max(0, rows.front() - 1));
            break;
        // Add and Close return without a refresh: Add only opens the Add Play dialog, and Close
        // destroys this one.
        case kAdd:
            play_add_open(conn_);
            return;
        case kClose:
            close();
            return;
        default:
            break;
        }
        // Runs after every other command, including one that only beeped, so the list matches the
        // queue again.
        refresh();
    }

    // Reads "x,y,w,h" from [windows] playctrl. The geometry is used only when all four numbers
    // parse and both sizes are at least 100. For example, "40,60,500,300" is applied, while
    // "40,60,50,300" falls back to 360x240.
    void restore_position()
    {
        std::string place;
        ini_read("windows", "playctrl", "", place, 256, main_ini_path);
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(place.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4 && w >= 100 && h >= 100)
            setGeometry(x, y, w, h);
        else
            resize(360, 240);
    }

    // Writes the same "x,y,w,h" form that restore_position() reads back.
    void save_position()
    {
        const QRect g = geometry();
        const std::string place = std::to_string(g.x()) + "," + std::to_string(g.y()) + "," +
                                  std::to_string(g.width()) + "," + std::to_string(g.height());
        ini_write("windows", "playctrl", place.c_str(), main_ini_path);
    }

    Connection* conn_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* slower_ = nullptr;
    QPushButton* faster_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QPushButton* stop_ = nullptr;
};

// Becomes null on its own once the dialog deletes itself on close, so the next open builds a new
// one.
QPointer<PlayCenter> center;

// ---- Add Play ----

enum AddPlayControl {
    kPreset = 101, kMethod = 103, kLineTopic = 104, kDelay = 105, kTarget = 106, kBrowse = 107, kFile = 108,
    kDeletePreset = 109, kPriority = 110, kHidden = 111, kCenter = 112, kTopicLabel = 113, kPlay = 1, kCancel = 2,
};
// The method is the combo's index. Its items are added in this same order, and Preset::parse
// clamps stored values to 0..3.
enum PlayMethod { kMethodFile = 0, kMethodLine = 1, kMethodTopic = 2, kMethodClipboard = 3 };

// The "hidden" choice of the last play, for the next opening.
bool last_hidden = false;

// A preset: name,"file",method,topic,target,delay,priority,hidden.
struct Preset {
    std::string name, file, topic, target;
    int method = 0, delay = 1000;
    bool priority = false, hidden = false;

    // Example input: Poem, words,"poem.txt",2,Part, one,#chan,500,0,1 gives the name "Poem, words"
    // and the file "poem.txt". The remaining fields are 2 | Part | one | #chan | 500 | 0 | 1,
    // which is seven. The merge loop joins "Part" and " one" into the topic "Part, one", leaving
    // six fields.
    static bool parse(const std::string& text, Preset& p)
    {
        // The name ends where the quoted file begins, so a name may hold a
        // comma ("Şiir, sözler"); without a quoted file, at the first comma.
        std::size_t comma = text.find(",\"");
        if (comma == std::string::npos)
            comma = text.find(',');
        // A line with no comma, or with an empty name, is rejected, and the caller skips it.
        if (comma == std::string::npos || comma == 0)
            return false;
        p.name = text.substr(0, comma);
        std::size_t at = comma + 1;
        if (at < text.size() && text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            if (close == std::string::npos)
                return false;
            p.file = text.substr(at + 1, close - at - 1);
            at = close + 1;
            if (at < text.size() && text[at] == ',')
                ++at;
        }
        std::vector<std::string> f;
        // The <= makes a trailing empty field count, so text ending with a comma, or right after
        // the closing quote, still yields a field.
        while (at <= text.size()) {
            std::size_t e = text.find(',', at);
            if (e == std::string::npos)
                e = text.size();
            f.push_back(text.substr(at, e - at));
            at = e + 1;
        }
        // The topic is a section name, which may hold commas; the fields
        // after it (target, delay, priority, hidden) hold none.
        while (f.size() > 6) {
            f[1] += "," + f[2];
            f.erase(f.begin() + 2);
        }
        // Missing trailing fields become empty strings: an empty method reads as 0, and an empty
        // delay reads as 1000.
        f.resize(6);
        p.method = std::atoi(f[0].c_str());
        if (p.method < 0 || p.method > 3)
            p.method = 0;
        p.topic = f[1];
        p.target = f[2];
        // The delay has a floor of 50 ms, so a stored 20 becomes 50.
        p.delay = std::max(50, f[3].empty() ? 1000 : std::atoi(f[3].c_str()));
        p.priority = std::atoi(f[4].c_str()) != 0;
        p.hidden = std::atoi(f[5].c_str()) != 0;
        return true;
    }

    // The file is always quoted, so parse() finds the end of the name at the ",\"" sequence and
    // the line round-trips.
    std::string text() const
    {
        return name + ",\"" + file + "\"," + std::to_string(method) + "," + topic + "," + target + "," +
               std::to_string(delay) + "," + (priority ? "1" : "0") + "," + (hidden ? "1" : "0");
    }
};

// Reads n0, n1, and so on until the first empty value, with at most 1000 entries. A gap in the
// numbering therefore ends the list there.
std::vector<std::string> read_numbered(const char* section)
{
    std::vector<std::string> out;
    for (int k = 0; k < 1000; ++k) {
        std::string v;
        const std::string key = "n" + std::to_string(k);
        ini_read(section, key.c_str(), "", v, 4150, main_ini_path);
        if (v.empty())
            break;
        out.push_back(std::move(v));
    }
    return out;
}

// Numbers the values from n0 in order, matching the keys that read_numbered() walks.
void write_numbered(const char* section, const std::vector<std::string>& values)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (std::size_t k = 0; k < values.size(); ++k)
        keys.emplace_back("n" + std::to_string(k), values[k]);
    ini_write_section(section, keys, main_ini_path);
}

// Letters that Add Play's file and preset fields show at least.
constexpr int kNameFieldLetters = 28;

// The absolute form used to check or read a file. The names that are stored and shown keep the
// form the user gave them.
std::string full_path(const std::string& file)
{
    std::string path = file;
    file_fix_slashes(path);
    return file_abs_settings_dir(path);
}

// presets_ runs in step with the items of preset_, so an index in one is the same index in the
// other.
class AddPlay : public QDialog {
public:
    AddPlay(QWidget* parent, Connection* conn) : QDialog(parent), conn_(conn)
    {
        setObjectName("play_add");
        setWindowTitle(QString::fromUtf8("Play (Çalıştır) Ekle"));
        setModal(false);
        setAttribute(Qt::WA_DeleteOnClose);
        dispatch_register_modeless(this, MODELESS_ADD_PLAY);  // its keys are its own
        auto* form = new QFormLayout;
        preset_ = combo(kPreset, true);
        auto* preset_row = new QHBoxLayout;
        preset_row->addWidget(preset_, 1);
        preset_row->addWidget(button(kDeletePreset, "&Sil"));
        // A row whose field is a layout gets no buddy from the form: the
        // label is tied to its field here, so that its letter leads there.
        auto* preset_label = new QLabel(QString::fromUtf8("&Hızlı Seç:"), this);
        preset_label->setBuddy(preset_);
        form->addRow(preset_label, preset_row);
        file_ = combo(kFile, true);
        // A file name is read whole in its field, even before the history
        // holds one: an empty list would leave it a few letters wide, and
        // the dialog keeps its size.
        file_->setMinimumContentsLength(kNameFieldLetters);
        preset_->setMinimumContentsLength(kNameFieldLetters);
        auto* file_row = new QHBoxLayout;
        file_row->addWidget(file_, 1);
        browse_ = button(kBrowse, "&Seç");
        file_row->addWidget(browse_);
        auto* file_label = new QLabel(QString::fromUtf8("&Çalışacak Dosya:"), this);
        file_label->setBuddy(file_);
        form->addRow(file_label, file_row);
        method_ = combo(kMethod, false);
        for (int id : {4421, 4422, 4423, 4424})
            method_->addItem(QString::fromStdString(text_load_string(id)));
        form->addRow("&Metodu:", method_);
        topic_label_ = new QLabel("Topic:", this);
        topic_label_->setObjectName(QString::number(kTopicLabel));
        line_topic_ = combo(kLineTopic, true);
        form->addRow(topic_label_, line_topic_);
        target_ = combo(kTarget, true);
        form->addRow("Çalıştırılacak:", target_);
        delay_ = combo(kDelay, true);
        for (const char* d : {"50", "100", "300", "500", "1000"})
            delay_->addItem(d);
        delay_->setCurrentText("1000");
        form->addRow("Geciktir:", delay_);
        priority_ = check(kPriority, "Önemli");
        hidden_ = check(kHidden, "&Gizli");
        hidden_->setChecked(last_hidden);
        auto* checks = new QHBoxLayout;
        checks->addWidget(priority_);
        checks->addWidget(hidden_);
        form->addRow(checks);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(button(kCenter, "&Merkez"));
        buttons->addStretch();
        auto* play = button(kPlay, "&Çalıştır");
        play->setDefault(true);
        buttons->addWidget(play);
        buttons->addWidget(button(kCancel, "Iptal"));
        auto* layout = new QVBoxLayout(this);
        // One size, that of its controls: no resize border along the bottom.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addLayout(form);
        layout->addLayout(buttons);

        // Lines that fail to parse are skipped in both presets_ and the combo at once, which keeps
        // their indexes aligned.
        for (const std::string& t : read_numbered("play")) {
            Preset p;
            if (Preset::parse(t, p)) {
                presets_.push_back(p);
                preset_->addItem(QString::fromStdString(p.name));
            }
        }
        // The dialog opens with no preset chosen and an empty name field.
        preset_->setCurrentIndex(-1);
        preset_->setEditText(QString());
        int shown = 0;
        // Only files that still exist are listed, up to 16. Missing ones stay in the ini, because
        // play() rewrites the history from the stored list.
        for (const std::string& f : read_numbered("playfile"))
            if (shown < 16 && file_exists(full_path(f), 1)) {
                file_->addItem(QString::fromStdString(f));
                ++shown;
            }
        file_->setEditText(QString());
        fill_targets();
        method_->setCurrentIndex(kMethodFile);
        // This uses activated, a choice made by the user, so delete_preset() removing items does
        // not apply another preset.
        connect(preset_, qOverload<int>(&QComboBox::activated), this, [this](int i) { use_preset(i); });
        connect(method_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { update_method(); });
        // Each change to the file text reads the file again to rebuild the line and topic choices.
        connect(file_, &QComboBox::currentTextChanged, this, [this] { update_method(); });
        update_method();
    }

    // A dead connection is ignored. The target list stays as it was filled at construction.
    void set_conn(Connection* conn)
    {
        if (conn_is_live(conn))
            conn_ = conn;
    }

private:
    QComboBox* combo(int id, bool editable)
    {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::number(id));
        c->setEditable(editable);
        // A field keeps what is typed into it: no list entry that merely
        // begins with the typed text takes its place.
        if (editable)
            c->setCompleter(nullptr);
        return c;
    }
    QPushButton* button(int id, const char* text)
    {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id] { command(id); });
        return b;
    }
    QCheckBox* check(int id, const char* text)
    {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QString::number(id));
        return c;
    }

    // The two fixed entries come first. After them come the channel and query windows of conn_, or
    // of every connection when conn_ is not live.
    void fill_targets()
    {
        target_->addItem("Active Window");
        target_->addItem("Status Window");
        for (WindowRecord* r = win_list; r; r = r->next)
            if ((r->type == kWinChannel || r->type == kWinQuery) && (!conn_is_live(conn_) || r->conn == conn_))
                target_->addItem(QString::fromStdString(r->name));
        target_->setCurrentIndex(0);
    }

    // update_method() runs before the topic is written because it clears line_topic_; running it
    // afterwards would wipe the preset's topic.
    void use_preset(int index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= presets_.size())
            return;
        const Preset& p = presets_[static_cast<std::size_t>(index)];
        file_->setEditText(QString::fromStdString(p.file));
        method_->setCurrentIndex(p.method);
        update_method();
        line_topic_->setEditText(QString::fromStdString(p.topic));
        target_->setEditText(QString::fromStdString(p.target));
        delay_->setEditText(QString::number(p.delay));
        priority_->setChecked(p.priority);
        hidden_->setChecked(p.hidden);
    }

    // The choices of the line/topic field follow the method and the file.
    void update_method()
    {
        topic_label_->clear();
        const int method = method_->currentIndex();
        const bool clipboard = method == kMethodClipboard;
        file_->setEnabled(!clipboard);
        browse_->setEnabled(!clipboard);
        line_topic_->setEnabled(!clipboard);
        line_topic_->clear();
        if (clipboard)
            return;
        const std::string file = file_->currentText().toStdString();
        std::string data;
        // Reads at most 1 << 24 bytes. An empty name or an unreadable file leaves the line/topic
        // choices empty.
        if (file.empty() || file_read_all(full_path(file), data, 1 << 24) <= 0)
            return;
        // A byte-order mark before the first line is no text of it.
        if (data.compare(0, 3, "\xEF\xBB\xBF") == 0)
            data.erase(0, 3);
        // Lists the section names of the file: "[intro]" becomes "intro". The close > 1 check
        // drops "[]".
        if (method == kMethodTopic) {
            std::size_t p = 0;
            while (p < data.size()) {
                std::size_t e = data.find('\n', p);
                if (e == std::string::npos)
                    e = data.size();
                std::string line = data.substr(p, e - p);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::size_t close = line.rfind(']');
                if (ini_is_section_line(line.c_str()) && close != std::string::npos && close > 1)
                    line_topic_->addItem(QString::fromStdString(line.substr(1, close - 1)));
                p = e + 1;
            }
        } else {
            // Counts newlines and adds one for an unterminated last line. Both "a\nb" and "a\nb\n"
            // give 2, and an empty file counts as 1. The choices offered are the first line and
            // the last line, plus, for the line method only, the loaded string that play() turns
            // into "r".
            long long lines = 0;
            for (char c : data)
                lines += c == '\n';
            if (!data.empty() && data.back() != '\n')
                ++lines;
            lines = std::max(1LL, lines);
            if (method == kMethodLine)
                line_topic_->addItem(QString::fromStdString(text_load_string(4425)));
            line_topic_->addItem("1");
            if (lines >= 2)
                line_topic_->addItem(QString::number(lines));
        }
        line_topic_->setCurrentIndex(line_topic_->count() ? 0 : -1);
    }

    void browse()
    {
        std::string start = file_->currentText().toStdString();
        if (start.empty() && file_->count())
            start = file_->itemText(0).toStdString();
        if (start.empty()) {
            start = settings_dir + "*.*";
        } else {
            start = full_path(start);
            const std::size_t slash = start.rfind('/');
            const std::size_t dot = start.rfind('.');
            const std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                        ? start.substr(dot) : std::string();
            start = start.substr(0, slash + 1) + "*" + ext;
        }
        std::vector<std::string> chosen;
        if (file_dialog_run(this, kFileDialogFile, start, text_load_string(5101), "", chosen) == 1)
            file_->setEditText(QString::fromStdString(file_relative_to_settings_dir(chosen.front())));
    }

    // Names are matched without regard to case. The index found in presets_ is also the combo row,
    // and a name that matches nothing beeps.
    void delete_preset()
    {
        const std::string name = preset_->currentText().toStdString();
        for (std::size_t k = 0; k < presets_.size(); ++k)
            if (text_equal_nocase(presets_[k].name, name)) {
                presets_.erase(presets_.begin() + static_cast<long>(k));
                preset_->removeItem(static_cast<int>(k));
                save_presets();
                return;
            }
        beep_error(0);
    }

    void save_presets()
    {
        std::vector<std::string> texts;
        for (const Preset& p : presets_)
            texts.push_back(p.text());
        write_numbered("play", texts);
    }

    // Example: priority on, the line method with topic 5, target "#chan (3)", file a.txt and delay
    // 500 give /!play -pl5 #chan "a.txt" 500. With the status window, the file method and topic 1,
    // the result is /!play -sf1 "a.txt" 1000, with no target word.
    void play()
    {
        Preset p;
        p.name = preset_->currentText().trimmed().toStdString();
        p.method = method_->currentIndex();
        p.file = file_->currentText().trimmed().toStdString();
        p.topic = line_topic_->currentText().trimmed().toStdString();
        p.target = target_->currentText().trimmed().toStdString();
        p.delay = std::max(50, std::atoi(delay_->currentText().toStdString().c_str()));
        p.priority = priority_->isChecked();
        p.hidden = hidden_->isChecked();
        if ((p.file.empty() && p.method != kMethodClipboard) ||
            (p.topic.empty() && (p.method == kMethodLine || p.method == kMethodTopic)) || p.target.empty()) {
            beep_error(0);
            return;
        }
        if (p.target != "Status Window" && p.target != "Active Window")
            p.target = p.target.substr(0, p.target.find(' '));
        if (!p.file.empty())
            p.file = file_relative_to_settings_dir(full_path(p.file));
        // A named play is saved as a preset at the front, replacing any preset with the same name
        // regardless of case.
        if (!p.name.empty()) {
            for (std::size_t k = 0; k < presets_.size(); ++k)
                if (text_equal_nocase(presets_[k].name, p.name)) {
                    presets_.erase(presets_.begin() + static_cast<long>(k));
                    break;
                }
            presets_.insert(presets_.begin(), p);
            save_presets();
        }
        if (!conn_is_live(conn_))
            conn_ = conn_current();
        std::string target = p.target;
        // "Active Window" is resolved when the play starts: the active channel or query of this
        // connection, otherwise the status window.
        if (target == "Active Window") {
            WindowRecord* active = win_record_of(win_active.get());
            target = active && (active->type == kWinChannel || active->type == kWinQuery) &&
                             (!conn_is_live(conn_) || active->conn == conn_)
                         ? std::string(active->name)
                         : std::string("Status Window");
        }
        const bool status = target == "Status Window";
        std::string line = p.hidden ? "/!.play" : "/!play";
        std::string sw;
        if (p.priority)
            sw += "p";
        switch (p.method) {
        case kMethodFile: sw += "f" + std::to_string(std::max(1, std::atoi(p.topic.c_str()))); break;
        case kMethodLine:
            sw += p.topic == text_load_string(4425) ? std::string("r")
                                                     : "l" + std::to_string(std::max(1, std::atoi(p.topic.c_str())));
            break;
        case kMethodClipboard: sw += "b"; break;
        default: sw += "t" + p.topic; break;
        }
        line += status ? " -s" + sw : " -" + sw;
        if (!status)
            line += " " + target;
        if (p.method != kMethodClipboard)
            line += " \"" + p.file + "\"";
        line += " " + std::to_string(p.delay);
        last_hidden = p.hidden;
        // The played file goes first, followed by the earlier entries without its duplicates
        // (compared regardless of case), up to 16 in all.
        if (p.method != kMethodClipboard) {
            // The path as it stands: a comma is part of a file name.
            std::vector<std::string> history{p.file};
            for (const std::string& f : read_numbered("playfile"))
                if (history.size() < 16 && !text_equal_nocase(f, history.front()))
                    history.push_back(f);
            write_numbered("playfile", history);
        }
        WindowRecord* st = conn_is_live(conn_) ? win_find_by_type(kWinStatus, conn_) : nullptr;
        // Guards the close() that follows in case the dialog no longer exists once the line has
        // run.
        QPointer<AddPlay> self(this);
        // The line runs as typed: the file name, the section and the target
        // are names as they stand, so a "$", a "%" or a " | " in one (a
        // section name read from the file, say) is neither evaluated nor
        // runs a command of its own.
        script_exec_line(st ? st->hwnd.get() : nullptr, line.c_str(), nullptr, 0, nullptr, nullptr, conn_);
        if (self)
            close();
    }

    void command(int id)
    {
        switch (id) {
        case kDeletePreset: delete_preset(); break;
        case kBrowse: browse(); break;
        case kCenter: play_center_open(conn_); break;
        case kPlay: play(); break;
        case kCancel: close(); break;
        default: break;
        }
    }

    Connection* conn_ = nullptr;
    std::vector<Preset> presets_;
    QComboBox* preset_ = nullptr;
    QComboBox* file_ = nullptr;
    QComboBox* method_ = nullptr;
    QComboBox* line_topic_ = nullptr;
    QComboBox* target_ = nullptr;
    QComboBox* delay_ = nullptr;
    QLabel* topic_label_ = nullptr;
    QPushButton* browse_ = nullptr;
    QCheckBox* priority_ = nullptr;
    QCheckBox* hidden_ = nullptr;
};

QPointer<AddPlay> add_play;

}  // namespace

// An open Add Play is reused and given the new connection. A new one is parented to the Play
// Center when that is the active window, otherwise to the frame.
void play_add_open(Connection* conn)
{
    if (!qApp)
        return;
    if (!conn_is_live(conn))
        conn = conn_current();
    if (!add_play) {
        QWidget* parent = center && center->isActiveWindow() ? static_cast<QWidget*>(center.data()) : win_frame_handle();
        add_play = new AddPlay(parent, conn);
    } else {
        add_play->set_conn(conn);
    }
    add_play->showNormal();
    add_play->raise();
    add_play->activateWindow();
}

// A connection that is not live is replaced by the current one; the dialog is built once and
// raised on later calls.
void play_center_open(Connection* conn)
{
    if (!qApp)
        return;
    if (!center)
        center = new PlayCenter(win_frame_handle() ? win_frame_handle() : QApplication::activeWindow());
    center->show_for(conn_is_live(conn) ? conn : conn_current());
    center->showNormal();
    center->raise();
    center->activateWindow();
}

// Does nothing while the Play Center is closed; a dead connection is passed as null, so the one
// already shown is kept.
void play_center_refresh(Connection* conn)
{
    if (center)
        center->show_for(conn_is_live(conn) ? conn : nullptr);
}

namespace {
int g_changed_listener = 0;
int g_asked_listener = 0;
}  // namespace

// Queue changes refresh an open Play Center, and requests for the play control open it.
void play_center_install()
{
    play_queue_changed.add_once(g_changed_listener, kPlayedCenter, play_center_refresh);
    play_control_asked.add_once(g_asked_listener, kPlayedCenter, play_center_open);
}
