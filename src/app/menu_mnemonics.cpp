#include "app/menu_mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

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

class MnemonicFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || resending_)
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
    bool resending_ = false;
};

}  // namespace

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
