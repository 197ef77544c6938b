#include "app/input_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/caption_fit.h"
#include "app/dispatch.h"
#include "app/window_facts.h"
#include "model/window_record.h"
#include "display/draw.h"
#include "display/window_queries.h"
#include "core/numbered_texts.h"

namespace {

QPointer<QDialog> current_dialog;

// A question's own texts as the window it is asked from reads its lines: a
// peer's Latin-5 nick in it by its letters, among the UTF-8 words.
QString shown_text(const InputDialogParams& p, const std::string& text)
{
    WindowRecord* rec = p.owner ? win_record_of(p.owner) : nullptr;
    return display_name_text(rec, text);
}

QString text_of(int id, const char* fallback)
{
    const char* t = text_load_string(id);
    return QString::fromUtf8(t && *t ? t : fallback);
}

QStyle::StandardPixmap icon_of(int flags, bool* has_icon)
{
    *has_icon = true;
    if (flags & kInputInfoIcon)
        return QStyle::SP_MessageBoxInformation;
    if (flags & kInputQuestionIcon)
        return QStyle::SP_MessageBoxQuestion;
    if (flags & kInputWarningIcon)
        return QStyle::SP_MessageBoxWarning;
    if (flags & kInputErrorIcon)
        return QStyle::SP_MessageBoxCritical;
    if (flags & (kInputOwnIcon | kInputShellIcon))
        return QStyle::SP_MessageBoxQuestion;
    *has_icon = false;
    return QStyle::SP_MessageBoxQuestion;
}

// The window the dialog is centred over: the active child window for
// placement 1, else the owner; the main window when neither is shown.
QWidget* reference_of(const InputDialogParams& p)
{
    QWidget* ref = p.placement == 1 ? win_last_active_child() : p.owner;
    if (ref)
        ref = ref->window();
    if (!ref || !ref->isVisible() || ref->isMinimized())
        ref = win_frame_handle();
    if (ref && (!ref->isVisible() || ref->isMinimized()))
        ref = nullptr;
    return ref;
}

// The room a dialog has: the work area of the screen it opens on, less a
// margin of 2 pixels on every side.
QRect work_area_of(const QWidget* ref)
{
    QScreen* screen = ref ? ref->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    return work.adjusted(2, 2, -2, -2);
}

// Brings a shown dialog whose frame runs past the work area back inside
// it: narrower by what its frame takes, then moved.
void keep_inside(QDialog& dialog, const QRect& work)
{
    QRect frame = dialog.frameGeometry();
    if (frame.width() > work.width()) {
        dialog.setFixedWidth(std::max(1, dialog.width() - (frame.width() - work.width())));
        frame.setWidth(work.width());
    }
    const QPoint at = dlg_point_inside(frame, work);
    if (at != frame.topLeft())
        dialog.move(at);
}

// The typed text, at most 1,024 letters, never cut inside one.
std::string answer_of(const QString& text)
{
    qsizetype end = 0;
    for (int letters = 0; end < text.size() && letters < 1024; ++letters)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end).toStdString();
}

} // namespace

QWidget* input_dialog_active_owner()
{
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    if (active == win_frame_handle() || dispatch_modeless_kind(active) == MODELESS_SCRIPT_DIALOG)
        return active;
    for (WindowRecord* rec = win_list; rec; rec = rec->next)
        if (rec->hwnd.get() && rec->hwnd.get()->window() == active)
            return active;
    return nullptr;
}

