#include "tools/channel_central_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/numbered_texts.h"
#include "core/options.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "irc/dispatch/modes.h"
#include "irc/link/send_queue.h"
#include "irc/lists/ban_lists.h"
#include "irc/numerics/isupport.h"
#include "model/connection.h"
#include "display/draw.h"
#include "model/window_record.h"
#include "platform/app_messages.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"
#include "tools/channel_central.h"

namespace {

// The dialog's own messages: show the list of the current kind.
constexpr int kShowListMessage = WM_APP + 68;

QString q(const std::string& s)
{
    return QString::fromUtf8(s.c_str());
}

// A list entry's mask as the channel's text shows it (a nick in Latin-5
// reads as letters); the entry keeps the mask's own bytes beside it, which
// Remove and Edit send back to the server.
constexpr int kMaskBytesRole = Qt::UserRole + 1;

std::string s_of(const QString& t)
{
    return to_utf8(t);
}

std::string mask_of(const QTreeWidgetItem* item)
{
    const QVariant bytes = item->data(0, kMaskBytesRole);
    if (bytes.isValid()) {
        const QByteArray b = bytes.toByteArray();
        return std::string(b.constData(), static_cast<std::size_t>(b.size()));
    }
    return s_of(item->text(0));
}

// The whole letters of the text that fit in `bytes` bytes of UTF-8.
QString cut_to_bytes(const QString& text, int bytes)
{
    QString kept;
    int used = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = static_cast<int>(text.mid(i, width).toUtf8().size());
        if (used + size > bytes) break;
        kept += text.mid(i, width);
        used += size;
        i += width - 1;
    }
    return kept;
}

// Text of a mask up to the first tab and the first blank.
std::string mask_word(const std::string& text)
{
    std::string m = text.substr(0, text.find('\t'));
    const std::size_t a = m.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    m.erase(0, a);
    return m.substr(0, m.find(' '));
}

class CentralDialog;
QPointer<CentralDialog> g_dialog;

// The entry editor: the mask, and for bans the minutes until the ban is
// lifted.
class CentralEditDialog : public QDialog {
public:
    CentralEditDialog(const std::string& channel, const std::string& mask, int kind, int minutes, QWidget* parent)
        : QDialog(parent)
    {
        setObjectName("channelCentralEdit");
        setWindowTitle(q(mask));
        auto* top = new QVBoxLayout(this);
        original_ = mask;
        channel_ = channel;
        original_shown_ = display_name_text(nullptr, mask);
        mask_ = new QLineEdit(original_shown_);
        mask_->setMaxLength(static_cast<int>(kLongText));
        dlg_set_item_id(mask_, kCentralEditMask);
        fit_mask_box();
        top->addWidget(mask_);
        auto* row = new QHBoxLayout;
        timed_ = new QCheckBox(QString::fromUtf8("Otomatik kaldır"));
        dlg_set_item_id(timed_, kCentralEditTimed);
        minutes_ = new QComboBox;
        minutes_->setEditable(true);
        dlg_set_item_id(minutes_, kCentralEditMinutes);
        for (int m = 1; m <= 10; ++m) minutes_->addItem(QString::number(m));
        for (int m = 15; m <= 60; m += 5) minutes_->addItem(QString::number(m));
        unit_ = new QLabel(QString::fromUtf8("dakika sonra"));
        dlg_set_item_id(unit_, 105);
        row->addWidget(timed_);
        row->addWidget(minutes_);
        row->addWidget(unit_);
        top->addLayout(row);
        if (kind != kCentralBans) {
            timed_->hide();
            minutes_->hide();
            unit_->hide();
        } else {
            timed_->setChecked(minutes > 0);
            minutes_->setEditText(QString::number(minutes));
            follow_timed();
        }
        connect(timed_, &QCheckBox::toggled, this, [this] { follow_timed(); });
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(QString::fromUtf8("Tamam"));
        auto* cancel = new QPushButton(QString::fromUtf8("İptal"));
        dlg_set_item_id(ok, 1);
        dlg_set_item_id(cancel, 2);
        ok->setDefault(true);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        top->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, [this] {
            // An empty mask, or one too long for any line to the server.
            const std::string typed = this->mask();
            if (typed.empty() || (!text_equal_nocase(typed, original_) &&
                                  !chan_central_mask_fits(channel_, typed))) {
                beep_error(0);
                return;
            }
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    // The mask typed; the entry's own bytes while its shown text is left as
    // it was, whole even where they hold a tab (a typed mask ends at one).
    std::string mask() const
    {
        return mask_->text() == original_shown_ ? original_ : mask_word(s_of(mask_->text()));
    }
    int minutes() const
    {
        if (!timed_->isChecked()) return 0;
        const int m = std::atoi(s_of(minutes_->currentText()).substr(0, 9).c_str());
        return m < 0 ? 0 : m;
    }

private:
    // The mask box is wide enough for the whole mask and a few letters more,
    // up to two thirds of the screen; a longer mask scrolls in it.
    void fit_mask_box()
    {
        const QFontMetrics fm(mask_->font());
        const int text = fm.horizontalAdvance(mask_->text()) + fm.horizontalAdvance(QString(4, QChar('x')));
        QStyleOptionFrame frame;
        frame.initFrom(mask_);
        frame.lineWidth = mask_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, mask_);
        const QMargins margins = mask_->textMargins();
        const QSize inner(text + 4 + margins.left() + margins.right(), fm.height());
        int width = mask_->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, inner, mask_).width();
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) width = std::min(width, screen->availableGeometry().width() * 2 / 3);
        mask_->setMinimumWidth(std::max(width, mask_->sizeHint().width()));
    }
    void follow_timed()
    {
        minutes_->setEnabled(timed_->isChecked());
        unit_->setEnabled(timed_->isChecked());
    }
    QLineEdit* mask_;
    std::string original_;
    std::string channel_;
    QString original_shown_;
    QCheckBox* timed_;
    QComboBox* minutes_;
    QLabel* unit_;
};

