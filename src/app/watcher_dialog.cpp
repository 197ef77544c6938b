/*
 * Asks in a modal Yes/No dialog about a change to a watched file, with the file's name and
 * extension filled into the numbered question text. The dialog also offers a check box kept in
 * watcher_check_box. Yes returns 1 and stores the box's state; No or closing the dialog returns 0
 * and leaves the stored value alone. The owner is the script editor when one is open, else the
 * main window when it is shown and not minimised, else none.
 */
#include "app/watcher_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/caption_fit.h"
#include "app/dispatch.h"
#include "app/startup.h"
#include "core/numbered_texts.h"
#include "script/file_watcher.h"

namespace {

// The file's name and extension: the text after the last '/', split
// before its last '.'.
void name_and_extension(const std::string& path, std::string& name, std::string& ext)
{
    // A leading dot, as in ".profile", does not start an extension (dot must be above 0), so ext
    // stays empty. "/a/b/c.tar.gz" gives name "c.tar" and ext ".gz".
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.resize(dot);
    } else {
        ext.clear();
    }
}

}  // namespace

int watcher_ask_dialog(const std::string& path)
{
    // The script editor while it is open: the question is about the files
    // it edits and must not hide behind the main window.
    QWidget* owner = dispatch_modeless_of_kind(MODELESS_SCRIPT_EDITOR);
    if (!owner) {
        owner = frame_window.data();
        if (owner && (!owner->isVisible() || owner->isMinimized()))
            owner = nullptr;
    }
    // The dialog lives on the stack, and the label, box and buttons are its children, so all of
    // them go when the function returns.
    QDialog dialog(owner);
    dialog.setObjectName("watcher_ask");
    dialog.setWindowTitle(QString::fromUtf8("Dosya Değişimi Uyarısı"));
    std::string name, ext;
    name_and_extension(path, name, ext);
    auto* question = new QLabel(QString::fromUtf8(text_fill_id(3951, {name, ext}).c_str()), &dialog);
    question->setObjectName("101");
    question->setWordWrap(true);
    auto* keep = new QCheckBox(QString::fromUtf8("&İlk Haline Getirilmesine İzin ver"), &dialog);
    keep->setObjectName("102");
    keep->setChecked(watcher_check_box != 0);
    auto* yes = new QPushButton(QString::fromUtf8("Evet"), &dialog);
    yes->setObjectName("1");
    yes->setDefault(true);
    auto* no = new QPushButton(QString::fromUtf8("Hayır"), &dialog);
    no->setObjectName("2");
    QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(question);
    layout->addWidget(keep);
    layout->addLayout(buttons);
    dlg_fix_size_for_caption(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    watcher_check_box = keep->isChecked() ? 1 : 0;
    return 1;
}
