#include "script/exec/line_plan.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/text_buffer.h"
#include "script/eval/conditions.h"
#include "script/eval/identifier_table.h"
#include "script/eval/identifier_values.h"
#include "script/stores/variables.h"

namespace script_exec {

static void plan_piece(PiecePlan& plan);

// Whether a piece is a command that runs from its plan without a control
// word: constant, straight to the built-in table, nothing joined to it,
// no label.
static bool direct_piece(const ScriptPiece& piece, const PiecePlan& plan)
{
    return piece.comment == 0 && plan.direct && !plan.continued && !plan.label;
}

// The lone "{" words of a piece less its lone "}" words: the blocks it
// leaves open as a block skip counts them.
static int brace_balance(const PiecePlan& plan)
{
    int balance = 0;
    for (const PieceWord& w : plan.words) {
        if (is_char_word(w.text, '{'))
            ++balance;
        else if (is_char_word(w.text, '}'))
            --balance;
    }
    return balance;
}

// Finds the while loops held in one line (see PiecePlan::loop_end): the
// body is every piece up to the lone "}" that brings the braces back to
// where the head opened them, none of them a comment, a label or joined to
// what follows.
static void plan_loops(SplitPieces& split)
{
    const std::size_t n = split.pieces.size();
    for (std::size_t k = 0; k < n; ++k) {
        PiecePlan& head = split.plans[k];
        if (head.control != 2 || !head.has_cond || !direct_piece(split.pieces[k], head) ||
            head.command != head.cond.rest + 1 || !is_char_word(head.words[head.cond.rest].text, '{'))
            continue;
        int open = 1;
        for (std::size_t j = k + 1; j < n; ++j) {
            const PiecePlan& plan = split.plans[j];
            if (split.pieces[j].comment != 0 || plan.continued || plan.label)
                break;
            open += brace_balance(plan);
            if (open <= 0) {
                if (open == 0 && plan.close_only)
                    head.loop_end = j;
                break;
            }
        }
    }
}

std::shared_ptr<const SplitPieces> make_split(std::string_view text, int comment)
{
    auto split = std::make_shared<SplitPieces>();
    int ok = 1;
    split->pieces = script_split_commands(text, 0, comment, &ok);
    split->plans.resize(split->pieces.size());
    TokenList words;
    for (std::size_t i = 0; i < split->pieces.size(); ++i) {
        const std::string& piece = split->pieces[i].text;
        PiecePlan& plan = split->plans[i];
        plan.prefix = script_line_skip_prefix(piece, &plan.no_alias, &plan.show);
        {
            const std::size_t e = piece.find_last_not_of(' ');
            plan.continued = e != std::string::npos && e >= 1 && piece[e] == '&' && piece[e - 1] == '$';
            const std::size_t b = piece.find_first_not_of(' ');
            plan.label = b != std::string::npos && piece[b] == ':';
        }
        if (plan.prefix >= piece.size())
            continue;
        toklist_clear(words);
        toklist_split(words, std::string_view(piece).substr(plan.prefix));
        plan.words.reserve(static_cast<std::size_t>(words.count));
        for (const EvalToken* t = words.head; t; t = t->next)
            plan.words.push_back({t->text, t->blanks});
        plan_piece(plan);
    }
    plan_loops(*split);
    split->bytes = sizeof(SplitPieces) + text.size();
    for (std::size_t i = 0; i < split->pieces.size(); ++i) {
        split->bytes += sizeof(ScriptPiece) + sizeof(PiecePlan) + split->pieces[i].text.size();
        for (const PieceWord& w : split->plans[i].words)
            split->bytes += sizeof(PieceWord) + w.text.size();
    }
    return split;
}

// Lines are split once and the pieces kept: a loop whose body spans lines,
// or an alias that runs again and again, takes up the same lines on every
// pass. The pieces are those of the text and comment state, whatever line
// holds them (alias bodies are often handed over in temporary lines).
// Bounded by entries and by the bytes of the texts held.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
};

struct SplitLine {
    int comment = 0;
    std::shared_ptr<const SplitPieces> pieces;
};

std::unordered_map<std::string, SplitLine, TextHash, std::equal_to<>> split_lines;
std::size_t split_bytes = 0;
constexpr std::size_t kMaxSplitLines = 4096;
constexpr std::size_t kMaxSplitBytes = 8u << 20;

