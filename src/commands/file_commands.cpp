/*
 * Interpreter commands that copy, delete and rename files, make and remove folders, start programs
 * or open documents, set the clipboard, open help and close the program. Each handler reads its
 * switches from the first argument when that argument begins with '-'. It takes file names through
 * store_file_arg or arg_get_quoted, where a quoted name may span tokens, then resolves them and
 * acts. A failure goes through script_error with the command word and ends the command. Successes
 * are echoed only when the call shows its output, and /mkdir with /rmdir, like /help with
 * /winhelp, share one handler told apart by the command word.
 */
#include "commands/file_commands.h"
#include "app/locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

#include "app/startup.h"
#include "model/window_record.h"
#include "platform/platform_utils.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/numbered_texts.h"
#include "core/text_buffer.h"
#include "core/text_limits.h"
#include "core/wildcard.h"
#include "script/exec/script_hooks.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/store_files.h"

namespace {

// The first argument when it begins with '-', else empty; callers then read their parameters from
// argument 2 instead of 1.
std::string switches_of(const CommandCall& call)
{
    const std::string& t = call.arg(1);
    return !t.empty() && t[0] == '-' ? t : std::string();
}

// stat follows links, so a link to a folder counts as a folder; a path stat cannot read counts as
// no folder.
bool is_dir(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Text after the last '/', or the whole path: "a/b/c.txt" gives "c.txt".
std::string name_part(const std::string& p)
{
    const std::size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Text up to and including the last '/': "a/b/c.txt" gives "a/b/"; a name without a slash gives an
// empty string.
std::string folder_part(const std::string& p)
{
    const std::size_t s = p.rfind('/');
    return s == std::string::npos ? std::string() : p.substr(0, s + 1);
}

// Output of a successful command appears only when the call shows.
void print(const CommandCall& call, const std::string& text)
{
    if (call.show)
        store_echo(call.window, text);
}

}  // namespace

// /copy [-oa] source destination
int cmd_copy(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string sw = switches_of(call);
    const std::size_t i = sw.empty() ? 1 : 2;
    std::string source, target_raw;
    std::size_t last = i;
    // store_file_arg returns 0 when no name is given and a negative value for a bad one; last
    // receives the index of the last token the source took, so the destination is read from the
    // token after it.
    const int f = store_file_arg(call.tokens, i, source, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    if (f < 0)
        return script_error(nullptr, word, "", 3);
    const int end = arg_get_quoted(call.tokens, last + 1, target_raw, kMediumText, 0);
    if (end < 0 || target_raw.empty())
        return script_error(nullptr, word, "", 0);
    // Only the source may hold wildcards; a destination with * or ? is a bad parameter.
    if (target_raw.find_first_of("*?") != std::string::npos)
        return script_error(nullptr, word, "", 3);
    std::string target;
    if (!file_resolve_path(target_raw, target))
        return script_error(nullptr, word, "", 3);
    // A folder as source copies the files in it through the "*.*" pattern, which the loop below
    // accepts for every name.
    if (is_dir(source))
        source += "/*.*";
    const std::string folder = folder_part(source);
    const std::string pattern = name_part(source);
    std::vector<std::string> files;
    if (pattern.find_first_of("*?") != std::string::npos) {
        std::vector<std::string> names;
        // Without a folder part the names are listed from the settings folder.
        file_list_dir(folder.empty() ? settings_dir : folder, names);
        // The case of every letter is ignored, Turkish ones too, as
        // $findfile matches names.
        const std::string mask = text_letters_case(pattern, false);
        for (const std::string& n : names)
            if ((pattern == "*.*" || wild_match(mask, text_letters_case(n, false), 0, 1)) && !is_dir(folder + n))
                files.push_back(folder + n);
    } else {
        files.push_back(source);
    }
    const bool into_folder = is_dir(target);
    // -a wins over -o: "-oa" gives 4, "-o" gives 2, no switch gives 1.
    const int flags = sw.find('a') != std::string::npos ? 4 : sw.find('o') != std::string::npos ? 2 : 1;
    int copied = 0;
    if (files.empty())
        return script_error(nullptr, text_fill_id(721, {source, target}), "", 6);
    for (const std::string& from : files) {
        // Into a folder each file keeps its name: target "logs" and file "x/a.txt" give
        // "logs/a.txt"; otherwise every file goes to the target path itself.
        std::string to = into_folder ? target + (target.back() == '/' ? "" : "/") + name_part(from) : target;
        const int r = file_copy(from, to, flags);
        // Each file_copy result has its own error; the first failure ends the command, and the
        // files copied before it stay.
        if (r == 1)
            return script_error(nullptr, word, from, 4);
        if (r == 2)
            return script_error(nullptr, text_fill_id(719, {to}), "", 6);
        if (r == 3)
            return script_error(nullptr, word, to, 4);
        if (r != 0)
            return script_error(nullptr, text_fill_id(721, {from, to}), "", 6);
        ++copied;
        print(call, text_fill_id(720, {from, to}));
    }
    // A "-" line closes the list of copies when at least one was made and the call shows.
    if (copied && call.show)
        store_echo(call.window, "-");
    return kScriptDone;
}

// /remove [-b] file
int cmd_remove(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    const std::string sw = switches_of(call);
    const std::size_t i = sw.empty() ? 1 : 2;
    std::string path;
    const int f = store_file_arg(call.tokens, i, path, nullptr);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    // The path is resolved in place, into the same string.
    if (f < 0 || !file_resolve_file_path(path, path))
        return script_error(nullptr, word, "", 3);
    // A missing file is not an error: it is reported, when the call shows and an echo hook is set,
    // and the command succeeds.
    if (!file_exists(path, 1)) {
        if (call.show && script_echo_line)
            script_echo_line(call.window, text_fill_id(916, {path}), kColourInfo);
        return kScriptDone;
    }
    // -b passes 1 to file_delete; success is judged by the file being gone afterwards, not by what
    // the call returns.
    file_delete(path, sw.find('b') != std::string::npos ? 1 : 0);
    if (file_exists(path, 1))
        return script_error(nullptr, text_fill_id(915, {path}), "", 6);
    print(call, text_fill_id(914, {path}));
    return kScriptDone;
}

// /rename source destination
int cmd_rename(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string source, target;
    std::size_t last = 1;
    const int f = store_file_arg(call.tokens, 1, source, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    if (f < 0 || source.find_first_of("*?") != std::string::npos)
        return script_error(nullptr, word, "", 3);
    // The destination is read from the token after the last one the source used.
    const int g = store_file_arg(call.tokens, last + 1, target, nullptr);
    if (g == 0)
        return script_error(nullptr, word, "", 0);
    if (g < 0 || target.find_first_of("*?") != std::string::npos)
        return script_error(nullptr, word, "", 3);
    // The source must exist under mode 3, the same 1 | 2 that /run tests its candidate program
    // paths with.
    if (!file_exists(source, 3))
        return script_error(nullptr, word, source, 1);
    // Renaming onto a folder moves the source into it under its own name.
    if (is_dir(target))
        target += (target.back() == '/' ? "" : "/") + name_part(source);
    if (file_move(source, target, 1) != 0)
        return script_error(nullptr, text_fill_id(918, {source, target}), "", 6);
    print(call, text_fill_id(917, {source, target}));
    return kScriptDone;
}

// /mkdir folder and /rmdir folder
int cmd_mkdir(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string raw;
    if (call.arg(1).empty())
        return script_error(nullptr, word, "", 0);
    if (arg_get_quoted(call.tokens, 1, raw, kMediumText, 0) < 0)
        return script_error(nullptr, word, "", 3);
    // A trailing slash is stripped before the path is resolved; a name that was only a slash is
    // then empty and refused.
    file_strip_trailing_slash(raw);
    std::string path;
    if (raw.empty() || !file_resolve_path(raw, path))
        return script_error(nullptr, word, "", 3);
    // One handler serves both words; any word other than "mkdir" removes the folder.
    if (word == "mkdir") {
        if (!file_make_dir(path))
            return script_error(nullptr, text_fill_id(840, {path}), "", 6);
        return kScriptDone;
    }
    char cwd[4096];
    // When the folder to remove is the working directory, the process first moves to its parent; a
    // chdir that fails is not reported.
    if (::getcwd(cwd, sizeof cwd) && file_same_path(cwd, path)) {
        const std::string parent = folder_part(path);
        if (!parent.empty() && ::chdir(parent.c_str()) != 0) {
        }
    }
    ::rmdir(path.c_str());
    // Success is judged by the folder being gone (mode 2), not by what rmdir returns.
    if (file_exists(path, 2))
        return script_error(nullptr, text_fill_id(841, {path}), "", 6);
    return kScriptDone;
}

// /run [-nhp] program [parameters]
int cmd_run(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    // A set run lock forbids the command before anything is read.
    if (lock_options.flags & kLockRun)
        return script_error(nullptr, word, "", 11);
    const std::string sw = switches_of(call);
    std::size_t i = sw.empty() ? 1 : 2;
    if (call.arg(i).empty())
        return script_error(nullptr, word, "", 0);
    std::string program;
    if (call.arg(i)[0] == '"') {
        // arg_get_quoted returns the index of the token that closed the quotes; the parameters
        // begin after it.
        const int end = arg_get_quoted(call.tokens, i, program, kMediumText, 0);
        if (end < 0)
            return script_error(nullptr, word, "", 3);
        i = static_cast<std::size_t>(end) + 1;
    } else {
        // A name with blanks in it: the longest run of words that names an
        // existing file or folder is the program; otherwise the first word.
        std::size_t take = 1;
        std::string joined;
        for (std::size_t k = i; k < call.tokens.size(); ++k) {
            // A later word holding ':' is never taken as part of the program name.
            if (k > i && call.tokens[k].find(':') != std::string::npos)
                break;
            joined += (k > i ? " " : "") + call.tokens[k];
            // A single word without a folder is left to the search path.
            if (k == i && joined.find('/') == std::string::npos)
                continue;
            std::string full = joined;
            file_abs_settings_dir(full);
            // The longest existing run wins: for tokens "My", "Apps/tool", "x", the runs "My
            // Apps/tool" and "My Apps/tool x" are tested in the settings folder, and take becomes
            // 2 or 3 for each that exists; "My" alone is never tested.
            if (file_exists(full, 1 | 2))
                take = k - i + 1;
        }
        for (std::size_t k = 0; k < take; ++k)
            program += (k ? " " : "") + call.tokens[i + k];
        i += take;
    }
    // A relative program name with a folder part or a blank is taken from
    // the settings folder; a bare word is looked up on the search path.
    if (program[0] != '/' && program.find_first_of("/ ") != std::string::npos)
        file_abs_settings_dir(program);
    // Empty tokens are dropped; each remaining token reaches the program as one argument.
    QStringList args;
    for (; i < call.tokens.size(); ++i)
        if (!call.tokens[i].empty())
            args << QString::fromStdString(call.tokens[i]);
    // -p starts the program in its own folder when its name has a folder part; otherwise the
    // working folder is the settings folder.
    const std::string folder = sw.find('p') != std::string::npos && program.find('/') != std::string::npos
                                   ? folder_part(program)
                                   : settings_dir;
    // A document (a folder, or a file that is not a program) opens in what
    // the desktop associates with it; a bare name counts as one when the
    // settings folder holds it.
    std::string document = program;
    if (document[0] != '/')
        file_abs_settings_dir(document);
    // An existing file without execute permission counts as a document; with no desktop hook set,
    // or when the hook returns false, the command fails.
    if (is_dir(document) || (file_exists(document, 1) && ::access(document.c_str(), X_OK) != 0)) {
        if (!desktop_open_hook || !desktop_open_hook(document))
            return script_error(nullptr, word, document, 4);
        return kScriptDone;
    }
    // An argument list, never a shell: the words reach the program as they are.
    if (!QProcess::startDetached(QString::fromStdString(program), args, QString::fromStdString(folder)))
        return script_error(nullptr, word, program, 4);
    return kScriptDone;
}

// /clipboard [-an] text
int cmd_clipboard(CommandCall& call)
{
    const std::string sw = switches_of(call);
    const std::size_t i = sw.empty() ? 1 : 2;
    std::string text;
    arg_join_from(i, text, call.tokens);
    // -n appends a CR LF line end to the text; -a passes 1 to clip_set_text.
    if (sw.find('n') != std::string::npos)
        text += "\r\n";
    clip_set_text(win_record_of(call.window), text, sw.find('a') != std::string::npos ? 1 : 0);
    return kScriptDone;
}

// /help [keyword] and /winhelp file [keyword]
int cmd_help(CommandCall& call)
{
    const std::string& word = call.tokens[0];
    std::string keyword;
    if (word == "help") {
        // Without a keyword the default help file opens at its first page.
        arg_join_from(1, keyword, call.tokens);
        // An empty path asks help_open for the default help file.
        help_open(std::string(), keyword, keyword.empty() ? 510 : 0);
        return kScriptDone;
    }
    std::string path;
    std::size_t last = 1;
    const int f = store_file_arg(call.tokens, 1, path, &last);
    if (f == 0)
        return script_error(nullptr, word, "", 0);
    // Device names are refused as help files.
    if (f < 0 || file_is_device(path))
        return script_error(nullptr, word, "", 3);
    arg_join_from(last + 1, keyword, call.tokens);
    // Without a keyword help_open gets -1 in place of 0.
    help_open(path, keyword, keyword.empty() ? -1 : 0);
    return kScriptDone;
}

// /exit [-nr]
int cmd_exit(CommandCall& call)
{
    const std::string sw = switches_of(call);
    int flags = 0;
    // -n sets bit 1 and -r sets bit 2 of the flags frame_close receives.
    if (sw.find('n') != std::string::npos)
        flags |= 1;
    if (sw.find('r') != std::string::npos)
        flags |= 2;
    // The close request runs from the event loop, after the command that
    // asked for it has finished.
    QTimer::singleShot(0, [flags] { frame_close(flags); });
    return kScriptDone;
}

void file_commands_register()
{
    // Handlers are bound by family name, so one family such as cmd_mkdir can serve more than one
    // command word.
    script_register_command_family("cmd_copy", cmd_copy);
    script_register_command_family("cmd_remove", cmd_remove);
    script_register_command_family("cmd_rename", cmd_rename);
    script_register_command_family("cmd_mkdir", cmd_mkdir);
    script_register_command_family("cmd_run", cmd_run);
    script_register_command_family("cmd_clipboard", cmd_clipboard);
    script_register_command_family("cmd_exit", cmd_exit);
    script_register_command_family("cmd_help", cmd_help);
}
