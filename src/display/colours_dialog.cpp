/*
 * Edits the colour items and the 16 palette colours on copies (each item's edited index and
 * color_palette_edited) and on a working copy of the scheme list, g_working, which replaces
 * color_schemes only when the dialog is confirmed. The Preview and Swatches widgets paint from
 * those copies and pass clicks to the color_dialog_* functions. Those functions change the copies,
 * rebuild the chosen scheme's node through replace_chosen, and ask the dialog to redraw.
 * open_dialog has to run first, because it fills the copies and g_working and sets g_dialog, which
 * the other functions test. The same file also holds the numbered colour-index popup for an
 * editbox and the schemes menu, whose ids are 6999 and 7000..7019.
 */
#include "display/colours_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "model/window_record.h"
#include "display/window_queries.h"
#include "display/edit_control.h"
#include "core/list_sort.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_buffer.h"
#include "model/colors.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"

namespace {

class ColoursDialog;

// Becomes null by itself when the dialog is deleted (the dialog has WA_DeleteOnClose), so a
// non-null value means the dialog is open.
QPointer<ColoursDialog> g_dialog;
// Owned here while the dialog is open: confirm hands it over to color_schemes and sets it to null,
// and rejecting the dialog frees it.
StringNode* g_working = nullptr;
// It is also updated on every selection while the dialog is open, and both painters read it to
// mark the selected item and its index.
int g_item_selection = 0;   // the item selected when the dialog last closed

// A scheme's name is its text up to the first comma, so a node text of "Night,3,5" gives "Night".
// A text with no comma is all name.
std::string name_of(const StringNode* n)
{
    const std::size_t comma = n->text.find(',');
    return comma == std::string::npos ? n->text : n->text.substr(0, comma);
}

// Looks in the working list, not in the program's color_schemes. The copy is passed so the
// caller's name is not handed to color_scheme_find itself.
StringNode* find_by_name(const std::string& name)
{
    std::string wanted = name;
    return color_scheme_find(g_working, wanted, 0);
}

QColor edited_colour(int index)
{
    // The mask keeps any index within the 16 entries: an index of 17 reads entry 1.
    return QColor::fromRgb(color_rgb_to_argb(color_palette_edited.rgb[index & 15]));
}

// The preview: a miniature window painted with the edited colours; a click
// on a title selects its item.
class Preview : public QWidget {
public:
    explicit Preview(QWidget* parent) : QWidget(parent)
    {
        // Wide enough for two columns of titles over the text area, plus the side column, plus 4
        // pixels.
        setMinimumSize(2 * kColumn + side_width() + 4, 200);
    }
    // One clickable place. A region's own hit has item equal to under; a title's hit records the
    // region it stands on.
    struct Hit {
        QRect rect;
        int item;    // the item a click here selects
        int under;   // the background item the place is painted on
    };
    // paintEvent pushes the regions first and their titles after them, so searching from the back
    // finds a title before the region under it.
    std::vector<Hit> hits;   // item regions, smallest last

private:
    static constexpr int kColumn = 110;   // width of a column of titles
    // The same bold 8-point font is used both for measuring side_width and for painting, so the
    // titles fit the width computed for them.
    static QFont title_font()
    {
        QFont font(QStringLiteral("Sans"), 8);
        font.setBold(true);
        return font;
    }
    static QString item_title(int item)
    {
        const ColorItem& c = color_items[item];
        // An item with no title shows its name instead.
        return QString::fromStdString(c.title.empty() ? c.name : c.title);
    }
    // The side column is as wide as its widest title, never narrower than 89.
    static int side_width()
    {
        const QFontMetrics metrics(title_font());
        int side = 89;
        // These four items are the titles written in the side column (three on the list, one on
        // the treebar). The +10 covers their 4-pixel offset and some margin.
        for (int item : {24, 25, 26, 29})
            side = std::max(side, metrics.horizontalAdvance(item_title(item)) + 10);
        return side;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The hits are rebuilt on every paint, so a click is matched against the layout that was
        // last drawn.
        hits.clear();
        const QFont font = title_font();
        p.setFont(font);
        // Height of one title row: the font height plus 2.
        const int lh = QFontMetrics(font).height() + 2;
        const int side = side_width();
        const QRect all = rect();
        // The text area leaves lh + 4 pixels at the bottom for the two editbox strips. Those
        // strips each take half the width and the remaining height.
        const QRect text(0, 0, all.width() - side, all.height() - lh - 4);
        const QRect edit_on(0, text.bottom() + 1, text.width() / 2, all.height() - text.height());
        const QRect edit_off(edit_on.right() + 1, edit_on.top(), text.width() - edit_on.width(), edit_on.height());
        // The side column is split in two: the list takes the top half and the treebar the rest.
        const QRect list(text.right() + 1, 0, side, all.height() / 2);
        const QRect tree(list.left(), list.bottom() + 1, side, all.height() - list.height());
        auto region = [&](const QRect& r, int item) {
            p.fillRect(r, edited_colour(color_items[item].edited));
            hits.push_back({r, item, item});
        };
        // A title is written on its region, whose background item is the
        // region's own hit.
        auto title = [&](const QRect& r, int item, int x, int y) {
            // A title finds the region hit with the same rect and takes that region's item as its
            // background. It stays 0 when no region matches.
            int under = 0;
            for (const Hit& h : hits)
                if (h.rect == r && h.item == h.under)
                    under = h.under;
            p.setPen(edited_colour(color_items[item].edited));
            const QString t = item_title(item);
            const QRect box(r.left() + x, r.top() + y, QFontMetrics(font).horizontalAdvance(t) + 2, lh);
            p.drawText(box.adjusted(1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, t);
            hits.push_back({box, item, under});
        };
        region(text, 0);
        region(edit_on, 21);
        region(edit_off, 27);
        region(list, 23);
        region(tree, 28);
        int x = 4, y = 2;
        // Items 1 to 20 are written down the text area and wrap to a new column kColumn to the
        // right. For example, with lh 15 and a height of 200, the text area is 181 high, so the
        // titles at y = 2, 17, …, 152 (items 1 to 11) fill the first column and item 12 starts the
        // second.
        for (int item = 1; item <= 20; ++item) {
            if (y + lh > text.height()) {
                y = 2;
                x += kColumn;
            }
            title(text, item, x, y);
            y += lh;
        }
        // Item 22 is written on both the focused and the unfocused editbox, so its colour can be
        // judged against both backgrounds.
        title(edit_on, 22, 4, 1);
        title(edit_off, 22, 4, 1);
        title(list, 24, 4, 2);
        title(list, 25, 4, 2 + lh);
        title(list, 26, 4, 2 + 2 * lh);
        title(tree, 29, 4, 2);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(text.topRight(), QPoint(text.right(), all.bottom()));
        p.drawLine(text.bottomLeft(), text.bottomRight());
        // Between the two editboxes and between the list and the treebar,
        // so that regions of one colour still show apart.
        p.drawLine(edit_on.topRight(), edit_on.bottomRight());
        p.drawLine(list.bottomLeft(), list.bottomRight());
        // The selected item's region or title gets a focus frame in the
        // inverse of the background it stands on, so that it shows on a
        // dark text area and on a light list alike.
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            // Searching from the back finds the title before the region under it, and the break
            // frames only one place.
            if (it->item != g_item_selection)
                continue;
            const QColor under = edited_colour(color_items[it->under].edited);
            // Each channel is inverted: a black background (0,0,0) gets a white frame, and
            // (200,40,40) gets (55,215,215).
            p.setPen(QPen(QColor(255 - under.red(), 255 - under.green(), 255 - under.blue()), 1,
                          Qt::DotLine));
            p.drawRect(it->rect.adjusted(0, 0, -1, -1));
            break;
        }
    }
    // A press selects the item under the pointer; a press on empty space changes nothing.
    void mousePressEvent(QMouseEvent* e) override { select_at(e->position().toPoint()); }
    // Moved with the left button held, the selection follows the pointer.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            select_at(e->position().toPoint());
    }

private:
    // Searching from the back lets a title win over the region under it. Selecting an item that is
    // already selected is skipped, so dragging over one place does no repeated work.
    void select_at(const QPoint& pt)
    {
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            if (it->rect.contains(pt)) {
                if (it->item != g_item_selection)
                    color_dialog_select_item(it->item);
                return;
            }
        }
    }
};

