/*
 * Implements the script commands that set, step and remove variables: /set (and its "var" form),
 * /inc and /dec, /unset and /unsetall. Each command reads an optional switch token with
 * parse_switches, then finds the %name. It works out timing flags and a count, then hands the
 * value to var_set or var_local_set. /set tries set_arithmetic first when exactly three words
 * follow the name, and otherwise joins the words as text. /inc and /dec step whole numbers as
 * 64-bit integers where they can, and fall back to double arithmetic checked through calc's error
 * flag. variable_commands_register installs the store, then registers the handlers and a short way
 * for /inc that skips switch parsing.
 */
#include "commands/variable_commands.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/number_text.h"
#include "core/numbered_texts.h"
#include "core/string_list.h"
#include "core/text_limits.h"
#include "script/eval/calc.h"
#include "script/exec/script_text.h"
#include "script/exec/script_types.h"
#include "script/stores/variables.h"

namespace {

// The letters of a switch token ("-su5" and "-u5s" are the same).
struct VarSwitches {
    // Each flag is set when its letter appears anywhere after the leading character. Unknown
    // letters are ignored, and a repeated letter changes nothing.
    bool s = false, l = false, n = false, k = false, z = false, e = false, c = false, r = false;
    bool u = false;      // u given
    // Kept within kVarUntilExit in size, and negative only when the u is followed by a minus and
    // then a digit.
    long long u_n = 0;   // the number written right after u (0 without one)
};

VarSwitches parse_switches(const std::string& token)
{
    VarSwitches sw;
    // Index 0 is skipped because it is the leading '-': both callers only pass a token whose first
    // character is '-'.
    for (std::size_t i = 1; i < token.size(); ++i) {
        switch (token[i]) {
        case 's': sw.s = true; break;
        case 'l': sw.l = true; break;
        case 'n': sw.n = true; break;
        case 'k': sw.k = true; break;
        case 'z': sw.z = true; break;
        case 'e': sw.e = true; break;
        case 'c': sw.c = true; break;
        case 'r': sw.r = true; break;
        case 'u':
            // Only the first u is read. A later u is skipped, and the digits after it then fall to
            // the default case and are ignored as unknown letters.
            if (sw.u)
                break;
            sw.u = true;
            {
                std::size_t j = i + 1;
                bool negative = false;
                // A minus counts as a sign only when a digit follows it. In "-u-s" the minus is
                // not read as a sign, so n stays 0 and the minus is later skipped as an unknown
                // letter.
                if (j < token.size() && token[j] == '-' && j + 1 < token.size() &&
                    token[j + 1] >= '0' && token[j + 1] <= '9') {
                    negative = true;
                    ++j;
                }
                long long n = 0;
                while (j < token.size() && token[j] >= '0' && token[j] <= '9') {
                    // Digits stop adding once n reaches kVarUntilExit, so a long run of digits
                    // cannot overflow. The rest are still consumed, and the check below caps the
                    // result.
                    if (n < kVarUntilExit)
                        n = n * 10 + (token[j] - '0');
                    ++j;
                }
                if (n > kVarUntilExit)
                    n = kVarUntilExit;
                sw.u_n = negative ? -n : n;
                // The loop's ++i then lands on the first character after the number, so its digits
                // are not read again as letters.
                i = j - 1;
            }
            break;
        default:
            break;
        }
    }
    return sw;
}

// The count of a timed entry for the u switch: N seconds, or the run's scope
// id for a bare u (or N of 0 or less).
int count_of_u(const VarSwitches& sw, const CommandCall& call)
{
    // Example: -u30 gives 30. A bare -u, -u0 and -u-5 all give call.scope instead.
    if (sw.u_n > 0)
        return static_cast<int>(sw.u_n);
    return call.scope;
}

// Index of the first non-empty token at or after i (tokens.size() when none).
std::size_t skip_empty(const CommandCall& call, std::size_t i)
{
    while (i < call.tokens.size() && call.tokens[i].empty())
        ++i;
    return i;
}

StringNode* locals_of(const CommandCall& call)
{
    // Null both when the call has no locals slot and when the slot holds no list.
    return call.locals ? *call.locals : nullptr;
}

std::string format_value(double value)
{
    std::string out;
    // The same two formatting steps set_arithmetic uses, so /inc and /set write a computed number
    // in the same form.
    num_format_f6(value, out);
    num_trim_zeros(out);
    return out;
}

// A whole number of at most 15 digits (a sign, any leading zeros): every
// such number, and the sum or difference of two, is a double held exactly,
// and both are written as their digits; so they step as integers, with no
// floating-point flags to clear and test. False for anything else (points,
// more digits), which takes the general way.
bool whole_number(std::string_view text, long long& out)
{
    return var_whole_number(text, out);
}

} // namespace

