// The script editor window.
#include "tools/script_editor.h"

#include "app/dispatch.h"
#include "app/frame_menu.h"
#include "app/frame_layout.h"
#include "app/frame_proc.h"
#include "app/startup.h"
#include "bars/switchbar.h"
#include "core/ini.h"
#include "core/main_settings.h"
#include "platform/help_topics.h"
#include "platform/platform_utils.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_text.h"
#include "script/file_watcher.h"
#include "script/popups.h"
#include "model/connection.h"
#include "core/string_list.h"
#include "script/stores/variables.h"
#include "app/confirm.h"
#include "app/file_dialogs.h"
#include "app/input_dialog.h"
#include "app/menu_lists.h"
#include "app/popup_menubar.h"
#include "core/files.h"
#include "core/number_text.h"
#include "core/list_sort.h"
#include "core/text_buffer.h"
#include "display/draw.h"
#include "display/fonts.h"
#include "tools/script_editor_commands.h"
#include "tools/script_editor_dialogs.h"
#include "tools/script_editor_find.h"
#include "tools/script_editor_index.h"
#include "tools/script_editor_options.h"
#include "bars/toolbar_buttons.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace {

extern const char* const kViewCaptions[kEditorViews];

class EditorEdit;

// The left margin with the numbers of the visible lines.
class LineNumbers : public QWidget {
public:
    explicit LineNumbers(EditorEdit* edit);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    EditorEdit* edit_;
};

// The edit control: Enter keeps the indent, Home goes to the text first,
// Ctrl with the wheel does nothing; line numbers down the left side.
class EditorEdit : public QPlainTextEdit {
public:
    explicit EditorEdit(QWidget* parent) : QPlainTextEdit(parent), numbers_(new LineNumbers(this))
    {
        setObjectName("EditorEdit");
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { relayout_margin(); });
        connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
            if (dy)
                numbers_->scroll(0, dy);
            else
                numbers_->update(0, r.y(), numbers_->width(), r.height());
        });
        relayout_margin();
    }
    EditorMargin margin() const
    {
        return editor_margin(fontMetrics().horizontalAdvance(QString::number(blockCount())));
    }
    QTextBlock first_block() const { return firstVisibleBlock(); }
    QRectF block_rect(const QTextBlock& b) const { return blockBoundingGeometry(b).translated(contentOffset()); }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QPlainTextEdit::resizeEvent(e);
        relayout_margin();
    }
    void changeEvent(QEvent* e) override
    {
        QPlainTextEdit::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            relayout_margin();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QTextCursor c = textCursor();
        const std::string line = c.block().text().toStdString();
        const int column = c.positionInBlock();
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == 0 && !isReadOnly()) {
            c.insertText("\n" + QString::fromStdString(editor_enter_indent(line, column)));
            setTextCursor(c);
            return;
        }
        if (e->key() == Qt::Key_Home && mods == 0) {
            c.setPosition(c.block().position() + editor_home_column(line, column));
            setTextCursor(c);
            return;
        }
        // A letter with Alt (and without Ctrl, which some layouts add for
        // their third letters) is a key no command took, never text.
        if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
            e->text().at(0).isPrint()) {
            e->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    // Undo, redo, cut, copy, delete, paste (while the clipboard holds
    // text) and select all, each enabled where it applies.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        auto* menu = new QMenu(this);
        menu->setObjectName("EditorContextMenu");
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const bool selected = textCursor().hasSelection();
        const bool writable = !isReadOnly();
        auto item = [this, menu](const char* caption, bool on, void (EditorEdit::*fn)()) {
            QAction* a = menu->addAction(QString::fromUtf8(caption));
            a->setEnabled(on);
            connect(a, &QAction::triggered, this, fn);
        };
        item("&Geri Al", writable && document()->isUndoAvailable(), &EditorEdit::undo);
        item("&Yinele", writable && document()->isRedoAvailable(), &EditorEdit::redo);
        menu->addSeparator();
        item("&Kes", writable && selected, &EditorEdit::cut);
        item("K&opyala", selected, &EditorEdit::copy);
        item("&Sil", writable && selected, &EditorEdit::delete_selection);
        item("Ya&pıştır", writable && canPaste(), &EditorEdit::paste);
        menu->addSeparator();
        item("&Tümünü Seç", !document()->isEmpty(), &EditorEdit::selectAll);
        menu->popup(e->globalPos());
    }
    void delete_selection() { textCursor().removeSelectedText(); }
    void wheelEvent(QWheelEvent* e) override
    {
        if (e->modifiers() & Qt::ControlModifier) {
            e->accept();
            return;
        }
        QPlainTextEdit::wheelEvent(e);
    }

private:
    void relayout_margin()
    {
        const EditorMargin m = margin();
        if (viewportMargins().left() != m.text_left)
            setViewportMargins(m.text_left, 0, 0, 0);
        const QRect cr = contentsRect();
        numbers_->setGeometry(cr.left(), cr.top(), m.text_left, cr.height());
    }
    LineNumbers* numbers_;
};

LineNumbers::LineNumbers(EditorEdit* edit) : QWidget(edit), edit_(edit)
{
    setObjectName("EditorLineNumbers");
}

void LineNumbers::paintEvent(QPaintEvent* e)
{
    const EditorMargin m = edit_->margin();
    const EditorMarginColors colors = editor_margin_colors(edit_->palette().color(QPalette::Base).rgb());
    QPainter p(this);
    p.fillRect(rect(), edit_->palette().color(QPalette::Base));
    p.fillRect(QRect(0, 0, m.width, height()), QColor::fromRgb(colors.background));
    p.setPen(QColor::fromRgb(colors.separator));
    p.drawLine(m.width, 0, m.width, height());
    p.setPen(QColor::fromRgb(colors.numbers));
    p.setFont(edit_->font());
    const int line_height = edit_->fontMetrics().height();
    for (QTextBlock b = edit_->first_block(); b.isValid(); b = b.next()) {
        const QRectF r = edit_->block_rect(b);
        if (r.top() > e->rect().bottom())
            break;
        if (b.isVisible() && r.bottom() >= e->rect().top())
            p.drawText(QRect(0, static_cast<int>(r.top()), m.number_right, line_height), Qt::AlignRight,
                       QString::number(b.blockNumber() + 1));
    }
}