// Sixteen swatches in two rows of eight.
class Swatches : public QWidget {
public:
    explicit Swatches(QWidget* parent) : QWidget(parent) { setMinimumSize(240, 60); }

    // The swatches lie in eight columns: each is width/8 apart and 3 pixels narrower than that.
    // For example, at a width of 240, swatch 9 is in row 1, column 1, with x 30 and width 27. Row
    // 1 starts 2 pixels below the middle.
    QRect swatch(int i) const
    {
        const int pitch = width() / 8, h = height() / 2 - 2;
        const int row = i / 8, col = i % 8;
        return QRect(col * pitch, row == 0 ? 0 : height() / 2 + 2, pitch - 3, h);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The swatch whose index the selected item uses gets a frame.
        const int chosen = color_items[g_item_selection].edited;
        for (int i = 0; i < 16; ++i) {
            const QRect r = swatch(i);
            // A dark fill with the colour inset 2 pixels inside it gives each swatch a border.
            p.fillRect(r, palette().color(QPalette::Dark));
            p.fillRect(r.adjusted(2, 2, -2, -2), edited_colour(i));
            if (i == chosen) {
                p.setPen(QPen(palette().color(QPalette::Text), 2));
                p.drawRect(r.adjusted(1, 1, -1, -1));
            }
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const int i = at(e->position().toPoint());
        // A left press gives the selected item this index. A press in the gaps finds -1 and is
        // ignored.
        if (i >= 0 && e->button() == Qt::LeftButton)
            color_dialog_set_index(i);
    }
    // Moved with the left button held, the selected item takes each swatch
    // the pointer passes over.
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const int i = at(e->position().toPoint());
        // The check against the current index avoids rebuilding the scheme node again while the
        // pointer moves within one swatch.
        if (i >= 0 && (e->buttons() & Qt::LeftButton) && i != color_items[g_item_selection].edited)
            color_dialog_set_index(i);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A right-button release opens the colour picker on this palette entry.
        const int i = at(e->position().toPoint());
        if (i < 0 || e->button() != Qt::RightButton)
            return;
        const QColor chosen = QColorDialog::getColor(edited_colour(i), this);
        // The colour picker gives an invalid colour when it is cancelled, and then nothing
        // changes.
        if (chosen.isValid())
            color_dialog_set_rgb(i, color_rgb_make(chosen.red(), chosen.green(), chosen.blue()));
    }

private:
    // Returns -1 for a point in the gaps between swatches or outside all of them.
    int at(const QPoint& pt) const
    {
        for (int i = 0; i < 16; ++i)
            if (swatch(i).contains(pt))
                return i;
        return -1;
    }
};

