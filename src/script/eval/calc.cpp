// The arithmetic evaluator behind $calc.
#include "script/eval/calc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "core/number_text.h"
#include "core/numbered_texts.h"
#include "core/text_limits.h"
#include "script/exec/script_types.h"
#include "script/stores/variables.h"

// Once set, the flag stays set until calc_math_error_clear, and calc_math_check returns it, so a
// single fault makes every later operand_ok in the same computation fail.
int calc_math_error = 0;

namespace {

// A variable left in an expression (a lexeme of type 1 beginning with "%"),
// read from the global variable store: 1 with its value, 0 when it does not
// exist (the value then counts as 0).
int store_variable(std::string_view name, std::string& value, Connection*)
{
    // The connection argument is not passed on: the lookup always goes to the global store, and a
    // missing name gives 0.
    return var_find(name, &value, nullptr) ? 1 : 0;
}

// Underflow and inexact results are left out, so an ordinary rounded result or one that shrinks
// toward zero does not count as a fault.
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// calc_read_real; a value too large for a double sets the math-error flag.
double read_decimal(std::string_view text)
{
    bool overflow = false;
    const double value = calc_read_real(text, &overflow);
    if (overflow)
        calc_math_error = 1;
    return value;
}

} // namespace

double calc_read_real(std::string_view text, bool* overflow)
{
    if (overflow)
        *overflow = false;
    std::size_t pos = 0;
    // Skips a blank and the control characters tab through carriage return, the same set as
    // isspace in the C locale.
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    std::size_t body = pos;
    if (body < text.size() && (text[body] == '+' || text[body] == '-'))
        ++body;
    // With no digit or point after the optional sign, the result is 0 before any conversion:
    // "abc", "-" and "inf" all read as 0.
    if (body >= text.size() || !(is_digit(text[body]) || text[body] == '.'))
        return 0.0;
    // A plain whole number of up to 15 digits (counters, comparisons) is
    // exact in a double: read it without the library conversion.
    if (text.size() - body <= 15) {
        std::size_t k = body;
        std::int64_t whole = 0;
        while (k < text.size() && is_digit(text[k]))
            whole = whole * 10 + (text[k++] - '0');
        // k > body requires at least one digit, so a lone "." goes on to the general conversion.
        if (k == text.size() && k > body) {
            const double v = static_cast<double>(whole);
            return text[pos] == '-' ? -v : v;
        }
    }
    std::size_t end = body;
    // For "0x1A" only "0" is handed on, so any hexadecimal form reads as 0 (or -0 with a minus).
    if (text.size() - body >= 2 && text[body] == '0' && (text[body + 1] == 'x' || text[body + 1] == 'X'))
        end = body + 1; // only the "0" of a hexadecimal form
    else
        end = text.size();
    // errno is cleared so that an ERANGE seen afterwards comes from this conversion alone.
    errno = 0;
    const double value = number_read(text.substr(pos, std::min(end - pos, kLongText + 1)));
    if (errno == ERANGE) {
        // An ERANGE result above 1 in magnitude is taken as overflow and returned as is. Any other
        // ERANGE result is taken as underflow and returned as 0.
        if (std::fabs(value) > 1.0) {
            if (overflow)
                *overflow = true;
            return value;
        }
        return 0.0;
    }
    return value;
}

namespace {

// Declared here so that CalcParser::next can call the lexer, which is defined further down.
int lex_view(std::string_view& text, std::string_view& lexeme);

// The grammar functions share the current lexeme (a view into the text) and
// its type.
struct CalcParser {
    // Text not yet lexed; lexeme and rest are views into the caller's text, which must outlive the
    // parse.
    std::string_view rest;
    std::string_view lexeme;
    int type = 0;
    Connection* conn = nullptr;
    // Parentheses currently open. It is not lowered when a nested parse fails, since the whole
    // parse fails then anyway.
    int depth = 0;

    // Every grammar function starts with the current lexeme set to the first one it has not
    // consumed.
    void next() { type = lex_view(rest, lexeme); }
    // The lexeme type is ignored here. So "-" in "5 -3", which the lexer types as other because no
    // blank follows it, still acts as a minus: 5 - 3.
    bool is(char c) const { return lexeme.size() == 1 && lexeme[0] == c; }

