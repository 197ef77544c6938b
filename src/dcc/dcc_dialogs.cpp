#include "dcc/dcc_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "app/file_dialogs.h"
#include "app/frame_menu.h"
#include "app/request_dialog.h"
#include "app/startup.h"
#include "app/window_open.h"
#include "app/tick.h"
#include "core/file_type_rules.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/main_settings.h"
#include "core/options.h"
#include "model/connection.h"
#include "model/window_record.h"
#include "core/text_buffer.h"
#include "dcc/dcc_engine.h"
#include "dcc/dcc_offers.h"
#include "dcc/download_folders.h"
#include "platform/app_messages.h"
#include "platform/platform_utils.h"
#include "script/exec/script_text.h"

int dcc_accept_no_activate_remembered = 0;

namespace {

const RequestControl k250[] = {
    {-1, 'S', "Gönderen:", 5, 9, 48, 8},
    {151, 'E', "", 54, 7, 196, 12},
    {-1, 'S', "Dosya:", 5, 25, 48, 8},
    {152, 'E', "", 54, 23, 196, 12},
    {-1, 'S', "Boyut:", 5, 41, 48, 8},
    {153, 'E', "", 54, 39, 196, 12},
    {-1, 'S', "Kaydet:", 5, 58, 48, 8},
    {154, 'C', "", 54, 56, 156, 13},
    {158, 'B', "&Gözat...", 214, 55, 36, 14},
    {157, 'X', "Pencereyi &etkinleştirme", 54, 75, 196, 10},
    {155, 'B', "&Kabul Et", 50, 92, 62, 14},
    {156, 'B', "&Reddet", 119, 92, 62, 14},
    {2, 'B', "İptal", 188, 92, 62, 14},
    {159, 'B', "", 0, 0, 0, 0},
};

const RequestControl k320[] = {
    {-1, 'S', "Gönderen:", 5, 9, 48, 8},
    {160, 'E', "", 54, 7, 196, 12},
    {-1, 'S', "Dosya:", 5, 25, 48, 8},
    {152, 'E', "", 54, 23, 196, 12},
    {-1, 'S', "Boyut:", 5, 41, 48, 8},
    {162, 'E', "", 54, 39, 196, 12},
    {-1, 'S', "Bu dosya zaten var. Ne yapılsın?", 7, 58, 243, 8},
    {161, 'B', "&Devam Et", 50, 72, 62, 14},
    {1, 'B', "Ü&zerine Yaz", 119, 72, 62, 14},
    {2, 'B', "&Yeniden Adlandır", 188, 72, 62, 14},
};

const RequestControl k825[] = {
    {-1, 'S', "Dosya tipi filtresi bir dosya gönderimini reddetti.", 7, 7, 220, 8},
    {101, 'L', "Dosya tipi filtresini değiştirmek için tıklayın", 7, 20, 220, 8},
    {102, 'X', "Bu uyarıyı bir daha &gösterme", 7, 36, 160, 10},
    {1, 'B', "Tamam", 172, 34, 55, 14},
};

const RequestControl k815[] = {
    {101, 'S', "", 7, 7, 220, 26},
    {1, 'B', "Tamam", 103, 38, 55, 14},
    {2, 'B', "İptal", 165, 38, 55, 14},
};

const RequestControl k820[] = {
    {-1, 'S', "Bu kullanıcı bilgisayarınızdaki bir klasöre erişebilecek:", 7, 7, 220, 8},
    {-1, 'S', "Nick:", 7, 21, 40, 8},
    {286, 'E', "", 50, 19, 177, 12},
    {-1, 'S', "Klasör:", 7, 37, 40, 8},
    {287, 'E', "", 50, 35, 177, 12},
    {288, 'X', "Bu uyarıyı her zaman &göster", 7, 53, 160, 10},
    {1, 'B', "Tamam", 47, 68, 55, 14},
    {2, 'B', "İptal", 109, 68, 55, 14},
    {9, 'B', "&Yardım", 171, 68, 55, 14},
};

const RequestControl k810[] = {
    {-1, 'S', "Gelen dosyalar bilgisayarınıza zarar verecek virüsler ya da programlar taşıyabilir.", 7, 7, 220, 16},
    {-1, 'S', "Yalnızca tanıdığınız ve güvendiğiniz kişilerden gelen dosyaları kabul edin.", 7, 25, 220, 16},
    {101, 'X', "Bu uyarıyı her zaman &göster", 7, 46, 150, 10},
    {1, 'B', "Tamam", 110, 62, 55, 14},
    {9, 'B', "&Yardım", 172, 62, 55, 14},
};

const RequestTemplate kT250{250, "DCC Dosya Al", 257, 113, k250, std::size(k250)};
const RequestTemplate kT320{320, "Dosya Zaten Var", 257, 93, k320, std::size(k320)};
const RequestTemplate kT825{825, "Dosya Tipi Uyarısı", 234, 55, k825, std::size(k825)};
const RequestTemplate kT815{815, "Uyarı", 234, 59, k815, std::size(k815)};
const RequestTemplate kT810{810, "Dosya Uyarısı", 234, 82, k810, std::size(k810)};
const RequestTemplate kT820{820, "File Server Uyarısı", 234, 88, k820, std::size(k820)};
bool g_fserve_warning_open = false;

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string bytes_of(const QString& s) { return to_utf8(s); }

std::string scaled(std::int64_t size)
{
    std::string out;
    num_format_bytes(static_cast<double>(size), out, 1, 0, 0, 0, 0);
    return out;
}

// The file requests' slot of the tick's countdowns: the dialog in it is
// cancelled when the count runs out.
TickDialog& request_slot() { return tick_request_dialogs[1]; }

int run_timed(QDialog& dialog)
{
    return request_dialog_exec_timed(dialog, request_slot(), dcc_question_seconds());
}

int g_timeout_listener = 0;
int g_waiting_listener = 0;

// Offers waiting for the user, asked one at a time.
std::deque<int> g_waiting;
bool g_asking = false;

// Accepts the offer into the folder with the existing-file choice given
// (the option is switched for the call and put back).
void accept_with_choice(int id, const std::string& folder, int choice)
{
    const int saved = opt(OPT_DCC_FILE_EXISTS);
    opt_set(OPT_DCC_FILE_EXISTS, choice);
    dccget_accept(id, folder);
    opt_set(OPT_DCC_FILE_EXISTS, saved);
}

// Asks about one waiting offer: the accept dialog, then, for a file that
// exists, the exists dialog (a rename asks for the name again).
void ask_offer(int id)
{
    DccPendingOffer* p = dccget_pending(id);
    if (!p)
        return;
    DccAcceptOffer offer;
    offer.conn = p->conn;
    offer.nick = p->nick;
    // The sender as the offer named it (user@host; a DCC server's caller
    // by its address); the offer's numeric address only when it has none.
    offer.address = p->peer.empty() ? p->offer.address_text : p->peer;
    offer.file = p->offer.file;
    offer.size = p->offer.size;
    offer.folder = p->folder;
    offer.folder_chosen = !p->folder.empty();
    // An offer taken without asking waits only for what becomes of the file
    // that exists: that question alone, not the whole receive question.
    // A rename goes on to ask for the name.
    if (dccget_offer_choice(opt(OPT_DCC_SEND_REQUESTS), opt(OPT_DCC_TRUST) != 0, p->trusted,
                            opt(OPT_DCC_ASK_UNTRUSTED) != 0) == kDccChoiceAccept) {
        std::string folder = p->folder.empty() ? dccget_rule_folder(p->offer.file, p->nick) : p->folder;
        file_add_trailing_slash(folder);
        if (!file_exists(folder + p->offer.file, 1)) {
            dccget_accept(id, folder);
            return;
        }
        DccExistsQuery q;
        q.conn = offer.conn;
        q.nick = offer.nick;
        q.address = offer.address;
        q.folder = folder;
        q.file = offer.file;
        q.offered = offer.size;
        const int exists = dccget_exists_dialog(nullptr, q);
        if (!dccget_pending(id))
            return;
        if (exists) {
            accept_with_choice(id, folder, q.resume > 0 ? 1 : 2);
            return;
        }
        offer.folder = folder;
        offer.folder_chosen = true;
        offer.ask_name = true;
    } else if (main_settings.warn_dcc) {
        dcc_file_warning_dialog(nullptr);
        p = dccget_pending(id);
        if (!p)
            return;
    }
    for (;;) {
        const int answer = dccget_accept_dialog(nullptr, offer);
        // The offer may have gone while the dialog was open.
        p = dccget_pending(id);
        if (!p)
            return;
        if (answer == kDccAcceptReject) {
            dccget_refuse_and_ignore(id);
            return;
        }
        if (answer == kDccAcceptCancel) {
            dccget_refuse(id);
            return;
        }
        p->offer.file = offer.file;
        const std::string path = offer.folder + offer.file;
        int choice = opt(OPT_DCC_FILE_EXISTS);
        // The automatic choice for a file that exists belongs to automatic
        // accepts; whoever is asked about the offer is asked about the file
        // too, an untrusted sender asked about under automatic accepts as well.
        if (file_exists(path, 1)) {
            DccExistsQuery q;
            q.conn = offer.conn;
            q.nick = offer.nick;
            q.address = offer.address;
            q.folder = offer.folder;
            q.file = offer.file;
            q.offered = offer.size;
            const int exists = dccget_exists_dialog(nullptr, q);
            p = dccget_pending(id);
            if (!p)
                return;
            if (!exists) {
                offer.folder_chosen = true;
                offer.ask_name = true;
                continue;  // another name
            }
            choice = q.resume > 0 ? 1 : 2;
        }
        // The check box "do not activate" holds for the window this accept opens.
        win_next_open_inactive = offer.no_activate ? 1 : 0;
        accept_with_choice(id, offer.folder, choice);
        win_next_open_inactive = 0;
        return;
    }
}

void offer_waiting(int id)
{
    g_waiting.push_back(id);
    if (g_asking)
        return;
    g_asking = true;
    while (!g_waiting.empty()) {
        const int next = g_waiting.front();
        g_waiting.pop_front();
        ask_offer(next);
    }
    g_asking = false;
}
int g_filetype_handler_set = 0;
bool g_filetype_open = false;

// The path in the combo split into folder (ending in "/", empty when none)
// and file name.
void split_path(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

std::string with_slash(std::string f)
{
    if (!f.empty() && f.back() != '/')
        f += '/';
    return f;
}

// Accept (155): the combo's path becomes the get's name and folder; a folder
// that does not exist keeps the dialog open.
bool accept_choice(QDialog& d, DccAcceptOffer& offer, const std::string& rule_folder, int options)
{
    auto* combo = request_dialog_item<QComboBox>(d, 154);
    const std::string path = combo ? text_trim_blanks(bytes_of(combo->currentText())) : std::string();
    if (path.empty()) {
        beep_error(0);
        return false;
    }
    std::string folder, name;
    split_path(path, folder, name);
    std::string clean;
    if (!dcc_clean_file_name(name, clean)) {
        beep_error(0);
        return false;
    }
    if (folder.empty())
        folder = rule_folder;
    if (!folder.empty() && folder[0] != '/')
        file_abs_settings_dir(folder);
    folder = with_slash(folder);
    if (options) {
        offer.folder_chosen = true;
        file_make_dir(folder);
    }
    std::string resolved = folder;
    if (!file_exists(folder, 2) || !file_long_path(resolved) || with_slash(resolved) != folder) {
        beep_error(0);
        return false;
    }
    offer.file = clean;
    offer.folder = folder;
    auto* box = request_dialog_item<QCheckBox>(d, 157);
    dcc_accept_no_activate_remembered = box && box->isChecked() ? 1 : 0;
    offer.no_activate = dcc_accept_no_activate_remembered != 0;
    return true;
}

// Menu 151: the send dialog for the active window's connection.
int menu_send_file(int, intptr_t)
{
    QWidget* active = win_active.get();
    WindowRecord* rec = active ? win_record_of(active) : nullptr;
    DccSendRequest request;
    request.conn = rec && conn_is_live(rec->conn) ? rec->conn : conn_list;
    request.window = active;
    request.close_when_done = opt(OPT_DCC_CLOSE_SEND_ON_END) != 0;
    request.passive = opt(OPT_DCC_PASSIVE) != 0;
    // Through the start, which refuses a locked send before asking for files.
    dccsend_start(request);
    return 1;
}

intptr_t filetype_warning_message(uintptr_t, intptr_t)
{
    dcc_filetype_warning_open(nullptr);
    return 0;
}

bool filetype_warning_on()
{
    std::string v;
    ini_read("warn", "filetype", "on", v, 256, main_ini_path);
    return !text_equal_nocase(v, "off");
}

}  // namespace

int dccget_accept_dialog(QWidget* owner, DccAcceptOffer& offer)
{
    QDialog dialog(request_dialog_owner(owner));
    request_dialog_build(dialog, kT250, kDccAcceptDialogName);
    request_dialog_set_field(dialog, 151, dcc_peer_text(offer.conn, offer.nick, offer.nick) + " (" + offer.address + ")");
    request_dialog_set_field(dialog, 152, offer.file);
    request_dialog_set_field(dialog, 153, offer.size < 0 ? std::string(text_load_string(1910)) : scaled(offer.size));
    if (auto* box = request_dialog_item<QCheckBox>(dialog, 157))
        box->setChecked(dcc_accept_no_activate_remembered != 0);

    // The save-as path: a folder chosen before, else the rules' folder (in
    // the nick's subfolder when the rule asks for it).
    std::string rule_folder;
    int options = 0;
    dcc_folder_for_file(offer.file, rule_folder, 0, &options);
    // A receive folder deleted since the start is made again, as for a file
    // taken without asking: the proposal is a folder that Accept takes.
    if (!file_exists(rule_folder, 2))
        rule_folder = dccget_default_folder();
    if (options)
        rule_folder = dcc_nick_folder(rule_folder, offer.nick);
    const std::string start = offer.folder_chosen && !offer.folder.empty() ? with_slash(offer.folder) : rule_folder;
    // A rename asks for another name: the name that exists is not offered again.
    std::string typed_name = offer.ask_name ? std::string() : offer.file;
    auto* combo = request_dialog_item<QComboBox>(dialog, 154);
    if (combo) {
        std::vector<std::string> seen;
        for (const std::string& rule : file_type_rules_read()) {
            const std::string f = file_type_rule_folder(rule);
            if (!file_exists(f, 2))
                continue;
            bool dup = false;
            for (const std::string& s : seen)
                dup = dup || file_same_path(s, f);
            if (dup)
                continue;
            seen.push_back(f);
            combo->addItem(qs(f));
        }
        combo->setCurrentIndex(-1);
        combo->setEditText(qs(start + typed_name));
        // Picking a folder keeps the typed name behind it. The box shows the
        // picked folder alone before it reports the pick, so the name is
        // taken from the text as it is typed, not from the box at the pick.
        QObject::connect(combo->lineEdit(), &QLineEdit::textChanged, &dialog, [combo, &typed_name](const QString& text) {
            const int at = combo->currentIndex();
            if (at >= 0 && text == combo->itemText(at))
                return;
            std::string folder;
            split_path(bytes_of(text), folder, typed_name);
        });
        QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), &dialog, [combo, &typed_name](int index) {
            const std::string picked = with_slash(bytes_of(combo->itemText(index)));
            combo->setEditText(qs(picked + typed_name));
        });
        QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, &dialog, [&dialog] {
            if (auto* def = request_dialog_item<QPushButton>(dialog, 159))
                def->click();
        });
    }
    auto accept = [&] {
        if (accept_choice(dialog, offer, rule_folder, options))
            dialog.done(kDccAcceptYes);
    };
    if (auto* b = request_dialog_item<QPushButton>(dialog, 155))
        QObject::connect(b, &QPushButton::clicked, &dialog, accept);
    if (auto* b = request_dialog_item<QPushButton>(dialog, 159)) {
        b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &dialog, accept);
    }
    if (auto* b = request_dialog_item<QPushButton>(dialog, 156))
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kDccAcceptReject); });
    if (auto* b = request_dialog_item<QPushButton>(dialog, 2))
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kDccAcceptCancel); });
    if (auto* b = request_dialog_item<QPushButton>(dialog, 158)) {
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, combo, &rule_folder] {
            std::string path = combo ? bytes_of(combo->currentText()) : std::string();
            if (path.empty())
                path = rule_folder + "*.*";
            std::vector<std::string> chosen;
            if (file_dialog_run(&dialog, kFileDialogSaveName, path, text_load_string(5103), std::string(), chosen) == 1 &&
                !chosen.empty() && combo)
                combo->setEditText(qs(chosen[0]));
        });
    }
    const int result = run_timed(dialog);
    return result == kDccAcceptYes || result == kDccAcceptReject ? result : kDccAcceptCancel;
}

