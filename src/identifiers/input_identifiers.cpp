/*
 * Implements the script identifiers that ask the user something: id_input builds a message or
 * input dialog from its argument list, id_prompt handles the "$?" forms, and id_select_dialog runs
 * a file or folder chooser. id_input passes its arguments to input_options, which fills
 * InputDialogParams and the time-out. It then shows the dialog and turns its result into text with
 * input_result_text. id_prompt and id_select_dialog read their prompt from the token's own text
 * and may take following tokens from the call's list to finish a quoted prompt. id_input and
 * id_prompt refuse to run inside an event, while id_select_dialog checks this only after it has
 * taken its prompt tokens.
 */
#include "identifiers/input_identifiers.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/connection.h"
#include "app/input_dialog.h"
#include "app/mdi_arrange.h"
#include "model/window_record.h"
#include "core/text_buffer.h"
#include "identifiers/tokens.h"
#include "script/eval/evaluate.h"
#include "script/exec/script_errors.h"
#include "script/exec/script_text.h"

namespace {

// An identifier that asks the user cannot run inside an event.
bool in_event(const IdentCall& call)
{
    // A call without args counts as outside any event; either an event or an event context marks
    // it as inside one.
    return call.args && (call.args->event || call.args->event_ctx);
}

int refuse_in_event(int text_id)
{
    // Sets the script error to the stock text with that id and returns 0, like the other error
    // paths here that set a script error.
    script_error_set(script_text(text_id));
    return 0;
}

int id_input(IdentCall& call)
{
    if (in_event(call))
        return refuse_in_event(3003);
    std::vector<std::string> args;
    for (int i = 0; i < ident_arg_count(call); ++i)
        args.push_back(ident_arg(call, i));
    InputDialogParams p;
    int timeout = 0;
    bool by_active = false;
    const int code = input_options(args, p, timeout, &by_active);
    if (code)
        return ident_error(call.token, call.work, code);
    std::string out;
    // An empty prompt finishes the call without opening any dialog.
    if (args[0].empty())
        return ident_finish(call);
    // The time-out is copied only after input_options has kept it within 0..INT_MAX.
    p.timeout = timeout;
    // The named owner comes up first, so that its question opens over a
    // window the user sees (a minimised one is restored).
    if ((p.flags & kInputOwnerWindow) && args.size() > 2) {
        // With the owner-window option, args[2] names the window. An unknown name leaves the owner
        // unset, so the fallbacks below apply.
        WindowRecord* rec = win_find_by_name(args[2], call.conn());
        p.owner = rec ? rec->hwnd.get() : nullptr;
        if (p.owner)
            win_activate(p.owner, 0);
    }
    // The owner is chosen in this order: the named window, then the active owner when "u" was
    // given, then the calling window.
    if (!p.owner && by_active)
        p.owner = input_dialog_active_owner();
    if (!p.owner)
        p.owner = call.window();
    const int result = input_dialog_exec(p);
    // A negative dialog result becomes identifier error 3.
    if (result < 0)
        return ident_error(call.token, call.work, 3);
    input_result_text(p, result, out);
    *call.value = std::move(out);
    return ident_finish(call);
}

// "$?", "$?*", "$?!", "$?#", "$?N", each optionally followed by ="prompt".
int id_prompt(IdentCall& call)
{
    if (in_event(call))
        return refuse_in_event(3002);
    // A reference to the token's text, for example `$?*="Your` when a quoted prompt spans several
    // tokens.
    std::string& text = call.token->text;
    std::size_t q = text.find('?');
    // Without a '?' the call returns 2 and sets no value.
    if (q == std::string::npos)
        return 2;
    std::string rest = text.substr(q + 1);
    // A quoted prompt may run over several words: take the following
    // tokens up to the closing quote.
    std::size_t eq = rest.find('=');
    if (eq != std::string::npos && eq + 1 < rest.size() && rest[eq + 1] == '"') {
        int guard = 0;
        // Tokens are appended until rest ends in a quote that is not the opening one; the eq + 3
        // length ensures this. For tokens `$?="What`, `is`, `it"`, rest becomes `="What is it"`.
        // Each appended token is removed from the list so that it is not evaluated again, and the
        // guard stops after 199 tokens.
        while ((rest.size() < eq + 3 || rest.back() != '"') && call.token->next && ++guard < 200) {
            EvalToken* n = call.token->next;
            rest += ' ';
            rest += n->text;
            toklist_remove(*call.list, n);
        }
    }
    // The kind is the text before '=': "*" for `$?*="..."`, and empty for `$?="..."`.
    std::string kind = eq == std::string::npos ? rest : rest.substr(0, eq);
    std::string prompt;
    if (eq != std::string::npos) {
        prompt = rest.substr(eq + 1);
        // Both quotes are stripped; a prompt with no closing quote loses only its opening one.
        if (prompt.size() >= 2 && prompt.front() == '"' && prompt.back() == '"')
            prompt = prompt.substr(1, prompt.size() - 2);
        else if (!prompt.empty() && prompt.front() == '"')
            prompt.erase(0, 1);
    }
    Connection* conn = call.conn();
    // The channel prefix characters come from a live connection and default to "#&" when there is
    // none or the list is empty.
    const std::string types = conn_is_live(conn) && !conn->chan_types.empty() ? conn->chan_types : "#&";
    InputDialogParams p;
    p.owner = call.window();
    p.prompt = prompt;
    // For a kind such as "#", the current window's channel name is returned without asking. Only
    // when there is no such name does the dialog open, with stock prompt 3001 if none was given.
    if (!kind.empty() && types.find(kind[0]) != std::string::npos) {
        std::string name;
        if (win_channel_name_append(call.window(), name)) {
            *call.value = name;
            return 2;
        }
        if (p.prompt.empty())
            p.prompt = script_text(3001);
    } else if (!kind.empty() && kind[0] >= '0' && kind[0] <= '9') {
        // A digit kind selects a call parameter: "$?2" gives index 2. A non-empty parameter at
        // that index is returned without a dialog; otherwise the edit box below is shown.
        const std::size_t n = static_cast<std::size_t>(std::atoi(kind.c_str()));
        if (call.args && call.args->params && n < call.args->params->size() && !(*call.args->params)[n].empty()) {
            *call.value = (*call.args->params)[n];
            return 2;
        }
    }
    const bool yes_no = !kind.empty() && kind[0] == '!';
    const bool password = !kind.empty() && kind[0] == '*';
    // "!" asks yes or no, "*" asks for a password in an edit box, and every other kind uses a
    // plain edit box.
    p.flags = yes_no ? kInputYesNo : (password ? kInputPassword | kInputEdit : kInputEdit);
    const int result = input_dialog_exec(p);
    if (result < 0)
        return ident_error(call.token, call.work, 3);
    // Yes/no gives "$true" only for result 1. The edit answer is stored only for result 1, so any
    // other result sets no value.
    if (yes_no)
        *call.value = result == 1 ? "$true" : "$false";
    else if (result == 1)
        *call.value = p.answer;
    return 2;
}

// $sdir, $dir, $file and $hfile, also written with "=": the prompt is the
// text after "=" or the next token, quoted over several tokens.
int id_select_dialog(IdentCall& call)
{
    std::string& text = call.token->text;
    // Leading '$' signs are skipped, so "$dir=Pick" gives the word "dir=Pick", which is split at
    // '='.
    std::size_t at = text.find_first_not_of('$');
    std::string word = text.substr(at == std::string::npos ? 0 : at);
    std::string prompt;
    const std::size_t eq = word.find('=');
    if (eq != std::string::npos) {
        prompt = word.substr(eq + 1);
        word.resize(eq);
    } else if (call.token->next) {
        prompt = call.token->next->text;
        toklist_remove(*call.list, call.token->next);
    } else {
        script_error_set("* $" + word + script_text(2304));
        return 0;
    }
    int guard = 0;
    if (!prompt.empty() && prompt.front() == '"') {
        // A quoted prompt takes following tokens until one ends it with a quote; the size check
        // keeps a lone `"` from counting as closed. The quotes are then stripped.
        while ((prompt.size() < 2 || prompt.back() != '"') && call.token->next && ++guard < 200) {
            prompt += ' ';
            prompt += call.token->next->text;
            toklist_remove(*call.list, call.token->next);
        }
        prompt.erase(0, 1);
        if (!prompt.empty() && prompt.back() == '"')
            prompt.pop_back();
    }
    // This check comes after the prompt tokens have been removed from the list.
    if (in_event(call)) {
        script_error_set("* $" + word + script_text(2305));
        return 0;
    }
    std::string out;
    // call.variant chooses which chooser runs; a negative result becomes identifier error 3.
    if (select_dialog_run(call.window(), call.variant, prompt, out) < 0)
        return ident_error(call.token, call.work, 3);
    *call.value = out;
    return 2;
}

} // namespace