class ColoursDialog : public QDialog {
public:
    explicit ColoursDialog(QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("Kest Renkler (alt+k)"));
        setObjectName(QStringLiteral("colours"));
        // Topic 110 is the same one the Help button opens.
        help_topic_mark(this, 110);
        schemes = new QComboBox(this);
        dlg_set_item_id(schemes, 140);
        auto* add = new QPushButton(QStringLiteral("&Yeni"), this);
        auto* del = new QPushButton(QStringLiteral("&Sil"), this);
        items = new QComboBox(this);
        dlg_set_item_id(add, 141);
        dlg_set_item_id(del, 142);
        dlg_set_item_id(items, 143);
        preview = new Preview(this);
        dlg_set_item_id(preview, 144);
        swatches = new Swatches(this);
        dlg_set_item_id(swatches, 145);
        auto* reset = new QPushButton(QString::fromUtf8("&Sıfırla"), this);
        auto* ok = new QPushButton(QStringLiteral("Tamam"), this);
        auto* cancel = new QPushButton(QString::fromUtf8("İptal"), this);
        auto* help = new QPushButton(QString::fromUtf8("Yardım"), this);
        dlg_set_item_id(reset, 146);
        dlg_set_item_id(ok, 1);
        // Enter confirms, as in every dialog; else the first button ("Yeni")
        // would take it.
        ok->setDefault(true);
        dlg_set_item_id(cancel, 2);
        dlg_set_item_id(help, 9);
        auto* top = new QHBoxLayout;
        top->addWidget(schemes, 1);
        top->addWidget(add);
        top->addWidget(del);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(reset);
        bottom->addStretch(1);
        bottom->addWidget(ok);
        bottom->addWidget(cancel);
        bottom->addWidget(help);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(items);
        layout->addWidget(preview, 1);
        layout->addWidget(swatches);
        layout->addLayout(bottom);
        // The dialog keeps the size its controls ask for: it is not
        // resized, and its frame shows no resize border along its bottom.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // The items are added in color_items order, so a combo index is an item index;
        // color_dialog_select_item and open_dialog rely on this.
        for (const ColorItem& item : color_items)
            items->addItem(QString::fromStdString(item.title.empty() ? item.name : item.title));
        // The combo reports -1 when it is cleared, and that is ignored.
        connect(items, &QComboBox::currentIndexChanged, this, [](int i) {
            if (i >= 0)
                color_dialog_select_item(i);
        });
        // activated fires only on the user's choice, so when fill_schemes sets the index from
        // code, the scheme is not applied again.
        connect(schemes, &QComboBox::activated, this, [this](int i) {
            color_dialog_choose_scheme(schemes->itemText(i).toStdString());
        });
        // Asks for a name in a local dialog that runs modally inside the click handler.
        connect(add, &QPushButton::clicked, this, [this] {
            QInputDialog ask(this);
            ask.setObjectName(QStringLiteral("scheme_name"));
            ask.setWindowTitle(QString::fromUtf8("Tasarı Ekleme"));
            ask.setInputMode(QInputDialog::TextInput);
            ask.setLabelText(QString());
            auto* edit = ask.findChild<QLineEdit*>();
            if (edit) {
                // Limits the name to 256 characters.
                edit->setMaxLength(256);
                // Wide enough for a name and for the whole caption.
                edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 32);
            }
            // The question keeps the size its controls ask for: no resize
            // border along its bottom.
            ask.adjustSize();  // builds its layout
            if (QLayout* fixed = ask.layout())
                fixed->setSizeConstraint(QLayout::SetFixedSize);
            // A name already taken is told, and the question stays with the
            // typed name, the caret at its end.
            while (ask.exec() == QDialog::Accepted && color_dialog_new_scheme(ask.textValue().toStdString(), &ask) < 0) {
                // Once shown again: showing selects the whole text.
                if (edit)
                    QTimer::singleShot(0, edit, [edit] {
                        edit->setFocus();
                        edit->deselect();
                        edit->setCursorPosition(edit->text().size());
                    });
            }
        });
        connect(del, &QPushButton::clicked, this, [] { color_dialog_delete_scheme(); });
        connect(reset, &QPushButton::clicked, this, [] { color_dialog_reset(); });
        connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(help, &QPushButton::clicked, this, [] { help_open(std::string(), std::string(), 110); });
        // This also runs on Escape and on the window's close button. confirm has already set
        // g_working to null on the accepted path.
        connect(this, &QDialog::rejected, this, [] {
            strlist_free(&g_working);
        });
    }

    // Lists the working schemes in list order, then selects chosen. MatchFixedString compares
    // without regard to case. A name that is not found, or that is empty, selects the first entry.
    void fill_schemes(const std::string& chosen)
    {
        schemes->clear();
        for (StringNode* n = g_working; n; n = n->next)
            schemes->addItem(QString::fromStdString(name_of(n)));
        const int at = schemes->findText(QString::fromStdString(chosen), Qt::MatchFixedString);
        schemes->setCurrentIndex(at >= 0 ? at : 0);
    }
    // The scheme name is the combo's current text, which is the key the free functions use to find
    // the scheme's node.
    std::string chosen() const { return schemes->currentText().toStdString(); }
    void redraw()
    {
        preview->update();
        swatches->update();
    }

    void confirm()
    {
        // The name is read before the lists are swapped, because it is looked up again in the
        // adopted list.
        const std::string name = chosen();
        // The program's old list is freed and the working copy takes its place. g_working is set
        // to null so that nothing frees the list a second time.
        strlist_free(&color_schemes);
        color_schemes = g_working;
        g_working = nullptr;
        std::string wanted = name;
        StringNode* scheme = color_scheme_find(color_schemes, wanted, 0);
        // Mode 1 is used here on the program's list; the dialog uses mode 2 on the working copy.
        // Repainting every window and saving follow.
        color_scheme_apply(color_schemes, scheme, 1);
        color_apply_all();
        color_save();
        accept();
    }

    // These are created in the constructor as children of the dialog and are reached directly by
    // the free functions.
    QComboBox* schemes = nullptr;
    QComboBox* items = nullptr;
    Preview* preview = nullptr;
    Swatches* swatches = nullptr;
};

