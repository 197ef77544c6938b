#include "app/menu_mnemonics.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QListView>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>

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

// Whether the text begins with the typed letters, case ignored by Turkish
// rules (i with İ, ı with I); `loose` lets the four i letters stand for one
// another.
bool begins_with_typed(const QString& text, const QString& typed, bool loose)
{
    if (text.size() < typed.size())
        return false;
    for (qsizetype k = 0; k < typed.size(); ++k) {
        const QChar a = text[k], b = typed[k];
        if (turkish_upper(a) != turkish_upper(b) && !(loose && is_i_letter(a) && is_i_letter(b)))
            return false;
    }
    return true;
}

bool row_hidden(const QAbstractItemView* view, int row, const QModelIndex& parent)
{
    if (auto* l = qobject_cast<const QListView*>(view))
        return l->isRowHidden(row);
    if (auto* t = qobject_cast<const QTreeView*>(view))
        return t->isRowHidden(row, parent);
    if (auto* t = qobject_cast<const QTableView*>(view))
        return t->isRowHidden(row);
    return false;
}

// The row of the first shown and enabled item under `parent` whose text in
// `column` begins with the typed letters, going round from `from`; items of
// the typed letter by Turkish rules first, then (for a list of other
// languages, where "i" is to find "Info") any i letter for any other. -1
// for none.
int search_rows(const QAbstractItemView* view, const QModelIndex& parent, int column, int from, const QString& typed)
{
    const QAbstractItemModel* model = view->model();
    const int count = model->rowCount(parent);
    for (const bool loose : {false, true}) {
        for (int k = 0; k < count; ++k) {
            const int row = (from + k) % count;
            const QModelIndex index = model->index(row, column, parent);
            if (!(model->flags(index) & Qt::ItemIsEnabled) || row_hidden(view, row, parent))
                continue;
            if (begins_with_typed(index.data(Qt::DisplayRole).toString(), typed, loose))
                return row;
        }
    }
    return -1;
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
        if (list_search_key(watched, static_cast<QKeyEvent*>(event)))
            return true;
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
    // letters are matched here by Turkish rules. The key is claimed when
    // the toolkit asks whether it is a shortcut, and pressed there, as the
    // toolkit presses its own access keys: the key press that follows is
    // only claimed, for the program's window keys take an Alt key that no
    // access key took before it could come here.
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
        if (key->type() == QEvent::ShortcutOverride && !key->isAutoRepeat())
            press_target(pool);
        return true;
    }

    // Letters typed in a list or a closed combo go to the item that begins
    // with them, as the toolkit's own search does (typed again within the
    // keyboard interval they add to the text, one letter typed over and
    // over goes round the items of that letter), but with the case of the
    // Turkish letters taken by Turkish rules: the toolkit takes "i" for "I"
    // and passes "İ" by.
    bool list_search_key(QObject* watched, QKeyEvent* key)
    {
        if (!watched->isWidgetType() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        if (text.isEmpty())
            return false;
        for (QChar c : text)
            if (!c.isPrint())
                return false;
        auto* combo = qobject_cast<QComboBox*>(watched);
        auto* view = combo ? combo->view() : qobject_cast<QAbstractItemView*>(watched);
        if (!view || !view->model() || (combo && combo->isEditable()) ||
            static_cast<QWidget*>(watched)->property(kOwnTypeAheadProperty).toBool())
            return false;
        if (!combo) {
            // A completer's list hands its keys to the edit line under it;
            // a tree keeps its keys for opening and closing branches; a
            // list that edits on any key edits.
            const QWidget* window = view->window();
            if (window->windowType() == Qt::Popup && !qobject_cast<QComboBox*>(window->parentWidget()))
                return false;
            if (qobject_cast<QTreeView*>(view) && text.size() == 1 && QStringLiteral("*+-").contains(text))
                return false;
            if ((view->editTriggers() & QAbstractItemView::AnyKeyPressed) &&
                (view->model()->flags(view->currentIndex()) & Qt::ItemIsEditable))
                return false;
        }
        const bool going_on = typed_in_ == watched && since_.isValid() &&
                              since_.elapsed() < QApplication::keyboardInputInterval();
        // A space belongs to the text being typed; else it is the list's.
        if (text == QLatin1String(" ") && !going_on)
            return false;
        since_.start();
        QModelIndex current = combo ? combo->model()->index(combo->currentIndex(), combo->modelColumn(),
                                                            combo->rootModelIndex())
                                    : view->currentIndex();
        bool skip = current.isValid();
        if (going_on) {
            // A key held down goes on repeating: the text stays short.
            if (typed_.size() < 256)
                typed_ += text;
            skip = false;
        } else {
            typed_in_ = watched;
            typed_ = text;
        }
        bool same = typed_.size() > 1;
        for (QChar c : typed_)
            same = same && turkish_upper(c) == turkish_upper(typed_.back());
        if (same)
            skip = true;
        const QModelIndex parent = current.isValid() ? current.parent()
                                                     : (combo ? combo->rootModelIndex() : view->rootIndex());
        const int column = current.isValid() ? current.column() : (combo ? combo->modelColumn() : 0);
        const int rows = view->model()->rowCount(parent);
        key->accept();
        if (rows <= 0)
            return true;
        const int from = current.isValid() ? (current.row() + (skip ? 1 : 0)) % rows : 0;
        const int row = search_rows(view, parent, column, from, same ? typed_.right(1) : typed_);
        if (row < 0 || (current.isValid() && row == current.row()))
            return true;
        if (combo) {
            combo->setCurrentIndex(row);
            emit combo->activated(row);
            emit combo->textActivated(combo->itemText(row));
        } else {
            view->setCurrentIndex(view->model()->index(row, column, parent));
        }
        return true;
    }

    bool resending_ = false;
    QPointer<QObject> typed_in_;  // the list or combo the letters went to
    QString typed_;               // the letters typed there so far
    QElapsedTimer since_;         // since the last of them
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
