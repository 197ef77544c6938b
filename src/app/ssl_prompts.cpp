#include "app/ssl_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/caption_fit.h"
#include "core/numbered_texts.h"
#include "irc/ssl/ssl_checks.h"
#include "core/text_buffer.h"

namespace {

QString utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The open prompts and the seconds each has left.
struct OpenPrompt {
    QDialog* dialog;
    int seconds_left;
};
std::vector<OpenPrompt> g_open_prompts;

// Counts a prompt down on the tick from the moment it opens until it closes.
class PromptCountdown {
public:
    explicit PromptCountdown(QDialog* dialog) : dialog_(dialog)
    {
        g_open_prompts.push_back({dialog, kSslPromptSeconds});
    }
    ~PromptCountdown()
    {
        g_open_prompts.erase(std::remove_if(g_open_prompts.begin(), g_open_prompts.end(),
                                            [this](const OpenPrompt& p) { return p.dialog == dialog_; }),
                             g_open_prompts.end());
    }
    PromptCountdown(const PromptCountdown&) = delete;
    PromptCountdown& operator=(const PromptCountdown&) = delete;

private:
    QDialog* dialog_;
};

QLabel* state_line(QWidget* parent, bool good, const std::string& text)
{
    auto* label = new QLabel(parent);
    label->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
                       .arg(good ? QStringLiteral("green") : QStringLiteral("red"), utf8(text).toHtmlEscaped()));
    return label;
}

// Moves a window that grew past the edge of its screen back onto it.
void keep_on_screen(QWidget& w)
{
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = w.frameGeometry();
    const QPoint at = dlg_point_inside(frame, screen->availableGeometry());
    if (at != frame.topLeft())
        w.move(at);
}

} // namespace

int ssl_cert_prompt(const SslCertRecord& r, std::shared_ptr<std::atomic<int>> cancelled)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(kSslPromptName);
    char title[320];
    std::snprintf(title, sizeof title, text_load_string(5170), r.host.c_str(), static_cast<unsigned>(r.port));
    dialog.setWindowTitle(QString::fromUtf8(title).trimmed());
    auto* layout = new QVBoxLayout(&dialog);
    auto* states = new QWidget(&dialog);
    auto* states_layout = new QVBoxLayout(states);
    std::string trust;
    if (r.trusted && r.preverify)
        trust = text_load_string(5171);
    else if (!r.trusted)
        trust = text_load_string(5172);
    else {
        trust = r.verify_result;
        if (!trust.empty())
            trust[0] = text_upper_char(trust[0]);
    }
    states_layout->addWidget(state_line(states, r.trusted && r.preverify, trust));
    states_layout->addWidget(state_line(states, !r.expired, text_load_string(r.expired ? 5174 : 5173)));
    states_layout->addWidget(state_line(states, r.valid_name, text_load_string(r.valid_name ? 5175 : 5176)));
    auto* details = new QLabel(&dialog);
    {
        const QFontMetrics fm(details->font());
        QScreen* screen = QGuiApplication::primaryScreen();
        int limit = fm.averageCharWidth() * 80;
        if (screen)
            limit = std::min(limit, screen->availableGeometry().width() / 2);
        details->setText(dlg_wrap_text(utf8(ssl_cert_details_text(r)), fm, limit));
    }
    details->setObjectName(kSslPromptDetails);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->hide();
    layout->addWidget(states);
    layout->addWidget(details);
    auto* remember = new QCheckBox(QString::fromUtf8(text_load_string(5177)), &dialog);
    remember->setObjectName(kSslPromptRemember);
    layout->addWidget(remember);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* view = buttons->addButton(QString::fromUtf8(text_load_string(5178)), QDialogButtonBox::ActionRole);
    QObject::connect(view, &QPushButton::clicked, &dialog, [&dialog, states, details] {
        bool show_details = details->isHidden();
        details->setVisible(show_details);
        states->setVisible(!show_details);
        // The prompt takes the size of what it now shows, so that neither
        // view stands in the room the other one left.
        dialog.layout()->activate();
        dialog.adjustSize();
        keep_on_screen(dialog);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The prompt may come up while the user is typing elsewhere (a reconnect):
    // a key meant for the editbox must not take an unchecked certificate, so
    // Enter and the first keys land on Cancel, and only a deliberate choice of
    // OK accepts.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ok->setAutoDefault(false);
    ok->setDefault(false);
    cancel->setDefault(true);
    cancel->setFocus();
    dlg_fit_caption(dialog);
    // No answer in time (the tick counts), or the link went: cancelled.
    PromptCountdown countdown(&dialog);
    QTimer poll(&dialog);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&dialog, cancelled] {
        if (cancelled && cancelled->load())
            dialog.reject();
    });
    poll.start(100);
    if (dialog.exec() != QDialog::Accepted || (cancelled && cancelled->load()))
        return 0;
    return remember->isChecked() ? 2 : 1;
}

int ssl_passphrase_prompt(std::string& out)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(kSslPassphraseName);
    dialog.setWindowTitle(QString::fromUtf8(text_load_string(4652)));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(256);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dlg_fix_size_for_caption(dialog);
    PromptCountdown countdown(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    out = edit->text().toStdString();
    return out.empty() ? 0 : 1;
}

void ssl_prompts_tick()
{
    // Closing a prompt ends its own wait later; the list is walked by copy.
    std::vector<QDialog*> due;
    for (OpenPrompt& p : g_open_prompts)
        if (p.seconds_left > 0 && --p.seconds_left == 0)
            due.push_back(p.dialog);
    for (QDialog* dialog : due)
        dialog->reject();
}