class CentralDialog : public QDialog {
public:
    CentralDialog(Connection* conn, WindowRecord* rec, QWidget* parent)
        : QDialog(parent), conn_(conn), window_(rec->hwnd.get()), channel_(rec->name)
    {
        setObjectName("channelCentral");
        setWindowTitle(q("Kanal Merkezi " + rec->name));
        help_topic_mark(this, 120);
        may_set_ = chan_central_may_set(rec, conn);
        auto* top = new QVBoxLayout(this);

        topic_ = new QComboBox;
        topic_->setEditable(true);
        topic_->setInsertPolicy(QComboBox::NoInsert);
        // The box keeps the dialog's width whatever the topics' lengths; a
        // long topic scrolls in it.
        topic_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        topic_->setMinimumContentsLength(40);
        dlg_set_item_id(topic_, kCentralTopic);
        const IrcConnState* st = irc_state(conn);
        const int topic_limit = st && st->topic_len > 0 ? st->topic_len : static_cast<int>(kLongText);
        topic_->lineEdit()->setMaxLength(topic_limit);
        // The server counts the topic in bytes, and its line has room for
        // so many: what the user types or pastes past them is cut back to
        // the whole letters that fit. Only the typed or pasted part is cut:
        // a letter typed into a full topic is refused, where the topic's
        // end went instead.
        {
            QLineEdit* edit = topic_->lineEdit();
            int bytes = static_cast<int>(chan_central_topic_room(rec->name, conn));
            if (st && st->topic_len > 0) bytes = std::min(bytes, st->topic_len);
            // The text the box held before the user's edit: the box tells
            // that the user edited it before it tells the change.
            auto shown = std::make_shared<QString>();
            connect(edit, &QLineEdit::textChanged, this, [edit, shown] { *shown = edit->text(); });
            connect(edit, &QLineEdit::textEdited, this, [edit, bytes, shown](const QString& text) {
                if (text.toUtf8().size() <= bytes) return;
                const QString before = *shown;
                int head = 0;
                while (head < before.size() && head < text.size() && before.at(head) == text.at(head)) ++head;
                int tail = 0;
                while (tail < before.size() - head && tail < text.size() - head &&
                       before.at(before.size() - 1 - tail) == text.at(text.size() - 1 - tail))
                    ++tail;
                // A surrogate pair is not parted at either end of the insert.
                if (head > 0 && head < text.size() && text.at(head).isLowSurrogate()) --head;
                if (tail > 0 && tail < text.size() - head && text.at(text.size() - tail).isLowSurrogate()) --tail;
                const QString left = text.left(head), right = text.right(tail);
                const QString inserted = text.mid(head, text.size() - head - tail);
                const int room = bytes - static_cast<int>(left.toUtf8().size() + right.toUtf8().size());
                if (room < 0) {
                    // The rest alone is too long (a topic the server sent
                    // longer): its end is cut.
                    const QString kept = cut_to_bytes(text, bytes);
                    const int caret = std::min(edit->cursorPosition(), static_cast<int>(kept.size()));
                    edit->setText(kept);
                    edit->setCursorPosition(caret);
                    return;
                }
                const QString fits = cut_to_bytes(inserted, room);
                edit->setText(left + fits + right);
                edit->setCursorPosition(static_cast<int>(left.size() + fits.size()));
            });
        }
        // The topics seen in the channel, newest first; the current one as text.
        // Shown as the channel's text shows them (a Latin-5 topic as letters).
        for (const StringNode* n = rec->topic_history; n; n = n->next)
            topic_->addItem(display_name_text(rec, n->text));
        if (topic_->count() == 0 && !rec->topic.empty()) topic_->addItem(display_name_text(rec, rec->topic));
        topic_->setCurrentIndex(topic_->count() ? 0 : -1);
        topic_->setEditText(display_name_text(rec, rec->topic));
        top->addWidget(new QLabel(QString::fromUtf8("Konu:")));
        top->addWidget(topic_);

        auto* modes = new QGridLayout;
        auto box = [this, modes](int id, const char* text, int row, int col) {
            auto* b = new QCheckBox(QString::fromUtf8(text));
            dlg_set_item_id(b, id);
            modes->addWidget(b, row, col);
            boxes_.push_back(b);
            return b;
        };
        t_ = box(kCentralTopicLock, "Sadece operatörler konuyu değiştirebilir (+t)", 0, 0);
        n_ = box(kCentralNoExternal, "Dışarıdan mesaj yok (+n)", 1, 0);
        i_ = box(kCentralInvite, "Sadece davetliler (+i)", 2, 0);
        m_ = box(kCentralModerated, "Moderasyonlu (+m)", 3, 0);
        p_ = box(kCentralPrivate, "Özel (+p)", 0, 1);
        s_ = box(kCentralSecret, "Gizli (+s)", 1, 1);
        key_on_ = box(kCentralKeyOn, "Anahtar (+k)", 2, 1);
        limit_on_ = box(kCentralLimitOn, "Kullanıcı sınırı (+l)", 3, 1);
        key_ = new QLineEdit;
        key_->setMaxLength(static_cast<int>(kShortText));
        dlg_set_item_id(key_, kCentralKey);
        limit_ = new QLineEdit;
        limit_->setMaxLength(9);
        // Digits alone: a thousands dot or comma typed the Turkish way is
        // no end of the number.
        limit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), limit_));
        dlg_set_item_id(limit_, kCentralLimit);
        modes->addWidget(key_, 2, 2);
        modes->addWidget(limit_, 3, 2);
        top->addLayout(modes);

        label_ = new QLabel;
        dlg_set_item_id(label_, kCentralLabel);
        top->addWidget(label_);
        list_ = new QTreeWidget;
        dlg_set_item_id(list_, kCentralList);
        list_->setColumnCount(2);
        list_->setHeaderHidden(true);
        list_->setRootIsDecorated(false);
        list_->setUniformRowHeights(true);
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list_->header()->setSectionResizeMode(QHeaderView::Interactive);
        list_->header()->setStretchLastSection(false);
        list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        list_->viewport()->installEventFilter(this);
        top->addWidget(list_, 1);

        auto* row = new QHBoxLayout;
        auto button = [row](int id, const char* text) {
            auto* b = new QPushButton(QString::fromUtf8(text));
            dlg_set_item_id(b, id);
            row->addWidget(b);
            return b;
        };
        bans_ = button(kCentralBansButton, "Yasaklar");
        excepts_ = button(kCentralExceptsButton, "İstisnalar");
        invites_ = button(kCentralInvitesButton, "Davetler");
        row->addStretch();
        remove_ = button(kCentralRemove, "Kaldır");
        edit_ = button(kCentralEdit, "Düzenle");
        top->addLayout(row);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(QString::fromUtf8("Tamam"));
        auto* cancel = new QPushButton(QString::fromUtf8("İptal"));
        dlg_set_item_id(ok, 1);
        dlg_set_item_id(cancel, 2);
        ok->setDefault(true);
        auto* help = new QPushButton(QString::fromUtf8("Yardım"));
        dlg_set_item_id(help, 9);
        help->setAutoDefault(false);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        buttons->addWidget(help);
        top->addLayout(buttons);
        // The dialog keeps the size its controls ask for: it is not
        // resized, and its frame shows no resize border along its bottom.
        top->setSizeConstraint(QLayout::SetFixedSize);
        connect(help, &QPushButton::clicked, this, [] { help_open(std::string(), std::string(), 120); });

        connect(bans_, &QPushButton::clicked, this, [this] { list_button(kCentralBans); });
        connect(excepts_, &QPushButton::clicked, this, [this] { list_button(kCentralExcepts); });
        connect(invites_, &QPushButton::clicked, this, [this] { list_button(kCentralInvites); });
        connect(remove_, &QPushButton::clicked, this, [this] { chan_central_remove(); });
        connect(edit_, &QPushButton::clicked, this, [this] { edit_entry(); });
        connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { chan_central_enable_list_buttons(); });
        connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (edit_->isEnabled()) edit_entry();
        });
        connect(topic_, &QComboBox::editTextChanged, this, [this] { topic_changed_ = true; });
        connect(key_, &QLineEdit::textEdited, this, [this] { key_edited_ = true; });
        connect(ok, &QPushButton::clicked, this, [this] { press_ok(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

        show_modes(rec);
        shown_letters_ = chan_central_mode_letters(rec);
        shown_limit_ = s_of(limit_->text());
        shown_topic_ = !rec->topic.empty();
        topic_changed_ = false;
        chan_central_set_kind(conn, kCentralBans);
        label_->setText(q(text_load_string(1206)));
        chan_central_fill_list();
    }

    // The channel window while it and the connection are live.
    WindowRecord* live() const
    {
        if (!conn_is_live(conn_)) return nullptr;
        WindowRecord* rec = win_record_of(window_.data());
        return rec && win_is_record(rec) && rec->type == kWinChannel && rec->conn == conn_ ? rec : nullptr;
    }
    Connection* connection() const { return conn_is_live(conn_) ? conn_ : nullptr; }
    QWidget* bound_window() const { return window_.data(); }

    // A stale connection or window closes the dialog with the error sound.
    WindowRecord* live_or_close()
    {
        WindowRecord* rec = live();
        if (!rec) {
            beep_error(0);
            reject();
        }
        return rec;
    }

protected:
    // The list's width is known once the dialog is laid out.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (list_ && watched == list_->viewport() && e->type() == QEvent::Resize) fit_rest_column();
        return QDialog::eventFilter(watched, e);
    }

    bool event(QEvent* e) override
    {
        const AppMessageHandler handler = [this](int message, uintptr_t, intptr_t lparam) -> intptr_t {
            if (message == kShowListMessage && reinterpret_cast<Connection*>(lparam) == conn_) show_list();
            return 0;
        };
        if (app_message_event(e, &handler)) return true;
        return QDialog::event(e);
    }

private:
    // The mode letters, the key and the limit of the channel as the boxes.
    void show_modes(WindowRecord* rec)
    {
        const std::string letters = chan_central_mode_letters(rec);
        auto has = [&letters](char c) { return letters.find(c) != std::string::npos; };
        if (!may_set_) {
            remove_->setEnabled(false);
            edit_->setEnabled(false);
            key_->setReadOnly(true);
            limit_->setReadOnly(true);
            for (QCheckBox* b : boxes_) b->setEnabled(false);
        }
        t_->setChecked(has('t'));
        if (has('t') && !may_set_) topic_->lineEdit()->setReadOnly(true);
        n_->setChecked(has('n'));
        if (has('k')) {
            key_on_->setChecked(true);
            const bool hidden = opt(OPT_HIDE_CHANNEL_KEY) || rec->chan_key.empty() ||
                                rec->chan_modes.find(rec->chan_key) == std::string::npos;
            key_->setText(hidden ? QString(static_cast<int>(rec->chan_key.size()), QChar('*')) : q(rec->chan_key));
        }
        if (has('l')) {
            limit_on_->setChecked(true);
            limit_->setText(QString::number(chan_mode_limit(rec)));
        }
        i_->setChecked(has('i'));
        m_->setChecked(has('m'));
        p_->setChecked(has('p'));
        s_->setChecked(has('s'));
    }

    void list_buttons_by_support()
    {
        const IrcConnState* st = irc_state(connection());
        bans_->setEnabled(true);
        excepts_->setEnabled(st && st->has_excepts);
        invites_->setEnabled(st && st->has_invex);
    }

    void chan_central_enable_list_buttons()
    {
        const int selected = static_cast<int>(list_->selectedItems().size());
        remove_->setEnabled(selected >= 1 && may_set_);
        edit_->setEnabled(selected == 1 && may_set_);
    }

    // The connection's list into the list box; the list is freed after.
    void chan_central_fill_list()
    {
        list_->clear();
        list_buttons_by_support();
        Connection* conn = connection();
        if (!conn) return;
        const int kind = chan_central_kind(conn);
        WindowRecord* shown_by = win_find_by_name(channel_, conn);
        QList<QTreeWidgetItem*> items;
        // The setter column stands 14 pixels past the widest mask.
        const QFontMetrics fm = list_->fontMetrics();
        int widest = 0;
        widest_rest_ = 0;
        for (const StringNode* n = conn->pending_replies; n; n = n->next) {
            const std::string text = chan_central_line_text(n->text, kind, channel_, conn);
            const std::size_t tab = chan_list_mask_end(text);
            auto* item = new QTreeWidgetItem;
            const std::string mask_bytes = text.substr(0, tab);
            const QString mask = display_name_text(shown_by, mask_bytes);
            widest = std::max(widest, fm.horizontalAdvance(mask));
            item->setText(0, mask);
            item->setData(0, kMaskBytesRole, QByteArray(mask_bytes.data(), static_cast<qsizetype>(mask_bytes.size())));
            if (tab != std::string::npos) {
                item->setText(1, display_name_text(shown_by, text.substr(tab + 1)));
                widest_rest_ = std::max(widest_rest_, fm.horizontalAdvance(item->text(1)));
            }
            items.push_back(item);
        }
        list_->addTopLevelItems(items);
        list_->setColumnWidth(0, widest + 14);
        fit_rest_column();
        strlist_free(&conn->pending_replies);
        chan_central_enable_list_buttons();
    }

    // The setter and date column holds its widest text whole, so that a
    // long one scrolls the list sideways instead of being cut; a short one
    // still reaches the list's right edge.
    void fit_rest_column()
    {
        const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
        const int room = list_->viewport()->width() - list_->columnWidth(0);
        list_->setColumnWidth(1, std::max(widest_rest_ + margins + 4, room));
    }

    // The requested list has ended (or was complete): label, list, focus.
    void show_list()
    {
        WindowRecord* rec = live_or_close();
        if (!rec) return;
        const int kind = chan_central_kind(conn_);
        chan_central_take_list(conn_, rec, kind);
        label_->setText(q(text_load_string(1206 + kind)));
        chan_central_fill_list();
        (kind == kCentralBans ? bans_ : kind == kCentralExcepts ? excepts_ : invites_)->setFocus();
    }

    void chan_central_request_lists()
    {
        bans_->setEnabled(false);
        excepts_->setEnabled(false);
        invites_->setEnabled(false);
        // What the list shows is not the list asked for (or no longer what
        // the server holds): until the reply fills it, nothing in it can be
        // removed or edited as an entry of the kind now asked for.
        list_->clear();
        chan_central_enable_list_buttons();
        if (!chan_central_send_request(conn_)) {
            beep_error(0);
            reject();
        }
    }

    void list_button(int kind)
    {
        WindowRecord* rec = live_or_close();
        if (!rec) return;
        chan_central_set_kind(conn_, kind);
        if (chan_list_state(rec, kind) == 2)
            post_app_message_to(this, kShowListMessage, 0, reinterpret_cast<intptr_t>(conn_));
        else
            chan_central_request_lists();
    }

    // The masks of the selected rows, in list order.
    std::vector<std::string> selected_masks() const
    {
        std::vector<std::string> masks;
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list_->topLevelItem(i);
            if (item->isSelected()) masks.push_back(mask_of(item));
        }
        return masks;
    }

    // Whether the user may still change the list: a rank lost while the
    // dialog is open (deopped by another) ends Remove and Edit with the
    // error sound and leaves them off. The server would refuse the line,
    // and its refusal would be taken for the answer to the list asked for
    // after it, so that the list's reply went to the status window.
    bool still_may_set(WindowRecord* rec)
    {
        if (may_set_ && chan_central_may_set(rec, conn_)) return true;
        if (may_set_) {
            may_set_ = 0;
            chan_central_enable_list_buttons();
        }
        beep_error(0);
        return false;
    }

    void chan_central_remove()
    {
        WindowRecord* rec = live_or_close();
        if (!rec || !may_set_ || list_->topLevelItemCount() == 0 || !still_may_set(rec)) return;
        const std::vector<std::string> lines = chan_central_remove_lines(
            rec->name, chan_central_kind(conn_), selected_masks(), chan_central_modes_per_line(conn_));
        for (const std::string& line : lines) irc_send_line(line, 0, conn_);
        if (!lines.empty() && live()) chan_central_request_lists();
    }

    void edit_entry()
    {
        WindowRecord* rec = live_or_close();
        if (!rec || !may_set_ || !still_may_set(rec)) return;
        QTreeWidgetItem* item = list_->currentItem();
        if (!item || !item->isSelected()) return;
        const int kind = chan_central_kind(conn_);
        const std::string old_mask = mask_of(item);
        const int left = kind == kCentralBans ? chan_timed_ban_find(rec->name, old_mask, conn_) : 0;
        const int old_minutes = left > 0 ? left / 60 + 1 : 0;
        CentralEditDialog editor(rec->name, old_mask, kind, old_minutes, this);
        if (editor.exec() != QDialog::Accepted) return;
        rec = live_or_close();
        if (!rec) return;
        const std::string new_mask = editor.mask();
        const int new_minutes = kind == kCentralBans ? editor.minutes() : 0;
        const bool mask_changed = !text_equal_nocase(old_mask, new_mask);
        if (!mask_changed && new_minutes == old_minutes) return;
        delete item;
        const std::vector<std::string> lines =
            chan_central_edit_lines(rec->name, kind, old_mask, new_mask, old_minutes, new_minutes, conn_);
        for (const std::string& line : lines) irc_send_line(line, 0, conn_);
        if (!lines.empty()) {
            if (live()) chan_central_request_lists();
        } else if (kind == kCentralBans) {
            list_button(kCentralBans);
        }
    }

    void press_ok()
    {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        if (WindowRecord* rec = live()) {
            ChanCentralForm form;
            form.topic = s_of(topic_->currentText());
            form.topic_changed = topic_changed_;
            form.t = t_->isChecked();
            form.n = n_->isChecked();
            form.i = i_->isChecked();
            form.m = m_->isChecked();
            form.p = p_->isChecked();
            form.s = s_->isChecked();
            form.key_on = key_on_->isChecked();
            form.key = s_of(key_->text());
            form.key_edited = key_edited_;
            form.limit_on = limit_on_->isChecked();
            form.limit = s_of(limit_->text());
            form.shown = true;
            form.shown_letters = shown_letters_;
            form.shown_limit = shown_limit_;
            form.shown_topic = shown_topic_;
            for (const std::string& line : chan_central_ok_lines(rec, form, may_set_, conn_))
                irc_send_line(line, 0, conn_);
        }
        QApplication::restoreOverrideCursor();
        accept();
    }

    Connection* conn_;
    QPointer<QWidget> window_;
    std::string channel_;
    int may_set_ = 0;
    bool topic_changed_ = false;
    bool key_edited_ = false;
    std::string shown_letters_, shown_limit_;
    bool shown_topic_ = false;
    QComboBox* topic_ = nullptr;
    QCheckBox *t_ = nullptr, *n_ = nullptr, *i_ = nullptr, *m_ = nullptr, *p_ = nullptr, *s_ = nullptr;
    QCheckBox *key_on_ = nullptr, *limit_on_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    QLineEdit *key_ = nullptr, *limit_ = nullptr;
    QLabel* label_ = nullptr;
    QTreeWidget* list_ = nullptr;
    int widest_rest_ = 0;
    QPushButton *bans_ = nullptr, *excepts_ = nullptr, *invites_ = nullptr, *remove_ = nullptr, *edit_ = nullptr;
};

}  // namespace

void chan_central_open(Connection* conn)
{
    if (g_dialog || !conn_is_live(conn)) return;
    conn->pending_countdown = 0;
    if (WindowRecord* rec = chan_central_window(conn); rec && conn_is_connected(conn)) {
        // A list taken at the request (a complete stored one) is shown; else
        // the window's list that the reply has just filled.
        if (!conn->pending_replies) chan_central_take_list(conn, rec, kCentralBans);
        QWidget* active = QApplication::activeWindow();
        CentralDialog d(conn, rec, active);
        g_dialog = &d;
        d.exec();
        g_dialog = nullptr;
    }
    chan_central_clear(conn);
}

QObject* chan_central_dialog_object()
{
    return g_dialog.data();
}

int chan_central_raise()
{
    if (!g_dialog) return 0;
    g_dialog->raise();
    g_dialog->activateWindow();
    return 1;
}

void chan_central_window_closing(WindowRecord* rec)
{
    if (!g_dialog || !rec || g_dialog->bound_window() != rec->hwnd.get()) return;
    beep_error(0);
    g_dialog->reject();
}
