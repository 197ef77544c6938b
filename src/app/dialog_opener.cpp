#include "app/dialog_opener.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHelpEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "app/frame_layout.h"
#include "core/ini.h"
#include "display/dialog_units.h"
#include "platform/platform_utils.h"

namespace {

std::map<int, DlgTemplate>& templates()
{
    static std::map<int, DlgTemplate> t;
    return t;
}

QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The control's text as the template gives it, at most 4150 characters.
QString template_text(const DlgControl& c)
{
    QString text = QString::fromUtf8(c.text ? c.text : "");
    if (text.size() > kDlgCloneTextMax)
        text.truncate(kDlgCloneTextMax);
    return text;
}

// A list view's cell that is too narrow for its text shows it cut; resting
// the mouse on it shows the whole text.
// How far the accents over capitals (Ö, İ, Ü, Ğ, Â) reach above the
// font's ascent: a one-line label is only a line high, and would cut them.
int accent_overshoot(const QFont& font)
{
    const QFontMetrics fm(font);
    return std::max(0, -fm.tightBoundingRect(QStringLiteral("\u00C2\u00D6\u00DC\u0130\u011E")).top() - fm.ascent());
}

// A row of a list or tree is one line high and its text is centred in it:
// the row is made taller by the accents' reach above and below, so the
// accents over capitals stay inside it instead of being cut.
class AccentRoom : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rheight() += 2 * accent_overshoot(option.font);
        return size;
    }
};

class WholeTextTips : public AccentRoom {
public:
    using AccentRoom::AccentRoom;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && view && event->type() == QEvent::ToolTip) {
            const QString text = index.data(Qt::DisplayRole).toString();
            QStyleOptionViewItem item = option;
            initStyleOption(&item, index);
            if (!text.isEmpty() && sizeHint(item, index).width() > option.rect.width()) {
                QToolTip::showText(event->globalPos(), text, view);
                return true;
            }
            QToolTip::hideText();
            return true;
        }
        return AccentRoom::helpEvent(event, view, option, index);
    }
};

// Check boxes and radio buttons of a template take a click anywhere in
// their place, not only on their mark and text.
template <class Button>
class WholeButton : public Button {
public:
    using Button::Button;

protected:
    bool hitButton(const QPoint& at) const override { return this->rect().contains(at); }
};

// A field's limit counts the bytes its setting keeps, not letters: a
// Turkish letter takes two of them. What does not fit is refused as it is
// typed or pasted (the letters just before the caret go), so the field
// never shows more than is stored.
class ByteLimit : public QValidator {
public:
    ByteLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    State validate(QString& input, int& pos) const override
    {
        qsizetype over = input.toUtf8().size() - limit_;
        if (over <= 0)
            return Acceptable;
        qsizetype from = std::clamp<qsizetype>(pos, 0, input.size());
        const qsizetype end = from;
        while (from > 0 && over > 0) {
            const char16_t u = input.at(from - 1).unicode();
            if (QChar::isLowSurrogate(u) && from > 1 && QChar::isHighSurrogate(input.at(from - 2).unicode())) {
                from -= 2;
                over -= 4;
            } else {
                from -= 1;
                over -= u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
            }
        }
        if (over > 0)
            return Invalid;
        input.remove(from, end - from);
        pos = static_cast<int>(from);
        return Acceptable;
    }

private:
    int limit_;
};

