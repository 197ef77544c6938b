// The plan of a script line: the line cut into its commands once, and for
// each command what can be known before anything is evaluated (its words,
// its control word and condition, whether it is constant or goes straight
// to the built-in table, the while loops held in the line). Kept in a cache
// by the line's text, so that loops and aliases that run again and again
// do not cut and study the same text on every pass.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_list.h"
#include "core/text_limits.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"

namespace script_exec {

// What a command of a line gives before anything is evaluated: where the
// command proper begins (script_line_skip_prefix, with the "!" and "."
// flags it found) and its words as toklist_split cuts them. Worked out
// once per line and kept with its pieces, so that a loop does not cut the
// same command into words on every pass.
//
// Beyond that, what a word is to the evaluator when it stands as it was
// written: a plain word that is its own value, a %variable whose value is
// read, or something else (identifiers, brackets, braces, "#", joins),
// which leaves the command to the evaluator. A command of plain words and
// variables, and the condition of an if, elseif or while made of them, are
// evaluated straight from the plan.
enum WordKind : unsigned char {
    kWordOther = 0, kWordPlain = 1, kWordVariable = 2,
    kWordNegated = 3,   // in a condition, "!%name": the negation of the variable's value
};

struct PieceWord {
    std::string text;
    int blanks = 1;
    WordKind kind = kWordOther;       // as a command's word
    WordKind cond_kind = kWordOther;  // as a condition's word
    // A plain command's %variable: whether its name stays as written, as
    // the first word after the command that is not a switch (keep_first)
    // and further on (keep_later).
    bool keep_first = false;
    bool keep_later = false;
    // A condition's %variable: the local node it read last, in that list of
    // locals, while var_locals_generation stays as it was then.
    mutable StringNode* local = nullptr;
    mutable StringNode* local_list = nullptr;
    mutable unsigned long local_seen = 0;
};

// One group of a condition, made of plain words, variables and negated
// variables: its words as the condition taker leaves them (outer
// parentheses off).
struct CondGroup {
    std::vector<PieceWord> words;
    // For "a op b" with op one of = == < > <= >= written as such: the
    // operator, so that two whole numbers are compared without the chain.
    char compare = 0;    // '=', '<', '>', 'l' (<=), 'g' (>=), or 0
    // A side written as a whole number, read once: its value.
    bool whole[2] = {false, false};
    long long value[2] = {0, 0};
    // A comparison whose sides are each a whole number written so or a
    // variable: tested straight from the two values while both read as
    // whole numbers.
    bool sides_only = false;
};

// What follows a group of a condition: the end of the condition, or a
// "&&" or "||" whose next group is tested (take) or passed over (skip) as
// the result so far asks.
struct CondStep {
    char kind = 0;   // 0: the end; '&' or '|'; 'a': a connective with nothing after it
    int take = -1;   // the group tested next (-1: none can be taken, the chain is ambiguous)
    int skip = -1;   // the step after the next group is passed over
};

// The condition of an if, elseif or while at the head of the piece, when
// each of its groups is one of plain words and variables: its groups, each
// with the step that follows it, and where the command after the condition
// begins among the piece's words. The groups and steps are those the chain
// walk takes on the written words; a group is met once for each way the
// walk can reach it.
struct CondPlan {
    std::vector<CondGroup> groups;   // groups[0] is tested first
    std::vector<int> after;          // the step after each group
    std::vector<CondStep> steps;
    std::size_t rest = 0;
    bool alone = false;              // one group and nothing after it
};

struct PiecePlan {
    std::size_t prefix = 0;
    int no_alias = 0;
    int show = 1;
    std::vector<PieceWord> words;
    int control = -1;          // control_word of the first word
    bool has_cond = false;     // cond holds the condition
    CondPlan cond;
    // The command that runs once the control words are through, as plain
    // words and variables from words[command], or npos.
    std::size_t command = std::string::npos;
    bool keep_runs = false;    // the command keeps its blank runs (set, returnex)
    bool close_only = false;   // the piece is a lone "}"
    bool continued = false;    // the piece ends with "$&" (joined to what follows)
    bool label = false;        // the piece is a ":label"
    // A command of plain words and names kept as written (no variable read)
    // is the same text on every pass: its evaluated form, with its words
    // when it does not keep blank runs. Only for a text that begins with
    // its word (no prefix for the evaluated line to lose).
    bool constant = false;
    std::string const_line;
    std::vector<std::string> const_tokens;   // the first lower-cased
    // A constant command whose word goes to the built-in table (none the
    // run serves itself): the table entry, looked up again whenever a
    // word is registered.
    bool direct = false;
    mutable const void* entry = nullptr;
    mutable unsigned long entry_seen = 0;
    // A while loop held in its line: this piece is "while (condition) {
    // command" (a direct one), the pieces up to loop_end are its body and
    // the piece at loop_end is the lone "}" that closes it. Its passes run
    // without going back to the run's loop (0: not such a loop).
    std::size_t loop_end = 0;
    // What follows the condition: whether a lone "}" closes a block in the
    // piece, and else how many lone "{" it opens.
    bool rest_closes = false;
    int rest_opens = 0;
    // A condition's false test skips the blocks left open after it: where
    // that skip ends in the line when the run stands right after this
    // piece, worked out at its first use (skip_to 0: it leaves the line),
    // with the text after the closing "}" that runs next.
    mutable bool skip_known = false;
    mutable std::size_t skip_to = 0;
    mutable std::string skip_rest;
    // The alias its command word called when last looked up, kept while
    // the aliases stay as they were (alias_generation) for the same script.
    mutable std::string alias_word;
    mutable unsigned long alias_seen = 0;
    mutable ScriptFile* alias_script = nullptr;
    mutable StringNode* alias_def = nullptr;
};

// Whether a word is the one character c ("{" or "}").
inline bool is_char_word(const std::string& w, char c)
{
    return w.size() == 1 && w[0] == c;
}

// Joins one evaluated word of a plain command to its line, with the gap the
// plan keeps, and counts the words after the command word that are not
// switches. 0: the word is empty; -1: the line would pass the long-text
// limit (the word and what follows are dropped); 1: joined.
inline int join_word(std::string& line, std::string_view v, const PieceWord& w,
                     const PiecePlan& plan, bool first, int& position)
{
    if (!first && (v.empty() || v[0] != '-'))
        ++position;
    if (v.empty())
        return 0;
    std::size_t gap = 0;
    if (!line.empty() && !first)
        gap = plan.keep_runs && w.blanks > 1 ? static_cast<std::size_t>(w.blanks) : 1;
    if (line.size() + gap + v.size() > kLongText)
        return -1;
    line.append(gap, ' ');
    line += v;
    return 1;
}

// The split commands of a line and their plans.
struct SplitPieces {
    std::vector<ScriptPiece> pieces;
    std::vector<PiecePlan> plans;
    std::size_t bytes = 0;   // about what it holds in memory
};

// The split commands of the line the run is on, shared with the cache.
struct PieceList {
    std::shared_ptr<const SplitPieces> list;
    std::size_t size() const { return list ? list->pieces.size() : 0; }
    const ScriptPiece& operator[](std::size_t i) const { return list->pieces[i]; }
    void clear() { list.reset(); }
};

// The control word a command begins with: 0 if, 1 elseif, 2 while (the
// numbers of their messages), kControlVar, kControlElse, or -1.
constexpr int kControlVar = 3;
constexpr int kControlElse = 4;

std::shared_ptr<const SplitPieces> make_split(std::string_view text, int comment);
std::shared_ptr<const SplitPieces> split_line(const StringNode* line);
int control_word(std::string_view w);
bool compare_whole(std::string_view text, long long& out);

}  // namespace script_exec