std::shared_ptr<const SplitPieces> split_line(const StringNode* line)
{
    const int comment = static_cast<int>(line->extra[kLineComment]);
    const std::string_view text = line->text;
    auto it = split_lines.find(text);
    if (it != split_lines.end() && it->second.comment == comment)
        return it->second.pieces;
    auto pieces = make_split(text, comment);
    if (it != split_lines.end()) {
        split_bytes -= std::min(split_bytes, it->second.pieces->bytes);
        it->second.comment = comment;
        it->second.pieces = pieces;
        split_bytes += pieces->bytes;
        return pieces;
    }
    if (split_lines.size() >= kMaxSplitLines || split_bytes + pieces->bytes > kMaxSplitBytes) {
        split_lines.clear();
        split_bytes = 0;
    }
    split_lines.emplace(std::string(text), SplitLine{comment, pieces});
    split_bytes += pieces->bytes;
    return pieces;
}

int control_word(std::string_view w)
{
    switch (w.size()) {
    case 2:
        return text_equal_nocase(w, "if") ? 0 : -1;
    case 3:
        return text_equal_nocase(w, "var") ? kControlVar : -1;
    case 4:
        return text_equal_nocase(w, "else") ? kControlElse : -1;
    case 5:
        return text_equal_nocase(w, "while") ? 2 : -1;
    case 6:
        return text_equal_nocase(w, "elseif") ? 1 : -1;
    default:
        return -1;
    }
}

// The comparison operator of a condition's middle word, for the whole
// number test (0: the chain decides).
static char compare_of(std::string_view op)
{
    if (op == "=" || op == "==")
        return '=';
    if (op == "<" || op == ">")
        return op[0];
    if (op == "<=")
        return 'l';
    if (op == ">=")
        return 'g';
    return 0;
}

// A whole number as the comparison reads one exactly: a sign, then one to
// fifteen digits. False for anything else.
bool compare_whole(std::string_view text, long long& out)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        i = 1;
    if (i >= text.size() || text.size() - i > 15)
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return true;
}

// What a word is to the evaluator (see PieceWord): on a command line, or in
// a condition, where "!$..." and "!%..." are negations.
static WordKind word_kind(std::string_view w, bool condition)
{
    if (w.empty())
        return kWordOther;
    switch (w[0]) {
    case '#':
    case '$':
    case '[':
    case ']':
        return kWordOther;
    case '%':
        return w.size() > 1 ? kWordVariable : kWordPlain;
    case '{':
    case '}':
        return w.size() == 1 ? kWordOther : kWordPlain;
    case '!':
        if (condition && w.size() > 2 && w[1] == '%')
            return kWordNegated;
        return condition && w.size() > 1 && (w[1] == '$' || w[1] == '%') ? kWordOther : kWordPlain;
    case '=':
        return w.size() > 1 && w[1] == '$' ? kWordOther : kWordPlain;
    default:
        return kWordPlain;
    }
}

// Whether the plain command reads no variable, and then its evaluated text
// as evaluate_plain_command would make it on every pass.
static void plan_constant(PiecePlan& plan)
{
    const std::vector<PieceWord>& words = plan.words;
    const std::size_t from = plan.command;
    std::string line;
    std::vector<std::string> tokens;
    int position = 0;
    for (std::size_t i = from; i < words.size(); ++i) {
        const PieceWord& w = words[i];
        if (w.kind == kWordVariable && !(i != from && (position == 0 ? w.keep_first : w.keep_later)))
            return;
        const std::string_view v = w.text;
        const int joined = join_word(line, v, w, plan, i == from, position);
        if (joined < 0)
            break;
        if (joined == 0)
            continue;
        tokens.emplace_back(v);
    }
    int no_alias = 0, show = 1;
    if (line.empty() || script_line_skip_prefix(line, &no_alias, &show) != 0)
        return;
    plan.constant = true;
    plan.const_line = std::move(line);
    if (plan.keep_runs)
        return;
    plan.const_tokens = std::move(tokens);
    std::string& word = plan.const_tokens[0];
    text_lower(word);
    static const char* const served[] = {"break", "continue", "goto", "halt", "haltdef",
                                         "noop", "reseterror", "return", "tokenize"};
    plan.direct = std::none_of(std::begin(served), std::end(served),
                               [&word](const char* w) { return word == w; });
}