// Resets every output first, so flags and the time-out never carry over from earlier values in p.
int input_options(const std::vector<std::string>& args, InputDialogParams& p, int& timeout, bool* by_active)
{
    timeout = 0;
    if (by_active)
        *by_active = false;
    p.flags = 0;
    const std::string options = args.size() > 1 ? args[1] : std::string();
    // An all-digit option string is taken as raw flag bits: "12" sets flags to 12, and a negative
    // value sets none.
    if (arg_is_integer(options)) {
        const long v = std::strtol(options.c_str(), nullptr, 10);
        p.flags = v < 0 ? 0 : static_cast<int>(v);
    } else {
        static const struct {
            char letter;
            int flag;
        } kLetters[] = {{'e', kInputEdit},         {'p', kInputPassword},       {'o', kInputOkOnly},
                        {'y', kInputYesNo},        {'n', kInputYesNoCancel},    {'r', kInputRetry},
                        {'v', kInputNamedValues},  {'i', kInputInfoIcon},       {'q', kInputQuestionIcon},
                        {'w', kInputWarningIcon},  {'h', kInputErrorIcon},      {'t', kInputOwnIcon},
                        {'c', kInputShellIcon},    {'s', kInputOwnerWindow},    {'a', kInputForeground},
                        {'g', kInputRightButtons}, {'d', kInputPlaySound},      {'m', kInputList}};
        for (std::size_t i = 0; i < options.size(); ++i) {
            const char c = options[i];
            // "k" reads the digits after it as seconds: "ek30" gives an edit box with a 30-second
            // time-out. A "k" with no digits gives 0, meaning no time-out, and the last "k" wins.
            if (c == 'k') {
                std::size_t j = i + 1;
                while (j < options.size() && options[j] >= '0' && options[j] <= '9')
                    ++j;
                // Seconds past what an int holds wait as long as it can:
                // cut to its low bits they closed early, or turned
                // negative and a cancel read as a time-out.
                const long secs = std::strtol(options.substr(i + 1, j - i - 1).c_str(), nullptr, 10);
                timeout = secs <= 0 ? 0 : secs > INT_MAX ? INT_MAX : static_cast<int>(secs);
                // The loop's ++i then resumes just after the digits.
                i = j - 1;
                continue;
            }
            // "u" is not in the table, so it sets no flag and only reports through by_active when
            // that pointer is given.
            if (c == 'u' && by_active)
                *by_active = true;
            // Unknown letters match nothing and are ignored.
            for (const auto& l : kLetters)
                if (l.letter == c)
                    p.flags |= l.flag;
        }
    }
    // A password always implies an edit box.
    if (p.flags & kInputPassword)
        p.flags |= kInputEdit;
    // The arguments after the options: [window,] title, default text, items.
    std::size_t at = 2;
    // The owner window takes args[2], so the title and default text shift one place right. For
    // example, with option "s" the title is args[3] and the default is args[4].
    if (p.flags & kInputOwnerWindow)
        ++at;
    p.prompt = args.empty() ? std::string() : args[0];
    p.title = at < args.size() ? args[at] : std::string();
    p.default_text = at + 1 < args.size() ? args[at + 1] : std::string();
    const std::size_t items_from = at + 2;
    // With the list option, each non-empty argument after the default text becomes an item.
    // Without it, any such argument is error 6; for example, five arguments and no "s" give
    // items_from 4 and the error.
    if (p.flags & kInputList) {
        for (std::size_t i = items_from; i < args.size(); ++i)
            if (!args[i].empty())
                p.items.push_back(args[i]);
    } else if (args.size() > items_from) {
        return 6;
    }
    return 0;
}

