#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <locale.h>

double number_read(std::string_view text, std::size_t* used)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtod_l wants a terminated text: a short one is copied on the stack.
    char small[128];
    std::string large;
    const char* start;
    if (text.size() < sizeof small) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
        start = small;
    } else {
        large.assign(text);
        start = large.c_str();
    }
    char* end = nullptr;
    const double value = c_locale ? strtod_l(start, &end, c_locale) : std::strtod(start, &end);
    if (used)
        *used = static_cast<std::size_t>(end - start);
    return value;
}

std::string number_fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point.
    char buf[420];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(decimals, 0, 100));
    return ec == std::errc() ? std::string(buf, end) : std::string();
}