struct Editor {
    QPointer<QDialog> window;
    QPointer<EditorEdit> edit;
    QPointer<QTabBar> tabs;
    QPointer<QLabel> path_label;
    QPointer<QLabel> caret_label;
    QPointer<QMenu> files_menu;
    QPointer<QAction> new_action;
    QPointer<QAction> unload_action;
    QPointer<QAction> order_action;
    QPointer<QAction> check_action;
    QPointer<QPushButton> check_button;
    QPointer<QMenu> listen_menu;
    QPointer<QMenu> index_menu;    // the alias view's fourth menu
    QPointer<QMenu> preview_menu;  // the popup view's fourth menu
    int view = 0;
    int sort_order = 0;  // the variables sort last used while open (0: none yet)
    EditorFile shown;
    int switching = 0;  // a view switch is under way
    bool bytewise = false;  // the shown file is not UTF-8: a character a byte
    std::string shown_path;  // the path of the file whose text is shown
    // The name of a file shown in part, whose warning waits for the window
    // to be active (empty: none waits).
    std::string partial_warning;
    // The window's place while neither maximised nor minimised: its frame's
    // top left corner and its size, as the "scripts" key keeps them. A
    // maximised window reports only its inner place, which lies below the
    // title bar.
    QRect normal_place;
};
Editor g_editor;

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// The path label: the whole text when it fits, else shortened in the
// middle, so that the file's name stays in sight; the whole path in its tip.
void show_path()
{
    QLabel* label = g_editor.path_label;
    if (!label)
        return;
    const QString full = qs(editor_status_path());
    const QFontMetrics fm = label->fontMetrics();
    const int room = std::max(0, label->width());
    QString shown = full;
    if (fm.horizontalAdvance(full) > room) {
        // The folders give way first, then the name; the label before the
        // path stays.
        const QString label_text = qs(script_text(4924, ""));
        const QString before = full.startsWith(label_text) ? label_text : QString();
        const qsizetype slash = full.lastIndexOf(u'/');
        const QString name = slash >= before.size() ? full.mid(slash) : QString();
        const QString folders = full.mid(before.size(), slash - before.size());
        const int folders_room = room - fm.horizontalAdvance(before + name);
        shown = !name.isEmpty() && folders_room >= fm.horizontalAdvance(QStringLiteral("/…"))
                    ? before + fm.elidedText(folders, Qt::ElideMiddle, folders_room) + name
                    : before + fm.elidedText(full.mid(before.size()), Qt::ElideMiddle,
                                             std::max(0, room - fm.horizontalAdvance(before)));
    }
    if (label->text() != shown)
        label->setText(shown);
    label->setToolTip(shown == full ? QString() : full);
}

// Shortens its path again whenever its width changes.
class PathLabel : public QLabel {
public:
    explicit PathLabel(QWidget* parent) : QLabel(parent)
    {
        // Its width is what the buttons beside it leave, whatever its text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        if (g_editor.path_label == this)
            show_path();
    }
};

void refresh_status()
{
    show_path();
    if (g_editor.caret_label)
        g_editor.caret_label->setText(qs(editor_status_caret()));
}

void set_caption()
{
    if (!g_editor.window)
        return;
    std::string title = "Betik Düzenleyici - ";
    const std::string name = editor_file_title(g_editor.shown);
    title += name.empty() ? script_text(4917) : name;
    g_editor.window->setWindowTitle(qs(title));
}

void fill_files_menu();
void apply_font();
QList<QKeySequence> table_keys(int command);
void show_partial_warning();

// Loads the shown file's text into the edit control.
void load_shown()
{
    EditorEdit* edit = g_editor.edit;
    if (!edit)
        return;
    const EditorText t = editor_text_of_lines(editor_file_lines(g_editor.shown));
    edit->setUpdatesEnabled(false);
    edit->setPlainText(editor_text_of_bytes(t.text, g_editor.bytewise));
    g_editor.shown_path = editor_file_path(g_editor.shown);
    // A part of a file must never be saved in place of the whole: read-only.
    edit->setReadOnly(t.partial() || !editor_file_is_live(g_editor.shown));
    if (editor_option(kEditorSavedPlace)) {
        const EditorPlace place = editor_file_place(g_editor.shown);
        QTextCursor c = edit->textCursor();
        c.setPosition(std::min(place.caret, edit->document()->characterCount() - 1));
        edit->setTextCursor(c);
        edit->verticalScrollBar()->setValue(place.top);
    }
    edit->setUpdatesEnabled(true);
    edit->document()->setModified(false);
    edit->document()->clearUndoRedoStacks();
    scripts_recent_add(g_editor.shown.record);
    set_caption();
    refresh_status();
    fill_files_menu();
    g_editor.partial_warning.clear();
    if (t.partial() && editor_option(kEditorLoadWarning)) {
        g_editor.partial_warning = editor_file_title(g_editor.shown);
        show_partial_warning();
    }
}

// The warning about a file shown in part comes once the editor's window is
// up and active: shown while the window was being made, it stood behind
// it, out of sight.
void show_partial_warning()
{
    QDialog* w = g_editor.window;
    if (!w || g_editor.partial_warning.empty() || !w->isVisible() || !w->isActiveWindow())
        return;
    const std::string title = std::exchange(g_editor.partial_warning, std::string());
    if (message_dialog_hook)
        message_dialog_hook(script_text(4911), script_text(4907, title));
}

void keep_place()
{
    if (!g_editor.edit || !g_editor.shown.record)
        return;
    editor_keep_file_place(g_editor.shown, {g_editor.edit->verticalScrollBar()->value(),
                                            g_editor.edit->textCursor().position()});
}

// The check button's 16 by 16 icon: kind 4 braces (the check), kind 5 an
// arrow down a column (the sort).
QIcon button_icon(int kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(32, 32, 96), 1.5));
    if (kind == 5) {
        for (int y : {3, 7, 11})
            p.drawLine(2, y, 8, y);
        p.drawLine(12, 2, 12, 13);
        p.drawLine(12, 13, 9, 10);
        p.drawLine(12, 13, 15, 10);
    } else {
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "{}");
    }
    return QIcon(pm);
}

// The help topic of each view (the Help button).
const int kViewHelp[kEditorViews] = {70, 1130, 1160, 20, 1330};