int dccget_exists_dialog(QWidget* owner, DccExistsQuery& query)
{
    std::uint64_t existing = 0;
    const std::string path = with_slash(query.folder) + query.file;
    const bool readable = file_size64(path, existing) != 0;
    // A file that is already longer than the offer cannot be resumed: the
    // button that would only lose the offer is not shown, and the automatic
    // resume does not answer for the user either.
    const bool resumable = readable && (query.offered < 0 || static_cast<std::int64_t>(existing) <= query.offered);
    if (resumable && opt(OPT_DCC_SEND_REQUESTS) == 1 && opt(OPT_DCC_FILE_EXISTS) == 1) {
        query.resume = static_cast<std::int64_t>(existing);
        return 1;
    }
    QDialog dialog(request_dialog_owner(owner));
    request_dialog_build(dialog, kT320, kDccExistsDialogName);
    request_dialog_set_field(dialog, 160, dcc_peer_text(query.conn, query.nick, query.nick) + " (" + query.address + ")");
    request_dialog_set_field(dialog, 152, path);
    if (!resumable)
        if (auto* b = request_dialog_item<QPushButton>(dialog, 161)) {
            b->hide();
            b->setEnabled(false);
        }
    std::string size_text;
    if (!readable) {
        size_text = text_load_string(1903);
    } else {
        size_text = scaled(static_cast<std::int64_t>(existing));
        if (query.offered >= 0)
            size_text += " (of " + scaled(query.offered) + ")";
    }
    request_dialog_set_field(dialog, 162, size_text);
    enum { kRename = 10, kResume, kOverwrite };
    const struct {
        int id;
        int code;
    } buttons[] = {{161, kResume}, {1, kOverwrite}, {2, kRename}};
    for (const auto& b : buttons)
        if (auto* w = request_dialog_item<QPushButton>(dialog, b.id)) {
            const int code = b.code;
            QObject::connect(w, &QPushButton::clicked, &dialog, [&dialog, code] { dialog.done(code); });
        }
    const int result = run_timed(dialog);
    switch (result) {
    case kResume:
        query.resume = resumable ? static_cast<std::int64_t>(existing) : 0;
        return 1;
    case kOverwrite:
        query.resume = 0;
        return 1;
    case kRename:
        query.resume = 0;
        query.file.clear();
        return 0;
    default:
        return 0;
    }
}