int input_dialog_exec(InputDialogParams& p)
{
    if (current_dialog)
        return -1;   // one question at a time
    // On the heap: a script may close the owning window while the question
    // is open, which takes the dialog with it; the question then reads as
    // cancelled.
    QPointer<QDialog> alive = new QDialog(p.owner ? p.owner->window() : nullptr);
    QDialog& dialog = *alive;
    QWidget* const ref = reference_of(p);
    const QRect work = work_area_of(ref ? ref : p.owner);
    dialog.setObjectName("input_dialog");
    dialog.setWindowTitle(p.title.empty() ? QString::fromUtf8("Istek Girişi") : shown_text(p, p.title));
    dialog.setModal(true);

    auto* outer = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout();
    bool has_icon = false;
    const QStyle::StandardPixmap sp = icon_of(p.flags, &has_icon);
    if (has_icon) {
        auto* icon = new QLabel(&dialog);
        icon->setObjectName("icon");
        icon->setPixmap(dialog.style()->standardIcon(sp).pixmap(32, 32));
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout();
    auto* prompt = new QLabel(shown_text(p, p.prompt), &dialog);
    prompt->setObjectName("prompt");
    prompt->setTextFormat(Qt::PlainText);
    // A long prompt breaks into lines two thirds of the screen wide, and one
    // taller than half the screen scrolls: the buttons stay on the screen.
    // The text stays as given; only a word wider than the line itself is
    // broken where it reaches the edge.
    const int prompt_width = work.width() * 2 / 3;
    if (prompt->sizeHint().width() > prompt_width) {
        const QFontMetrics fm = prompt->fontMetrics();
        const QStringList words = prompt->text().split(QRegularExpression(QStringLiteral("\\s")));
        if (std::any_of(words.begin(), words.end(),
                        [&](const QString& w) { return fm.horizontalAdvance(w) > prompt_width; }))
            prompt->setText(dlg_wrap_text(prompt->text(), fm, prompt_width));
        prompt->setWordWrap(true);
        prompt->setFixedWidth(prompt_width);
        prompt->setFixedHeight(prompt->heightForWidth(prompt_width));
    }
    if (prompt->sizeHint().height() > work.height() / 2) {
        auto* scroll = new QScrollArea(&dialog);
        scroll->setObjectName("prompt_scroll");
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(prompt);
        prompt->resize(prompt->sizeHint());
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        scroll->setFixedSize(prompt->sizeHint().width() + bar, work.height() / 2);
        column->addWidget(scroll);
    } else {
        column->addWidget(prompt);
    }

    const bool list = (p.flags & kInputList) != 0;
    const bool edit = !list && (p.flags & (kInputEdit | kInputPassword)) != 0;
    QLineEdit* line = nullptr;
    QComboBox* combo = nullptr;
    if (list) {
        combo = new QComboBox(&dialog);
        combo->setObjectName("list");
        combo->setEditable(true);
        // What is typed stays as typed, and Return confirms at once (a
        // selected text would otherwise be taken as a completion first).
        combo->setCompleter(nullptr);
        for (const std::string& item : p.items)
            combo->addItem(QString::fromUtf8(item.c_str()));
        const int at = combo->findText(QString::fromUtf8(p.default_text.c_str()));
        if (at >= 0)
            combo->setCurrentIndex(at);
        else
            combo->setEditText(QString::fromUtf8(p.default_text.c_str()));
        column->addWidget(combo);
    } else if (edit) {
        line = new QLineEdit(QString::fromUtf8(p.default_text.c_str()), &dialog);
        line->setObjectName("edit");
        line->setMaxLength(1024);
        if (p.flags & kInputPassword)
            line->setEchoMode(QLineEdit::Password);
        column->addWidget(line);
    }
    row->addLayout(column, 1);
    outer->addLayout(row);

    // The buttons: the result each gives back.
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto add_button = [&](const char* name, const QString& text, int result, bool is_default) {
        auto* b = new QPushButton(text, &dialog);
        b->setObjectName(name);
        b->setDefault(is_default);
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result + 10); });
        buttons->addWidget(b);
    };
    const QString cancel = QString::fromUtf8("İptal");
    if (p.flags & kInputYesNoCancel) {
        add_button("yes", text_of(1901, "&Evet"), 1, true);
        add_button("no", text_of(1902, "&Hayır"), 2, false);
        add_button("cancel", cancel, 0, false);
    } else if (p.flags & kInputYesNo) {
        add_button("yes", text_of(1901, "&Evet"), 1, true);
        add_button("no", text_of(1902, "&Hayır"), 0, false);
    } else if (p.flags & kInputRetry) {
        add_button("retry", text_of(1917, "&Tekrar"), 1, true);
        add_button("cancel", cancel, 0, false);
    } else if (p.flags & kInputOkOnly) {
        add_button("ok", QString::fromUtf8("Tamam"), 1, true);
    } else {
        add_button("ok", QString::fromUtf8("Tamam"), 1, true);
        add_button("cancel", cancel, 0, false);
    }
    if (!(p.flags & kInputRightButtons))
        buttons->addStretch(1);
    outer->addLayout(buttons);

    dlg_fix_size_for_caption(dialog);
    if (dialog.width() > work.width())   // a caption longer than the screen
        dialog.setFixedWidth(work.width());
    if (ref) {
        // Centred over the reference, kept inside the work area; the frame
        // is not there before the dialog shows: it is taken as the
        // reference's, which the same window manager draws.
        const QSize frame = ref->frameGeometry().size() - ref->size();
        QRect r(QPoint(0, 0), dialog.size() + frame);
        r.moveCenter(ref->frameGeometry().center());
        dialog.move(dlg_point_inside(r, work));
    }
    if (p.flags & kInputPlaySound)
        QApplication::beep();

    // The count-down: one tick a second; the last one closes as Cancel.
    QTimer countdown;
    if (p.timeout > 0) {
        countdown.setInterval(1000);
        QObject::connect(&countdown, &QTimer::timeout, &dialog, [&] {
            if (--p.timeout <= 0) {
                p.timeout = -1;
                countdown.stop();
                dialog.done(10);
            }
        });
        countdown.start();
    }
    if (line)
        line->setFocus();
    else if (combo)
        combo->setFocus();
    if (p.flags & kInputForeground) {
        dialog.raise();
        dialog.activateWindow();
    }

    // The frame is known once the dialog shows: then it is kept inside.
    QTimer::singleShot(0, &dialog, [&dialog, work] { keep_inside(dialog, work); });
    current_dialog = &dialog;
    const int code = dialog.exec();
    current_dialog = nullptr;
    countdown.stop();
    if (!alive)
        return 0;   // gone with its owner
    // The close box rejects: Cancel.
    const int result = code >= 10 ? code - 10 : 0;
    if (result == 1) {
        if (line)
            p.answer = answer_of(line->text());
        else if (combo)
            p.answer = answer_of(combo->currentText());
    }
    delete alive.data();
    return result;
}

