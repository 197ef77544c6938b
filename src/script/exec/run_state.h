// The state of one run of the executor (a list of script lines with its
// blocks, labels, jump and error handling) and the steps its files share:
// executor.cpp walks the lines and evaluates the commands,
// control_words.cpp takes the control words, blocks, labels and jumps, and
// command_dispatch.cpp calls aliases and built-in commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/eval/evaluate.h"
#include "script/exec/line_plan.h"

struct WindowRecord;

namespace script_exec {

// Text vectors kept between runs (see executor.cpp).
std::vector<std::string> take_vector();
void give_vector(std::vector<std::string>& v);

// An open block of the run.
struct Block {
    int kind = 0;            // 0 plain, 1 if/else, 2 while
    StringNode* line = nullptr; // while: the line of the while
    int piece = 0;           // while: index of the while among the line's pieces
    bool single = false;     // while: the body is the rest of its piece
};

struct Label {
    std::string text;        // as written after ":" (cut at the first blank)
    StringNode* line = nullptr;
    int piece = 0;
    std::size_t blocks = 0;
};

enum JumpState { kJumpNone = 0, kJumpPending = 1, kJumpError = 2 };

struct Run {
    Run() : params(take_vector()), cmd_tokens(take_vector()) {}
    ~Run()
    {
        give_vector(cmd_tokens);
        give_vector(params);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    ExecArgs a;
    int origin = 0;
    StringNode* first = nullptr;
    StringNode* line = nullptr;
    PieceList pieces;
    int piece = 0;            // index of the next piece
    int cur_piece = 0;        // index of the current piece
    // Commands that run before the next piece, the next one last (a stack:
    // an empty one costs nothing, and most runs never queue anything).
    std::vector<std::string> queued;
    std::vector<Block> blocks;
    std::vector<Label> labels;
    std::string jump_label;
    int jump = kJumpNone;
    int if_state = 0;
    int error_mode = 0;
    int error_entered = 0;
    bool params_built = false;
    std::vector<std::string> params;
    char tokenize_sep = ' ';
    int show = 1;
    int no_alias = 0;
    TokenList toks;
    std::vector<std::string> cmd_tokens; // strings kept for the next command's tokens
    std::optional<CommandCall> direct_call; // the call of a direct command, made at its first
    // cmd_tokens already holds the words of the command just evaluated from
    // its plan (no value with a blank in it, no blank runs kept).
    bool tokens_ready = false;
    bool single_while_pending = false;
    // The compiled condition of the command's control word, until it is
    // taken; then whether its test sent the run on to the plan's command.
    const CondPlan* cond_plan = nullptr;
    bool plain_ready = false;
    std::vector<std::string> cond_values;
    std::vector<std::string_view> cond_views;
    std::string cond_v1, cond_v2, cond_op, plain_value;
    std::string own_eval, own_work, own_line, own_a, own_cond, own_result;
    int own_c = 0, own_d = 0;
    StringNode* own_locals = nullptr;
    int script_id_check = 0;
    // What the last full look at the run's window, connection and script
    // found live, and the live_generation it was found under.
    bool live_known = false;
    unsigned long live_seen = 0;
    const Connection* live_conn = nullptr;
    const QWidget* live_window = nullptr;
    const WindowRecord* live_record = nullptr;
    const ScriptFile* live_script = nullptr;
};

// What a command's step leaves the run to do: go on to the next command,
// stop with a result, or (kStepGoOn) go on to the command's next step.
enum Step { kStepNext, kStepStop, kStepGoOn };

// executor.cpp
int eval_tokens_into(Run& r, TokenList& list, int in_condition, int* has_star);
std::string tokens_text(const TokenList& list);
std::string_view variable_name(std::string_view word);

// control_words.cpp
bool load_line(Run& r, StringNode* line);
std::string label_value(Run& r, std::string_view text);
void start_error_search(Run& r);
int do_goto(Run& r, const std::string& line);
int step_failed(Run& r, int* result);
int join_continued_lines(Run& r, std::string_view& text, const PiecePlan*& plan, std::string& joined,
                         int* result);
int take_label(Run& r, std::string_view text, int* result);
void skip_while_jumping(Run& r, std::string_view t);
int close_piece(Run& r);
int run_control_words(Run& r, int* result);
int run_compiled_control(Run& r, const PiecePlan& plan, int* result);
int leave_loop(Run& r, int res, int* result);
void end_single_while(Run& r);

// command_dispatch.cpp
int child_depth(const Run& r);
void build_params(Run& r);
const void* plan_entry(const PiecePlan& plan);
bool rewrite_var(Run& r, std::string_view cmd);
void fill_star(const Run& r, const std::string& saved, std::size_t k, std::string& line);
StringNode* find_alias_call(const Run& r, const std::string& line, const PiecePlan* plan);
int call_alias(Run& r, StringNode* def, const std::string& line, int& res, int* result);
int dispatch_builtin(Run& r, const std::string& line, int& res, int* result, bool tokens_ready,
                     const PiecePlan* direct);
int after_builtin(Run& r, const std::string& line, int& res, int* result);

}  // namespace script_exec