    bool operand_ok(double value) { return calc_math_check(value) == 0; }

    // primary: "(" sum ")" | number | variable | anything else (0, not consumed).
    bool primary(double& value)
    {
        if (is('(')) {
            if (++depth > kCalcMaxNesting)
                return false;
            next();
            if (is(')'))
                return false; // "()"
            if (!sum(value))
                return false;
            if (!is(')'))
                return false; // missing ")"
            --depth;
            next();
        } else if (type == kCalcLexNumber) {
            value = read_decimal(lexeme);
            next();
        } else if (type == kCalcLexName && !lexeme.empty() && lexeme[0] == '%') {
            std::string text;
            value = 0.0;
            if (store_variable(lexeme, text, conn))
                value = read_decimal(text);
            next();
        } else {
            value = 0.0;
        }
        return operand_ok(value);
    }

    // Signs in a row, as a negative value put after a typed sign gives them
    // ("-%x" with %x at -5 is "- -5"): true when they make a minus.
    bool signs()
    {
        // Each "-" flips the sign and each "+" leaves it: "- - 5" reads as 5.
        bool negate = false;
        while (is('+') || is('-')) {
            if (is('-'))
                negate = !negate;
            next();
        }
        return negate;
    }

    // signed: { "+" | "-" } primary. The sign binds tighter than "^".
    bool signed_value(double& value)
    {
        const bool negate = signs();
        if (!primary(value))
            return false;
        // The sign is applied before any "^" is seen, so "-2 ^ 2" computes (-2)^2 = 4.
        if (negate)
            value = -value;
        return true;
    }

    // power: signed { "^" [ "+" | "-" ] primary }
    bool power(double& value)
    {
        if (!signed_value(value))
            return false;
        // Left-associative: "2 ^ 3 ^ 2" is (2^3)^2 = 64. A negative base with a fractional
        // exponent gives NaN, which operand_ok rejects.
        while (is('^')) {
            next();
            const bool negate = signs();
            double exponent = 0.0;
            if (!primary(exponent))
                return false;
            if (negate)
                exponent = -exponent;
            value = std::pow(value, exponent);
            if (!operand_ok(value))
                return false;
        }
        return true;
    }

    // term: power { ("*" | "/" | "%") power }
    bool term(double& value)
    {
        if (!power(value))
            return false;
        while (is('*') || is('/') || is('%')) {
            const char op = lexeme[0];
            next();
            double right = 0.0;
            if (!power(right))
                return false;
            if (op == '*') {
                value *= right;
            } else {
                // A zero divisor fails the parse itself rather than setting the math-error flag.
                if (right == 0.0)
                    return false;
                // fmod keeps the sign of the dividend: "-7 % 3" gives -1.
                value = op == '/' ? value / right : std::fmod(value, right);
            }
            if (!operand_ok(value))
                return false;
        }
        return true;
    }

    // sum: term { ("+" | "-") term }
    bool sum(double& value)
    {
        if (!term(value))
            return false;
        // Left-associative: "10 - 3 - 2" gives 5.
        while (is('+') || is('-')) {
            const char op = lexeme[0];
            next();
            double right = 0.0;
            if (!term(right))
                return false;
            value = op == '+' ? value + right : value - right;
            if (!operand_ok(value))
                return false;
        }
        return true;
    }
};

} // namespace

void calc_math_error_clear()
{
    calc_math_error = 0;
    // Clearing the hardware flags too keeps exceptions raised by earlier, unrelated arithmetic
    // from counting against this computation.
    std::feclearexcept(FE_ALL_EXCEPT);
}

int calc_math_check(double value)
{
    if (!std::isfinite(value) || std::fetestexcept(kFaultFlags))
        calc_math_error = 1;
    return calc_math_error;
}