int input_dialog_run(QWidget* owner, const std::string& title, const std::string& prompt, std::string* answer,
                     int type, int kind, int foreground, int placement, int right_buttons, int play_sound)
{
    InputDialogParams p;
    p.owner = owner;
    p.title = title;
    p.prompt = prompt;
    p.placement = placement;
    switch (type) {
    case 3: p.flags |= kInputOkOnly; break;
    case 4: p.flags |= kInputYesNo; break;
    case 5: p.flags |= kInputYesNoCancel; break;
    case 6: p.flags |= kInputRetry; break;
    default:
        if (!answer)
            return 0;
        break;
    }
    static const int kIcons[] = {0, kInputInfoIcon, kInputQuestionIcon, kInputWarningIcon,
                                 kInputErrorIcon, kInputOwnIcon, kInputShellIcon};
    if (kind < 0 || kind > 6)
        return 0;
    p.flags |= kIcons[kind];
    if (answer) {
        p.flags |= kInputEdit;
        p.default_text = *answer;
    }
    if (foreground)
        p.flags |= kInputForeground;
    if (right_buttons)
        p.flags |= kInputRightButtons;
    if (play_sound)
        p.flags |= kInputPlaySound;
    const int r = input_dialog_exec(p);
    if (r == 1 && answer)
        *answer = p.answer;
    return r;
}

int select_dialog_run(QWidget* owner, int kind, const std::string& prompt, std::string& out)
{
    out.clear();
    if (current_dialog)
        return -1;
    // On the heap, as the question: it may go with its owner.
    QPointer<QFileDialog> alive = new QFileDialog(owner ? owner->window() : nullptr, QString::fromUtf8(prompt.c_str()));
    QFileDialog& dialog = *alive;
    dialog.setObjectName("select_dialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (kind == 0) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (kind == 5)
            dialog.setFilter(dialog.filter() | QDir::Hidden);
    }
    current_dialog = &dialog;
    const int code = dialog.exec();
    current_dialog = nullptr;
    if (!alive)
        return 0;
    const QStringList chosen = code == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    delete alive.data();
    if (chosen.isEmpty())
        return 0;
    out = chosen.first().toStdString();
    if (kind == 0 && !out.empty() && out.back() != '/')
        out += '/';
    return 1;
}