void show_view(int view)
{
    if (g_editor.switching)
        return;
    g_editor.switching = 1;
    editor_store_shown();
    g_editor.view = view;
    if (g_editor.window && view >= 0 && view < kEditorViews)
        help_topic_mark(g_editor.window, kViewHelp[view]);
    if (g_editor.tabs && g_editor.tabs->currentIndex() != view)
        g_editor.tabs->setCurrentIndex(view);
    g_editor.shown = editor_view_current(view);
    const bool listed = editor_view_has_file_list(view) != 0;
    for (QAction* a : {g_editor.new_action.data(), g_editor.unload_action.data(), g_editor.order_action.data()})
        if (a)
            a->setEnabled(listed);
    const bool checks = editor_view_checks_brackets(view) != 0;
    const bool sorts = view == kEditorVariables;
    if (g_editor.check_action) {
        g_editor.check_action->setEnabled(checks || sorts);
        g_editor.check_action->setText(sorts ? "&Değişkenleri Sırala" : "&Ayraçları Denetle");
    }
    if (g_editor.check_button) {
        QPushButton* b = g_editor.check_button;
        b->setEnabled(checks || sorts);
        b->setVisible(view != kEditorUsers);
        const int kind = sorts ? 5 : 4;
        b->setIcon(button_icon(kind));
        b->setProperty("iconKind", kind);
        b->setToolTip(qs(script_text(sorts ? 4942 : 4941)));
    }
    if (g_editor.listen_menu)
        g_editor.listen_menu->menuAction()->setVisible(view >= kEditorScripts);
    if (g_editor.index_menu)
        g_editor.index_menu->menuAction()->setVisible(view == kEditorAliases);
    if (g_editor.preview_menu)
        g_editor.preview_menu->menuAction()->setVisible(view == kEditorPopups);
    load_shown();
    g_editor.switching = 0;
}

void fill_files_menu()
{
    QMenu* menu = g_editor.files_menu;
    if (!menu)
        return;
    menu->clear();
    const std::vector<EditorFile> files = editor_view_files(g_editor.view);
    int n = 0;
    for (const EditorFile& f : files) {
        if (n >= 25)
            break;
        std::string title = editor_file_title(f);
        if (title.empty())
            title = script_text(4917);
        // The name is shown as written: an "&" in it is not a key letter.
        const QString name = qs(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = menu->addAction(n < 9 ? QString("&%1 %2").arg(n + 1).arg(name) : name);
        // Alt and the digit choose one of the first nine from anywhere in the editor.
        if (n < 9)
            a->setShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(Qt::Key_1 + n))));
        a->setCheckable(true);
        a->setChecked(f == g_editor.shown);
        a->setData(500 + n);
        // Showing a file refills this menu: the item is gone by then, so
        // the choice is acted on after its signal.
        QObject::connect(a, &QAction::triggered, menu, [f] {
            QMetaObject::invokeMethod(
                qApp,
                [f] {
                    if (g_editor.view == kEditorPopups || editor_file_is_live(f))
                        editor_show_file(f);
                },
                Qt::QueuedConnection);
        });
        ++n;
    }
    if (n == 0)
        menu->addAction(qs(script_text(4926)))->setEnabled(false);
    menu->addSeparator();
    QAction* other = menu->addAction(files.size() > 25 ? qs(script_text(3803)) : QString("Diğer &Dosyalar..."));
    other->setObjectName("EditorOtherFiles");
    other->setShortcuts(table_keys(426));
    QObject::connect(other, &QAction::triggered, menu,
                     [] { QMetaObject::invokeMethod(qApp, editor_other_files, Qt::QueuedConnection); });
}

// Takes every item and submenu out of a menu (submenus are its children,
// which clear() leaves behind).
void clear_menu(QMenu* menu)
{
    menu->clear();
    for (QMenu* sub : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete sub;
}

// The alias index: the aliases the shown text defines, by first letter;
// choosing one puts its line at the top.
void fill_index_menu()
{
    QMenu* menu = g_editor.index_menu;
    if (!menu || !g_editor.edit)
        return;
    clear_menu(menu);
    std::vector<std::string> lines;
    for (QTextBlock b = g_editor.edit->document()->begin(); b.isValid(); b = b.next())
        lines.push_back(b.text().toStdString());
    const std::vector<EditorAliasEntry> index = editor_alias_index(lines);
    if (index.empty()) {
        menu->addAction(qs(script_text(4926)))->setEnabled(false);
        return;
    }
    for (const EditorIndexGroup& g : editor_alias_index_groups(index)) {
        QMenu* sub = menu->addMenu(qs(g.caption));
        for (int i = g.first; i < g.first + g.count; ++i) {
            QAction* a = sub->addAction(qs(index[i].name).replace(QLatin1Char('&'), QStringLiteral("&&")));
            a->setData(7000 + i);
            const EditorFile file = g_editor.shown;
            const int line = index[i].line;
            QObject::connect(a, &QAction::triggered, menu, [file, line] {
                if (g_editor.shown == file)
                    editor_jump_to_line(line);
            });
        }
    }
}

void fill_preview(QMenu* target, const PopupMenu& model, const std::unordered_map<int, int>& lines)
{
    for (const PopupItem& it : model.items) {
        switch (it.type) {
        case PopupItem::kSeparator:
            target->addSeparator();
            break;
        case PopupItem::kSubmenu: {
            QMenu* sub = target->addMenu(display_name_text(nullptr, it.caption));
            if (it.sub)
                fill_preview(sub, *it.sub, lines);
            sub->menuAction()->setEnabled(!(it.flags & (kMenuGrayed | kMenuDisabled)));
            break;
        }
        case PopupItem::kItem: {
            // Shown as the popup shows it: a legacy byte as its letter.
            QAction* a = target->addAction(display_name_text(nullptr, it.caption));
            a->setData(it.id);
            if (it.flags & kMenuChecked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            a->setEnabled(!(it.flags & (kMenuGrayed | kMenuDisabled)));
            const auto found = lines.find(it.id);
            if (found == lines.end())
                break;  // an item a $submenu made: no line of the file defines it
            const EditorFile file = g_editor.shown;
            const int line = found->second;
            QObject::connect(a, &QAction::triggered, target, [file, line] {
                if (g_editor.shown == file)
                    editor_jump_to_line(line);
            });
            break;
        }
        }
    }
}

// The popup file's preview: its menu as built from the text as edited;
// choosing an item puts the line that defines it at the top.
void fill_preview_menu()
{
    QMenu* menu = g_editor.preview_menu;
    if (!menu)
        return;
    clear_menu(menu);
    editor_store_shown();
    StringNode* lines = editor_file_lines(g_editor.shown);
    const PopupMenu model = popup_build_preview(lines, g_editor.shown.popup_kind, conn_current());
    if (model.empty()) {
        menu->addAction(qs(script_text(4926)))->setEnabled(false);
        return;
    }
    fill_preview(menu, model, editor_item_lines(lines));
}

// The help menu: item, help topic (0: the contents), caption.
struct HelpItem {
    int item;
    int topic;
    const char* caption;
};
const HelpItem kHelpItems[] = {
    {450, 510, "Betik &Düzenleyici"}, {451, 0, "&İçindekiler"},      {452, 70, "&Takma Adlar"},
    {453, 640, "Ta&nımlayıcılar"},    {454, 480, "&Komutlar"},        {455, 490, "&Betik Dili"},
    {456, 1130, "&Açılır Menüler"},   {457, 1160, "&Uzak Betikler"}, {458, 1330, "D&eğişkenler"},
};

// Tells which files could not be written; their changes stay in the
// editor and in the running scripts.
void report_unsaved(const std::vector<std::string>& paths)
{
    if (paths.empty() || !message_dialog_hook)
        return;
    std::string list;
    for (const std::string& p : paths)
        list += (list.empty() ? "" : ", ") + p;
    message_dialog_hook(script_text(4911), script_text(4943, list));
}

QAction* add(QMenu* menu, const QString& text, const QKeySequence& key, const std::function<void()>& fn)
{
    QAction* a = menu->addAction(text);
    if (!key.isEmpty())
        a->setShortcut(key);
    QObject::connect(a, &QAction::triggered, menu, fn);
    return a;
}

// The keys the editor's accelerator table gives a command (Alt or Ctrl
// with a letter); its Escape is the window's own cancel.
QList<QKeySequence> table_keys(int command)
{
    QList<QKeySequence> keys;
    for (const Accelerator& a : app_accelerator_table(91)) {
        if (a.command != command || a.key < 'A' || a.key > 'Z')
            continue;
        Qt::KeyboardModifiers mods;
        if (a.modifiers & kAccelAlt)
            mods |= Qt::AltModifier;
        if (a.modifiers & kAccelCtrl)
            mods |= Qt::ControlModifier;
        keys << QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(Qt::Key_A + (a.key - 'A'))));
    }
    return keys;
}