// After every change of the working copy: the chosen scheme's node is made
// again from the edited column under the same name and carries the
// current flag.
void replace_chosen()
{
    // Without an open dialog there is no chosen name to rebuild.
    if (!g_dialog)
        return;
    const std::string name = g_dialog->chosen();
    // The name is empty when the scheme combo has no entries.
    if (name.empty())
        return;
    // The old node is removed before the new one is added, so the list never holds the name twice.
    if (StringNode* old = find_by_name(name))
        g_working = strlist_remove(g_working, old);
    StringNode* node = color_scheme_text(name, 2);
    if (!node)
        return;
    // Only the new node keeps number 1, the flag that open_dialog looks for when it picks the
    // current scheme.
    for (StringNode* n = g_working; n; n = n->next)
        n->number = 0;
    node->number = 1;
    // It is sorted again with the same key open_dialog uses.
    g_working = strlist_sort(strlist_splice(g_working, nullptr, node), 7);
    g_dialog->redraw();
}

}  // namespace

namespace {

// Opens the dialog unless it is open; 1 when it opened.
int open_dialog(QWidget* parent)
{
    // Returns 0 when the dialog is already open and leaves the beep to the caller.
    if (g_dialog)
        return 0;
    // The saved state is reloaded, then the edited copies start as the current colours, so editing
    // shows nothing in other windows until the dialog is confirmed.
    color_load();
    for (ColorItem& item : color_items)
        item.edited = item.current;
    color_palette_edited = color_palette_current;
    strlist_free(&g_working);
    g_working = strlist_copy(color_schemes);
    // With no saved schemes, a default scheme is made so the working list and the combo are never
    // empty.
    if (!g_working)
        g_working = color_scheme_text(color_default_scheme_name(), 0);
    g_working = strlist_sort(g_working, 7);
    std::string current;
    StringNode* scheme = nullptr;
    // The last node flagged 1 is taken; when none is flagged, the first node is taken.
    for (StringNode* n = g_working; n; n = n->next)
        if (n->number == 1)
            scheme = n;
    if (!scheme)
        scheme = g_working;
    current = name_of(scheme);
    color_scheme_apply(g_working, scheme, 2);
    auto* dialog = new ColoursDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // Set before the item index is restored, so the currentIndexChanged that follows can reach the
    // dialog through color_dialog_select_item and redraw.
    g_dialog = dialog;
    dialog->fill_schemes(current);
    dialog->items->setCurrentIndex(g_item_selection);
    // Remembers the selection for the next opening. std::max turns the combo's -1 into 0.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int) {
        g_item_selection = std::max(0, dialog->items->currentIndex());
    });
    // show, not exec: the dialog is modal but this call returns at once, and the dialog deletes
    // itself when it is closed.
    dialog->show();
    return 1;
}

}  // namespace

