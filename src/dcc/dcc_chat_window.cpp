// The chat dialogs: the question for a chat offer that waits for the user
// (accept, decline, or reject and ignore) and the chat-nick dialog of the
// menu command 152, which starts a chat with the nick typed or chosen.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/file_dialogs.h"
#include "app/locks.h"
#include "app/frame_menu.h"
#include "app/startup.h"
#include "app/window_open.h"
#include <QMainWindow>
#include "core/options.h"
#include "display/second_tick.h"
#include "dcc/dcc_chat.h"
#include "dcc/dcc_dialogs.h"
#include "dcc/dcc_offers.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"

#include <algorithm>
#include <vector>

namespace {

int waiting_id = 0;
int tick_id = 0;
QPointer<QDialog> nick_dialog;

// The open chat questions and the seconds each has left; one that runs out
// closes as declined.
struct OpenQuestion {
    QPointer<QDialog> box;
    int seconds = 0;
    int id = 0;  // the offer it asks about
};
std::vector<OpenQuestion> questions;

// Closes the questions whose offer is gone (an ignore of its user took it
// away), marked answered so that their close declines nothing.
void close_gone_questions()
{
    std::vector<QPointer<QDialog>> gone;
    for (const OpenQuestion& q : questions)
        if (q.box && q.box->isVisible() && !dccchat_pending(q.id))
            gone.push_back(q.box);
    for (const QPointer<QDialog>& box : gone)
        if (box) {
            box->setProperty("answered", true);
            box->close();
        }
}

void questions_tick()
{
    close_gone_questions();
    std::vector<QPointer<QDialog>> due;
    for (auto q = questions.begin(); q != questions.end();) {
        if (!q->box || !q->box->isVisible()) {
            q = questions.erase(q);
            continue;
        }
        if (--q->seconds <= 0) {
            due.push_back(q->box);
            q = questions.erase(q);
            continue;
        }
        ++q;
    }
    // Closed after the walk: a close answers the offer, which may ask anew.
    for (const QPointer<QDialog>& box : due)
        if (box)
            box->close();
}

QWidget* owner()
{
    QWidget* w = frame_window;
    return w;
}

// Answers: 1 accept, 0 decline, 2 reject and ignore.
void ask(int id)
{
    DccChatPending* p = dccchat_pending(id);
    if (!p)
        return;
    auto* box = new QDialog(owner());
    box->setObjectName(kDccChatAcceptDialogName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle("DCC Chat");
    auto* layout = new QVBoxLayout(box);
    // One size, that of its controls: no resize border along the bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // An old client's Latin-5 nick or address reads as its lines do.
    layout->addWidget(new QLabel(QString::fromStdString(dcc_peer_text(
                                     p->conn, p->nick,
                                     p->nick + " (" + (p->address.empty() ? p->offer.ip : p->address) + ")")),
                                 box));
    auto* quiet = new QCheckBox("Pencereyi &etkinleştirme", box);
    quiet->setObjectName("no_activate");
    layout->addWidget(quiet);
    auto* buttons = new QDialogButtonBox(box);
    QPushButton* yes = buttons->addButton("&Kabul", QDialogButtonBox::YesRole);
    QPushButton* no = buttons->addButton("&Reddet", QDialogButtonBox::RejectRole);
    QPushButton* ignore = buttons->addButton("&Yoksay", QDialogButtonBox::DestructiveRole);
    yes->setObjectName("accept");
    no->setObjectName("decline");
    ignore->setObjectName("ignore");
    layout->addWidget(buttons);
    // The question comes up unasked, maybe while the user types in an
    // editbox: the keys that follow answer nothing. No button is the default
    // or becomes it (a button box makes its first accept-role button the
    // default when shown, hence the yes role) and the box itself takes the
    // first keys; Tab or a click reaches a button.
    for (QPushButton* b : {yes, no, ignore}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    box->setFocusPolicy(Qt::StrongFocus);
    box->setFocus();
    // Closing the box rejects it, which declines: a button answers first and
    // marks the box so that its own close does not answer again.
    auto answer = [box, quiet, id](int how) {
        box->setProperty("answered", true);
        // An accepted chat's window opens without activation when asked.
        win_next_open_inactive = how == 1 && quiet->isChecked() ? 1 : 0;
        dccchat_answer(id, how);
        win_next_open_inactive = 0;
        box->close();
        close_gone_questions();
    };
    QObject::connect(yes, &QPushButton::clicked, box, [answer] { answer(1); });
    QObject::connect(no, &QPushButton::clicked, box, [answer] { answer(0); });
    QObject::connect(ignore, &QPushButton::clicked, box, [answer] { answer(2); });
    QObject::connect(box, &QDialog::rejected, box, [box, id] {
        if (!box->property("answered").toBool())
            dccchat_answer(id, 0);
    });
    questions.push_back({box, dcc_question_seconds(), id});
    box->show();
}

// Menu 152: the chat-nick dialog, one at a time. The combo lists the recent
// nicks and shows the newest; Delete takes the chosen entry out of the list
// and OK keeps the list as it stands, with the chosen nick first.
int menu_chat(int, intptr_t)
{
    if (nick_dialog) {
        nick_dialog->raise();
        return 0;
    }
    QWidget* active = win_active.get();
    WindowRecord* rec = active ? win_record_of(active) : nullptr;
    Connection* conn = rec && conn_is_live(rec->conn) ? rec->conn : conn_list;
    // Locked chats are refused as the start refuses them, before the dialog.
    if (lock_options.flags & kLockDccChat) {
        DccChatStart refused;
        refused.window = rec ? active : nullptr;
        refused.conn = conn;
        dccchat_start(refused);
        return 0;
    }
    auto* dialog = new QDialog(owner());
    nick_dialog = dialog;
    dialog->setObjectName(kDccChatNickDialogName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("DCC Chat");
    auto* layout = new QVBoxLayout(dialog);
    // One size, that of its controls: no resize border along the bottom.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QLabel("Nick:", dialog));
    auto* row = new QHBoxLayout;
    auto* nicks = new QComboBox(dialog);
    nicks->setObjectName("nick");
    nicks->setEditable(true);
    nicks->setInsertPolicy(QComboBox::NoInsert);
    // Room for a nick as long as servers allow, whatever the list holds.
    nicks->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    nicks->setMinimumContentsLength(32);
    for (const std::string& n : dcc_recent_nicks())
        nicks->addItem(QString::fromStdString(n));
    nicks->setCurrentIndex(nicks->count() ? 0 : -1);
    row->addWidget(nicks, 1);
    auto* remove = new QPushButton("&Sil", dialog);
    remove->setObjectName("delete");
    remove->setAutoDefault(false);
    row->addWidget(remove);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    QObject::connect(remove, &QPushButton::clicked, dialog, [nicks] {
        // The entry shown in the box (typed or chosen).
        const int at = nicks->findText(nicks->currentText().trimmed(), Qt::MatchFixedString);
        if (at < 0) {
            beep_error(0);
            return;
        }
        nicks->removeItem(at);
        nicks->setCurrentIndex(nicks->count() ? std::min(at, nicks->count() - 1) : -1);
        if (!nicks->count())
            nicks->setEditText(QString());
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, nicks, conn] {
        const std::string nick = nicks->currentText().trimmed().toStdString();
        std::vector<std::string> listed;
        for (int i = 0; i < nicks->count(); ++i)
            listed.push_back(nicks->itemText(i).toStdString());
        dialog->accept();
        dccnicks_save(nick, listed);
        if (nick.empty() || !conn_is_live(conn))
            return;
        DccChatStart st;
        st.conn = conn;
        st.nick = nick;
        st.no_prompt = true;
        st.passive = opt(OPT_DCC_PASSIVE) != 0;
        dccchat_start(st);
    });
    dialog->show();
    return 1;
}

}  // namespace

void dcc_chat_window_install()
{
    dcc_chat_waiting.add_once(waiting_id, kChatWaitingDialog, ask);
    tick_second.add_once(tick_id, kTickDccChatQuestions, questions_tick);
    frame_menu_command_register(152, menu_chat);
}

void dcc_chat_window_uninstall()
{
    dcc_chat_waiting.drop(waiting_id);
    tick_second.drop(tick_id);
    questions.clear();
    frame_menu_command_register(152, nullptr);
}