// Computes "a op b" for /set. It returns 0 when the words are not arithmetic, so the caller stores
// them as plain text. That happens when op is not one of + - * / % ^ &, when an operand is not a
// number, or for / or % by zero. It returns 1 with out set, or with out empty when calc reports a
// math error. It returns -1 when formatting fails.
int set_arithmetic(std::string_view a, std::string_view op, std::string_view b, std::string& out)
{
    out.clear();
    if (op.size() != 1 || std::string_view("+-*/%^&").find(op[0]) == std::string_view::npos)
        return 0;
    if (!arg_is_number(a) || !arg_is_number(b))
        return 0;
    double x = number_read(a);
    double y = number_read(b);
    // A zero divisor returns 0 rather than an error, so "/set %x 5 / 0" stores the text "5 / 0".
    if ((op[0] == '/' || op[0] == '%') && y == 0)
        return 0;
    // The error flag is cleared first so that the check below sees only this operation's error.
    calc_math_error_clear();
    double result = 0;
    switch (op[0]) {
    case '+': result = x + y; break;
    case '-': result = x - y; break;
    case '*': result = x * y; break;
    case '/': result = x / y; break;
    case '%': result = std::fmod(x, y); break;
    case '^': result = std::pow(x, y); break;
    case '&': {
        // Truncated toward zero, then taken as 32-bit integers (the low 32
        // bits of the whole number).
        double tx = std::trunc(x);
        double ty = std::trunc(y);
        // Values this large would not fit int64_t, so they raise the error flag instead of being
        // cast.
        if (std::fabs(tx) >= 9.2e18 || std::fabs(ty) >= 9.2e18) {
            calc_math_error = 1;
            break;
        }
        auto ix = static_cast<std::uint32_t>(static_cast<std::int64_t>(tx));
        auto iy = static_cast<std::uint32_t>(static_cast<std::int64_t>(ty));
        // Example: 6.7 & 3 truncates to 6 and 3, and 110 & 011 gives 2. The int32 cast turns a
        // result with the top bit set into a negative number.
        result = static_cast<double>(static_cast<std::int32_t>(ix & iy));
        break;
    }
    }
    // A math error still returns 1 with out empty, so the variable gets an empty value. The flag
    // is cleared again so later code does not see it.
    if (calc_math_error || calc_math_check(result)) {
        calc_math_error_clear();
        return 1;
    }
    if (num_format_f6(result, out) < 0) {
        out.clear();
        return -1;
    }
    num_trim_zeros(out);
    return 1;
}