int color_dialog_open(QWidget* parent)
{
    if (open_dialog(parent))
        return 1;
    // Reached only when the dialog was already open.
    beep_error(0);
    return 0;
}

// The menu command beeps itself when the dialog is open already.
int color_dialog_open_from_frame()
{
    return open_dialog(win_frame_handle());
}

void color_dialog_select_item(int item)
{
    // An item out of range becomes 0.
    if (item < 0 || item >= kColorItemCount)
        item = 0;
    g_item_selection = item;
    color_item_select(item);
    if (g_dialog) {
        // Setting the combo index makes the combo call this function again with the same item, and
        // this check ends that loop.
        if (g_dialog->items->currentIndex() != item)
            g_dialog->items->setCurrentIndex(item);
        g_dialog->redraw();
    }
}

void color_dialog_set_index(int index)
{
    // Only indexes 0 to 15 are accepted.
    if (index < 0 || index > 15)
        return;
    color_items[g_item_selection].edited = index;
    replace_chosen();
}

void color_dialog_set_rgb(int index, unsigned rgb)
{
    if (index < 0 || index > 15)
        return;
    // The picked colour is stored as the nearest colour the screen shows.
    color_palette_edited.rgb[index] = color_nearest_on_screen(rgb);
    replace_chosen();
}