std::vector<std::string> dcc_recent_nicks()
{
    return dccnicks_load();
}

void dcc_remember_nick(const std::string& nick)
{
    dccnicks_remember(nick);
}

int dcc_send_dialog(const DccSendRequest& request)
{
    // The dialog opens in the send folder on the given name, or on every
    // file; a name with a folder of its own is taken whole.
    std::string folder = main_settings.send_dir;
    if (folder.empty())
        file_abs_exe_dir(folder);
    folder = with_slash(folder);
    const std::string& name = request.path;
    FileDialogState& state = filedlg_state();
    state.remembered_folder = name.empty() ? folder + "*.*" : name.find('/') != std::string::npos ? name : folder + name;
    state.dcc.nick = request.nick;
    state.dcc.close_when_done = request.close_when_done;
    state.dcc.fast_send = opt(OPT_DCC_FAST_SEND) != 0;
    state.dcc.fill_spaces = opt(OPT_DCC_SPACES_TO_UNDERSCORES) != 0;
    state.dcc.packet_size = dccsend_block_size(opt(OPT_DCC_PACKET_SIZE));
    QWidget* owner = request.window;
    WindowRecord* rec = owner ? win_record_of(owner) : nullptr;
    if (!rec || !owner->isVisible() || owner->isMinimized() || rec->type < kWinStatus || rec->type > kWinQuery)
        owner = nullptr;
    if (filedlg_open(request_dialog_owner(owner), 2, "Kest DCC Send", nullptr, 5) != 1)
        return 0;
    const DccSendChoice choice = state.dcc;
    opt_set(OPT_DCC_PACKET_SIZE, dccsend_block_size(choice.packet_size));
    opt_set(OPT_DCC_FAST_SEND, choice.fast_send ? 1 : 0);
    opt_set(OPT_DCC_SPACES_TO_UNDERSCORES, choice.fill_spaces ? 1 : 0);
    // The connection may have gone while the dialog was open.
    if (!conn_is_live(request.conn))
        return 0;
    int started = 0;
    std::size_t at = 0;
    while (at <= choice.files.size()) {
        std::size_t tab = choice.files.find('\t', at);
        if (tab == std::string::npos)
            tab = choice.files.size();
        const std::string entry = choice.files.substr(at, tab - at);
        at = tab + 1;
        if (entry.empty())
            continue;
        DccSendRequest one = request;
        one.window = QPointer<QWidget>(request.window).data();
        one.nick = choice.nick;
        one.path = entry.find('/') != std::string::npos ? entry : choice.folder + entry;
        one.close_when_done = choice.close_when_done;
        started = dccsend_start(one);
    }
    return started;
}

