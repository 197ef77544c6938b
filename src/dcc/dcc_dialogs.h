// The DCC dialogs the user answers: accepting a file (template 250), a file
// that already exists (320), the file-type warning for a refused offer
// (825) and the warning before a dangerous received file is opened (815).
// The accept and exists dialogs close themselves as cancelled when the
// request time-out of the one-second tick runs out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

// Object names of the dialogs (tests and the tick find them by these).
inline constexpr const char* kDccAcceptDialogName = "dcc_accept";
inline constexpr const char* kDccExistsDialogName = "dcc_exists";
inline constexpr const char* kDccFiletypeDialogName = "dcc_filetype_warning";
inline constexpr const char* kDccDangerDialogName = "dcc_dangerous_file";
inline constexpr const char* kDccFserveWarningDialogName = "fserve_warning";
inline constexpr const char* kDccFileWarningDialogName = "dcc_file_warning";

struct Connection;

// An offer being asked about, and what the user chose.
struct DccAcceptOffer {
    Connection* conn = nullptr;  // the sender's: its nick is shown as its lines read
    std::string nick;
    std::string address;       // shown after the nick
    std::string file;          // in: the offered (cleaned) name; out: the chosen name
    std::int64_t size = -1;    // -1: not announced
    std::string folder;        // in: a folder chosen before (else empty); out: the chosen folder, ending in "/"
    bool folder_chosen = false;
    bool ask_name = false;     // in: after a rename the save-as box holds the folder alone
    bool no_activate = false;  // out: the window opens without activation
};

enum DccAcceptResult { kDccAcceptCancel = 0, kDccAcceptYes = 1, kDccAcceptReject = 2 };

// The check box "do not activate" of the accept dialog as last left.
extern int dcc_accept_no_activate_remembered;

// Template 250. On 1 the offer's file and folder hold the choice (the
// folder exists; a per-nick folder is made); 2 reject; 0 cancel or time-out.
int dccget_accept_dialog(QWidget* owner, DccAcceptOffer& offer);

// A file that already exists, being asked about.
struct DccExistsQuery {
    Connection* conn = nullptr;  // the sender's: its nick is shown as its lines read
    std::string nick;
    std::string address;
    std::string folder;           // ending in "/"
    std::string file;             // out: cleared on rename
    std::int64_t offered = -1;    // the offered size; -1 unknown
    std::int64_t resume = 0;      // out: the resume position (0 overwrite)
};

// Template 320: 1 with resume set to the existing size (resume) or 0
// (overwrite); 0 rename (file cleared) or cancel or time-out. With incoming
// sends on auto-accept and the existing-file choice on resume, answers 1
// (resume) at once without a dialog.
int dccget_exists_dialog(QWidget* owner, DccExistsQuery& query);

// Template 825: the file-type warning; only when the warning is on (ini
// "warn"/"filetype") and none is open. With a name it only posts the
// request to the main window, which opens the dialog later; returns 1 when
// it showed or posted.
int dcc_filetype_warning_open(const char* name);

// Template 815: message 5568 with the file name; 1 on OK.
int dcc_dangerous_file_dialog(QWidget* owner, const std::string& file);
// Template 810: the warning shown before an offered file is asked about
// while "warn"/"dcc" is on; its check box keeps the warning on. Always 1.
int dcc_file_warning_dialog(QWidget* owner);
// Template 820: the warning before a peer may browse the home folder; the
// check box keeps the warning on (ini "warn"/"fserve"). 1 OK, 0 cancel, -1
// when one is already open.
int fserve_warning_dialog(QWidget* owner, const std::string& nick, const std::string& home);

// The recent DCC nicks (section "dccnicks", newest first, at most 20) and
// putting one first.
std::vector<std::string> dcc_recent_nicks();
void dcc_remember_nick(const std::string& nick);

struct DccSendRequest;
// The send dialog (the file dialog's send variant, menu 151, and a send
// started without a nick or a file): the request's nick and name preset;
// each chosen file is offered to the chosen nick with the request's
// connection and flags. Returns what the last send start gave (0 on cancel).
int dcc_send_dialog(const DccSendRequest& request);

// Seconds a chat or file question waits for the user before it closes as
// declined: the options' time-out, 60 when it is below 5.
int dcc_question_seconds();

// The accept dialog listens to the offers that wait for the user.
enum DccOfferWaitingOrder { kOfferWaitingDialog = 50 };
// A timed-out accept dialog closes as cancelled, before any other.
enum DccTimedOutOrder { kTimedOutDccDialogs = 10 };

void dcc_dialogs_install();
