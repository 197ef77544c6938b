#include "app/menu_mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>

#include <vector>

namespace {

constexpr char16_t kCapitalDottedI = 0x0130;
constexpr char16_t kSmallDotlessI = 0x0131;

bool is_i_letter(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'i' || u == u'I' || u == kCapitalDottedI || u == kSmallDotlessI;
}

// The capital by Turkish rules: i goes to İ, ı to I.
QChar turkish_upper(QChar c)
{
    if (c.unicode() == u'i')
        return QChar(kCapitalDottedI);
    if (c.unicode() == kSmallDotlessI)
        return QChar(u'I');
    return c.toUpper();
}

// What an access key of a dialog reaches: a button (clicked), a label's
// buddy (focused), a tab (made current) or a menu of the menu bar (opened).
struct KeyTarget {
    QWidget* widget = nullptr;  // the button, the label or the bar
    int index = -1;             // the tab's index
    QAction* action = nullptr;  // the menu bar's menu
};

// The letter of a target, when its text has one.
QChar target_letter(const KeyTarget& t)
{
    if (auto* bar = qobject_cast<QTabBar*>(t.widget))
        return menu_mnemonic_letter(bar->tabText(t.index));
    if (t.action)
        return menu_mnemonic_letter(t.action->text());
    if (auto* b = qobject_cast<QAbstractButton*>(t.widget))
        return menu_mnemonic_letter(b->text());
    if (auto* l = qobject_cast<QLabel*>(t.widget))
        return menu_mnemonic_letter(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(t.widget))
        return menu_mnemonic_letter(g->title());
    return QChar();
}

// The widget a target gives the focus to, or null.
QWidget* target_focus(const KeyTarget& t)
{
    if (auto* l = qobject_cast<QLabel*>(t.widget))
        return l->buddy();
    if (qobject_cast<QGroupBox*>(t.widget))
        return access_key_next_control(t.widget);
    if (qobject_cast<QAbstractButton*>(t.widget))
        return t.widget;
    return nullptr;
}

// Every access key target of the dialog whose letter is an i letter, in
// the order of its controls; shown and enabled ones only.
std::vector<KeyTarget> i_targets(QWidget* dialog)
{
    std::vector<KeyTarget> out;
    // Controls of the dialog's own window: not those of a window it owns.
    const auto usable = [dialog](QWidget* w) {
        return w->window() == dialog && w->isVisibleTo(dialog) && w->isEnabled();
    };
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!usable(w))
            continue;
        std::vector<KeyTarget> here;
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabEnabled(i) && bar->isTabVisible(i))
                    here.push_back({bar, i, nullptr});
        } else if (auto* mb = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : mb->actions())
                if (a->isVisible() && a->isEnabled() && !a->isSeparator())
                    here.push_back({mb, -1, a});
        } else if (qobject_cast<QAbstractButton*>(w)) {
            here.push_back({w, -1, nullptr});
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy() && usable(l->buddy())) {
            here.push_back({w, -1, nullptr});
        } else if (qobject_cast<QGroupBox*>(w) && access_key_next_control(w)) {
            here.push_back({w, -1, nullptr});
        }
        for (const KeyTarget& t : here)
            if (const QChar letter = target_letter(t); !letter.isNull() && is_i_letter(letter))
                out.push_back(t);
    }
    return out;
}

// The targets an i key with Alt reaches by Turkish rules: those of its own
// letter, else any of the four letters.
std::vector<KeyTarget> i_pool(QWidget* dialog, QChar key_text)
{
    const std::vector<KeyTarget> all = i_targets(dialog);
    const QChar wanted = turkish_upper(key_text);
    std::vector<KeyTarget> same;
    for (const KeyTarget& t : all)
        if (turkish_upper(target_letter(t)) == wanted)
            same.push_back(t);
    return same.empty() ? all : same;
}