// An unknown name is ignored. The combo already shows the name, because this is reached from its
// activated signal.
void color_dialog_choose_scheme(const std::string& name)
{
    StringNode* scheme = find_by_name(name);
    if (!scheme)
        return;
    color_scheme_apply(g_working, scheme, 2);
    if (g_dialog)
        g_dialog->redraw();
}

int color_dialog_new_scheme(const std::string& typed, QWidget* asking)
{
    // The name is cut at the first comma, because name_of would end a scheme name there. Spaces
    // are then collapsed and trimmed from both ends: "  Night ,x" becomes "Night".
    std::string name = typed.substr(0, typed.find(','));
    text_collapse_char(name, ' ');
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        return 0;
    // A taken name returns -1, so the name question in the constructor stays open.
    if (find_by_name(name)) {
        QMessageBox::warning(asking ? asking : g_dialog.data(), QString::fromUtf8("Tasarı Ekleme"),
                             QString::fromStdString(text_load_string(1351)));
        return -1;
    }
    StringNode* node = color_scheme_text(name, 2);
    if (!node) {
        beep_error(0);
        return 0;
    }
    // The new scheme becomes the flagged (current) one; the other nodes lose the flag.
    for (StringNode* n = g_working; n; n = n->next)
        n->number = 0;
    node->number = 1;
    g_working = strlist_sort(strlist_splice(g_working, nullptr, node), 7);
    if (g_dialog) {
        // The combo is rebuilt so that it lists and selects the new name.
        g_dialog->fill_schemes(name);
        g_dialog->redraw();
    }
    return 1;
}

void color_dialog_delete_scheme()
{
    if (!g_dialog)
        return;
    // The position is read before the node is removed, so the scheme that took its place can be
    // selected.
    const int at = g_dialog->schemes->currentIndex();
    if (StringNode* old = find_by_name(g_dialog->chosen()))
        g_working = strlist_remove(g_working, old);
    // The edited items and palette go back to the defaults before the next scheme is applied.
    for (ColorItem& item : color_items)
        item.edited = item.default_index;
    color_palette_edited = color_palette_default;
    // Deleting the last scheme leaves a default one, as open_dialog does.
    if (!g_working)
        g_working = color_scheme_text(color_default_scheme_name(), 0);
    const int count = strlist_count(g_working);
    StringNode* next = g_working;
    // Picks the node now at the deleted position, or the last node when the deleted one was last.
    // For example, with three schemes, deleting index 2 leaves two, and min(2, 1) selects index 1;
    // deleting index 0 selects the former second scheme.
    for (int i = 0; i < std::min(at, count - 1) && next; ++i)
        next = next->next;
    const std::string name = next ? name_of(next) : std::string();
    g_dialog->fill_schemes(name);
    color_scheme_apply(g_working, next, 2);
    g_dialog->redraw();
}

void color_dialog_reset()
{
    // The reset is written into the chosen scheme's node at once, as with any other edit.
    for (ColorItem& item : color_items)
        item.edited = item.default_index;
    color_palette_edited = color_palette_default;
    replace_chosen();
}

// ---- The colour-index popup ----

namespace {

class ColourIndexPopup : public QWidget {
public:
    ColourIndexPopup(QWidget* parent, QWidget* target)
        : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), target_(target)
    {
        // Shown without activating, so the editbox keeps the keyboard focus while the popup is up.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Renk Dizini (ctrl+k)"));
        // Eight by two cells of 22 pixels, plus a 1-pixel edge, gives 178 × 46.
        setFixedSize(8 * 22 + 2, 2 * 22 + 2);
    }
    // Each swatch is 21 pixels square, leaving a 1-pixel line between cells.
    QRect swatch(int i) const { return QRect(1 + (i % 8) * 22, 1 + (i / 8) * 22, 21, 21); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QFont font(QStringLiteral("Sans"), 8);
        font.setBold(true);
        p.setFont(font);
        for (int i = 0; i < 16; ++i) {
            // Paints the current palette, not the edited one, because the numbers are typed into
            // text that uses the current palette.
            p.fillRect(swatch(i), QColor::fromRgb(color_rgb_to_argb(color_palette_current.rgb[i])));
            p.setPen(Qt::black);
            p.drawText(swatch(i), Qt::AlignCenter, QString::number(i));
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press with any other button neither inserts a number nor closes the popup.
        if (e->button() != Qt::LeftButton)
            return;
        for (int i = 0; i < 16; ++i) {
            if (!swatch(i).contains(e->position().toPoint()))
                continue;
            if (target_) {
                // Over the box's selection as it is now (the user may have
                // typed or moved the caret since the numbers came up).
                int start = 0, end = 0;
                edit_get_sel(target_, &start, &end);
                edit_replace(target_, start, end, QString::number(i));
            }
            break;
        }
        // A left press closes the popup whether or not it landed on a swatch.
        color_subdlg_close();
    }

private:
    // Becomes null when the editbox is destroyed, and the insertion is then skipped.
    QPointer<QWidget> target_;
};

QPointer<ColourIndexPopup> g_popup;

}  // namespace