namespace {

// Takes the next lexeme off the front of `text` (leading blanks skipped) as a
// view into it and returns its type; an empty lexeme means the text is used up.
int lex_view(std::string_view& text, std::string_view& lexeme)
{
    lexeme = {};
    int type = kCalcLexOther;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Only the space character is skipped. A tab becomes a one-character lexeme of type other, and
    // parsing stops there.
    while (i < n && text[i] == ' ')
        ++i;
    // The lexeme stays empty, and both primary and id_calc's loop take that as the end of the
    // text.
    if (i == n) {
        text = text.substr(n);
        return type;
    }
    const std::size_t start = i;
    const char c = text[i];
    std::size_t end = i + 1;
    switch (c) {
    // Blanks inside parentheses stay part of the name, so "$len(a b) + 1" yields "$len(a b)".
    // After the closing parenthesis, a "." suffix up to the next blank is kept.
    case '$': {
        int level = 0;
        std::size_t j = i;
        while (j < n) {
            const char ch = text[j];
            if (ch == ' ' && level == 0)
                break;
            if (ch == '(') {
                ++level;
            } else if (ch == ')') {
                if (level == 0)
                    break; // closes a level opened before the name: not taken
                if (--level == 0) {
                    ++j;
                    if (j < n && text[j] == '.') {
                        while (j < n && text[j] != ' ')
                            ++j;
                    }
                    break;
                }
            }
            ++j;
        }
        end = j;
        type = kCalcLexName;
        break;
    }
    case '%':
        // "%" followed by a blank is the remainder operator. Otherwise it is a variable name
        // ending at a blank or ")", so "(%x)" yields "%x" and then ")".
        if (i + 1 < n && text[i + 1] == ' ') {
            type = kCalcLexOperator;
        } else {
            std::size_t j = i + 1;
            while (j < n && text[j] != ' ' && text[j] != ')')
                ++j;
            end = j;
            type = kCalcLexName;
        }
        break;
    case '(':
    case ')':
        type = kCalcLexOperator;
        break;
    case '*':
    case '+':
    case '-':
    case '/':
    case '^':
        // An operator at the end of the text, or one touching its operand as in "-5", is typed
        // other. In id_calc only names become raw tokens, so this affects nothing there.
        type = (i + 1 < n && text[i + 1] == ' ') ? kCalcLexOperator : kCalcLexOther;
        break;
    // Any other character becomes a lexeme of its own, of type other.
    default:
        if (c == '.' || is_digit(c)) {
            std::size_t j = i;
            while (j < n && (text[j] == '.' || is_digit(text[j])))
                ++j;
            end = j;
            type = kCalcLexNumber;
        }
        break;
    }
    lexeme = text.substr(start, end - start);
    text = text.substr(end);
    return type;
}

} // namespace

int calc_parse(std::string_view text, std::string& lexeme, double& result, Connection* conn)
{
    // The first lexeme is loaded before sum, because every grammar function reads the current
    // lexeme first.
    CalcParser parser{text, {}, kCalcLexOther, conn, 0};
    parser.next();
    double value = 0.0;
    const bool ok = parser.sum(value);
    // Receives the lexeme where parsing stopped: the failing one, or the first one after a
    // complete sum. result is left untouched on failure.
    lexeme.assign(parser.lexeme);
    if (!ok)
        return 0;
    result = value;
    return 1;
}

void calc_trim_zeros(std::string& text)
{
    // A text with no "." is left alone, so the zeros of "100" are never stripped. "2.500000"
    // becomes "2.5" and "3.000000" becomes "3".
    if (text.find('+') == std::string::npos && text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "+0" || text == "-0")
        text = "0";
}

std::string calc_format_number(double value)
{
    if (!std::isfinite(value))
        return "0";
    char buf[400];
    char* end = nullptr;
    // Below 1e15 the cast to long long is exact and needs at most 16 characters. Negative zero
    // takes the general path: "-0.000000" is trimmed to "-0", then to "0".
    const bool whole = value == std::trunc(value) && std::fabs(value) < 1e15;
    if (whole && !(value == 0 && std::signbit(value))) {
        // A whole number (most results) prints as its digits and six zeros:
        // the same text, without the general conversion.
        const auto res = std::to_chars(buf, buf + 32, static_cast<long long>(value));
        // The seven bytes carry no terminator, which is why end marks the stop explicitly.
        std::memcpy(res.ptr, ".000000", 7);
        end = res.ptr + 7;
    } else {
        const auto [ptr, ec] =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
        if (ec != std::errc())
            return "0";
        end = ptr;
    }
    std::string text(buf, end);
    calc_trim_zeros(text);
    return text;
}