// Acts as the toolkit does on an access key: the only target is pressed;
// of several, the focus moves on to the next one.
void press_target(const std::vector<KeyTarget>& pool)
{
    if (pool.size() == 1) {
        const KeyTarget& t = pool.front();
        if (auto* bar = qobject_cast<QTabBar*>(t.widget)) {
            bar->setCurrentIndex(t.index);
        } else if (auto* mb = qobject_cast<QMenuBar*>(t.widget)) {
            mb->setActiveAction(t.action);
        } else if (auto* b = qobject_cast<QAbstractButton*>(t.widget)) {
            if (b->isCheckable() && (b->focusPolicy() & Qt::TabFocus))
                b->setFocus(Qt::ShortcutFocusReason);
            b->animateClick();
        } else if (QWidget* buddy = target_focus(t)) {
            if (buddy->focusPolicy() != Qt::NoFocus)
                buddy->setFocus(Qt::ShortcutFocusReason);
            // A text presses the button it stands for; a box only leads
            // the focus on.
            if (auto* b = qobject_cast<QAbstractButton*>(buddy); b && qobject_cast<QLabel*>(t.widget))
                b->animateClick();
        }
        return;
    }
    std::size_t next = 0;
    const QWidget* now = QApplication::focusWidget();
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (now && target_focus(pool[i]) == now)
            next = (i + 1) % pool.size();
    for (std::size_t k = 0; k < pool.size(); ++k) {
        QWidget* f = target_focus(pool[(next + k) % pool.size()]);
        if (f && f->focusPolicy() != Qt::NoFocus) {
            f->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

class MnemonicFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (resending_)
            return false;
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
            if (dialog_key(watched, static_cast<QKeyEvent*>(event)))
                return true;
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods =
            key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier);
        if (mods != Qt::NoModifier || key->text().size() != 1 || !is_i_letter(key->text()[0]))
            return false;
        const QChar wanted = turkish_upper(key->text()[0]);
        std::vector<QAction*> same, any;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                continue;
            const QChar letter = menu_mnemonic_letter(a->text());
            if (letter.isNull() || !is_i_letter(letter))
                continue;
            any.push_back(a);
            if (turkish_upper(letter) == wanted)
                same.push_back(a);
        }
        const std::vector<QAction*>& pool = same.empty() ? any : same;
        if (pool.empty())
            return false;
        // Pressed again, the next one of several takes its turn.
        QAction* chosen = pool.front();
        for (std::size_t i = 0; i < pool.size(); ++i)
            if (pool[i] == menu->activeAction() && i + 1 < pool.size())
                chosen = pool[i + 1];
        // The menu itself picks the item by the letter as it compares them.
        const QChar letter = menu_mnemonic_letter(chosen->text()).toUpper();
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), QString(letter));
        resending_ = true;
        QApplication::sendEvent(menu, &again);
        resending_ = false;
        return true;
    }

private:
    // Alt with the dotted or dotless i in a dialog: the toolkit's access
    // keys know one capital for both (the key of "&İptal" is never typed,
    // and "i" reaches "&Işık" before "&İptal"), so the dialog's own i
    // letters are matched here by Turkish rules. The key is claimed before
    // the toolkit's access keys see it, then pressed.
    bool dialog_key(QObject* watched, QKeyEvent* key)
    {
        if (!watched->isWidgetType() || QApplication::activePopupWidget())
            return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods != Qt::AltModifier || key->text().size() != 1 || !is_i_letter(key->text()[0]))
            return false;
        auto* dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(watched)->window());
        if (!dialog)
            return false;
        const std::vector<KeyTarget> pool = i_pool(dialog, key->text()[0]);
        if (pool.empty())
            return false;
        key->accept();
        if (key->type() == QEvent::KeyPress && !key->isAutoRepeat())
            press_target(pool);
        return true;
    }

    bool resending_ = false;
};

}  // namespace

QWidget* access_key_next_control(QWidget* box)
{
    if (!box)
        return nullptr;
    const QWidget* window = box->window();
    for (QWidget* w = box->nextInFocusChain(); w && w != box; w = w->nextInFocusChain()) {
        if (w->window() != window || qobject_cast<QTabBar*>(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled())
            return w;
    }
    return nullptr;
}

QChar menu_mnemonic_letter(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1];
    }
    return QChar();
}

void menu_mnemonics_install()
{
    static QPointer<MnemonicFilter> filter;
    if (filter || !qApp)
        return;
    filter = new MnemonicFilter(qApp);
    qApp->installEventFilter(filter);
}