// Handles /set [-switches] %name [value...]. It sets a global variable with timing from the u, z,
// e and k switches, or, with l, a local one.
int cmd_set(CommandCall& call)
{
    if (call.tokens.empty())
        return 1;
    std::size_t i = skip_empty(call, 1);
    VarSwitches sw;
    if (i < call.tokens.size() && call.tokens[i][0] == '-') {
        sw = parse_switches(call.tokens[i]);
        // The command word becomes "var", so later error messages name that command.
        if (sw.l)
            call.tokens[0] = "var";
        i = skip_empty(call, i + 1);
    }
    const std::string& word = call.tokens[0];
    if (i >= call.tokens.size())
        return script_error(nullptr, word, "", 0);
    const std::string name = call.tokens[i];
    if (name[0] != '%')
        return script_error(nullptr, word, "", 3);

    // count stays 0 (no timing) unless u, z, e or k set it. z or e without u time the entry until
    // exit.
    int flags = kVarFlagSet;
    int count = 0;
    if (sw.u)
        count = count_of_u(sw, call);
    if (sw.z) {
        flags |= kVarFlagCountDown;
        if (!sw.u)
            count = kVarUntilExit;
    }
    if (sw.e) {
        flags |= kVarFlagUntilExit;
        if (!sw.u)
            count = kVarUntilExit;
    }
    // k takes the count of this name's existing timed entry, overriding whatever u, z or e gave.
    if (sw.k) {
        if (const StringNode* timed = var_timed_find(name))
            count = timed->number;
    }

    std::string value;
    bool computed = false;
    // Only exactly three words after the name are tried as arithmetic, and n turns this off: "/set
    // -n %x 1 + 2" stores the text "1 + 2".
    if (!sw.n && call.tokens.size() - i - 1 == 3) {
        int r = set_arithmetic(call.tokens[i + 1], call.tokens[i + 2], call.tokens[i + 3], value);
        if (r < 0)
            return script_error(nullptr, text_load_string(933), "", 6);
        computed = r == 1;
    }
    if (!computed) {
        value.clear();
        for (std::size_t j = i + 1; j < call.tokens.size(); ++j) {
            if (j > i + 1)
                value.push_back(' ');
            value += call.tokens[j];
            // The joined value is cut to kLongText characters and no later words are added.
            if (value.size() > kLongText) {
                value.resize(kLongText);
                break;
            }
        }
    }

    // The s switch shows the change only when the call itself allows showing.
    int show = (call.show && sw.s) ? 1 : 0;
    StringNode* locals = locals_of(call);
    // With l and no local list, nothing is set and the command still succeeds. The count and flags
    // worked out above are not passed to var_local_set.
    if (sw.l) {
        if (!locals)
            return 1;
        if (!var_local_set(call.window, name, &value, call.work_buf, show, kVarFlagSet, 0, locals, 1))
            return script_error(nullptr, "", "variable", 2);
        return 1;
    }
    return var_set(call.window, name, &value, call.work_buf, show, flags, 0, count, locals, 0);
}