QAction* add_command(QMenu* menu, const QString& text, int command, const std::function<void()>& fn)
{
    QAction* a = add(menu, text, QKeySequence(), fn);
    a->setShortcuts(table_keys(command));
    return a;
}

void build_menus(QMenuBar* bar)
{
    // The menus' letters leave Alt+A, D, P, R, U and B to the views.
    QMenu* file = bar->addMenu("Do&sya");
    g_editor.new_action = add(file, "&Yeni", QKeySequence::New, editor_new);
    add_command(file, "Yük&le...", 401, editor_load);
    g_editor.unload_action = add(file, "Kal&dır", {}, editor_unload);
    file->addSeparator();
    add_command(file, "&Kaydet", 403, [] {
        editor_store_shown();
        if (editor_file_is_live(g_editor.shown) && !editor_save_file(g_editor.shown))
            report_unsaved({editor_file_path(g_editor.shown)});
    });
    add(file, "&Farklı Kaydet...", {}, editor_save_as_dialog);
    add(file, "T&ümünü Kaydet", {}, [] {
        editor_store_shown();
        report_unsaved(editor_save_all());
    });
    file->addSeparator();
    g_editor.order_action = add(file, "&Sıra...", {}, editor_order);
    file->addSeparator();
    add(file, "&Tamam", {}, editor_ok);
    add(file, "İ&ptal", {}, editor_cancel);

    QMenu* edit = bar->addMenu("Dü&zen");
    add(edit, "&Geri Al", QKeySequence::Undo, [] { g_editor.edit->undo(); });
    add(edit, "&Yinele", QKeySequence::Redo, [] { g_editor.edit->redo(); });
    edit->addSeparator();
    add(edit, "&Kes", {}, [] { g_editor.edit->cut(); });
    add(edit, "K&opyala", {}, [] { g_editor.edit->copy(); });
    add(edit, "Ya&pıştır", {}, [] { g_editor.edit->paste(); });
    // A file shown in part is read-only: its text stays as shown.
    add(edit, "&Sil", {}, [] {
        if (!g_editor.edit->isReadOnly())
            g_editor.edit->textCursor().removeSelectedText();
    });
    add(edit, "&Tümünü Seç", {}, [] { g_editor.edit->selectAll(); });
    edit->addSeparator();
    add_command(edit, "&Bul...", 424, [] { editor_find_open(); });
    add(edit, "Sonrakini B&ul", QKeySequence(Qt::Key_F3), [] { editor_find_next(); });
    add_command(edit, "Satıra G&it...", 423, editor_jump);
    g_editor.check_action = add_command(edit, "&Ayraçları Denetle", 427, [] {
        if (g_editor.view == kEditorVariables)
            editor_sort_variables();
        else
            editor_check_brackets();
    });

    QMenu* view = bar->addMenu("&Görünüm");
    for (int v = 0; v < kEditorViews; ++v)
        add_command(view, kViewCaptions[v], 330 + v, [v] { show_view(v); });
    view->addSeparator();
    add(view, "&Yazı Tipi...", {}, editor_font);

    g_editor.files_menu = bar->addMenu("D&osyalar");
    g_editor.files_menu->setObjectName("EditorFiles");

    // The fourth menu: the alias index, or the popup file's preview; each
    // built from what the edit control holds when it opens.
    g_editor.index_menu = bar->addMenu("&Takma Ad");
    g_editor.index_menu->setObjectName("EditorAliasIndex");
    QObject::connect(g_editor.index_menu, &QMenu::aboutToShow, g_editor.index_menu, fill_index_menu);
    g_editor.preview_menu = bar->addMenu("Açılır &Menü");
    g_editor.preview_menu->setObjectName("EditorPopupPreview");
    QObject::connect(g_editor.preview_menu, &QMenu::aboutToShow, g_editor.preview_menu, fill_preview_menu);

    // The switches: ticked as they stand each time a menu opens.
    auto switches = [](QMenu* menu, const std::vector<int>& items) {
        for (int id : items) {
            QAction* a = menu->addAction(qs(editor_option_caption(id)));
            a->setData(id);
            a->setCheckable(id != kEditorUserLevel);
            QObject::connect(a, &QAction::triggered, menu, [id] { editor_option_command(id); });
        }
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
            for (QAction* a : menu->actions()) {
                const int id = a->data().toInt();
                a->setText(qs(editor_option_caption(id)));
                if (a->isCheckable())
                    a->setChecked(editor_option(id) != 0);
            }
        });
    };
    g_editor.listen_menu = bar->addMenu("Di&nle");
    g_editor.listen_menu->setObjectName("EditorListen");
    switches(g_editor.listen_menu, editor_listen_items());
    QMenu* options = bar->addMenu("S&eçenekler");
    options->setObjectName("EditorOptions");
    switches(options, editor_option_items());

    QMenu* help = bar->addMenu("&Yardım");
    help->setObjectName("EditorHelp");
    for (const HelpItem& h : kHelpItems) {
        QAction* a = add(help, h.caption, {}, [topic = h.topic] { help_open(std::string(), std::string(), topic); });
        a->setData(h.item);
        a->setProperty("helpTopic", h.topic);
        if (h.item == 451)
            help->addSeparator();
    }
}