int dcc_filetype_warning_open(const char* name)
{
    if (!filetype_warning_on() || g_filetype_open)
        return 0;
    if (name)
        return post_app_message(WM_APP_FILETYPE_WARNING, 0, 0) ? 1 : 0;
    QDialog dialog(request_dialog_owner(nullptr));
    request_dialog_build(dialog, kT825, kDccFiletypeDialogName);
    bool to_options = false;
    if (auto* link = request_dialog_item<QLabel>(dialog, 101))
        QObject::connect(link, &QLabel::linkActivated, &dialog, [&dialog, &to_options] {
            to_options = true;
            dialog.done(1);
        });
    if (auto* ok = request_dialog_item<QPushButton>(dialog, 1)) {
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    }
    g_filetype_open = true;
    dialog.exec();
    g_filetype_open = false;
    if (auto* box = request_dialog_item<QCheckBox>(dialog, 102))
        ini_write("warn", "filetype", box->isChecked() ? "off" : "on", main_ini_path);
    if (to_options && frame_window)
        frame_options_at(7, 0);  // the options at the DCC Ignore page
    return 1;
}

int dcc_dangerous_file_dialog(QWidget* owner, const std::string& file)
{
    QDialog dialog(request_dialog_owner(owner));
    request_dialog_build(dialog, kT815, kDccDangerDialogName);
    if (auto* text = request_dialog_item<QLabel>(dialog, 101))
        text->setText(qs(text_fill_id(5568, {file})));
    if (auto* b = request_dialog_item<QPushButton>(dialog, 1))
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    if (auto* b = request_dialog_item<QPushButton>(dialog, 2)) {
        b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(0); });
    }
    return dialog.exec() == 1 ? 1 : 0;
}