void color_subdlg_open(QWidget* editbox, int mode)
{
    // Opens only for a widget that edit_kind accepts, using the edit_live widget, and only when no
    // popup is open already.
    QWidget* box = edit_kind(editbox) ? edit_live(editbox) : nullptr;
    if (g_popup || !box)
        return;
    QWidget* parent = box->window();
    auto* popup = new ColourIndexPopup(parent, box);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    g_popup = popup;
    // Any other mode leaves the popup where the window system puts it.
    if (mode == 1) {
        // Just above the box, centred on the caret, inside the box's edges.
        const QRect caret = edit_caret_rect(box);
        const QPoint box_top = box->mapToGlobal(QPoint(0, 0));
        // For example, with the box at x 100, 300 wide, the caret centred at 50, and a popup 178
        // wide: x = 100 + 50 - 89 = 61. That is clamped to the range 103..219, giving 103. The
        // popup's top is 3 + 46 pixels above the box. The std::max keeps the range valid when the
        // box is narrower than the popup.
        int x = box_top.x() + caret.center().x() - popup->width() / 2;
        x = std::clamp(x, box_top.x() + 3, std::max(box_top.x() + 3, box_top.x() + box->width() - 3 - popup->width()));
        popup->move(x, box_top.y() - 3 - popup->height());
    }
    popup->show();
}

void color_subdlg_close()
{
    if (g_popup)
        g_popup->close();
}

QWidget* color_subdlg()
{
    return g_popup.data();
}

// ---- The schemes popup ----

void menu_build_schemes_popup(QMenu* menu)
{
    if (!menu)
        return;
    // Without schemes, the only entry is a disabled one whose text and data are 3841.
    if (!color_schemes) {
        QAction* none = menu->addAction(QString::fromUtf8(text_load_string(3841)));
        none->setData(3841);
        none->setEnabled(false);
        return;
    }
    int n = 0;
    for (StringNode* scheme = color_schemes; scheme; scheme = scheme->next, ++n) {
        // At most twenty schemes get entries, with ids 7000 to 7019. A twenty-first scheme is
        // replaced by the 6999 entry, which opens the dialog.
        if (n == 20) {
            menu->addAction(QString::fromUtf8(text_load_string(3803)))->setData(6999);
            break;
        }
        std::string name = name_of(scheme);
        text_collapse_char(name, ' ');
        QAction* a = menu->addAction(QString::fromStdString(name));
        a->setData(7000 + n);
        a->setCheckable(true);
        // Ticked when the node carries the current flag, number 1.
        a->setChecked(scheme->number == 1);
    }
}

int menu_scheme_command(int id)
{
    // color_dialog_open_from_frame does not beep, so the beep for an already open dialog is made
    // here.
    if (id == 6999) {
        if (!color_dialog_open_from_frame())
            beep_error(0);
        return 1;
    }
    // This range matches the twenty entries that menu_build_schemes_popup can add.
    if (id < 7000 || id >= 7020)
        return 0;
    StringNode* scheme = color_schemes;
    // Steps id - 7000 nodes down the list; a list that has become shorter since then leaves null.
    for (int n = 7000; scheme && n < id; ++n)
        scheme = scheme->next;
    if (!scheme)
        return 1;
    std::string name = name_of(scheme);
    // The node is found again by its name, and the first node with that name is applied.
    StringNode* found = color_scheme_find(color_schemes, name, 0);
    if (!found)
        return 1;
    // The same steps as confirm, without replacing the list: make the scheme current, repaint
    // every window, and save.
    color_scheme_apply(color_schemes, found, 1);
    color_apply_all();
    color_save();
    return 1;
}