void save_position()
{
    if (g_editor.window)
        ini_write("windows", "scripts", editor_position_text().c_str(), main_ini_path);
}

// The flags the editor's window takes: a dialog of the main window, or
// with the show-on-desktop option a window of its own, with its own entry
// in the desktop's task list.
Qt::WindowFlags window_flags(QWidget* owner)
{
    Qt::WindowFlags f = (owner ? Qt::Dialog : Qt::Window) | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (editor_option(kEditorOnTop))
        f |= Qt::WindowStaysOnTopHint;
    return f;
}

// Gives the window its owner and flags as the options stand; a shown
// window stays where it is and shown.
void apply_window_kind(QDialog* w)
{
    QWidget* owner = editor_owner();
    const Qt::WindowFlags flags = window_flags(owner);
    if (w->parentWidget() == owner && w->windowFlags() == flags)
        return;
    const bool shown = w->isVisible();
    const QPoint at = w->pos();
    w->setParent(owner, flags);
    w->move(at);
    if (shown)
        w->show();
}

// Places the window as stored, else centred on the work area.
void restore_position(QDialog* w)
{
    QRect work;
    QWidget* near = frame_window ? static_cast<QWidget*>(frame_window.data()) : nullptr;
    win_get_monitor_rects(near, nullptr, &work, nullptr);
    std::string value;
    ini_read("windows", "scripts", "", value, 256, main_ini_path);
    int maximised = 0;
    QRect r;
    if (!value.empty()) {
        // The work area of the monitor that holds the stored corner.
        QRect at = editor_position_rect(value, QRect(-1000000, -1000000, 2000000, 2000000), nullptr);
        if (!at.isEmpty()) {
            const QPoint corner = at.topLeft();
            win_get_monitor_rects(nullptr, &corner, &work, nullptr);
        }
        r = editor_position_rect(value, work, &maximised);
    }
    if (r.isEmpty()) {
        const QSize size(std::min(640, std::max(400, work.width())), std::min(480, std::max(250, work.height())));
        w->resize(size);
        w->move(work.center() - QPoint(size.width() / 2, size.height() / 2));
        g_editor.normal_place = QRect(w->pos(), size);
        return;
    }
    w->resize(r.size());
    w->move(r.topLeft());
    g_editor.normal_place = r;
    if (maximised)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

void close_window()
{
    keep_place();
    save_position();
    if (g_editor.window) {
        QDialog* w = g_editor.window;
        g_editor.window = nullptr;
        dispatch_unregister_modeless(w);
        w->hide();
        w->deleteLater();
    }
    g_editor.normal_place = QRect();
    g_editor.shown = {};
    g_editor.partial_warning.clear();
    g_editor.sort_order = 0;  // the next editor starts its sorts again at the first order
}

// The close box acts as Cancel. The place of the window shown normally is
// kept as it moves, for the close of a maximised window.
class EditorWindow : public QDialog {
public:
    explicit EditorWindow(QWidget* parent) : QDialog(parent) {}

protected:
    void reject() override { editor_cancel(); }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate && g_editor.window == this)
            QTimer::singleShot(0, this, show_partial_warning);
        return QDialog::event(e);
    }
    void moveEvent(QMoveEvent* e) override
    {
        QDialog::moveEvent(e);
        keep_normal_place();
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QDialog::resizeEvent(e);
        keep_normal_place();
    }

private:
    void keep_normal_place()
    {
        if (isVisible() && g_editor.window == this &&
            !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            g_editor.normal_place = QRect(frameGeometry().topLeft(), size());
    }
};

QDialog* create_window()
{
    QWidget* owner = editor_owner();
    auto* w = new EditorWindow(owner);
    w->setWindowFlags(window_flags(owner));
    w->setObjectName("ScriptEditor");
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (const QIcon icon = img_load_icon(std::string(), 2, 1); !icon.isNull())
        w->setWindowIcon(icon);
    // While it is the active window its keys are its own (its views on Alt
    // and a digit, Ctrl+Tab, Ctrl+F4), not the frame's window keys.
    dispatch_register_modeless(w, MODELESS_SCRIPT_EDITOR);
    w->setMinimumSize(400, 250);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QMenuBar(w);
    layout->setMenuBar(bar);
    auto* tabs = new QTabBar(w);
    tabs->setObjectName("EditorTabs");
    for (int v = 0; v < kEditorViews; ++v)
        tabs->addTab(kViewCaptions[v]);
    layout->addWidget(tabs);
    auto* edit = new EditorEdit(w);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(edit, 1);
    auto* status = new QHBoxLayout;
    auto* path = new PathLabel(w);
    path->setObjectName("EditorPath");
    auto* caret = new QLabel(w);
    caret->setObjectName("EditorCaret");
    status->addWidget(path, 1);
    status->addWidget(caret);
    // Its drawn icon tells what it does in the view shown; it carries no text.
    auto* check = new QPushButton(w);
    check->setIcon(button_icon(4));
    check->setObjectName("EditorCheck");
    check->setToolTip(qs(script_text(4941)));
    status->addWidget(check);
    g_editor.check_button = check;
    auto* ok = new QPushButton("Tamam", w);
    ok->setObjectName("EditorOk");
    auto* cancel = new QPushButton("İptal", w);
    cancel->setObjectName("EditorCancel");
    auto* help = new QPushButton("Yardım", w);
    help->setObjectName("EditorHelpButton");
    status->addWidget(ok);
    status->addWidget(cancel);
    status->addWidget(help);
    layout->addLayout(status);
    g_editor.window = w;
    g_editor.edit = edit;
    g_editor.tabs = tabs;
    g_editor.path_label = path;
    g_editor.caret_label = caret;
    build_menus(bar);
    apply_font();
    QObject::connect(tabs, &QTabBar::currentChanged, w, [](int v) {
        if (v >= 0 && v != g_editor.view)
            show_view(v);
    });
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, w, refresh_status);
    QObject::connect(edit, &QPlainTextEdit::textChanged, w, refresh_status);
    QObject::connect(check, &QPushButton::clicked, w, [] {
        if (g_editor.view == kEditorVariables)
            editor_sort_variables();
        else
            editor_check_brackets();
    });
    QObject::connect(ok, &QPushButton::clicked, w, editor_ok);
    QObject::connect(cancel, &QPushButton::clicked, w, editor_cancel);
    QObject::connect(help, &QPushButton::clicked, w, [] {
        help_open(std::string(), std::string(), kViewHelp[std::clamp(g_editor.view, 0, kEditorViews - 1)]);
    });
    restore_position(w);
    return w;
}