int dcc_file_warning_dialog(QWidget* owner)
{
    QDialog dialog(request_dialog_owner(owner));
    request_dialog_build(dialog, kT810, kDccFileWarningDialogName);
    auto* box = request_dialog_item<QCheckBox>(dialog, 101);
    if (box)
        box->setChecked(main_settings.warn_dcc != 0);
    if (auto* b = request_dialog_item<QPushButton>(dialog, 1)) {
        b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    }
    if (auto* b = request_dialog_item<QPushButton>(dialog, 9))
        QObject::connect(b, &QPushButton::clicked, &dialog, [] { help_open("", "", 10); });
    // OK and the close box alike keep the check box.
    dialog.exec();
    if (box) {
        main_settings.warn_dcc = box->isChecked() ? 1 : 0;
        ini_write("warn", "dcc", main_settings.warn_dcc ? "on" : "off", main_ini_path);
    }
    return 1;
}

int fserve_warning_dialog(QWidget* owner, const std::string& nick, const std::string& home)
{
    if (g_fserve_warning_open)
        return -1;
    QDialog dialog(request_dialog_owner(owner));
    request_dialog_build(dialog, kT820, kDccFserveWarningDialogName);
    for (auto [id, text] : {std::pair{286, &nick}, std::pair{287, &home}})
        if (auto* e = request_dialog_item<QLineEdit>(dialog, id)) {
            e->setText(qs(*text));
            e->setReadOnly(true);
        }
    auto* box = request_dialog_item<QCheckBox>(dialog, 288);
    if (box)
        box->setChecked(main_settings.warn_fserve != 0);
    // A caller through the DCC server brings it up unasked, maybe while the
    // user types: OK, which opens the folder to the caller, is no default,
    // so that a typed Enter does not take it.
    if (auto* b = request_dialog_item<QPushButton>(dialog, 1))
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    if (auto* b = request_dialog_item<QPushButton>(dialog, 2))
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(0); });
    if (auto* b = request_dialog_item<QPushButton>(dialog, 9))
        QObject::connect(b, &QPushButton::clicked, &dialog, [] { help_open("", "", 370); });
    g_fserve_warning_open = true;
    const int result = dialog.exec() == 1 ? 1 : 0;
    g_fserve_warning_open = false;
    if (box) {
        main_settings.warn_fserve = box->isChecked() ? 1 : 0;
        ini_write("warn", "fserve", main_settings.warn_fserve ? "on" : "off", main_ini_path);
    }
    return result;
}

int dcc_question_seconds()
{
    const int seconds = opt(OPT_DCC_GET_CHAT_TIMEOUT);
    return seconds < 5 ? 60 : seconds;
}

void dcc_dialogs_install()
{
    tick_request_timed_out.add_once(g_timeout_listener, kTimedOutDccDialogs, [](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && (d->objectName() == kDccAcceptDialogName || d->objectName() == kDccExistsDialogName))
            d->done(0);
    });
    dcc_offer_waiting.add_once(g_waiting_listener, kOfferWaitingDialog, offer_waiting);
    frame_menu_command_register(151, menu_send_file);
    if (!g_filetype_handler_set)
        g_filetype_handler_set = frame_set_handler(WM_APP_FILETYPE_WARNING, filetype_warning_message);
}