QWidget* make_widget(QWidget* parent, const DlgControl& c)
{
    const QString text = template_text(c);
    const int limit = c.limit > 0 ? c.limit : 256;
    switch (c.kind) {
    case kDlgLabel: {
        auto* label = new QLabel(text, parent);
        label->setWordWrap(true);
        label->setAlignment((c.style & kDlgRightAlign) ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case kDlgEdit:
    case kDlgNumber: {
        auto* edit = new QLineEdit(text, parent);
        edit->setMaxLength(limit);
        edit->setReadOnly((c.style & kDlgReadOnly) != 0);
        if (c.style & kDlgPassword)
            edit->setEchoMode(QLineEdit::Password);
        if (c.kind == kDlgNumber)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        else if (c.limit > 0)
            edit->setValidator(new ByteLimit(limit, edit));
        return edit;
    }
    case kDlgMultiEdit: {
        auto* edit = new QPlainTextEdit(text, parent);
        edit->setReadOnly((c.style & kDlgReadOnly) != 0);
        // Tab walks on to the next control as in every other field: what
        // these boxes hold (rules, commands, masks) has no use for a tab.
        edit->setTabChangesFocus(true);
        return edit;
    }
    case kDlgCheck:
        return new WholeButton<QCheckBox>(text, parent);
    case kDlgRadio: {
        auto* radio = new WholeButton<QRadioButton>(text, parent);
        // Radio buttons are exclusive among the buttons of one group; the
        // group runs from a button marked as its start to the next start.
        radio->setAutoExclusive(false);
        return radio;
    }
    case kDlgButton:
    case kDlgDefButton: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(c.kind == kDlgDefButton);
        return button;
    }
    case kDlgCombo:
    case kDlgComboEdit: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.kind == kDlgComboEdit);
        if (combo->lineEdit()) {
            combo->lineEdit()->setMaxLength(limit);
            if (c.limit > 0)
                combo->lineEdit()->setValidator(new ByteLimit(limit, combo->lineEdit()));
        }
        return combo;
    }
    case kDlgList: {
        auto* list = new QListWidget(parent);
        list->setItemDelegate(new AccentRoom(list));
        return list;
    }
    case kDlgListView: {
        auto* view = new QTreeWidget(parent);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->header()->setStretchLastSection(false);
        view->setItemDelegate(new WholeTextTips(view));
        return view;
    }
    case kDlgTree: {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        tree->setItemDelegate(new AccentRoom(tree));
        return tree;
    }
    case kDlgGroupBox: {
        // A group only frames the controls in it: a click inside it belongs
        // to them, whichever was made first.
        auto* box = new QGroupBox(text, parent);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    case kDlgFrame: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return frame;
    }
    default:
        return new QLabel(text, parent);
    }
}

// Radio buttons of one group: ticking one clears the others.
// One choice of a group of radio buttons, as the user makes it: a click or
// the letter of the chosen button keeps it chosen, the arrow keys move the
// choice along the group, and Tab stops at the chosen button only.
void link_radio_groups(QWidget* parent, const DlgTemplate& t, const std::vector<QWidget*>& built)
{
    QButtonGroup* group = nullptr;
    for (std::size_t i = 0; i < t.count && i < built.size(); ++i) {
        auto* radio = qobject_cast<QRadioButton*>(built[i]);
        if (!radio || (t.controls[i].style & kDlgGroupStart))
            group = nullptr;
        if (!radio)
            continue;
        if (!group) {
            group = new QButtonGroup(parent);
            group->setExclusive(true);
        }
        group->addButton(radio);
    }
}

// The language module's texts of one template ("[dialog N]": a control id
// "=" its text, "caption=" the dialog's caption); none while no module is in
// use, and none for the About box (10), which is always the program's own.
std::map<std::string, QString> language_texts(int template_id)
{
    std::map<std::string, QString> out;
    if (template_id == 10 || !lang_module_loaded())
        return out;
    std::ifstream in(settings_dir + "lang.dll", std::ios::binary);
    const std::string wanted = "[dialog " + std::to_string(template_id) + "]";
    std::string line;
    bool inside = false;
    std::size_t total = 0;
    while (std::getline(in, line) && total < (4u << 20)) {
        total += line.size() + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inside = line == wanted;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inside || eq == std::string::npos || eq == 0 || eq > 10)
            continue;
        QString text = QString::fromUtf8(line.data() + eq + 1, static_cast<int>(line.size() - eq - 1));
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        out[line.substr(0, eq)] = text.left(kDlgCloneTextMax);
    }
    return out;
}

// Puts the language module's texts over the controls just built.
void apply_language(QWidget* dialog, const std::map<std::string, QString>& texts, const std::vector<QWidget*>& built)
{
    if (texts.empty())
        return;
    for (QWidget* w : built) {
        auto it = texts.find(std::to_string(w->property("controlId").toInt()));
        if (w->property("controlId").toInt() > 0 && it != texts.end())
            dlg_widget_set_text(w, it->second);
    }
    if (auto it = texts.find("caption"); it != texts.end() && dialog)
        dialog->setWindowTitle(it->second);
}

bool takes_focus(QWidget* w)
{
    return qobject_cast<QAbstractScrollArea*>(w) ||
           (!qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w) && !qobject_cast<QFrame*>(w));
}