// The font of the setting, its size in pixels.
QFont font_of_setting(const std::string& value)
{
    WindowFont wf;
    font_parse_setting(value, wf, font_logpixelsy());
    QFont font(qs(wf.face));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, wf.size));
    font.setWeight(wf.weight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

void apply_font()
{
    if (g_editor.edit)
        g_editor.edit->setFont(font_of_setting(editor_font_setting()));
}

// Shows the view's current file after a command changed the files.
void show_current()
{
    g_editor.shown = editor_view_current(g_editor.view);
    load_shown();
}

int menu_editor(int id, intptr_t)
{
    const int view = id == 202 ? kEditorPopups : id == 203 ? kEditorScripts : kEditorAliases;
    editor_open(view);
    return 1;
}

int hook_shows_variables()
{
    return g_editor.window && g_editor.view == kEditorVariables ? 1 : 0;
}

}  // namespace

QWidget* editor_open(int view)
{
    if (view < 0 || view >= kEditorViews)
        view = 0;
    if (!g_editor.window) {
        create_window();
        g_editor.view = -1;
        show_view(view);
        g_editor.window->show();
    } else {
        show_view(view);
        if (g_editor.window->isMinimized())
            g_editor.window->showNormal();
        g_editor.window->show();
    }
    g_editor.window->raise();
    g_editor.window->activateWindow();
    g_editor.edit->setFocus();
    return g_editor.window;
}

QWidget* editor_window()
{
    return g_editor.window;
}

int editor_has_focus()
{
    QWidget* w = g_editor.window;
    if (!w)
        return 0;
    QWidget* focus = QApplication::focusWidget();
    return (focus && (focus == w || w->isAncestorOf(focus))) || QApplication::activeWindow() == w ? 1 : 0;
}

int editor_view()
{
    return g_editor.window ? g_editor.view : -1;
}

EditorFile editor_shown_file()
{
    return g_editor.shown;
}

QPlainTextEdit* editor_edit()
{
    return g_editor.edit;
}

void editor_store_shown()
{
    keep_place();
    EditorEdit* edit = g_editor.edit;
    if (!edit || !edit->document()->isModified() || edit->isReadOnly())
        return;
    edit->document()->setModified(false);
    if (!editor_file_is_live(g_editor.shown)) {
        // The shown file was unloaded meanwhile: its text goes only to the
        // same file loaded again (a reload), never to another file.
        const std::vector<EditorFile> files = editor_view_files(g_editor.shown.view);
        const auto again = std::find_if(files.begin(), files.end(), [](const EditorFile& f) {
            return f.record && f.popup_kind == g_editor.shown.popup_kind && !g_editor.shown_path.empty() &&
                   editor_file_path(f) == g_editor.shown_path;
        });
        if (again == files.end())
            return;
        g_editor.shown = *again;
    }
    const std::string text = editor_bytes_of_text(editor_text(edit), g_editor.bytewise);
    editor_store_lines(g_editor.shown, editor_lines_of_text(text, g_editor.shown.view == kEditorPopups));
}

QString editor_text_of_bytes(const std::string& bytes, bool& bytewise)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString utf8 = QString::fromUtf8(raw);
    bytewise = utf8.toUtf8() != raw;
    return bytewise ? QString::fromLatin1(raw) : utf8;
}

std::string editor_bytes_of_text(const QString& text, bool bytewise)
{
    if (!bytewise)
        return text.toStdString();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x100) {
            out += static_cast<char>(c);
            continue;
        }
        // Typed beyond the byte range: written as UTF-8 beside the bytes.
        const qsizetype n = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        out += text.mid(i, n).toStdString();
        i += n - 1;
    }
    return out;
}