int calc_is_number(std::string_view text)
{
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    bool digits = false;
    bool point = false;
    // There is no exponent and no white space: "5." and ".5" are numbers, while "." and "-" are
    // not.
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (is_digit(c))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return 0;
    }
    return digits ? 1 : 0;
}

int calc_number_value(std::string_view text, double* value)
{
    // An optional sign and up to 15 digits: exact in a double.
    std::size_t pos = 0;
    // Only the first character can carry the sign. "007" reads as 7 on the fast path, and "1.5"
    // stops at the point and falls through.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        pos = 1;
    if (pos < text.size() && text.size() - pos <= 15) {
        std::int64_t whole = 0;
        std::size_t k = pos;
        while (k < text.size() && is_digit(text[k]))
            whole = whole * 10 + (text[k++] - '0');
        if (k == text.size()) {
            const double v = static_cast<double>(whole);
            *value = negative ? -v : v;
            return 1;
        }
    }
    if (!calc_is_number(text))
        return 0;
    *value = calc_read_real(text);
    return 1;
}

int calc_read_int(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        value = value * 10 + (text[pos] - '0');
        // The loop stops once the value passes INT_MAX + 1, so the long long cannot overflow on
        // long digit runs. That bound still lets "-2147483648" reach INT_MIN exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------
// The $calc identifier.

namespace {

// First call: the expression is cut into lexemes, each inserted as an
// argument token after the identifier (names raw, so that the evaluator
// replaces identifiers and variables; everything else final). Later calls:
// once every lexeme is final, the values are joined with single blanks and
// computed.
int id_calc(IdentCall& call)
{
    EvalToken* self = call.token;
    if (!self || !call.list)
        return 0;
    // argc 0 marks a call whose expression has not yet been cut into lexemes.
    if (self->argc == 0) {
        if (!ident_split_args(call, 1))
            return 0;
        const std::string expression = ident_arg(call, 0);
        // The argument tokens that ident_split_args left after the identifier are removed. Their
        // joined text, already held in expression, is lexed again below.
        while (self->argc > 0 && self->next) {
            toklist_remove(*call.list, self->next);
            --self->argc;
        }
        self->argc = 0;
        std::string_view rest = expression;
        std::string_view lexeme;
        EvalToken* last = self;
        int count = 0;
        for (;;) {
            const int type = lex_view(rest, lexeme);
            if (lexeme.empty())
                break;
            EvalToken* tok = toklist_new_token(*call.list, lexeme);
            if (!tok)
                break;
            tok->state = type == kCalcLexName ? kTokRaw : kTokFinal;
            toklist_insert_after(*call.list, last, tok);
            last = tok;
            ++count;
        }
        // An expression with no lexeme at all raises a script error instead of giving 0.
        if (count == 0) {
            std::string message;
            text_load_string(1101, &message);
            return script_error(nullptr, message, "", 6);
        }
        last->flags |= kTokLastArg;
        self->argc = count;
        return 1;
    }
    // When ident_args_ready reports 1, the handler returns at once and computes nothing on this
    // call.
    if (ident_args_ready(self) == 1)
        return 1;

    std::string joined;
    bool too_long = false;
    const EvalToken* tok = self->next;
    // Empty values are skipped. If the joined text would pass kLongText, the whole result is "0".
    // Example: with %x at -5, "%x + 1" joins as "-5 + 1" and gives -4.
    for (int i = 0; i < self->argc && tok; ++i, tok = tok->next) {
        if ((tok->flags & kTokEmpty) || tok->text.empty())
            continue;
        if (joined.size() + 1 + tok->text.size() > kLongText) {
            too_long = true;
            break;
        }
        if (!joined.empty())
            joined.push_back(' ');
        joined += tok->text;
    }
    std::string value = "0";
    if (!too_long && !joined.empty()) {
        // Cleared before every parse; either a failed parse or a math fault leaves the value "0".
        calc_math_error_clear();
        double result = 0.0;
        std::string lexeme;
        if (calc_parse(joined, lexeme, result, call.conn()) && !calc_math_error)
            value = calc_format_number(result);
    }
    *call.value = std::move(value);
    return ident_finish(call);
}

} // namespace

void calc_register()
{
    ident_register_family("id_calc", id_calc);
}
