// Numbers a script turns into text and back, and texts it sorts, as one
// script file: each case runs its commands, then echoes its value into the
// status window as "R name = value". The program must give every value
// whatever the locale it runs in; under a Turkish or German one (a decimal
// comma) the C library writes "2,500000" and reads "2.5" as 2. The in-process
// test and the whole-program test load the same script.
#ifndef KEST_TESTS_SUPPORT_LOCALE_CASES_H
#define KEST_TESTS_SUPPORT_LOCALE_CASES_H

#include <string>
#include <utility>
#include <vector>

namespace locale_cases {

struct Case {
    const char* name;
    const char* commands;  // run first, in the same alias; may be empty
    const char* value;     // as the script writes it
    const char* expected;
};

// The MP3 files the cases read, in the settings folder: one frame header
// (MPEG 1, 2 and 2.5, Layer III, 128 kbit/s) and zeros.
inline std::vector<std::pair<std::string, std::string>> mp3_files()
{
    auto file = [](unsigned char second) {
        std::string bytes = {'\xff', static_cast<char>(second), '\x90', '\x00'};
        bytes.resize(1000, '\0');
        return bytes;
    };
    return {{"m1.mp3", file(0xfb)}, {"m2.mp3", file(0xf3)}, {"m25.mp3", file(0xe3)}};
}

inline const std::vector<Case>& cases()
{
    static const std::vector<Case> list = {
        // $int of a fraction was a crash: the point it cuts at was a comma.
        {"int", "", "$int(3.7) $int(-0.5) $int(-3.9) $int(12)", "3 0 -3 12"},
        {"round", "", "$round(3.14159,2) $round(2.5,0) $round(-2.5,0) $round(0.125,2) $round(3.10)",
         "3.14 3 -3 0.13 3.1"},
        {"math", "", "$abs(-2.5) $ceil(2.3) $floor(-2.3) $sqrt(2.25) $log(2.718281828)", "2.5 3 -3 1.5 1"},
        // Degrees go through the text of pi.
        {"degrees", "", "$sin(90).deg $sin(30).deg $cos(60).deg $asin(0.5).deg $tan(45).deg", "1 0.5 0.5 30 1"},
        {"bytes", "", "$bytes(5000000).suf $bytes(1536,k).suf $bytes(1234567,b) $bytes(2.5,bd) $bytes(1610612736).suf",
         "4.77MB 1.5KB 1,234,567 2.5 1.5GB"},
        {"calc", "", "$calc(1.5 * 2) $calc(7 / 2) $calc(0.1 + 0.2) $calc(2.5 ^ 2) $calc(-1.25 + 0)",
         "3 3.5 0.3 6.25 -1.25"},
        {"rand", "", "$rand(2.5,2.5) $rand(0.5,0.5)", "3 1"},
        {"conditions", "", "$iif(2.5 > 2.25,yes,no) $iif(2.50 == 2.5,yes,no) $iif(-1.5 < -1.2,yes,no)",
         "yes yes yes"},
        {"base", "", "$base(2.5,10,2) $base(0.5,10,16)", "10.1 0.8"},
        {"set", "set %la 1.5 + 1 | set %ld 10 / 4 | set %lm 5 % 1.5 | set %lp 2 ^ 0.5 | set %lt 2.5",
         "%la %ld %lm %lp %lt", "2.5 2.5 0.5 1.414214 2.5"},
        {"incdec", "set %lb 1 | inc %lb 2.5 | dec %lb 5 | set %lc 0.5 | inc %lc | set %le 2.5 | dec %le 0.75",
         "%lb %lc %le", "-1.5 1.5 1.75"},
        {"hinc", "hfree -w loc | hmake loc 10 | hinc loc x 0.5 | hinc loc x 0.5 | hdec loc y 0.25 | hadd loc z 1.5 | hinc loc z",
         "$hget(loc,x) $hget(loc,y) $hget(loc,z)", "1 -0.25 2.5"},
        // Saved to a file and loaded back.
        {"hsave", "hfree -w locs | hmake locs 1 | hinc locs v 0.25 | hinc locs v 0.25 | hsave locs locs.txt | hfree locs | hmake locs 1 | hload locs locs.txt | hinc locs v 1",
         "$read(locs.txt,n,2) $hget(locs,v)", "0.5 1.5"},
        {"mp3", "", "$sound(m1.mp3).version / $sound(m2.mp3).version / $sound(m25.mp3).version",
         "MPEG 1.0 Layer 3 / MPEG 2.0 Layer 3 / MPEG 2.5 Layer 3"},
        // Sorting: numbers by value, letters with their case ignored in the
        // order of the Turkish alphabet whatever the locale: the dotless ı
        // before i, and i, İ and I one letter, kept in their input order.
        {"sorttok", "", "$sorttok(10 -1.2 2.5 -1.5 2.25,32,n) / $sorttok(iz Ik ia IB,32) / $sorttok(ı i İ I,32)",
         "-1.5 -1.2 2.25 2.5 10 / ia IB Ik iz / ı i İ I"},
        {"filter",
         "write -c lsort.txt 2.5 | write lsort.txt -1.2 | write lsort.txt 10 | write lsort.txt -1.5 | write lsort.txt 2.25 | "
         "filter -ffctu 1 32 lsort.txt lnum.txt * | filter -ffca lsort.txt lalias.txt localecmp *",
         "$read(lnum.txt,n,1) $read(lnum.txt,n,2) $read(lnum.txt,n,3) $read(lnum.txt,n,4) $read(lnum.txt,n,5) / "
         "$read(lalias.txt,n,1) $read(lalias.txt,n,2) $read(lalias.txt,n,3) $read(lalias.txt,n,4) $read(lalias.txt,n,5)",
         "-1.5 -1.2 2.25 2.5 10 / -1.5 -1.2 2.25 2.5 10"},
    };
    return list;
}

// The script file: the alias "localenumbers" runs every case in order,
// then echoes "R done = yes"; "localecmp" is the order /filter -a sorts by.
inline std::string script()
{
    std::string s = "alias localenumbers {\n";
    for (const Case& c : cases()) {
        if (*c.commands)
            s += std::string("  ") + c.commands + "\n";
        s += std::string("  echo -s R ") + c.name + " = " + c.value + "\n";
    }
    s += "  echo -s R done = yes\n}\n";
    s += "alias localecmp return $iif($1 < $2,-1,$iif($1 > $2,1,0))\n";
    return s;
}

}  // namespace locale_cases

#endif  // KEST_TESTS_SUPPORT_LOCALE_CASES_H
