#include "app/font_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "model/window_record.h"
#include "display/window_queries.h"
#include "core/numbered_texts.h"
#include "display/fonts.h"
#include "platform/platform_utils.h"

namespace {

// The chooser's sizes run from 5 to 30 points: OK on a size outside them
// says so and leaves the chooser open on it, as a size the window would
// not be drawn in.
constexpr int kSmallestPoints = 5;
constexpr int kLargestPoints = 30;

class FontChooser : public QFontDialog {
public:
    using QFontDialog::QFontDialog;
    void accept() override
    {
        const int points = currentFont().pointSize();
        if (points > 0 && (points < kSmallestPoints || points > kLargestPoints)) {
            QMessageBox::warning(this, windowTitle(),
                                 QString::fromUtf8("Boyut %1 ile %2 arasında olmalıdır.")
                                     .arg(kSmallestPoints)
                                     .arg(kLargestPoints));
            return;
        }
        QFontDialog::accept();
    }
};

QPointer<QFontDialog> g_open;

QString text_of(int id)
{
    const char* t = text_load_string(id);
    return QString::fromUtf8(t ? t : "");
}

// Pixels of the window's font and points of the chooser.
int points_of(int pixels)
{
    return std::max(1, (pixels * 72 + font_logpixelsy() / 2) / font_logpixelsy());
}

int pixels_of(int points)
{
    return (points * font_logpixelsy() + 36) / 72;
}

// The face's upright style nearest the weight: the chooser would otherwise
// fall back to the first style the face lists, often an oblique one.
QString upright_style(const QString& family, int weight)
{
    const int wanted = weight >= 700 ? QFont::Bold : QFont::Normal;
    QString best;
    int best_gap = 0;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style))
            continue;
        const int w = QFontDatabase::weight(family, style);
        if ((w >= QFont::DemiBold) != (wanted >= QFont::DemiBold))
            continue;
        const int gap = std::abs(w - wanted);
        if (best.isEmpty() || gap < best_gap || (gap == best_gap && style.size() < best.size())) {
            best = style;
            best_gap = gap;
        }
    }
    return best;
}

// The character sets the chooser offers, as a system chooser's script box
// does: the number the settings keep and its name. The window's text in a
// legacy character set (a peer's Latin-5) is read by the one chosen here.
struct CharsetChoice {
    int charset;
    const char* name;
};
constexpr CharsetChoice kCharsetChoices[] = {
    {1, "Varsayılan"},   {0, "Batı"},        {162, "Türkçe"},        {238, "Orta Avrupa"},
    {186, "Baltık"},     {204, "Kiril"},     {161, "Yunanca"},       {177, "İbranice"},
    {178, "Arapça"},     {222, "Tayca"},     {163, "Vietnamca"},     {128, "Japonca"},
    {129, "Korece"},     {130, "Korece (Johab)"}, {134, "Basitleştirilmiş Çince"},
    {136, "Geleneksel Çince"}, {77, "Mac"},  {255, "OEM/DOS"},       {2, "Sembol"},
};

// The box of character sets, on the window's own; one the list does not
// name is offered by its number.
QComboBox* charset_box(QWidget* parent, int current)
{
    auto* box = new QComboBox(parent);
    for (const CharsetChoice& c : kCharsetChoices)
        box->addItem(QString::fromUtf8(c.name), c.charset);
    int at = box->findData(current);
    if (at < 0) {
        box->addItem(QString::number(current), current);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
    return box;
}

}  // namespace

