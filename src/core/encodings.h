// Text encodings: UTF-8 byte classes and detection, UTF-8 <-> UTF-16, code
// pages through iconv, Shift-JIS <-> ISO-2022-JP (JIS), and the set of
// combining characters that measuring and selection keep with their base.
// The code page a window or target stands for is chosen above core (its
// font settings) and given to these conversions.
//
// Text is bytes in a std::string. A replacing conversion works on a text of
// at most kLongText (4150) bytes and replaces it only when the result is at
// most kLongText bytes; otherwise the text is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// UTF-8 classification.

// Length of the well-formed character that starts at `pos`: 1 for a 7-bit
// byte, 2 to 6 for a multibyte character (lead forms 110xxxxx, 1110xxxx,
// 11110xxx, 111110xx, 1111110x, each followed by its continuation bytes);
// 0 when the byte at `pos` starts no well-formed character (or `pos` is past
// the end).
int utf8_sequence_at(std::string_view text, std::size_t pos);

// The length of the text cut to at most limit bytes, never inside a UTF-8
// character: one that would cross the limit is left out whole. Bytes that
// do not form UTF-8 are cut at the limit.
std::size_t utf8_cut_length(std::string_view text, std::size_t limit);
// Cuts the text so, in place (nothing happens when it fits).
void utf8_cut(std::string& text, std::size_t limit);
// The length of the text without the first bytes of a UTF-8 character that
// its end leaves unfinished (a full buffer that stopped inside one): those
// bytes begin the next piece. The whole length when the text ends with a
// whole character or with bytes that form none.
std::size_t utf8_whole_length(std::string_view text);

// The character of one to four bytes that starts at `pos`, with its length
// in `length`; `length` is 0 (and the result 0) when no such character
// starts there.
char32_t utf8_char_at(std::string_view text, std::size_t pos, int& length);
// The length of the character that starts at `pos` when it is a letter or a
// digit: A to Z, a to z, 0 to 9, or a UTF-8 character that is a letter or a
// number of any alphabet ("ğ", "İ"), the same under every locale; 0 for any
// other character, a byte that starts none, or `pos` past the end.
int utf8_letter_or_digit_at(std::string_view text, std::size_t pos);
// A name made safe for captions, menus and file names (a network's name):
// cut at the first blank; letters of any alphabet, digits, "-" and "." stay,
// the characters in `dropped` go, and any other character (a sign, a byte
// that starts none) becomes one "_".
std::string utf8_safe_name(std::string_view text, std::string_view dropped);
// Appends the character's UTF-8 form (one to four bytes) to the text.
void utf8_append(std::string& out, std::uint32_t code);
// The length (2 to 4) of the multibyte character at `pos` when the Unicode
// standard allows it: no overlong form, no surrogate, nothing above
// U+10FFFF; 0 otherwise (a 7-bit byte, a broken sequence, a five- or
// six-byte form).
int utf8_legal_length_at(std::string_view text, std::size_t pos);

// 1: only 7-bit bytes (an empty text too); 2: well-formed by the lead forms
// above with at least one multibyte character; 0: anything else.
int utf8_detect(std::string_view text);

// 1 when the text begins with a multibyte UTF-8 character (found within its
// first 10 bytes) whose code point is in the combining set, else 0.
int utf8_char_in_set(std::string_view text);

// 1 when the 16-bit code point is in the combining set; never for 767 or
// below.
int utf16_in_char_set(unsigned int code_point);

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16.

// Results of the range conversions.
constexpr int kConvOk = 0;               // done
constexpr int kConvSourceExhausted = 1;  // the source ends inside a character
constexpr int kConvTargetExhausted = 2;  // the target is full
constexpr int kConvSourceIllegal = 3;    // illegal source

// Convert [src, src_end) into [dst, dst_end); src and dst advance past what
// was converted (on a failure src stays at the start of the failing
// character). Lenient: a surrogate or an out-of-range code point decoded
// from UTF-8 becomes U+FFFD, and an unpaired surrogate in UTF-16 is encoded
// as it stands; strict: both give kConvSourceIllegal. Overlong forms and
// broken sequences are illegal either way.
int utf8_to_utf16(const unsigned char*& src, const unsigned char* src_end,
                  char16_t*& dst, char16_t* dst_end, bool lenient);
int utf16_to_utf8(const char16_t*& src, const char16_t* src_end,
                  unsigned char*& dst, unsigned char* dst_end, bool lenient);