// The identifiers a condition's group reads as the constant value they
// always give: a word "$null", "$true" or "$false" (any case) while the
// built-in table answers it with that value. True with the value.
static bool constant_identifier(std::string_view word, std::string& value)
{
    static const struct {
        std::string_view name;
        int variant;
        std::string_view value;
    } constants[] = {{"null", kVal_null, ""}, {"true", kVal_true, "$true"}, {"false", kVal_false, "$false"}};
    if (word.size() < 2 || word[0] != '$')
        return false;
    const std::string_view name = word.substr(1);
    for (const auto& c : constants) {
        if (!text_equal_nocase(name, c.name))
            continue;
        const IdentEntry* entry = ident_lookup(name);
        if (!entry || !entry->handler || entry->variant != c.variant || entry->min_args > 0 ||
            !text_equal_nocase(entry->name, c.name))
            return false;
        value.assign(c.value);
        return true;
    }
    return false;
}

// Builds a condition's groups and steps (see CondPlan) from the tokens the
// chain walk works on, taking and passing over groups as the walk does.
// Not ok when a group holds a word the plan cannot read, when the walk
// can end before different words or when the condition has too many ways.
struct CondBuilder {
    CondPlan& cond;
    const std::vector<PieceWord>& words;
    bool ok = true;
    bool rest_known = false;
    static constexpr std::size_t kMaxSteps = 64;

    CondBuilder(CondPlan& plan, const std::vector<PieceWord>& piece_words)
        : cond(plan), words(piece_words)
    {
    }

    int add_group(const TokenList& group)
    {
        CondGroup g;
        for (const EvalToken* t = group.head; t; t = t->next) {
            PieceWord w{t->text, t->blanks};
            w.cond_kind = word_kind(t->text, true);
            if (w.cond_kind == kWordOther && constant_identifier(t->text, w.text))
                w.cond_kind = kWordPlain;
            if (w.cond_kind == kWordOther)
                ok = false;
            g.words.push_back(std::move(w));
        }
        if (g.words.size() == 3 && g.words[1].cond_kind == kWordPlain)
            g.compare = compare_of(g.words[1].text);
        for (int side = 0; side < 2 && !g.words.empty(); ++side) {
            const PieceWord& w = g.words[side == 0 ? 0 : g.words.size() - 1];
            g.whole[side] = w.cond_kind == kWordPlain && compare_whole(w.text, g.value[side]);
        }
        g.sides_only = g.compare && (g.whole[0] || g.words[0].cond_kind == kWordVariable) &&
                       (g.whole[1] || g.words[2].cond_kind == kWordVariable);
        cond.groups.push_back(std::move(g));
        cond.after.push_back(-1);
        return static_cast<int>(cond.groups.size() - 1);
    }

    // The steps already made, by the tokens they stand at: a walk that
    // takes a group and one that passes over it mostly meet again.
    std::unordered_map<std::string, int> made;

    // The step at the head of tokens, which it uses up.
    int add_step(TokenList& tokens)
    {
        std::string key;
        for (const EvalToken* t = tokens.head; t; t = t->next) {
            key += std::to_string(t->blanks);
            key += ' ';
            key += t->text;
            key += '\0';
        }
        if (auto it = made.find(key); it != made.end()) {
            toklist_clear(tokens);
            return it->second;
        }
        if (!ok || cond.steps.size() >= kMaxSteps) {
            ok = false;
            return -1;
        }
        const int index = static_cast<int>(cond.steps.size());
        cond.steps.emplace_back();
        made.emplace(std::move(key), index);
        const EvalToken* head = tokens.head;
        if (!head || (head->text != "&&" && head->text != "||")) {
            // The end: what is left must be the piece's own words.
            const std::size_t start = words.size() - static_cast<std::size_t>(tokens.count);
            std::size_t i = start;
            for (const EvalToken* t = head; t && ok; t = t->next, ++i)
                ok = t->text == words[i].text && t->blanks == words[i].blanks;
            if (rest_known && start != cond.rest)
                ok = false;
            cond.rest = start;
            rest_known = true;
            return index;
        }
        cond.steps[static_cast<std::size_t>(index)].kind = head->text == "&&" ? '&' : '|';
        toklist_remove(tokens, tokens.head);
        head = tokens.head;
        if (!head || head->text == "&&" || head->text == "||" || is_char_word(head->text, '{')) {
            cond.steps[static_cast<std::size_t>(index)].kind = 'a';
            return index;
        }
        {
            TokenList taken, group;
            for (const EvalToken* t = head; t; t = t->next) {
                EvalToken* c = toklist_new_token(taken, t->text);
                c->blanks = t->blanks;
                toklist_append(taken, c);
            }
            if (cond_take_condition_tokens(taken, &group)) {
                const int g = add_group(group);
                cond.steps[static_cast<std::size_t>(index)].take = g;
                const int next = add_step(taken);
                cond.after[static_cast<std::size_t>(g)] = next;
            }
        }
        cond_skip_group(tokens);
        const int skipped = add_step(tokens);
        cond.steps[static_cast<std::size_t>(index)].skip = skipped;
        return index;
    }
};

