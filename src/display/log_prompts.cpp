/*
 * Asks through a save dialog where a window should log, and puts a merged temporary log over its
 * target by handing both paths to file_move.
 */
#include "display/log_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "core/files.h"

std::string log_prompt_file(QWidget* window, const std::string& title, const std::string& proposed)
{
    const QFileInfo info(QString::fromStdString(proposed));
    // Over the window whose log it is, also when that window stays on top
    // outside the main window.
    QWidget* top = window ? window->window() : nullptr;
    // A hidden or minimized top window would leave the dialog unseen, so the active window owns it
    // then, and always when no window is given.
    QWidget* owner = top && top->isVisible() && !top->isMinimized() ? top : QApplication::activeWindow();
    QFileDialog dialog(owner, QString::fromStdString(title),
                       info.absolutePath());
    dialog.setObjectName("log_file_dialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("*.log"));
    dialog.selectFile(info.fileName());
    // Cancelling, or accepting with nothing chosen, answers an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

int log_merge_replace_target(const std::string& temp, const std::string& target)
{
    return file_move(temp, target, 2);
}
