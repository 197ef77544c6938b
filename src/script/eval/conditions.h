// Conditions of if, elseif and while: taking the parenthesised condition off
// the front of a command, recognising operator words and symbols, comparing
// values as numbers or texts, the is-operators (several of which ask the
// channel windows, the user lists, the ignore list and the notify list),
// and chains of groups joined by "&&" and "||", evaluated from left to right
// without precedence.
//
// The executor runs the condition of if, elseif and while with
// cond_run_chain_tokens on the command's words after the command name,
// evaluating each group's tokens with the identifier evaluator (in_condition
// set); what stays in the words is the command (or "{") to run when the
// condition is true.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct Connection;
struct TokenList;
struct WindowRecord;

// ---------------------------------------------------------------------------
// Result codes.

constexpr int kCondFalse = 0;
constexpr int kCondTrue = 1;
constexpr int kCondInvalid = -1;         // an operator that needs a second value has none, or nothing to test
constexpr int kCondUnknownOperator = -2; // the operator is not one of the known words and symbols
constexpr int kCondAmbiguous = -3;       // "&&" or "||" with no group after it
constexpr int kCondEvalFailed = -4;      // the evaluation of a group failed (the run stops)

// Result codes of cond_compare.
constexpr int kCmpLess = 0;
constexpr int kCmpEqual = 1;             // equal, or (divisibility) a multiple
constexpr int kCmpGreater = 2;
constexpr int kCmpNotComparable = -1;    // one value empty and the other a number

// Comparison kinds.
constexpr int kCmpText = 0;              // text without case (numbers by value)
constexpr int kCmpExact = 1;             // text byte for byte (numbers by value)
constexpr int kCmpDivides = 2;           // v2 a multiple of v1

// ---------------------------------------------------------------------------
// Single steps.

// Compares two values (see the kinds above). The empty flags tell whether a
// value is the empty text.
int cond_compare(std::string_view v1, std::string_view v2, int kind, bool v1_empty, bool v2_empty);

// Truth of a single value: false when empty, "$false" (any case) or a number
// whose value is 0; true otherwise.
int cond_value_true(std::string_view value);

// Whether every letter of the text is of the case asked (upper or lower),
// Turkish and other UTF-8 letters included, alike under every locale;
// characters that are no letters, and bytes that form no character, do not
// count, so a text without letters is of either case. The isupper and
// islower tests, and $isupper and $islower.
bool cond_letters_all_of_case(std::string_view text, bool upper_case);

// Takes the first condition off the front of `tokens`: while the first token
// starts with "(", the group it opens (up to the token where the parentheses
// balance) loses its outer parentheses (a token left empty is removed). The
// tokens of that group are then moved as they stand (raw, each with a single
// blank before it; an empty token is dropped) to the end of `group`; the
// move stops early at a token that is "{" alone, "||" or
// "&&", and a token that starts with "$" (or "!$") and holds "(" is moved
// whole with the tokens up to its balancing ")". What stays in `tokens` is a
// "&&" or "||" that continues the chain, or the command to run. With a null
// group the condition is only taken off. Returns 1 when a condition was
// taken, 0 when there was none.
int cond_take_condition_tokens(TokenList& tokens, TokenList* group);

// Drops the group that follows a connective without evaluating it, as the
// chain passes over it: a group in parentheses up to its balancing token;
// otherwise every token up to the next "&&", "||", lone "{" or the end
// (identifiers and parentheses skipped whole with everything up to their
// balancing ")").
void cond_skip_group(TokenList& tokens);

// Evaluates one group's tokens in place (the tokens of the group as
// cond_take_condition_tokens moved them). Returns 0 when the evaluation
// failed (the run stops), else 1.
using CondTokenEvaluator = std::function<int(TokenList& group)>;

// Runs a whole condition chain on the command's words after if/elseif/while.
// Groups are taken and evaluated from the left; after a group, "&&" with a
// true result or "||" with a false one evaluates the next group, whose
// result replaces the current one; "&&" after a false result or "||" after a
// true one skips the next group without evaluating it. What stays in
// `tokens` is the command to run when the result is true (or a "{").
// Returns kCondTrue or kCondFalse, or a negative code; v1 and v2 hold the
// values of the last comparison that used an operator (*used_operator set),
// and *operator_text the text of the operator of the last group evaluated
// (for the messages of kCondUnknownOperator).
int cond_run_chain_tokens(TokenList& tokens, const CondTokenEvaluator& evaluate, Connection* conn,
                          std::string& v1, std::string& v2, int* used_operator,
                          std::string* operator_text);

// The test of one group whose words were all evaluated to plain values, in
// order (nothing removed, nothing joined; an empty value counts as the
// empty text): what cond_run_chain_tokens gives for a chain of that one
// group, with the same v1, v2, *used_operator and *operator_text. The
// interpreter's way for a condition made of words and variables only.
int cond_test_values(const std::string_view* values, std::size_t count, Connection* conn,
                     std::string& v1, std::string& v2, int* used_operator,
                     std::string* operator_text);

// The operators whose answer the protocol keeps: a nick's rank on a channel
// (isop with kind 0 and the events' "@" prefix) or its prefix characters
// (ishop, isvoice, isowner), the auto-op, auto-voice and protect lists
// (list 0, 1, 2: isaop, isavoice, isprotect), the ignore list (a lower-cased
// address and one type word, or null for any type) and the notify list. The
// protocol registers them when it installs; until then each test is false.
struct WindowRecord;
void cond_register_rank_tests(int (*has_rank)(const std::string& nick, WindowRecord* channel, int kind),
                              int (*has_prefix)(const std::string& nick, WindowRecord* channel,
                                                std::string_view prefixes));
void cond_register_user_list_test(int (*matches)(int list, const std::string& address,
                                                 const std::string* channels, Connection* conn));
void cond_register_ignore_test(int (*ignored)(const std::string& address, const char* type,
                                              Connection* conn));
void cond_register_notify_test(int (*listed)(const std::string& nick, Connection* conn));
// A nick's rank on a channel as the protocol answers it (0 before it registers).
int cond_nick_has_rank(const std::string& nick, WindowRecord* channel, int kind);