QString editor_text(const QPlainTextEdit* edit)
{
    // The plain-text copy turns non-breaking spaces into spaces; the raw
    // text keeps them and parts its lines with paragraph separators.
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void editor_show_file(const EditorFile& file)
{
    if (!g_editor.window)
        return;
    editor_store_shown();
    if (file.view != g_editor.view)
        return;
    if (file.record)
        editor_set_current(file);
    g_editor.shown = file;
    load_shown();
}

namespace {

// OK: a file that could not be written is reported and the editor stays
// open with its text, unless the program is closing anyway.
void ok_close(bool closing_anyway)
{
    if (!g_editor.window)
        return;
    editor_store_shown();
    const std::vector<std::string> failed = editor_save_all();
    if (!failed.empty()) {
        report_unsaved(failed);
        if (!closing_anyway && g_editor.window)
            return;
    }
    if (!g_editor.window)
        return;
    // The menu bar's script menu shows what was just confirmed: its title,
    // or no menu when the menu-bar popup and scripts give none.
    popup_menubar_rebuild(0, 1);
    editor_find_forget();
    close_window();
}

}  // namespace

void editor_ok()
{
    ok_close(false);
}

void editor_cancel()
{
    if (!g_editor.window)
        return;
    if (editor_option(kEditorAskSave)) {
        EditorEdit* edit = g_editor.edit;
        const bool shown_changed = edit && edit->document()->isModified() && !edit->isReadOnly();
        if (shown_changed || editor_any_file_changed()) {
            const int answer = input_dialog_run(g_editor.window, script_text(301),
                                                script_text(shown_changed ? 303 : 302), nullptr, 5, 2, 0, 0, 0, 0);
            if (!g_editor.window)
                return;
            if (answer == 1) {
                editor_ok();
                return;
            }
            if (answer == 0)
                return;  // the editor stays open
        }
    }
    keep_place();
    editor_reload_changed();
    editor_find_forget();
    close_window();
}

void editor_new()
{
    if (!g_editor.window || !editor_view_has_file_list(g_editor.view))
        return;
    editor_store_shown();
    if (!editor_new_file(g_editor.view).record)
        beep_error(0);
    show_current();
}

void editor_load()
{
    if (!g_editor.window)
        return;
    const int view = g_editor.view;
    std::vector<std::string> chosen;
    if (file_dialog_run(g_editor.window, kFileDialogFile, editor_load_start(view), script_text(4911),
                        script_text(5101), chosen) != 1 ||
        chosen.empty())
        return;
    if (!g_editor.window || g_editor.view != view)
        return;
    editor_store_shown();
    if (!file_exists(chosen[0], 1) || !editor_load_file(view, g_editor.shown.popup_kind, chosen[0]).record) {
        beep_error(0);
        return;
    }
    show_current();
}

void editor_unload()
{
    if (!g_editor.window || !editor_view_has_file_list(g_editor.view) || !editor_file_is_live(g_editor.shown))
        return;
    if (!confirm_ask(g_editor.window, script_text(4911), script_text(4927, editor_file_title(g_editor.shown))))
        return;
    if (!g_editor.window || !editor_file_is_live(g_editor.shown))
        return;
    editor_store_shown();
    // The changes go to disk before the file goes; a file that cannot be
    // written stays loaded with them.
    if (editor_file_changed(g_editor.shown) && !editor_save_file(g_editor.shown)) {
        report_unsaved({editor_file_path(g_editor.shown)});
        return;
    }
    editor_unload_file(g_editor.shown);
    show_current();
}

void editor_save_as_dialog()
{
    if (!g_editor.window || !editor_file_is_live(g_editor.shown))
        return;
    const EditorFile file = g_editor.shown;
    std::vector<std::string> chosen;
    if (file_dialog_run(g_editor.window, kFileDialogSaveName, editor_file_path(file), script_text(5103),
                        script_text(5103), chosen) != 1 ||
        chosen.empty())
        return;
    if (!g_editor.window || !(g_editor.shown == file) || !editor_file_is_live(file))
        return;
    const std::string& path = chosen[0];
    if (editor_path_taken(file, path)) {
        if (message_dialog_hook)
            message_dialog_hook(script_text(4911), script_text(4928, path));
        return;
    }
    const bool ini = path.size() >= 4 && text_equal_nocase(path.substr(path.size() - 4), ".ini");
    if (!ini && file_exists(path, 1) &&
        !confirm_ask(g_editor.window, script_text(4911), script_text(4929, path)))
        return;
    editor_store_shown();
    if (editor_save_as(file, path) != kSaveAsDone) {
        beep_error(0);
        report_unsaved({path});
        return;
    }
    set_caption();
    refresh_status();
    fill_files_menu();
}

void editor_order()
{
    if (!g_editor.window || !editor_view_has_file_list(g_editor.view))
        return;
    editor_store_shown();
    editor_order_dialog(g_editor.window, g_editor.view);
    if (g_editor.window)
        fill_files_menu();
}

void editor_font()
{
    if (!g_editor.window || !g_editor.edit)
        return;
    // The dialog opens at the font the editor shows: the face it was given
    // (a stored face that is not installed stands for another) and its
    // pixel size in the points the dialog counts in.
    const QFont shown = g_editor.edit->font();
    const QFontInfo face(shown);
    QFont initial(face.family());
    if (shown.pixelSize() > 0)
        initial.setPointSizeF(shown.pixelSize() * 72.0 / std::max(1, font_logpixelsy()));
    initial.setWeight(shown.weight());
    // The style by the name the face gives it ("Book", "Regular"), so that
    // the dialog does not fall back to the face's first style.
    if (!face.italic())
        initial.setStyleName(face.styleName());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, g_editor.window, "Yazı Tipi",
                                              QFontDialog::DontUseNativeDialog);
    if (!ok || !g_editor.edit)
        return;
    int pixels = chosen.pixelSize();
    if (pixels <= 0) {
        pixels = static_cast<int>(chosen.pointSizeF() * font_logpixelsy() / 72.0 + 0.5);
        // The dialog counts in whole points, which the editor's pixel size
        // need not be: a size left as the dialog offered it stays as it was.
        if (shown.pixelSize() > 0 && chosen.pointSize() == initial.pointSize())
            pixels = shown.pixelSize();
    }
    editor_font_save(editor_font_setting_text(chosen.family().toStdString(), std::clamp(pixels, 1, 99),
                                              chosen.weight() >= QFont::Bold ? 700 : 400, 1));
    apply_font();
}

void editor_jump_to_line(int line)
{
    EditorEdit* edit = g_editor.edit;
    if (!edit)
        return;
    const int count = edit->document()->blockCount();
    const int n = std::clamp(line, 1, std::max(1, count));
    QTextCursor c(edit->document()->findBlockByNumber(n - 1));
    edit->setTextCursor(c);
    edit->verticalScrollBar()->setValue(n - 1);
}

void editor_jump()
{
    if (!g_editor.window)
        return;
    const int line = editor_line_dialog(g_editor.window);
    if (line > 0 && g_editor.window)
        editor_jump_to_line(line);
}

void editor_other_files()
{
    if (!g_editor.window)
        return;
    const int view = g_editor.view;
    const int place = editor_files_dialog(g_editor.window, view);
    if (place <= 0 || !g_editor.window || g_editor.view != view)
        return;
    const std::vector<EditorFile> files = editor_view_files(view);
    if (place <= static_cast<int>(files.size()) && (view == kEditorPopups || editor_file_is_live(files[place - 1])))
        editor_show_file(files[place - 1]);
}

EditorMargin editor_margin(int text_width)
{
    const int w = std::max(0, text_width);
    return {w + 8, w + 4, w + 13};
}

EditorMarginColors editor_margin_colors(QRgb window)
{
    return {color_shift_channels(window, -96), color_shift_channels(window, -32),
            color_offset_channels(window, -10)};
}

int editor_view_checks_brackets(int view)
{
    return view == kEditorAliases || view == kEditorPopups || view == kEditorScripts ? 1 : 0;
}

int editor_check_brackets()
{
    EditorEdit* edit = g_editor.edit;
    if (!g_editor.window || !edit || !editor_view_checks_brackets(g_editor.view))
        return 0;
    editor_store_shown();
    const int line = script_brace_mismatch_line(editor_file_lines(g_editor.shown));
    QTextCursor c = edit->textCursor();
    if (line <= 0) {
        // Balanced: the caret's line is selected.
        c.movePosition(QTextCursor::StartOfBlock);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
        return 0;
    }
    const QTextBlock block = edit->document()->findBlockByNumber(std::min(line, edit->document()->blockCount()) - 1);
    c.setPosition(block.position());
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    edit->verticalScrollBar()->setValue(std::max(0, block.blockNumber() - 4));
    if (message_dialog_hook)
        message_dialog_hook(script_text(4913), script_text(4912, std::to_string(line)));
    return line;
}

int editor_sort_variables()
{
    EditorEdit* edit = g_editor.edit;
    if (!g_editor.window || !edit || g_editor.view != kEditorVariables || edit->isReadOnly())
        return 0;
    editor_store_shown();
    if (!editor_file_is_live(g_editor.shown))
        return 0;
    std::vector<std::string> lines;
    for (const StringNode* n = editor_file_lines(g_editor.shown); n; n = n->next)
        lines.push_back(n->text);
    g_editor.sort_order = editor_next_sort_order(g_editor.sort_order);
    editor_store_lines(g_editor.shown, editor_sort_variable_lines(lines, g_editor.sort_order));
    editor_keep_file_place(g_editor.shown, {});
    load_shown();
    return g_editor.sort_order;
}