// A label's mnemonic goes to the field beside it on its row (the nearest
// one to its right), else to the first control after it in the template
// that takes the focus, as for a label above its field (a label without a
// buddy would show its "&").
void link_label_buddies(const std::vector<QWidget*>& built)
{
    for (std::size_t i = 0; i < built.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(built[i]);
        if (!label)
            continue;
        const QRect l = label->geometry();
        QWidget* beside = nullptr;
        for (QWidget* w : built) {
            const QRect f = w->geometry();
            if (w == label || !takes_focus(w) || f.left() < l.right() || f.top() > l.center().y() ||
                f.bottom() < l.center().y())
                continue;
            if (!beside || f.left() < beside->geometry().left())
                beside = w;
        }
        if (beside) {
            label->setBuddy(beside);
            continue;
        }
        for (std::size_t j = i + 1; j < built.size(); ++j) {
            if (takes_focus(built[j])) {
                label->setBuddy(built[j]);
                break;
            }
        }
    }
}

}  // namespace

void dlg_template_register(const DlgTemplate& t)
{
    templates()[t.id] = t;
}

void dlg_template_unregister(int id)
{
    templates().erase(id);
}

const DlgTemplate* dlg_template_find(int id)
{
    auto it = templates().find(id);
    return it != templates().end() ? &it->second : nullptr;
}

QWidget* dlg_build_control(QWidget* parent, const DlgControl& c, const DialogBaseUnits& base)
{
    QWidget* w = make_widget(parent, c);
    if (c.id > 0)
        dlg_set_item_id(w, c.id);
    QRect r = dialog_units_rect(c.x, c.y, c.w, c.h, base);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // The template's height takes in the dropped-down list: the box
        // keeps one line, the list shows as many rows as that height holds.
        const int line = dialog_units_y(12, base);
        combo->setMaxVisibleItems(std::max(1, (r.height() - line) / std::max(1, dialog_units_y(8, base))));
        r.setHeight(std::min(r.height(), line));
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // The label reaches as far above its line as the accents do; its
        // text stays where the template puts it.
        if (const int over = accent_overshoot(label->font()); over > 0) {
            r.setTop(r.top() - over);
            label->setContentsMargins(0, over, 0, 0);
        }
    }
    w->setGeometry(r);
    w->setEnabled(!(c.style & kDlgDisabled));
    if (c.style & kDlgNoTabStop)
        w->setFocusPolicy(Qt::ClickFocus);
    w->setVisible(!(c.style & kDlgHidden));
    return w;
}

void dlg_build(QDialog& dialog, const DlgTemplate& t)
{
    const DialogBaseUnits base = dialog_base_units(dialog.font());
    std::vector<QWidget*> built;
    for (std::size_t i = 0; i < t.count; ++i)
        built.push_back(dlg_build_control(&dialog, t.controls[i], base));
    link_radio_groups(&dialog, t, built);
    link_label_buddies(built);
    dialog.setWindowTitle(QString::fromUtf8(t.caption ? t.caption : ""));
    dialog.setFixedSize(dialog_units_rect(0, 0, t.width, t.height, base).size());
}

namespace {

// A dialog opened over a dialog that names a place for its small dialogs
// (the options dialog: its page area) stands centred over that place, 10
// pixels higher, kept 2 pixels inside the screen's work area; any other
// dialog is centred over its owner.
void place_over_owner(QDialog& dialog, QWidget* owner)
{
    if (!owner || dialog.testAttribute(Qt::WA_Moved))
        return;
    const QVariant place = owner->property(kDlgPlaceOverProperty);
    QWidget* area = place.isValid() ? dlg_item(owner, place.toInt()) : nullptr;
    if (!area || !area->isVisible())
        return;
    // The dialog's frame is not there before it is shown: it takes the
    // owner's, which the same window manager draws.
    const QSize frame = owner->window()->frameGeometry().size() - owner->window()->size();
    QRect r(QPoint(0, 0), dialog.size() + frame);
    r.moveCenter(area->mapToGlobal(area->rect().center()));
    r.translate(0, -10);
    if (QScreen* screen = owner->screen()) {
        const QRect work = screen->availableGeometry().adjusted(2, 2, -2, -2);
        r.moveLeft(std::max(work.left(), std::min(r.left(), work.right() - r.width() + 1)));
        r.moveTop(std::max(work.top(), std::min(r.top(), work.bottom() - r.height() + 1)));
    }
    dialog.move(r.topLeft());
}

}  // namespace