// Works out the plan's kinds, compiled condition and plain command.
static void plan_piece(PiecePlan& plan)
{
    for (PieceWord& w : plan.words) {
        w.kind = word_kind(w.text, false);
        w.cond_kind = word_kind(w.text, true);
    }
    const std::vector<PieceWord>& words = plan.words;
    if (words.empty())
        return;
    plan.close_only = words.size() == 1 && is_char_word(words[0].text, '}');
    plan.control = control_word(words[0].text);
    std::size_t from = 0;
    if (plan.control >= 0 && plan.control <= 2) {
        // The condition as the chain walk takes it off the words after the
        // control word.
        TokenList rest, group;
        for (std::size_t i = 1; i < words.size(); ++i) {
            EvalToken* t = toklist_new_token(rest, words[i].text);
            t->blanks = words[i].blanks;
            toklist_append(rest, t);
        }
        if (!cond_take_condition_tokens(rest, &group) || !group.head)
            return;
        CondBuilder build(plan.cond, words);
        build.add_group(group);
        build.cond.after[0] = build.add_step(rest);
        // A condition that is ambiguous whichever way it goes is left to
        // the chain walk, which reports it.
        if (!build.ok || !build.rest_known) {
            plan.cond = CondPlan();
            return;
        }
        plan.has_cond = true;
        plan.cond.alone = plan.cond.steps[static_cast<std::size_t>(plan.cond.after[0])].kind == 0;
        from = plan.cond.rest;
        for (std::size_t j = from; j < words.size() && !plan.rest_closes; ++j) {
            plan.rest_opens += is_char_word(words[j].text, '{') ? 1 : 0;
            plan.rest_closes = is_char_word(words[j].text, '}');
        }
        while (from < words.size() && is_char_word(words[from].text, '{'))
            ++from;
    } else if (plan.control >= 0) {
        return;  // var and else
    }
    if (from >= words.size() || words[from].kind != kWordPlain || control_word(words[from].text) >= 0)
        return;
    for (std::size_t i = from; i < words.size(); ++i)
        if (words[i].kind == kWordOther)
            return;
    plan.command = from;
    for (std::size_t i = from + 1; i < words.size(); ++i) {
        PieceWord& w = plan.words[i];
        if (w.kind != kWordVariable)
            continue;
        const int last = i + 1 == words.size() ? 1 : 0;
        const std::string_view before = i > from + 1 ? std::string_view(words[i - 1].text) : std::string_view();
        const std::string_view before2 = i > from + 2 ? std::string_view(words[i - 2].text) : std::string_view();
        w.keep_first = var_keep_name(words[from].text, 1, w.text, last, before, before2) != 0;
        w.keep_later = var_keep_name(words[from].text, 2, w.text, last, before, before2) != 0;
    }
    // Inside a block the word still carries its "/", "!" or ".".
    std::string_view w0 = words[from].text;
    w0.remove_prefix(std::min(w0.size(), script_line_skip_prefix(w0, nullptr, nullptr)));
    plan.keep_runs = text_starts_with_nocase(w0, "returnex") || text_equal_nocase(w0, "set");
    plan_constant(plan);
}

}  // namespace script_exec