// Lenient whole-text copies of the first `length` units (-1: all of them).
// Empty (nullopt) for an empty text or a failed conversion.
std::optional<std::u16string> utf8_to_utf16_alloc(std::string_view text, long length = -1);
std::optional<std::string> utf16_to_utf8_alloc(std::u16string_view text, long length = -1);

// ---------------------------------------------------------------------------
// Code pages.

// The iconv name of a Windows code page: 0 (the system page) and 1 (the
// OEM page) are the locale's code set (UTF-8 while the process is still in
// the plain "C" locale); 2 the Mac page; 874, 932, 936, 949,
// 950, 1250 to 1258 and 1361 their CPnnnn tables; 65001 UTF-8. Empty for a
// code page that has no table here (42, the symbol page).
std::string codepage_iconv_name(int codepage);

// The code page of a font charset (the Windows character-set table); 0, the
// system page, for a charset the table does not name.
int charset_codepage_of(int charset);

// Whether a character-set name ("UTF-8", "utf8", "Utf_8") names UTF-8.
bool name_is_utf8(const std::string& name);
// Whether the code page is UTF-8 itself: 65001, or the system page on a
// UTF-8 locale. Bytes that are not UTF-8 are then legacy text, read as
// Windows-1252 (cp1252_char).
bool codepage_is_utf8(int codepage);

// The character of a byte of legacy text in a UTF-8 code page, read as
// Windows-1252; the five bytes that page leaves undefined are their C1
// controls, so every byte reads as one character.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
inline char16_t cp1252_char(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// Converts the text in place from a code page to UTF-8 (through UTF-16, with
// base and combining characters composed where a precomposed character
// exists). The caller gives the code page: that of a window's font
// (win_codepage) or of a charset (charset_codepage_of); a negative code page
// (no window record, no charset) fails. Bytes the code page does not define
// fail the conversion. 0 on success or for an empty text, -1 otherwise (text
// unchanged).
int charset_to_utf8(int codepage, std::string& text);

// The reverse, in place: UTF-8 to UTF-16 to the code page, composing base and
// combining characters first; a character the code page lacks becomes '?'.
// 0 or -1 as above.
int utf8_to_charset(int codepage, std::string& text);

// Turns a text that mixes UTF-8 characters and code-page bytes into UTF-8:
// multibyte characters the Unicode standard allows stay, every run of other
// bytes (overlong forms and surrogates among them) goes through
// charset_to_utf8 (kept as it was when that fails or the result is not
// UTF-8). In a UTF-8 code page such a run is read as Windows-1252, as the
// display reads it, so the result is always UTF-8. The result stops growing
// at kLongText bytes. Always 0.
int charset_to_utf8_mixed(int codepage, std::string& text);

// The reverse of the mixed form, for text the program holds in UTF-8 on its
// way to a peer that reads a legacy code page: every run of UTF-8 text (7-bit
// bytes and the multibyte characters the Unicode standard allows) goes
// through utf8_to_charset, every other byte (already the code page's) stays
// as it is. Nothing changes for a UTF-8 code page or one without a table.
// 0 when a multibyte character was converted, -1 when the text is unchanged
// (also when the result would pass kLongText bytes).
int utf8_to_charset_mixed(int codepage, std::string& text);
// The length of the longest start of the text, in whole characters, whose
// form in the code page (as utf8_to_charset_mixed gives it) takes at most
// limit bytes: the cut of a line by the bytes a peer of that page receives,
// one per Turkish letter where UTF-8 has two. A UTF-8 code page, one without
// a table or a negative one measures the UTF-8 bytes (utf8_cut_length).
std::size_t charset_cut_length(int codepage, std::string_view text, std::size_t limit);

// ---------------------------------------------------------------------------
// Japanese: Shift-JIS (code page 932) and ISO-2022-JP.

// 0: cannot be Shift-JIS; 1: certainly Shift-JIS; -1: nothing decided.
int sjis_detect(std::string_view bytes);

// Shift-JIS to ISO-2022-JP in place (outgoing text). Each run of double-byte
// characters is written as JIS X 0208 between ESC $ B and ESC ( B; CR LF and
// a lone CR become LF. Nothing happens when the text cannot be Shift-JIS, and
// the result replaces the text only when it has as many line feeds as before
// and ends with one exactly when the text did.
void sjis_to_jis(std::string& text);

// ISO-2022-JP to Shift-JIS in place (incoming lines and DCC chat). The
// escape sequences are removed; in double-byte mode each JIS X 0208 pair
// becomes its Shift-JIS bytes; a LF not preceded by CR becomes CR LF.
// ESC ( J and ESC ( I select single-byte mode like ESC ( B.
void jis_to_sjis(std::string& text);