int dlg_show_modal(QWidget* owner, int template_id, const std::function<void(QDialog&)>& init)
{
    const DlgTemplate* t = dlg_template_find(template_id);
    if (!t) {
        beep_error(0);
        return -1;
    }
    int result = -1;
    {
        QDialog dialog(owner);
        dialog.setObjectName(QStringLiteral("dialog%1").arg(template_id));
        dlg_build(dialog, *t);
        std::vector<QWidget*> built;
        for (QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            built.push_back(w);
        apply_language(&dialog, language_texts(template_id), built);
        if (init)
            init(dialog);
        place_over_owner(dialog, owner);
        result = dialog.exec();
    }
    return result;
}

int dlg_clone_page(QDialog& dialog, int page_template_id)
{
    const DlgTemplate* t = dlg_template_find(page_template_id);
    if (!t)
        return 1;
    const DialogBaseUnits base = dialog_base_units(dialog.font());
    std::vector<QWidget*> built;
    const std::map<std::string, QString> language = language_texts(page_template_id);
    const std::size_t count = std::min<std::size_t>(t->count, kDlgClonedControlsMax);
    for (std::size_t i = 0; i < count; ++i) {
        DlgControl c = t->controls[i];
        QWidget* w = dlg_build_control(&dialog, c, base);
        w->hide();
        apply_language(nullptr, language, {w});
        // A hidden page carries no keyboard mnemonic.
        const QString text = dlg_widget_text(w);
        if (text.contains(QLatin1Char('&'))) {
            QString hidden = text;
            hidden.replace(QLatin1Char('&'), QChar(kDlgHiddenMnemonic));
            dlg_widget_set_text(w, hidden);
        }
        built.push_back(w);
    }
    DlgTemplate part = *t;
    part.count = count;
    link_radio_groups(&dialog, part, built);
    link_label_buddies(built);
    return 0;
}

QString dlg_widget_text(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    return QString();
}

void dlg_widget_set_text(QWidget* w, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        edit->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(text);
}

namespace {

// A text set from bytes that are not UTF-8 (a settings file in an older
// code page) shows them as stand-in signs; the bytes and the text shown
// are kept on the control so that reading it back unchanged gives the
// bytes as they were.
constexpr char kSetBytesProperty[] = "kestSetBytes";
constexpr char kSetShownProperty[] = "kestSetShown";

}  // namespace

std::string dlg_text(QWidget* dialog, int id)
{
    QWidget* w = dlg_item(dialog, id);
    const QString now = dlg_widget_text(w);
    if (w) {
        const QVariant bytes = w->property(kSetBytesProperty);
        if (bytes.isValid() && now == w->property(kSetShownProperty).toString())
            return bytes.toByteArray().toStdString();
    }
    return now.toStdString();
}

void dlg_set_text(QWidget* dialog, int id, const std::string& text)
{
    QWidget* w = dlg_item(dialog, id);
    if (!w)
        return;
    const QString shown = qs(text);
    dlg_widget_set_text(w, shown);
    if (shown.toStdString() != text) {
        w->setProperty(kSetBytesProperty, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        w->setProperty(kSetShownProperty, dlg_widget_text(w));
    } else {
        w->setProperty(kSetBytesProperty, QVariant());
        w->setProperty(kSetShownProperty, QVariant());
    }
}

void dlg_combo_fill(QWidget* dialog, int id, const char* const* items, int count, int selected)
{
    auto* c = qobject_cast<QComboBox*>(dlg_item(dialog, id));
    if (!c)
        return;
    c->clear();
    for (int i = 0; i < count; ++i)
        c->addItem(QString::fromUtf8(items[i]));
    c->setCurrentIndex(selected >= 0 && selected < count ? selected : 0);
}

int dlg_combo_index(QWidget* dialog, int id)
{
    auto* c = qobject_cast<QComboBox*>(dlg_item(dialog, id));
    return c ? c->currentIndex() : 0;
}

int dlg_checked(QWidget* dialog, int id)
{
    if (auto* button = qobject_cast<QAbstractButton*>(dlg_item(dialog, id)))
        return button->isChecked() ? 1 : 0;
    if (auto* box = qobject_cast<QGroupBox*>(dlg_item(dialog, id)))
        return box->isChecked() ? 1 : 0;
    return 0;
}

void dlg_set_checked(QWidget* dialog, int id, int on)
{
    auto* button = qobject_cast<QAbstractButton*>(dlg_item(dialog, id));
    if (!button)
        return;
    // A page may clear every button of a group, which the user cannot.
    QButtonGroup* group = button->group();
    if (!on && group && group->exclusive() && button->isChecked()) {
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    button->setChecked(on != 0);
}
