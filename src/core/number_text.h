// Numbers as scripts, files and peers read and write them: a "." before the
// fraction and no digit grouping, whatever locale the process runs in. The
// toolkit sets the C library's locale from the environment when the program
// starts, and a Turkish or German one writes and reads a decimal comma; these
// never look at it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The number at the start of the text, read as the C library's strtod reads
// it in the C locale: leading white space, a sign, digits with a point, an
// exponent (and the hexadecimal, infinite and undefined forms); errno as
// strtod leaves it. 0 when there is none. `used`, when given, gets the number
// of characters read (0 when none).
double number_read(std::string_view text, std::size_t* used = nullptr);

// The value with `decimals` digits after the point (0 to 100), as printf's
// "%.*f" writes it in the C locale ("inf", "nan" for those).
std::string number_fixed(double value, int decimals);

// The value of a hexadecimal digit (either case), -1 for any other character.
constexpr int number_hex_digit(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}