// Handles /inc and /dec. Any command word other than "dec" increments.
int cmd_inc(CommandCall& call)
{
    if (call.tokens.empty())
        return 1;
    const bool inc = call.tokens[0] != "dec";
    std::size_t i = skip_empty(call, 1);
    VarSwitches sw;
    if (i < call.tokens.size() && call.tokens[i][0] == '-') {
        sw = parse_switches(call.tokens[i]);
        i = skip_empty(call, i + 1);
    }
    const std::string& word = call.tokens[0];
    if (i >= call.tokens.size())
        return script_error(nullptr, word, "", 0);
    const std::string& name = call.tokens[i];
    if (name[0] != '%')
        return script_error(nullptr, word, "", 3);

    int flags = inc ? kVarFlagInc : kVarFlagDec;
    int count = 0;
    if (sw.u)
        count = count_of_u(sw, call);
    // c and r both add the step flag. Any of c, r, z or e without u times the entry until exit.
    if (sw.c || sw.r)
        flags |= kVarFlagStep;
    if (sw.z)
        flags |= kVarFlagCountDown;
    if (sw.e)
        flags |= kVarFlagUntilExit;
    if ((sw.c || sw.r || sw.z || sw.e) && !sw.u)
        count = kVarUntilExit;

    StringNode* locals = locals_of(call);
    std::size_t a = skip_empty(call, i + 1);
    const bool has_amount = a < call.tokens.size() && arg_is_number(call.tokens[a]);
    long long whole = 0, step = 1;
    // The fast path applies when there is no timing, nothing to show, and a whole or absent
    // amount. If var_add_whole declines, the general path below runs instead.
    if (count == 0 && !(sw.s && call.show) && (!has_amount || whole_number(call.tokens[a], step)) &&
        var_add_whole(name, inc ? step : -step, locals)) {
        // A whole number stepped in place, with nothing to show or time.
        calc_math_error = 0;
        return 1;
    }
    std::string current;
    var_find(name, &current, locals);
    // An unset variable counts as whole 0, so /inc %new gives 1.
    const bool whole_current = current.empty() || whole_number(current, whole);
    // A current value that is not a number leaves the variable as it is, and the command still
    // succeeds.
    if (!whole_current && !arg_is_number(current))
        return 1;
    std::string value;
    if (whole_current && (!has_amount || whole_number(call.tokens[a], step))) {
        // Both operands have at most 15 digits, so the result fits long long and the 24-byte
        // buffer.
        const long long v = inc ? whole + step : whole - step;
        char buf[24];
        value.assign(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
        calc_math_error = 0;
    } else {
        // Example: with %x at 1.5, /inc %x 2 comes here because 1.5 is not whole; 3.5 is then
        // written by format_value.
        double amount = has_amount ? number_read(call.tokens[a]) : 1.0;
        double v = current.empty() ? 0.0 : number_read(current);
        calc_math_error_clear();
        v = inc ? v + amount : v - amount;
        if (calc_math_check(v))
            calc_math_error_clear();  // an overflow gives the empty value, as /set does
        else
            value = format_value(v);
    }
    int show = (call.show && sw.s) ? 1 : 0;
    return var_set(call.window, name, &value, call.work_buf, show, flags, 0, count, locals, 0);
}

// /inc and /dec without a switch, on a whole number by a whole amount (or
// a word that is no number: the default step): stepped in place.
int inc_short_way(const std::vector<std::string>& tokens, StringNode** locals)
{
    // Returns -1 to send the call down the full cmd_inc path. That happens with no %name (a switch
    // token fails the '%' test), with an amount that is a number but not whole, or when
    // var_add_whole declines.
    if (tokens.size() < 2 || tokens[1].empty() || tokens[1][0] != '%')
        return -1;
    const std::string& name = tokens[1];
    long long step = 1;
    if (tokens.size() > 2 && arg_is_number(tokens[2]) && !whole_number(tokens[2], step))
        return -1;
    const std::string& word = tokens[0];  // "inc" or "dec", lower-cased
    // Anything but exactly "dec" increments, matching cmd_inc.
    const bool dec = word.size() == 3 && word[0] == 'd' && word[1] == 'e' && word[2] == 'c';
    if (!var_add_whole(name, dec ? -step : step, locals ? *locals : nullptr))
        return -1;
    calc_math_error = 0;
    return 1;
}

// Handles /unset name... and /unsetall.
int cmd_unset(CommandCall& call)
{
    if (call.tokens.empty())
        return 1;
    const std::string& word = call.tokens[0];
    std::size_t i = 1;
    bool s = false;
    if (i < call.tokens.size() && !call.tokens[i].empty() && call.tokens[i][0] == '-') {
        // Only an s right after the '-' is recognised; any other letters in the switch word are
        // ignored.
        s = call.tokens[i].size() > 1 && call.tokens[i][1] == 's';
        ++i;
    }
    int show = (call.show && s) ? 1 : 0;
    if (word == "unsetall") {
        // /unsetall clears everything and ignores any names given.
        var_unset_all(call.window, show);
        return 1;
    }
    i = skip_empty(call, i);
    if (i >= call.tokens.size())
        return script_error(nullptr, word, "", 0);
    StringNode* locals = locals_of(call);
    // Every non-empty word after the switch is a name. Each goes to var_set with no value, and the
    // result is not checked, so an unknown name is not an error.
    for (; i < call.tokens.size(); ++i) {
        if (call.tokens[i].empty())
            continue;
        std::string name = call.tokens[i];
        var_set(call.window, name, nullptr, call.work_buf, show, kVarFlagSet, 1, 0, locals, 0);
    }
    return 1;
}

void variable_commands_register()
{
    // The store is installed before the handlers are registered.
    variables_install();
    script_register_command_family("cmd_set", cmd_set);
    script_register_command_family("cmd_inc", cmd_inc);
    script_register_command_short_way("cmd_inc", inc_short_way);
    script_register_command_family("cmd_unset", cmd_unset);
}