int font_choose_for_window(QWidget* window)
{
    if (g_open)
        return 0;
    WindowRecord* rec = win_record_of(window);
    if (!win_is_record(rec)) {
        beep_error(0);
        return 1;
    }
    font_ensure_window(rec);
    QPointer<QWidget> hwnd = rec->hwnd.get();
    QWidget* owner = window;
    if (!owner->isVisible() || owner->isMinimized())
        owner = win_frame_handle();

    FontChooser dialog(owner);
    g_open = &dialog;
    dialog.setObjectName(QStringLiteral("font_dialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromUtf8("Yazı Karakteri (Font) Ayarları (/font)"));
    // The face the window is drawn in: a face this system has no family of
    // (the "FixedSys" of a new window) is shown as its stand-in, which the
    // chooser lists; the named face would leave it on its own first face.
    QFont start(QString::fromUtf8(rec->font_face.substr(0, 31).c_str()));
    if (rec->font)
        start.setFamily(QFontInfo(*rec->font).family());
    // Points are coarser than pixels: a size left as it was keeps the
    // window's own pixels (14 pixels shown as 11 points would come back as 15).
    const int start_pixels = rec->font_size;
    const int start_points = points_of(start_pixels);
    start.setPointSize(std::clamp(start_points, kSmallestPoints, kLargestPoints));
    start.setBold(rec->font_weight >= 700);
    start.setItalic(false);
    const QString style = upright_style(start.family(), rec->font_weight);
    if (!style.isEmpty())
        start.setStyleName(style);
    dialog.setCurrentFont(start);
    // A window's font has no strike-out or underline of its own: the
    // chooser's effects would be chosen and then dropped, so they are not
    // offered.
    // The sample beside them keeps room to show its letters.
    QGroupBox* effects = nullptr;
    for (QCheckBox* effect : dialog.findChildren<QCheckBox*>())
        if (auto* group = qobject_cast<QGroupBox*>(effect->parentWidget()))
            effects = group;
    if (effects) {
        effects->hide();
        for (QGroupBox* sample : dialog.findChildren<QGroupBox*>())
            if (sample != effects)
                sample->setMinimumHeight(sample->minimumSizeHint().height() + 2 * sample->fontMetrics().height());
    }

    // The window's own choices under the chooser.
    auto* extra = new QWidget(&dialog);
    auto* make_default = new QCheckBox(extra);
    dlg_set_item_id(make_default, 102);
    auto* use_default = new QCheckBox(QString::fromUtf8("&Varsayılanı Kullan"), extra);
    dlg_set_item_id(use_default, 103);
    if (rec->type == kWinChannel || rec->type == kWinQuery) {
        make_default->setText(text_of(rec->type == kWinChannel ? 2551 : 2552));
    } else {
        make_default->hide();
        use_default->hide();
    }
    auto* encoding = new QComboBox(extra);
    encoding->addItems({text_of(2553), text_of(2554), text_of(2555)});
    encoding->setCurrentIndex(std::clamp(rec->font_encoding, 0, 2));
    dlg_set_item_id(encoding, 105);
    auto* label = new QLabel(QStringLiteral("UTF-&8:"), extra);
    label->setBuddy(encoding);
    QComboBox* charsets = charset_box(extra, rec->font_charset);
    dlg_set_item_id(charsets, 1140);
    auto* charset_label = new QLabel(QString::fromUtf8("Karakter &seti:"), extra);
    charset_label->setBuddy(charsets);
    // A window that shows the raw traffic of /debug has no encoding to choose.
    if (rec->debug_raw) {
        label->hide();
        encoding->hide();
        charset_label->hide();
        charsets->hide();
    }
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(encoding);
    row->addSpacing(12);
    row->addWidget(charset_label);
    row->addWidget(charsets);
    row->addStretch(1);
    auto* column = new QVBoxLayout(extra);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(make_default);
    column->addWidget(use_default);
    column->addLayout(row);
    // Above the chooser's buttons, which move down a row.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    int at = grid && buttons ? grid->indexOf(buttons) : -1;
    if (at >= 0) {
        int r = 0, c = 0, rs = 1, cs = 1;
        grid->getItemPosition(at, &r, &c, &rs, &cs);
        grid->removeWidget(buttons);
        grid->addWidget(extra, r, 0, 1, grid->columnCount());
        grid->addWidget(buttons, r + 1, c, rs, cs);
    } else if (grid) {
        grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (dialog.layout()) {
        dialog.layout()->addWidget(extra);
    }

    const int code = dialog.exec();
    g_open = nullptr;
    rec = hwnd ? win_record_of(hwnd.data()) : nullptr;
    if (code != QDialog::Accepted || !win_is_record(rec))
        return 1;
    const QFont chosen = dialog.selectedFont();
    const std::string face = to_utf8(chosen.family());
    const int points = std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : points_of(rec->font_size),
                                  kSmallestPoints, kLargestPoints);
    const int weight = chosen.bold() ? 700 : 400;
    const int charset = font_charset_for_face(face, charsets->currentData().toInt());
    const int mode = encoding->currentIndex();
    const int pixels = points == start_points ? start_pixels : pixels_of(points);
    if (!font_apply(rec, face, pixels, weight, charset, mode < 0 || mode > 2 ? 0 : mode, rec->name,
                    rec->type, rec->subtype, make_default->isChecked() ? 1 : 0,
                    use_default->isChecked() ? 1 : 0))
        beep_error(0);
    font_reload_all(0);
    return 1;
}