void input_result_text(const InputDialogParams& p, int result, std::string& out)
{
    out.clear();
    // An edit, password or list dialog returns typed text, not a button name.
    const bool boxed = (p.flags & (kInputEdit | kInputPassword | kInputList)) != 0;
    const bool named = (p.flags & kInputNamedValues) != 0;
    // Result 1 is acceptance. A box returns its answer, named values give "$yes", "$retry" or
    // "$ok" depending on the button set, and otherwise the value is "$true".
    if (result == 1) {
        if (boxed)
            out = p.answer;
        else if (named)
            out = (p.flags & (kInputYesNo | kInputYesNoCancel)) ? "$yes" : (p.flags & kInputRetry) ? "$retry" : "$ok";
        else
            out = "$true";
        return;
    }
    if (boxed)
        return;
    if (!named) {
        out = "$false";
        return;
    }
    // For any other result, a negative time-out gives "$timeout". Result 2 or a yes/no set gives
    // "$no", and anything else gives "$cancel": with yes/no/cancel, result 2 is "$no" and result 3
    // is "$cancel".
    if (p.timeout < 0)
        out = "$timeout";
    else if (result == 2 || (p.flags & kInputYesNo))
        out = "$no";
    else
        out = "$cancel";
}

// Installs each handler under its family name.
void input_identifiers_register()
{
    ident_register_family("id_input", id_input);
    ident_register_family("id_prompt", id_prompt);
    ident_register_family("id_select_dialog", id_select_dialog);
}