void editor_option_command(int item)
{
    if (item == kEditorUserLevel) {
        QWidget* parent = g_editor.window;
        bool ok = false;
        const int level = QInputDialog::getInt(parent, qs(script_text(4911)), "Kullanıcı düzeyi:",
                                               editor_option(kEditorUserLevel), 1, 999, 1, &ok);
        if (ok)
            editor_option_set(kEditorUserLevel, level);
        return;
    }
    editor_option_toggle(item);
    if (item == kEditorListenCtcps || item == kEditorListenEvents || item == kEditorListenRaws)
        toolbar_show_remote_state();
    if ((item == kEditorOnTop || item == kEditorOnDesktop) && g_editor.window)
        apply_window_kind(g_editor.window);
}

std::string editor_position_text()
{
    QDialog* w = g_editor.window;
    if (!w)
        return {};
    const bool maximised = w->isMaximized();
    QRect r = maximised ? g_editor.normal_place : QRect();
    if (!r.isValid())
        r = QRect(w->frameGeometry().topLeft(), w->size());
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,0,0", r.left(), r.width(), r.top(), r.height(), maximised ? 2 : 0);
    return buf;
}

QRect editor_position_rect(const std::string& value, const QRect& bounds, int* maximised)
{
    // Up to five numbers, each held to a range no screen passes.
    long f[5] = {0, 0, 0, 0, 0};
    const char* p = value.c_str();
    for (int i = 0; i < 5 && *p; ++i) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        f[i] = std::clamp(v, -1000000L, 1000000L);
        p = *end ? end + 1 : end;
    }
    if (maximised)
        *maximised = f[4] == 2 ? 1 : 0;
    if (f[1] <= 0 || f[3] <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    int left = static_cast<int>(f[0]), width = static_cast<int>(f[1]);
    int top = static_cast<int>(f[2]), height = static_cast<int>(f[3]);
    if (left < bounds.left() - 10 || left > bounds.right() - 10)
        left = bounds.left();
    if (top < bounds.top() - 10 || top > bounds.bottom() - 10)
        top = bounds.top();
    width = std::max(width, 400);
    height = std::max(height, 250);
    win_clamp_rect(&left, &top, &width, &height, bounds);
    return {left, top, width, height};
}

QWidget* editor_owner()
{
    return editor_option(kEditorOnDesktop) ? nullptr : static_cast<QWidget*>(frame_window.data());
}

std::string editor_status_path()
{
    const std::string path = editor_file_path(g_editor.shown);
    return path.empty() ? script_text(4925) : script_text(4924, path);
}

std::string editor_status_caret()
{
    EditorEdit* edit = g_editor.edit;
    if (!edit)
        return {};
    const QTextCursor c = edit->textCursor();
    const int length = edit->document()->characterCount() - 1;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d:%d/%d (", c.positionInBlock() + 1, c.blockNumber() + 1,
                  edit->document()->blockCount());
    return buf + number_fixed(length / 1024.0, 1) + "k)";
}

int editor_home_column(const std::string& line, int column)
{
    const std::size_t first = line.find_first_not_of(' ');
    const int text_at = first == std::string::npos ? static_cast<int>(line.size()) : static_cast<int>(first);
    if (column == 0 || column > text_at)
        return text_at;
    return 0;
}

std::string editor_enter_indent(const std::string& line, int column)
{
    const std::size_t first = line.find_first_not_of(' ');
    const std::size_t spaces = first == std::string::npos ? line.size() : first;
    return column >= static_cast<int>(spaces) ? std::string(spaces, ' ') : std::string();
}

namespace {

int g_close_listener = 0;
int g_save_listener = 0;
int g_apart_listener = 0;
int g_files_listener = 0;
int g_watch_listener = 0;

// A command loaded or unloaded a file of a store: when the editor shows
// that store, the text edited so far goes to its file (or is dropped with
// an unloaded one), and the view's current file is shown with the files
// listed anew.
void follow_store(int store)
{
    if (!g_editor.window || g_editor.switching)
        return;
    const int view = g_editor.view;
    const bool shown = store == kStoreAliasFiles   ? view == kEditorAliases
                       : store == kStorePopupFiles ? view == kEditorPopups
                                                   : view >= kEditorScripts;
    if (!shown)
        return;
    editor_store_shown();
    show_current();
}

}  // namespace

void script_editor_install()
{
    for (int id : {200, 201, 202, 203})
        frame_menu_command_register(id, menu_editor);
    editor_find_install();
    sort_script_file_hook = editor_script_file_of_record;
    // The frame's close first closes the editor as by Cancel, asking about
    // its changes, and goes on once the editor is closed; it waits only when
    // the answer keeps the editor open. A forced close takes them (OK).
    frame_close_asked.add_once(g_close_listener, kCloseAskedScriptEditor, [](bool forced) {
        if (!g_editor.window)
            return false;
        if (forced) {
            ok_close(true);
            return false;
        }
        editor_cancel();
        return g_editor.window != nullptr;
    });
    shutdown_save.add_once(g_save_listener, kSaveScriptEditor, [] {
        if (g_editor.window)
            ok_close(true);
    });
    // The editor's window does not count as the application being active.
    frame_window_apart.add_once(g_apart_listener, kApartScriptEditor,
                                [](QWidget* top) { return top && top == g_editor.window.data(); });
    script_files_changed.add_once(g_files_listener, kFilesChangedEditor, follow_store);
    // The watcher of the loaded script files runs while the editor's check
    // for file changes is on.
    settings_loaded.add_once(g_watch_listener, kLoadFileWatch,
                             [](SettingsLoad&) { watcher_enabled = editor_option(kEditorCheckChanges); });
}

void script_editor_uninstall()
{
    for (int id : {200, 201, 202, 203})
        frame_menu_command_register(id, nullptr);
    editor_find_uninstall();
    sort_script_file_hook = nullptr;
    frame_close_asked.drop(g_close_listener);
    shutdown_save.drop(g_save_listener);
    frame_window_apart.drop(g_apart_listener);
    script_files_changed.drop(g_files_listener);
    settings_loaded.drop(g_watch_listener);
    close_window();
}

// The stores ask through a hook (assigned by the composition).
int script_editor_shows_variables() { return hook_shows_variables(); }

namespace {

// The views' captions.
const char* const kViewCaptions[kEditorViews] = {"Takma Adlar", "Açılır Menüler", "Betikler", "Kullanıcılar",
                                                 "Değişkenler"};

}  // namespace
