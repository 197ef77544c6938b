// The script data stores at their edges, driven as a user drives them: lines
// typed into the status window and aliases of a script file loaded with
// /load. Binary variables (sizes at 0, 1 and the result limit, $bvar and
// $bfind at the last byte, /bset past the end), /bwrite's byte counts,
// $fread into a binary variable up to the end of the file, hash table item
// counts and walk order across adds and deletes, /hinc and /hdec on missing
// items, $read at the count line, the last line and past it, /write at the
// boundary lines, /clearall's kinds, and the numbers a script computes and
// stores, the same in every locale.
#include <gtest/gtest.h>

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/edit_control.h"
#include "model/connection.h"
#include "program/subsystems.h"
#include "model/window_record.h"
#include "core/files.h"
#include "core/main_settings.h"
#include "core/random.h"
#include "core/string_list.h"
#include "display/editbox.h"
#include "model/line_buffer.h"
#include "script/exec/script_types.h"
#include "script/stores/file_handles.h"
#include "script/stores/hash_tables.h"
#include "script/stores/text_files.h"
#include "script/stores/variables.h"
#include "support/bytes_read.h"
#include "support/file_size_limit.h"
#include "support/hook_guard.h"
#include "support/locale_cases.h"
#include "support/modal_wait.h"
#include "support/test_locales.h"
#include "support/window_fixture.h"
#include "support/test_wire.h"

namespace {

namespace fs = std::filesystem;

class StoreEdges : public ::testing::Test {
protected:
    HookGuard hooks_;
    SavedValues<std::string, std::string> saved_{settings_dir, main_ini_path};

    void SetUp() override
    {
        window_test_reset();
        dir = fs::temp_directory_path() / ("kest-store-edges-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings_dir = dir.string() + "/";
        main_ini_path = (dir / "kest.ini").string();
        app_install_subsystems();
        conn = window_test_conn();
        ASSERT_TRUE(conn);
        ASSERT_TRUE(wire.ok());
        wire.attach(conn);  // what is sent goes to the wire, unread
        status = win_record_of(conn->status_window);
        ASSERT_TRUE(status && status->editbox.get());
    }

    void TearDown() override
    {
        type("/fclose *");
        if (!script_path.empty())
            type("/unload -rs " + script_path);
        htable_free_all();
        window_test_reset();
        fs::remove_all(dir);
    }

    // Types the line into the status window's editbox and presses Enter;
    // the lines it added to the window.
    std::vector<std::string> type(const std::string& line)
    {
        const int from = strlist_count(status->lines);
        QWidget* box = status->editbox.get();
        edit_set_text(box, line);   // whole: Turkish letters are not keys to simulate
        QTest::keyClick(box, Qt::Key_Return);
        window_test_pump();
        std::vector<std::string> out;
        int i = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++i)
            if (i >= from && !n->text.empty())
                out.push_back(n->text);
        return out;
    }

    // The commands, then the value of the expression, in one typed line (a
    // binary variable lives as long as the line that made it). The value is
    // the echoed line between "<" and ">", without the blank that empty
    // values at its end leave.
    std::string value(const std::string& commands, const std::string& expr)
    {
        const std::string line =
            "//" + (commands.empty() ? std::string() : commands + " | ") + "echo -s < $+ " + expr + " $+ >";
        const std::vector<std::string> got = type(line);
        std::vector<std::string> echoed;
        for (const std::string& l : got)
            if (l.size() >= 2 && l.front() == '<' && l.back() == '>') {
                std::string v = l.substr(1, l.size() - 2);
                while (!v.empty() && v.back() == ' ')
                    v.pop_back();
                echoed.push_back(v);
            }
        EXPECT_EQ(echoed.size(), 1u) << line << "\n" << ::testing::PrintToString(got);
        return echoed.empty() ? std::string("<none>") : echoed.back();
    }

    // Whether a line the typed line added ends with the text.
    bool shows(const std::vector<std::string>& lines, const std::string& tail)
    {
        for (const std::string& l : lines)
            if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }

    void put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    std::string contents(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A file searched by $read and changed by /write: each expression's
    // value, and the file after each command run on a fresh copy.
    struct ReadCase {
        const char* expr;
        const char* expected;
    };
    struct WriteCase {
        const char* command;
        const char* after;
    };
    void check_searches(const std::string& name, const std::string& file, std::initializer_list<ReadCase> reads,
                        std::initializer_list<WriteCase> writes)
    {
        put(name, file);
        for (const ReadCase& c : reads) {
            SCOPED_TRACE(c.expr);
            EXPECT_EQ(value("", c.expr), c.expected);
        }
        for (const WriteCase& c : writes) {
            SCOPED_TRACE(c.command);
            put(name, file);
            type(c.command);
            EXPECT_EQ(contents(name), c.after);
        }
    }

    // Writes the script file and loads it with a typed /load.
    void load_script(const std::string& text)
    {
        script_path = (dir / "edges.kst").string();
        put("edges.kst", text);
        ASSERT_TRUE(shows(type("/load -rs " + script_path), "Yüklendi")) << "the script did not load";
    }

    fs::path dir;
    std::string script_path;
    TestWire wire;
    Connection* conn = nullptr;
    WindowRecord* status = nullptr;
};

// ---- /bwrite ----

// The count given is the count written: none at 0, one byte at 1, the whole
// data at its length, and no more than the data holds above it.
TEST_F(StoreEdges, BwriteWritesExactlyTheCountGiven)
{
    using namespace std::string_literals;
    const struct {
        const char* commands;   // run in one typed line after "0123456789" is put in f.bin
        std::string file;       // f.bin afterwards
    } cases[] = {
        {"bwrite f.bin 0 0 abc", "0123456789"},
        {"bwrite f.bin 0 1 abc", "a123456789"},
        {"bwrite f.bin 2 3 abc", "01abc56789"},
        {"bwrite f.bin 2 4 abc", "01abc56789"},
        {"bwrite f.bin 2 999 abc", "01abc56789"},
        {"bwrite f.bin 2 -1 abc", "01abc56789"},
        {"bwrite f.bin 9 3 abc", "012345678abc"},
        {"bwrite f.bin -1 2 abc", "0123456789ab"},
        {"bwrite f.bin -1 -1 abc", "0123456789abc"},
        // The rest of the line, blanks included, cut at the count.
        {"bwrite f.bin 0 4 ab cd", "ab c456789"},
        {"bwrite f.bin 0 5 ab cd", "ab cd56789"},
        // A token that is not a count starts the data.
        {"bwrite f.bin 0 x1 y", "x1 y456789"},
        // A binary variable's bytes, zero bytes included.
        {"bset &v 1 0 65 0 | bwrite f.bin 1 2 &v", "0\0A3456789"s},
        {"bset &v 1 0 65 0 | bwrite f.bin 1 3 &v", "0\0A\0" "456789"s},
        {"bset &v 1 0 65 0 | bwrite f.bin 1 4 &v", "0\0A\0" "456789"s},
        {"bset &v 1 66 | bwrite f.bin 9 1 &v", "012345678B"},
        // A script variable's value.
        {"var %w = hello | bwrite f.bin 0 2 %w", "he23456789"},
        {"var %w = hello | bwrite f.bin 0 -1 %w", "hello56789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        put("f.bin", "0123456789");
        type(std::string("//") + c.commands);
        EXPECT_EQ(contents("f.bin"), c.file);
    }
}

// A count below 1 leaves a missing file missing; a count of 1 makes it with
// one byte; the next write at its end grows it by exactly its count.
TEST_F(StoreEdges, BwriteToAMissingFile)
{
    type("/bwrite new.bin 0 0 abc");
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
    type("/bwrite new.bin 0 1 abc");
    EXPECT_EQ(contents("new.bin"), "a");
    type("/bwrite new.bin -1 2 xyz");
    EXPECT_EQ(contents("new.bin"), "axy");
    type("/bwrite new.bin 5 1 z");
    EXPECT_EQ(contents("new.bin"), std::string("axy\0\0z", 6));
    EXPECT_TRUE(shows(type("/bwrite new.bin 0 1"), "* /bwrite: Yetersiz veya eksik parametre"));
    EXPECT_TRUE(shows(type("/bwrite new.bin 0 1 &nosuch"), "* /bwrite: Geçersiz parametre"));
    EXPECT_EQ(contents("new.bin"), std::string("axy\0\0z", 6));
}

// ---- Binary variables ----

TEST_F(StoreEdges, BinaryVariableSizesAndPositions)
{
    const struct {
        const char* commands;
        const char* expr;
        const char* expected;
    } cases[] = {
        // Sizes: none, one byte, grown past the end with zeros between.
        {"", "$bvar(&none,0)", "0"},
        {"bset &v 1 7", "$bvar(&v,0) $bvar(&v,1) $bvar(&v,1-)", "1 7 7"},
        {"bset &v 1 7 | bset &v 4 9", "$bvar(&v,0) $bvar(&v,1-)", "4 7 0 0 9"},
        {"bset &v 1 1 2 3 4 | bset &v 4 8 9", "$bvar(&v,0) $bvar(&v,1-)", "5 1 2 3 8 9"},
        {"bset &v 1 1 2 3 4 | bset &v 2 5", "$bvar(&v,0) $bvar(&v,1-)", "4 1 5 3 4"},
        {"bset &v 1 1 2 3 4 | bset -c &v 2 5", "$bvar(&v,0) $bvar(&v,1-)", "2 1 5"},
        {"bset &v 1 1 2 3 4 | bset -c &v 4 5", "$bvar(&v,0) $bvar(&v,1-)", "4 1 2 3 5"},
        {"bset &v 1 1 | bset -c &v 3 5", "$bvar(&v,0) $bvar(&v,1-)", "3 1 0 5"},
        {"bset -t &v 1 a | bset -t &v 2 bc", "$bvar(&v,0) $bvar(&v,1-).text", "3 abc"},
        // Single positions: the last byte, one past it, and numbers that
        // need bytes past the end.
        {"bset &v 1 1 2 3", "$bvar(&v,3) . $bvar(&v,4) . $bvar(&v,0)", "3 . . 3"},
        {"bset &v 1 52 18", "$bvar(&v,1).word . $bvar(&v,2).word . $bvar(&v,1).long", "4660 . ."},
        {"bset &v 1 1 0 0 0", "$bvar(&v,1).long . $bvar(&v,2).long", "1 ."},
        // Ranges: to the end, cut at the end, and the text up to a zero byte.
        {"bset &v 1 1 2 3", "$bvar(&v,3-) . $bvar(&v,2,5) . $bvar(&v,3,1)", "3 . 2 3 . 3"},
        {"bset &v 1 65 66 0 67", "$bvar(&v,1-).text . $bvar(&v,4-).text", "AB . C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commands) + " / " + c.expr);
        EXPECT_EQ(value(c.commands, c.expr), c.expected);
    }
}

// Positions and counts at the largest number a script can write: /bset and
// /bcopy refuse them with the memory error (the program goes on and the
// variable keeps its bytes), and $bvar clamps such a count to the length.
TEST_F(StoreEdges, BinaryPositionsAtTheLargestNumber)
{
    const std::string big = "9223372036854775807";
    const struct {
        const char* command;
    } refused[] = {
        {"bset &v "}, {"bset -t &v "}, {"bset -c &v "}, {"bcopy &v "}, {"bcopy &n "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.command);
        const std::string cmd = c.command;
        const std::string rest = cmd.rfind("bcopy", 0) == 0 ? " &s 1 2" : " 1";
        const std::vector<std::string> got =
            type("//bset &s 1 1 2 3 | bset &v 1 7 8 | " + cmd + big + rest + " | echo -s < $+ $bvar(&v,1-) $+ . $+ $bvar(&n,0) $+ >");
        EXPECT_TRUE(shows(got, "* /" + cmd.substr(0, cmd.find(' ')) + ": Hafıza paylaşmada hata oluştu"))
            << ::testing::PrintToString(got);
    }
    // The program is still there: the next line runs.
    EXPECT_EQ(value("bset &v 1 7 8", "$bvar(&v,0)"), "2");
    const struct {
        const char* expr;
        const char* expected;
    } ranges[] = {
        {"$bvar(&v,2,9223372036854775807)", "2 3 4"},
        {"$bvar(&v,1,9223372036854775807)", "1 2 3 4"},
        {"$bvar(&v,4,9223372036854775807)", "4"},
        {"$bvar(&v,5,9223372036854775807)", ""},
        {"$bvar(&v,9223372036854775807,9223372036854775807)", ""},
        {"$bvar(&v,2-9223372036854775807)", "2 3 4"},
        {"$bvar(&v,-9223372036854775807-2)", ""},
        {"$bvar(&v,9223372036854775807-)", ""},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("bset &v 1 1 2 3 4", c.expr), c.expected);
    }
}

// A range is at most 4,150 characters: one byte fewer than the limit fits.
TEST_F(StoreEdges, BinaryRangeAtTheLineLimit)
{
    // 2,075 zero bytes show as 4,149 characters ("0 0 ... 0").
    EXPECT_EQ(value("bset &v 2075 0", "$len($bvar(&v,1-))"), "4149");
    const std::vector<std::string> over = type("//bset &v 2076 0 | echo -s $len($bvar(&v,1-))");
    EXPECT_TRUE(shows(over, "* Sıra cok uzun: $bvar")) << ::testing::PrintToString(over);
}

TEST_F(StoreEdges, BfindAtTheEdges)
{
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$bfind(&f,1,a)", "1"},
        {"$bfind(&f,0,a)", "1"},       // N below 1 counts as 1
        {"$bfind(&f,-5,b)", "2"},
        {"$bfind(&f,5,e)", "5"},       // the last byte
        {"$bfind(&f,5,ef)", "0"},      // a match must end inside
        {"$bfind(&f,6,e)", "0"},       // past the end
        {"$bfind(&f,4,DE)", "4"},      // text ignores case
        {"$bfind(&f,2,a)", "0"},
        {"$bfind(&f,1,101)", "5"},     // byte values compare exactly
        {"$bfind(&f,1,69)", "0"},
        {"$bfind(&f,1,99 100 101)", "3"},
        {"$bfind(&f,1,100 101 102)", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("bset -t &f 1 abcde", c.expr), c.expected);
    }
}

// A textual $bfind finds Turkish letters in any case of them, the dotted
// capital İ as i; other letters (c for ç, ı for i) stay apart, and byte
// values still compare exactly.
TEST_F(StoreEdges, BfindTextIgnoresTheCaseOfTurkishLetters)
{
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$bfind(&f,1,çay)", "5"},
        {"$bfind(&f,6,ÇAY)", "13"},
        {"$bfind(&f,13,ÇAY)", "13"},
        {"$bfind(&f,14,çay)", "0"},
        {"$bfind(&f,1,istanbul)", "18"},
        {"$bfind(&f,1,İSTANBUL)", "18"},
        {"$bfind(&f,1,STAN)", "20"},
        {"$bfind(&f,1,cay)", "0"},
        {"$bfind(&f,1,ıstanbul)", "0"},
        {"$bfind(&f,1,ŞEHİR)", "0"},
        {"$bfind(&f,1,ÇAY ve)", "5"},
        {"$bfind(&f,1,bir ÇAY)", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("bset -t &f 1 bir ÇAY ve çay İstanbul", c.expr), c.expected);
    }
}

// A text `count` times over.
std::string repeated(const std::string& text, std::size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// A script splits a file read into a binary variable at each line end in
// turn, with $bfind(&v, position, $crlf) as with the byte values 13 10: both
// find every line, the last one too, and no line end after it. A textual
// search reads the bytes only as far as its match: one that went over the
// whole variable at each step (to its first letter past A to Z, near the
// end here) took minutes for these 40,000 lines.
TEST_F(StoreEdges, BfindStepsThroughTheLinesOfALargeVariable)
{
    std::string text;
    for (int k = 1; k <= 40000; ++k) {
        const std::string line = "satir " + std::to_string(k) + (k == 39999 ? " İĞNE " : " ");
        text += line + std::string(48 - line.size(), '-') + "\r\n";
    }
    put("satırlar.txt", text);
    load_script(
        "alias satirla {\n"
        "  bread satırlar.txt 0 $file(satırlar.txt) &L\n"
        "  var %p = 1, %n = 0, %toplam = 0\n"
        "  while (1) {\n"
        "    var %f = $bfind(&L, %p, $1-)\n"
        "    if (!%f) break\n"
        "    inc %n\n"
        "    inc %toplam $gettok($bvar(&L, %p, $calc(%f - %p)).text, 2, 32)\n"
        "    var %p = %f + 2\n"
        "  }\n"
        "  return %n %toplam %p $bfind(&L, 1, iğne) $bfind(&L, $calc(%p - 50), $1-)\n"
        "}\n");
    const std::string expected = "40000 800020000 " + std::to_string(text.size() + 1) + " " +
                                 std::to_string(text.find("İĞNE") + 1) + " " + std::to_string(text.size() - 1);
    EXPECT_EQ(value("", "$satirla($crlf)"), expected);
    EXPECT_EQ(value("", "$satirla(13 10)"), expected);
}

// ---- Compression ----

// A zlib stream of `count` zero bytes, made a megabyte at a time.
std::string zero_stream(std::size_t count)
{
    z_stream zs{};
    deflateInit(&zs, 1);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const std::size_t n = std::min(count, zeros.size());
        count -= n;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk);
            zs.avail_out = sizeof chunk;
            rc = deflate(&zs, count == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk, sizeof chunk - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

// A small stream may inflate to any size: into a binary variable it makes at
// most what a variable may hold (256 MiB); one byte more gives 0 and leaves
// the variable as it was.
TEST_F(StoreEdges, DecompressStopsAtTheLargestVariable)
{
    const std::size_t most = std::size_t{256} << 20;
    const struct {
        std::size_t count;
        const char* expected;   // $decompress's result, then the variable's size or "same"
    } cases[] = {
        {1, "1 1"},
        {most + 1, "0 same"},   // one byte past what a variable may hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string z = zero_stream(c.count);
        put("zeros.z", z);
        const std::string size = std::to_string(z.size());
        EXPECT_EQ(value("bread zeros.z 0 " + size + " &v",
                        "$decompress(&v,b) $iif($bvar(&v,0) == " + size + " && $bvar(&v,1) != 0,same,$bvar(&v,0))"),
                  c.expected);
    }
}

// Counts the bytes a zlib stream inflates to, whether each is zero, without
// holding them.
std::pair<std::uintmax_t, bool> inflated_zeros(const std::string& z)
{
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    zs.avail_in = static_cast<uInt>(z.size());
    std::uintmax_t count = 0;
    bool zeros = true;
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t made = sizeof chunk - zs.avail_out;
        zeros = zeros && std::all_of(chunk, chunk + made, [](char c) { return c == 0; });
        count += made;
    }
    inflateEnd(&zs);
    return {rc == Z_STREAM_END ? count : 0, zeros};
}

// A file goes through $compress and $decompress a block at a time, whatever
// its size: a file past 1 GiB compresses (it is never held in memory whole),
// and the stream it makes gives the file back.
TEST_F(StoreEdges, CompressTakesAFileOfAnySize)
{
    put("zeros.z", zero_stream(1000));
    EXPECT_EQ(value("", "$decompress(zeros.z)"), "1");
    EXPECT_EQ(contents("zeros.z"), std::string(1000, '\0'));
    const std::uintmax_t big = (std::uintmax_t{1} << 30) + 1;
    put("big.bin", "x");
    fs::resize_file(dir / "big.bin", big);   // sparse: nothing is written
    EXPECT_EQ(value("", "$compress(big.bin)"), "1");
    const std::string z = contents("big.bin");
    EXPECT_LT(z.size(), std::size_t{8} << 20);
    EXPECT_EQ(inflated_zeros(z), std::make_pair(big, false));   // the "x" first, then zeros
    EXPECT_EQ(contents("zeros.z").size(), 1000u);
}

// What does not come out whole leaves the file as it was, with no temporary
// file beside it: a cut stream, a stream that is not zlib's, a disk that runs
// full while the output is written. An empty file is a file like any other.
TEST_F(StoreEdges, CompressLeavesTheFileAsItWasOnEveryFailure)
{
    const std::string stream = zero_stream(200000);
    const struct {
        const char* name;
        std::string before;
        const char* expr;
        rlim_t disk;      // how far a file may grow meanwhile; 0 no limit
        const char* result;
        std::string after;
    } cases[] = {
        {"cut.z", stream.substr(0, stream.size() / 2), "$decompress(cut.z)", 0, "0", stream.substr(0, stream.size() / 2)},
        {"plain.txt", "not a stream", "$decompress(plain.txt)", 0, "0", "not a stream"},
        {"full.z", stream, "$decompress(full.z)", 100000, "0", stream},
        {"empty.txt", "", "$decompress(empty.txt)", 0, "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.name, c.before);
        {
            std::optional<FileSizeLimit> full;
            if (c.disk)
                full.emplace(c.disk);
            EXPECT_EQ(value("", c.expr), c.result);
        }
        EXPECT_EQ(contents(c.name), c.after);
    }
    put("empty.bin", "");
    EXPECT_EQ(value("", "$compress(empty.bin)"), "1");
    EXPECT_EQ(inflated_zeros(contents("empty.bin")), std::make_pair(std::uintmax_t{0}, true));
    EXPECT_EQ(value("", "$decompress(empty.bin)"), "1");
    EXPECT_EQ(contents("empty.bin"), "");
    // A pipe is refused as a device, not read (it would wait for a writer).
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(shows(type("//echo -s $compress(pipe)"), "* Dosya Okumada hata: $compress"));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_FALSE(file_is_temp_name(e.path().filename().string())) << e.path();
}

// ---- File names ----

// $mklogfn names the file the logging code writes a window's log to: the
// status window's is status.log, a name that ends in .log keeps it, and the
// characters no file name may hold become "_" as $mkfn makes them. The
// status window's own log, turned on, is found under that name.
TEST_F(StoreEdges, MklogfnNamesTheFileTheLogIsWrittenTo)
{
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$mklogfn(Status Window)", "status.log"},
        {"$mklogfn(Message Window)", "messages.log"},
        {"$mklogfn(#kanal)", "#kanal.log"},
        {"$mklogfn(#kanal.log)", "#kanal.log"},
        {"$mklogfn(#a/b:c)", "#a_b_c.log"},
        {"$mklogfn(Şükrü)", "Şükrü.log"},
        {"$mklogfn(con)", "co_.log"},
        {"$mkfn(Status Window) $mkfn(#kanal.log) $mkfn(a/b)", "Status Window #kanal.log a_b"},
        {"< $+ $mklogfn($null) $+ >", "<>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
    // The log folder of this test's settings folder, whatever an earlier
    // test left set.
    SavedValues<std::string> log_dir{main_settings.log_dir};
    main_settings.log_dir.clear();
    fs::create_directories(dir / "logs");
    type("/log on");
    EXPECT_EQ(value("", "$isfile($logdir $+ $mklogfn($active))"), "$true");
    type("/log off");
}

// ---- Existence tests ----

// A relative name is tested where the file commands put it, in the settings
// folder: the table /hsave wrote and the folder /mkdir made are there, and a
// name that is only beside the program file is not.
TEST_F(StoreEdges, ExistenceTestsLookInTheSettingsFolder)
{
    type("/hmake puanlar 10");
    type("/hadd puanlar Çaycı 5.5");
    type("/hsave puanlar puan.hsh");
    type("/mkdir klasör");
    ASSERT_TRUE(fs::exists(dir / "puan.hsh"));
    ASSERT_TRUE(fs::is_directory(dir / "klasör"));
    const std::string beside_program = fs::path(file_program_path()).filename().string();
    ASSERT_FALSE(fs::exists(dir / beside_program));
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$isfile(puan.hsh)", "$true"},
        {"$exists(puan.hsh)", "$true"},
        {"$isdir(puan.hsh)", "$false"},
        {"$isfile(\"puan.hsh\")", "$true"},
        {"$isdir(klasör)", "$true"},
        {"$isdir(klasör/)", "$true"},
        {"$exists(klasör)", "$true"},
        {"$isfile(klasör)", "$false"},
        {"$isfile(yok.hsh)", "$false"},
        {"$exists(yok)", "$false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
    EXPECT_EQ(value("", "$isfile(" + beside_program + ")"), "$false");
    EXPECT_EQ(value("", "$isfile(" + file_program_path() + ")"), "$true");
}

// ---- Folder walks ----

// Links that lead back up the tree are not walked again: each file is found
// once, at every depth, and the walk ends however deep it may go.
TEST_F(StoreEdges, FindfileWalksEachFolderOnce)
{
    fs::create_directories(dir / "tree" / "a" / "deep");
    fs::create_directories(dir / "tree" / "b");
    put("tree/a/f.txt", "1");
    put("tree/b/g.txt", "2");
    put("tree/a/deep/h.txt", "3");
    fs::create_directory_symlink("..", dir / "tree" / "a" / "up");
    fs::create_directory_symlink("..", dir / "tree" / "b" / "up");
    fs::create_directory_symlink("../..", dir / "tree" / "a" / "deep" / "top");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$findfile(tree, *.txt, 0, 1)", "0"},
        {"$findfile(tree, *.txt, 0, 2)", "2"},
        {"$findfile(tree, *.txt, 0, 12)", "3"},
        {"$findfile(tree, *.txt, 0)", "3"},
        {"$findfile(tree, *.txt;f*, 0)", "3"},
        {"$finddir(tree, *, 0)", "6"},   // a, b, deep and the three links
        {"$nopath($findfile(tree, h*, 1))", "h.txt"},
        {"$findfile(tree, *.txt, 4) $+ .", "."},
        // Depths past the int range: the deepest, or none at all.
        {"$findfile(tree, *.txt, 0, 2147483647)", "3"},
        {"$findfile(tree, *.txt, 0, 2147483648)", "3"},
        {"$findfile(tree, *.txt, 0, 4294967297)", "3"},
        {"$findfile(tree, *.txt, 0, 9223372036854775807)", "3"},
        {"$findfile(tree, *.txt, 0, 99999999999999999999)", "3"},
        {"$findfile(tree, *.txt, 0, 0)", "0"},
        {"$findfile(tree, *.txt, 0, -4294967295)", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
}

// "@window" as the action puts each match in that custom window's list box:
// every match when counting, from the N-th on otherwise; a window without a
// list box takes none, and the count is the same.
TEST_F(StoreEdges, FindfileFillsACustomListBox)
{
    fs::create_directories(dir / "lb" / "sub");
    put("lb/a.txt", "1");
    put("lb/sub/c.txt", "3");
    put("lb/b.log", "2");
    type("/window -l @files");
    type("/window @plain");
    const struct {
        const char* expr;
        const char* expected;   // the result, then the list box's lines
    } cases[] = {
        {"$findfile(lb, *.txt, 0, @files)", "2 : 2"},
        {"$findfile(lb, *.txt;*.log, 0, 5, @files)", "3 : 5"},     // the list keeps what it had
        {"$nopath($findfile(lb, *.txt, 2, @files))", "c.txt : 6"},  // the second match only
        {"$findfile(lb, *.txt, 0, 1, @files)", "1 : 7"},           // the given folder only
        {"$findfile(lb, *.txt, 0, @plain)", "2 : 7"},
        {"$findfile(lb, *.txt, 0, @nosuch)", "2 : 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", std::string(c.expr) + " : $line(@files,0)"), c.expected);
    }
    EXPECT_EQ(value("", "$nopath($line(@files,6))"), "c.txt");
    EXPECT_EQ(value("", "$line(@plain,0)"), "0");
    type("/window -c @files");
    type("/window -c @plain");
}

// A command as the action runs for each match with the path as its $1- and
// the caller's local variables; the path is only a parameter: a name that
// holds " | " or identifiers runs nothing of its own.
TEST_F(StoreEdges, FindfileRunsTheActionWithEachPath)
{
    fs::create_directories(dir / "one");
    put("one/a | hadd -m pw x 1 $hmake(pw2).txt", "1");
    const struct {
        const char* commands;
        const char* expr;
        const char* expected;
    } cases[] = {
        {"var %all = :", "$findfile(one, *.txt, 0, var %all = %all $+ $nopath($1-) $+ ;) %all",
         "1 :a | hadd -m pw x 1 $hmake(pw2).txt;"},
        {"var %k = v", "$findfile(one, *.txt, 0, 1, hadd -m ff $len($nopath($1-)) %k) $hget(ff,0).item $hget(ff,1).item $hget(ff,1).data",
         "1 1 34 v"},
        {"", "$findfile(one, *.txt, 1, hadd -m fg $1-) $+ : $+ $hget(fg,0).item", "{path}:1"},
        {"", "$hget(pw) $+ . $+ $hget(pw2)", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        std::string expected = c.expected;
        if (expected.rfind("{path}", 0) == 0)
            expected = (dir / "one" / "a | hadd -m pw x 1 $hmake(pw2).txt").string() + expected.substr(6);
        EXPECT_EQ(value(c.commands, c.expr), expected);
    }
}

// ---- Files that are not plain files ----

// /fopen and /bread take plain files only. A folder opens as nothing: the
// handle is listed with its error flag and the failure message (the one of
// -n and -o when they are given), as a pipe or a device is; /bread of it is
// the unable-to-open error. A plain file beside them opens as usual, and a
// name freed by /fclose can be used again.
TEST_F(StoreEdges, FopenAndBreadTakeOnlyPlainFiles)
{
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    put("plain.txt", "abc\ndef\n");
    const struct {
        const char* target;
        const char* sw;          // /fopen's switches
        const char* shown;       // the end of the message /fopen shows
        const char* expected;    // $fopen(h).err $fread(h) ., then after the repeat
    } cases[] = {
        {"folder", "", "Dosya Açılamıyor", "1 ."},
        {"folder", "-o ", "Dosyası oluşturulamıyor", "1 ."},
        {"folder", "-n ", "Dosyası oluşturulamıyor", "1 ."},
        {"pipe", "", "Dosya Açılamıyor", "1 ."},
        {"/dev/zero", "", "Dosya Açılamıyor", "1 ."},
        {"plain.txt", "", "Dosyası Açıldı", "0 abc ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sw) + c.target);
        for (int round = 0; round < 2; ++round) {
            const std::vector<std::string> got = type(std::string("/fopen ") + c.sw + "h " + c.target);
            EXPECT_TRUE(shows(got, std::string(c.shown) + " (" + (c.target[0] == '/' ? std::string(c.target) : (dir / c.target).string()) + ")"))
                << ::testing::PrintToString(got);
            EXPECT_EQ(value("", "$fopen(h).err $fread(h) ."), c.expected);
            type("/fclose h");
            EXPECT_EQ(value("", "$fopen(0)"), "0");
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    for (const char* target : {"folder", "pipe"}) {
        SCOPED_TRACE(target);
        const std::vector<std::string> got = type(std::string("//bset &v 1 7 | bread ") + target + " 0 10 &v");
        EXPECT_TRUE(shows(got, std::string("* /bread: Açılamıyor '") + (dir / target).string() + "'"))
            << ::testing::PrintToString(got);
    }
    EXPECT_EQ(value("bread plain.txt 4 10 &v", "$bvar(&v,0) $bvar(&v,1-3).text"), "4 def");
    // /btrunc and /bwrite neither wait on a pipe nor change a folder: the
    // unable-to-open error (or the write error), and the plain file beside
    // them is cut and written as usual.
    const struct {
        const char* command;
        const char* shown;
    } writers[] = {
        {"/btrunc pipe 0", "* /btrunc: Açılamıyor '"},
        {"/btrunc folder 0", "* /btrunc: Açılamıyor '"},
        {"/bwrite pipe 0 -1 abc", "* /bwrite: Açılamıyor '"},
        {"/bwrite folder 0 -1 abc", "* /bwrite: Açılamıyor '"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.command);
        const std::string target = std::string(w.command).find("pipe") != std::string::npos ? "pipe" : "folder";
        const std::vector<std::string> got = type(w.command);
        EXPECT_TRUE(shows(got, w.shown + (dir / target).string() + "'")) << ::testing::PrintToString(got);
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    type("/btrunc plain.txt 3");
    type("/bwrite plain.txt -1 -1 !");
    EXPECT_EQ(contents("plain.txt"), "abc!");
}

// ---- $fread into a binary variable ----

// A loop reads a file in blocks until $feof says the end came: the loop
// ends, the blocks hold the file's bytes, and the last read is the empty
// one that found the end.
TEST_F(StoreEdges, FreadIntoABinaryVariableEndsTheLoopAtTheEnd)
{
    load_script(
        "alias blocks {\n"
        "  var %reads = 0\n"
        "  var %total = 0\n"
        "  var %sizes = :\n"
        "  fopen h $1\n"
        "  while (!$feof) {\n"
        "    inc %reads\n"
        "    if (%reads > 50) { echo -s runaway | break }\n"
        "    var %got = $fread(h, $2, &b) $+ .\n"
        "    var %sizes = %sizes $+ %got $+ $bvar(&b,0) $+ / $+ $feof $+ ;\n"
        "    inc %total $bvar(&b,0)\n"
        "  }\n"
        "  fclose h\n"
        "  echo -s < $+ %reads %total %sizes $+ >\n"
        "}\n");
    put("ten.bin", std::string("0123\0" "56789", 10));
    put("empty.bin", "");
    // Each read: the count it gave, the variable's size and $feof after it.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"/blocks ten.bin 4", "4 10 :4.4/0;4.4/0;2.2/0;.0/1;"},
        {"/blocks ten.bin 5", "3 10 :5.5/0;5.5/0;.0/1;"},
        {"/blocks ten.bin 10", "2 10 :10.10/0;.0/1;"},
        {"/blocks ten.bin 11", "2 10 :10.10/0;.0/1;"},
        {"/blocks ten.bin 1", "11 10 :1.1/0;1.1/0;1.1/0;1.1/0;1.1/0;1.1/0;1.1/0;1.1/0;1.1/0;1.1/0;.0/1;"},
        {"/blocks empty.bin 4", "1 0 :.0/1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::vector<std::string> got = type(c.call);
        EXPECT_TRUE(shows(got, std::string("<") + c.expected + ">")) << ::testing::PrintToString(got);
        EXPECT_FALSE(shows(got, "runaway"));
    }
}

// $fread(h, M, &b) reads the M bytes asked for, whatever their number, up to
// what a binary variable holds (256 MiB): a file read whole by its size
// comes in whole, its last byte too, and the handle stands at its end. A
// count past what a variable holds is the memory error when the file has
// more bytes left than that, and then nothing is read; a large count for a
// small rest reads the rest. The files are sparse: zeros that take no disk.
TEST_F(StoreEdges, FreadReadsEveryByteAskedFor)
{
    const long long big = 70LL << 20;    // past one read's worth
    const long long huge = 300LL << 20;  // past what a variable holds
    for (const auto& [name, size] : {std::pair<const char*, long long>{"big.bin", big}, {"huge.bin", huge}}) {
        std::ofstream f(dir / name, std::ios::binary);
        f.seekp(size - 2);
        f.write("yz", 2);
    }
    const std::string b = std::to_string(big);
    type("/fopen h big.bin");
    const struct {
        std::string commands;
        std::string expr;
        std::string expected;
    } cases[] = {
        {"", "$fread(h, " + b + ", &b) $bvar(&b,0) $bvar(&b," + b + ").text $fopen(h).pos $feof",
         b + " " + b + " z " + b + " 0"},
        {"fseek h 0", "$fread(h, " + std::to_string(huge) + ", &b) $bvar(&b,0) $bvar(&b,1) $fopen(h).pos",
         b + " " + b + " 0 " + b},
        {"fseek h " + std::to_string(big - 3), "$fread(h, 999999999, &b) $bvar(&b,1-) $fopen(h).pos",
         "3 0 121 122 " + b},
        {"fseek h " + b, "$fread(h, 999999999, &b) $+ . $bvar(&b,0) $feof", ". 0 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands + " " + c.expr);
        EXPECT_EQ(value(c.commands, c.expr), c.expected);
    }
    type("/fclose h");
    type("/fopen h huge.bin");
    const std::vector<std::string> over = type("//bset &b 1 7 | echo -s $fread(h, " + std::to_string(huge) + ", &b)");
    EXPECT_TRUE(shows(over, "* Hafıza hatası: $fread")) << ::testing::PrintToString(over);
    EXPECT_EQ(value("", "$fopen(h).pos"), "0");
    EXPECT_EQ(value("fseek h " + std::to_string(huge - 100), "$fread(h, " + std::to_string(huge) + ", &b) $bvar(&b,100)"),
              "100 122");
    type("/fclose h");
}

// /bread with a count larger than the file reads what the file holds from S
// on, however large the count: it is refused with the memory error only
// when the file holds more than a variable may from S on. The large file is
// sparse.
TEST_F(StoreEdges, BreadTakesAnyCountForWhatTheFileHolds)
{
    const long long huge = 300LL << 20;
    {
        std::ofstream f(dir / "huge.bin", std::ios::binary);
        f.seekp(huge - 2);
        f.write("yz", 2);
    }
    put("small.txt", "abcdef");
    const std::string h = std::to_string(huge);
    const struct {
        std::string command;
        std::string expected;   // the variable's size and bytes, or the error shown
    } cases[] = {
        {"bread small.txt 0 999999999 &v", "<6 abcdef>"},
        {"bread small.txt 5 9223372036854775807 &v", "<1 f>"},
        {"bread small.txt 6 999999999 &v", "<0 >"},
        {"bread huge.bin " + std::to_string(huge - 2) + " 999999999 &v", "<2 yz>"},
        {"bread huge.bin 0 " + h + " &v", "* /bread: Hafıza paylaşmada hata oluştu"},
        {"bread huge.bin 1 999999999 &v", "* /bread: Hafıza paylaşmada hata oluştu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<std::string> got =
            type("//bset -t &v 1 eski | " + c.command + " | echo -s < $+ $bvar(&v,0) $bvar(&v,1-).text $+ >");
        EXPECT_TRUE(shows(got, c.expected)) << ::testing::PrintToString(got);
    }
}

// Repeated: a read after the end stays at the end; a seek back clears it.
TEST_F(StoreEdges, FreadAfterTheEndAndAfterASeekBack)
{
    put("abc.bin", "abc");
    type("/fopen h abc.bin");
    EXPECT_EQ(value("", "$fread(h,3,&b) $bvar(&b,0) $feof"), "3 3 0");
    EXPECT_EQ(value("", "$fread(h,3,&b) $+ . $bvar(&b,0) $feof"), ". 0 1");
    EXPECT_EQ(value("", "$fread(h,3,&b) $+ . $bvar(&b,0) $feof"), ". 0 1");
    type("/fseek h 2");
    EXPECT_EQ(value("", "$fread(h,3,&b) $bvar(&b,1).text $feof"), "1 c 0");
}

// /fseek -w finds the next line whose Turkish letters differ from the
// wildcard's only in case, from where the handle stands; the line found
// keeps its own letters, and a wildcard that meets no line leaves the handle
// at the end with the end-of-file flag set.
TEST_F(StoreEdges, FseekWildcardIgnoresTheCaseOfTurkishLetters)
{
    put("tr.txt", "Çilek tatlı\nŞEFTALİ olgun\nİstanbul güzel\nşeftali ikinci\n");
    const struct {
        const char* start;
        const char* mask;
        const char* expected;  // the position and $feof after the seek, then $fread
    } cases[] = {
        {"0", "*ÇİLEK*", "0 0 : Çilek tatlı"},
        {"0", "*şeftali*", "14 0 : ŞEFTALİ olgun"},
        {"14", "*şeftali*", "14 0 : ŞEFTALİ olgun"},  // the line it stands on counts
        {"15", "ŞEFTALİ*", "47 0 : şeftali ikinci"},  // from inside a line: the next one
        {"0", "İSTANBUL*", "30 0 : İstanbul güzel"},
        {"0", "*ğ*", "63 1 :"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.mask);
        type("/fclose h");
        type("/fopen h tr.txt");
        type(std::string("/fseek h ") + c.start);
        type(std::string("/fseek -w h ") + c.mask);
        EXPECT_EQ(value("", "$fopen(h).pos $feof : $fread(h)"), c.expected);
    }
}

// The wildcard searches of a hash table, over item names or values, and
// /hdel -w ignore the case of Turkish letters as of A to Z; a letter that
// is another letter (ş and s) still differs, and the exact search folds
// letters as item lookups do (the dotless ı apart from I and i).
TEST_F(StoreEdges, HashWildcardsIgnoreTheCaseOfTurkishLetters)
{
    type("/hmake t 10");
    type("/hadd t ÇAĞRI bir");
    type("/hadd t şeker ĞÜZEL");
    type("/hadd t kasa iki");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$hfind(t, çağ*, 1, w)", "ÇAĞRI"},
        {"$hmatch(t, *ŞEK*, 1)", "şeker"},
        {"$hfind(t, *üzel, 1, w).data", "şeker"},
        {"$hfind(t, *Ğ*, 0, w)", "1"},
        {"$hfind(t, *Ş*, 0, w)", "1"},           // kasa has an s, not an ş
        {"$hfind(t, çağr*, 0, 3)", "1"},          // mask against mask
        {"$hfind(t, ŞEKER, 0)", "1"},             // exact, case ignored
        {"$hfind(t, çağrı, 0)", "0"},             // exact: ı is not the I of ÇAĞRI
        {"$hfind(t, kasa, 0, w)", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
    type("/hdel -w t *ğr*");
    EXPECT_EQ(value("", "$hget(t,0).item $hget(t,ÇAĞRI) $+ ."), "2 .");
    type("/hdel -w t *ğr*");   // repeated: nothing more goes
    EXPECT_EQ(value("", "$hget(t,0).item $hget(t,şeker)"), "2 ĞÜZEL");
}

// A table and its items are named in any case of their letters, Turkish ones
// too, as A to Z are: a table made as Sözlük is SÖZLÜK, an item set as Çay is
// read, replaced, timed and deleted as ÇAY or çay, and İNCE meets the item
// ince. Other letters stay other items: KIZ is not kız, ŞEKER not seker.
TEST_F(StoreEdges, HashNamesIgnoreTheCaseOfTurkishLetters)
{
    type("/hmake Sözlük 10");
    type("/hadd SÖZLÜK Çay demli");
    type("/hadd sözlük ince ilk");
    type("/hadd sözlük kız bir");
    type("/hadd sözlük seker tuz");
    const struct {
        const char* command;   // typed first, when not empty
        const char* expr;
        const char* expected;
    } cases[] = {
        {"", "$hget(SÖZLÜK) $hget(sözlük).size $hget(0)", "Sözlük 10 1"},
        {"", "$hget(sözlük, ÇAY) $hget(sözlük, çay) $hget(SÖZLÜK, Çay)", "demli demli demli"},
        {"/hadd sözlük çay açık", "$hget(sözlük,0).item $hget(sözlük,ÇAY) $hget(sözlük,Çay)", "4 açık açık"},
        {"/hadd sözlük İNCE ikinci", "$hget(sözlük,0).item $hget(sözlük,ince) $hget(sözlük,İnce)", "4 ikinci ikinci"},
        {"", "$hfind(sözlük, ÇAY) $hfind(sözlük, İNCE) $hfind(sözlük, ÇAY, 0).data", "Çay ince 0"},
        {"", "$hfind(sözlük, açık, 1).data $hfind(sözlük, AÇIK, 0).data", "Çay 0"},
        {"", "$hget(sözlük, KIZ) $+ . $hget(sözlük, ŞEKER) $+ . $hfind(sözlük, KIZ, 0)", ". . 0"},
        {"/hadd -u5 sözlük Gül 1", "$hget(sözlük, GÜL).unset $hget(sözlük, gül)", "5 1"},
        {"/hadd sözlük GÜL 2", "$hget(sözlük, gül).unset $hget(sözlük, Gül)", "0 2"},
        {"/hinc sözlük ÇAY 2", "$hget(sözlük, çay) $hget(sözlük,0).item", "2 5"},
        {"/hdel sözlük ÇAY", "$hget(sözlük, Çay) $+ . $hget(sözlük,0).item", ". 4"},
        {"/hdel sözlük ÇAY", "$hget(sözlük,0).item", "4"},
        {"/hadd sözlük Çay yeni", "$hget(sözlük,0).item $hget(sözlük, ÇAY)", "5 yeni"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.expr);
        if (*c.command)
            type(c.command);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
    // A countdown set under one case runs out under the name it was stored as.
    type("/hadd -z sözlük SAYAÇ 2");
    type("/hadd -u1 sözlük ŞEKER 1");
    htable_tick();
    EXPECT_EQ(value("", "$hget(sözlük, sayaç) $hget(sözlük, şeker) $+ ."), "1 .");
    htable_tick();
    EXPECT_EQ(value("", "$hget(sözlük, Sayaç) $+ . $hget(sözlük,0).item"), ". 5");
    // /hmake of the same name in another case is refused; /hfree -w finds it.
    EXPECT_TRUE(shows(type("/hmake SÖZLÜK"), "Tablosu zaten var"));
    type("/hfree -w SÖZ*");
    EXPECT_EQ(value("", "$hget(0)"), "0");
    // A name past 256 bytes is cut between letters, and found by the same cut.
    type("//hmake a $+ $str(ğ,200)");
    EXPECT_EQ(value("", "$len($hget(1)) $right($hget(1),2) $hget($hget(1)).size $hget(A $+ $str(Ğ,130)).size"),
              "255 ğ 100 100");
}

// Names read from a file in another code page stay apart: "\xE7ay" and
// "\xFEay" (çay and şay in Latin-5) are two items, not one.
TEST_F(StoreEdges, HashNamesInAnotherCodePageStayApart)
{
    put("l5.txt", "\xE7" "ay\n\xFE" "ay\n");
    type("/hmake kod 10");
    type("//hadd kod $read(l5.txt, n, 1) bir");
    type("//hadd kod $read(l5.txt, n, 2) iki");
    EXPECT_EQ(value("", "$hget(kod,0).item $hget(kod, $read(l5.txt, n, 1)) $hget(kod, $read(l5.txt, n, 2))"),
              "2 bir iki");
}

// Binary variables and file handles are named in any case of their letters,
// Turkish ones too; /fclose and /flist wildcards match as names do, and a
// handle named in another letter (s for ş) stays apart.
TEST_F(StoreEdges, StoreNamesIgnoreTheCaseOfTurkishLetters)
{
    put("f.txt", "satır\n");
    EXPECT_EQ(value("bset &Çanta 1 65 66 | bset &ÇANTA 3 67", "$bvar(&çanta,0) $bvar(&çANTA,1-)"), "3 65 66 67");
    type("/fopen Şehir1 f.txt");
    EXPECT_TRUE(shows(type("/fopen şehir1 f.txt"), "Kullanılıyor"));
    type("/fopen ŞEHİR2 f.txt");
    type("/fopen sehir3 f.txt");
    EXPECT_EQ(value("", "$fopen(ŞEHİR1) $fopen(şehir2) $fread(ŞEHİR1) $fopen(0)"), "Şehir1 ŞEHİR2 satır 3");
    const std::string path = " " + (dir / "f.txt").string();
    const std::vector<std::string> listed = type("/flist şehir*");
    EXPECT_TRUE(shows(listed, "Şehir1" + path));
    EXPECT_TRUE(shows(listed, "ŞEHİR2" + path));
    EXPECT_FALSE(shows(listed, "sehir3" + path));
    type("/fclose şehir*");
    EXPECT_EQ(value("", "$fopen(0) $fopen(1)"), "1 sehir3");
}

// $findfile, $finddir and the wildcard of /copy match file and folder names
// in any case of their Turkish letters; ş and s stay apart.
TEST_F(StoreEdges, FileWildcardsIgnoreTheCaseOfTurkishLetters)
{
    fs::create_directories(dir / "ara" / "Şehir");
    fs::create_directories(dir / "hedef");
    put("ara/Şehir/İstanbul.txt", "1");
    put("ara/şehir.TXT", "2");
    put("ara/sehir.txt", "3");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$finddir(ara, *ŞEHİR*, 0)", "1"},
        {"$nopath($finddir(ara, ş*, 1))", "Şehir"},
        {"$findfile(ara, İSTANBUL.*, 0) $findfile(ara, istanbul.txt, 0)", "1 1"},
        {"$findfile(ara, ŞEHİR.txt, 0) $findfile(ara, *ehir.txt, 0)", "1 2"},
        {"$findfile(ara, SEHIR.TXT, 0) $nopath($findfile(ara, SEHIR.TXT, 1))", "1 sehir.txt"},
        {"$findfile(ara, *ĞEHİR*, 0)", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
    type("/copy ara/ŞEHİR.* hedef");
    EXPECT_EQ(contents("hedef/şehir.TXT"), "2");
    EXPECT_FALSE(fs::exists(dir / "hedef" / "sehir.txt"));
}

// ---- Hash tables ----

// A table of one bucket walks its items newest first: adds go to the head,
// a replaced value keeps its place, a delete closes the gap; the count
// follows every step.
TEST_F(StoreEdges, HashItemCountsAndOrderAcrossAddsAndDeletes)
{
    type("/hmake t 1");
    const auto walk = "$hget(t,0).item : $hget(t,1).item $hget(t,2).item $hget(t,3).item $hget(t,4).item";
    const struct {
        const char* command;
        const char* expected;
    } steps[] = {
        {"", "0 :"},
        {"/hadd t a 1", "1 : a"},
        {"/hadd t b 2", "2 : b a"},
        {"/hadd t c 3", "3 : c b a"},
        {"/hadd t b 22", "3 : c b a"},        // replaced in its place
        {"/hdel t b", "2 : c a"},
        {"/hdel t b", "2 : c a"},             // repeated: nothing more goes
        {"/hadd t B 4", "3 : B c a"},
        {"/hdel t a", "2 : B c"},             // the last item
        {"/hdel t B", "1 : c"},               // the first item
        {"/hdel t c", "0 :"},
        {"/hadd t d 5", "1 : d"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        if (*s.command)
            type(s.command);
        EXPECT_EQ(value("", walk), s.expected);
    }
    EXPECT_EQ(value("", "$hget(t,1).data $hget(t,2).data $+ . $hget(t,0).data"), "5 . 1");
}

// .unset gives the seconds left as they were set, past 32 bits too.
TEST_F(StoreEdges, HashUnsetCounterKeepsLargeCounts)
{
    type("/hmake t 10");
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"/hadd -u1 t x 1", "1"},
        {"/hadd -u2147483647 t x 1", "2147483647"},
        {"/hadd -u2147483648 t x 1", "2147483648"},
        {"/hadd -u99999999999 t x 1", "99999999999"},
        {"/hadd -z t x 4294967296", "4294967296"},
        {"/hadd t x 1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        type(c.command);
        EXPECT_EQ(value("", "$hget(t,x).unset"), c.expected);
    }
}

TEST_F(StoreEdges, HincAndHdecOnMissingItems)
{
    type("/hmake t 10");
    const struct {
        const char* command;
        const char* item;
        const char* expected;
    } cases[] = {
        {"/hinc t a", "a", "1"},
        {"/hinc t a", "a", "2"},
        {"/hdec t b", "b", "-1"},
        {"/hinc t c 0.5", "c", "0.5"},
        {"/hinc t c 0.5", "c", "1"},
        {"/hinc t d abc", "d", "0"},
        {"/hdec t e 0", "e", "0"},
        {"/hinc t f -2.25", "f", "-2.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        type(c.command);
        EXPECT_EQ(value("", std::string("$hget(t,") + c.item + ")"), c.expected);
    }
    EXPECT_EQ(value("", "$hget(t,0).item"), "6");
    // A missing table is an error without -m, and is made with it.
    EXPECT_TRUE(shows(type("/hinc nosuch a"), "* /hinc: 'nosuch' Tablo yok"));
    EXPECT_EQ(value("", "$hget(nosuch)"), "");
    type("/hinc -m made a 3");
    EXPECT_EQ(value("", "$hget(made).size $hget(made,a)"), "100 3");
}

// A loaded name ends at its first zero byte, in the binary and the plain
// form: "a", zero, "b" loads as the item "a" (replacing it), a name that
// begins with a zero byte is empty and skipped, and the values stay whole.
TEST_F(StoreEdges, HloadNamesEndAtAZeroByte)
{
    using namespace std::string_literals;
    const struct {
        const char* sw;
        std::string file;
        const char* expected;   // the items in walk order with their values
    } cases[] = {
        {"-b", "\x03\x00" "a\0b" "\x02\x00" "xy"
               "\x02\x00" "\0c" "\x01\x00" "z"
               "\x01\x00" "d" "\x03\x00" "w\0v"s,
         "2 : d=w a=xy ="},
        {"", "a\0b\nxy\n\0c\nz\nd\nw\n"s, "2 : d=w a=xy ="},
        {"-n", "x\0y\nq\n"s, "3 : 2=q 1=x a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.file));
        type("/hmake t 1");
        type("/hadd t a 1");
        put("t.dat", c.file);
        type(std::string("/hload ") + c.sw + " t t.dat");
        EXPECT_EQ(value("", "$hget(t,0).item : $hget(t,1).item $+ = $+ $hget(t,1).data $hget(t,2).item $+ = $+ "
                            "$hget(t,2).data $hget(t,3).item $+ = $+ $hget(t,3).data"),
                  c.expected);
        type("/hfree t");
    }
    // The binary value with its zero byte comes back whole.
    type("/hmake t 1");
    put("t.dat", "\x01\x00" "d" "\x03\x00" "w\0v"s);
    type("/hload -b t t.dat");
    EXPECT_EQ(value("", "$hget(t,d,&v) $bvar(&v,1-)"), "3 119 0 118");
}

// The counters of /hinc -c and /hdec -c stay at the ends of their range
// instead of turning over to the other end; a small one still steps.
TEST_F(StoreEdges, HashCountersStopAtTheEndsOfTheirRange)
{
    type("/hmake t 10");
    type("/hinc -c t up 9223372036854775807");
    type("/hdec -c t down 9223372036854775808");
    type("/hinc -c t small 5");
    type("/hdec -c t neg -5");
    EXPECT_EQ(value("", "$hget(t,small) $hget(t,neg)"), "5 5");
    for (int tick = 1; tick <= 2; ++tick) {
        SCOPED_TRACE(tick);
        htable_tick();
        EXPECT_EQ(value("", "$hget(t,up) $hget(t,down) $hget(t,small) $hget(t,neg)"),
                  "9223372036854775807 -9223372036854775808 " + std::to_string(5 + tick) + " " +
                      std::to_string(5 - tick));
    }
}

// /hsave -i reports a save that could not be made (the file is a folder)
// instead of confirming it; a save to a plain file is confirmed and made.
TEST_F(StoreEdges, HsaveIniReportsAFailedSave)
{
    fs::create_directories(dir / "folder.ini");
    type("/hmake t 10");
    type("/hadd t a 1");
    const std::string failed = "* /hsave: 't' Hash Tablosunu 'folder.ini' 'na kayıt etmede hata var";
    for (const char* sw : {"-i", "-si", "-ni"}) {
        SCOPED_TRACE(sw);
        const std::vector<std::string> got = type(std::string("/hsave ") + sw + " t folder.ini");
        EXPECT_TRUE(shows(got, failed)) << ::testing::PrintToString(got);
        EXPECT_FALSE(shows(got, "kaydedildi.")) << ::testing::PrintToString(got);
        EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
    }
    const std::vector<std::string> got = type("/hsave -si t t.ini");
    EXPECT_TRUE(shows(got, "* 't' Hash tablosu 't.ini' 'na kaydedildi.")) << ::testing::PrintToString(got);
    EXPECT_EQ(contents("t.ini"), "[hashtable]\na=1\n");
}

// The peak of this process's resident memory, in kilobytes, since the last
// reset_memory_peak().
long long memory_peak_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    return -1;
}

bool reset_memory_peak()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return refs.good();
}

// $lines counts line feeds, and a last line without one, whatever the line
// ends and lengths; a file of one very long line is counted without holding
// the line in memory.
TEST_F(StoreEdges, LinesCountsAnyFileInLittleMemory)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* lines;
    } cases[] = {
        {"empty.txt", "", "0"},
        {"one.txt", "tek", "1"},
        {"crlf.txt", "bir\r\niki\r\n", "2"},
        {"nonl.txt", "bir\r\niki\r\nüç", "3"},
        {"blank.txt", "\n\n\n", "3"},
        {"long.txt", repeated("ş", 200000) + "\nson", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.name, c.bytes);
        EXPECT_EQ(value("", std::string("$lines(") + c.name + ")"), c.lines);
    }
    EXPECT_EQ(value("", "$lines(yok.txt)"), "");

    // 256 MB of one line, made without writing it (a file with a hole).
    {
        std::ofstream(dir / "huge.txt") << "x";
    }
    fs::resize_file(dir / "huge.txt", 256LL << 20);
    ASSERT_TRUE(reset_memory_peak());
    const long long before = memory_peak_kb();
    ASSERT_GT(before, 0);
    EXPECT_EQ(value("", "$lines(huge.txt)"), "1");
    EXPECT_LT(memory_peak_kb() - before, 64 * 1024) << "kB more at the peak";
    fs::remove(dir / "huge.txt");
}

// /hload -i takes a section as reading its names and then each key would:
// comments are no items, a name given twice keeps its first value, quotes
// around a value go, a value is cut at the line limit. And it reads the
// file once for them all: a section of a few hundred keys does not read a
// large file a few hundred times over.
TEST_F(StoreEdges, HloadIniReadsTheSectionInOneReadOfTheFile)
{
    std::string file = "[önce]\nx=1\n[bölüm]\n; yorum=0\nİlk=\"tırnaklı değer\"\nçift=bir\n  boşluklu ad  =  iki  \nçift=üç\n";
    const std::string longValue(5000, 'u');
    file += "uzun=" + longValue + "\n";
    // Enough keys, each with a large value, that reading the file per key
    // would read it hundreds of times.
    for (int k = 0; k < 300; ++k)
        file += "k" + std::to_string(k) + "=" + std::string(4000, 'a' + k % 26) + "\n";
    file += "[sonra]\ny=2\n";
    put("big.ini", file);
    type("/hmake t 1000");
    const long long before = bytes_read_so_far();
    ASSERT_GE(before, 0) << "no count of the bytes read";
    type("/hload -i t big.ini bölüm");
    const long long read = bytes_read_so_far() - before;
    EXPECT_LT(read, 10 * static_cast<long long>(file.size())) << "bytes read for a file of " << file.size();
    EXPECT_EQ(value("", "$hget(t,0).item / $hget(t,İlk) / $hget(t,çift) / $hget(t,boşluklu ad) / $len($hget(t,uzun))"
                        " / $hget(t,x) $hget(t,y) $hget(t,;)"),
              "304 / tırnaklı değer / bir / iki / 4150 /");
    EXPECT_EQ(value("", "$len($hget(t,k299)) $mid($hget(t,k299),1,3) $mid($hget(t,k0),1,3)"), "4000 nnn aaa");
    // Loading the same section again replaces the items with themselves.
    type("/hload -i t big.ini bölüm");
    EXPECT_EQ(value("", "$hget(t,0).item $hget(t,çift)"), "304 bir");
}

// A script that reads a file line by line with $read(file, N) reads the file
// about once, not once per line: each read went back to the top and a loop
// over a file of thousands of lines froze the program for seconds. The
// lines come out the same in any order of reading, with the count line or
// -t, across a line longer than one read, and after the file changes.
TEST_F(StoreEdges, ReadLineByLineGoesOnFromTheLastLineRead)
{
    SavedValues<long long> settle{text_read_settle_ms};
    text_read_settle_ms = 0;   // the test's files are fresh; their stamps count at once
    const std::string longLine(5000, 'u');
    put("satırlar.txt", "4\nbir\nİKİ\n" + longLine + "\r\ndört\n");
    struct Step {
        const char* expr;
        const char* want;
    };
    const Step steps[] = {
        {"$read(satırlar.txt, n, 1)", "bir"},
        {"$read(satırlar.txt, n, 2)", "İKİ"},
        {"$read(satırlar.txt, n, 2)", "İKİ"},
        {"$len($read(satırlar.txt, n, 3)) $readn", "4149 3"},
        {"$len($read(satırlar.txt, n, 4))", "851"},
        {"$read(satırlar.txt, n, 5) $readn", "dört 5"},
        {"$read(satırlar.txt, n, 6) $+ / $+ $readn", "/0"},
        {"$read(satırlar.txt, n, 1)", "bir"},
        {"$read(satırlar.txt, nt, 1)", "4"},
        {"$read(satırlar.txt, nt, 2)", "bir"},
        {"$read(satırlar.txt, n, 2)", "İKİ"},
        {"$read(satırlar.txt, 0)", "4"},
        {"$read(satırlar.txt, nt, 6)", "dört"},
        {"$read(satırlar.txt, n, 5)", "dört"},
        {"$read(satırlar.txt, w, *k*) $readn", "İKİ 2"},
        {"$read(satırlar.txt, n, 2)", "İKİ"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(value("", s.expr), s.want) << s.expr;

    // A line changed, added or removed is read as the file now holds it
    // (/write counts the count line as line 1).
    type("/write -l3 satırlar.txt ikinci satır");
    EXPECT_EQ(value("", "$read(satırlar.txt, n, 2) / $read(satırlar.txt, n, 5)"), "ikinci satır / dört");
    type("/write -il2 satırlar.txt sıfır");
    EXPECT_EQ(value("", "$read(satırlar.txt, n, 2) / $read(satırlar.txt, n, 6)"), "bir / dört");
    type("/write satırlar.txt beş");
    EXPECT_EQ(value("", "$read(satırlar.txt, n, 6) / $read(satırlar.txt, n, 7)"), "dört / beş");
    // Another file is another file.
    put("öteki.txt", "a\nb\nc\nd\ne\nf\ng\n");
    EXPECT_EQ(value("", "$read(öteki.txt, n, 6) / $read(satırlar.txt, n, 7)"), "f / beş");

    // The loop of a script over 3,000 lines of 100 bytes reads a few blocks
    // per line, where reading from the top each time reads the file 1,500
    // times over.
    std::string many;
    for (int k = 1; k <= 3000; ++k) {
        std::string line = "satır " + std::to_string(k) + " çğüşöı ";
        many += line + std::string(100 - line.size(), '-') + "\n";
    }
    put("çok.txt", many);
    const long long before = bytes_read_so_far();
    ASSERT_GE(before, 0) << "no count of the bytes read";
    EXPECT_EQ(value("var %i = 1, %s = 0 | while (%i <= 3000) { inc %s $gettok($read(çok.txt, n, %i), 2, 32) | inc %i }",
                    "%s"),
              "4501500");
    const long long read = bytes_read_so_far() - before;
    EXPECT_LT(read, 300 * static_cast<long long>(many.size())) << "bytes read for a file of " << many.size();

    // The same for every match of a search taken in turn, each search
    // starting at the line after the last match: the lines 5, 15, ..., 2995.
    const long long before_search = bytes_read_so_far();
    EXPECT_EQ(value("var %n = 1, %c = 0, %s = 0 | while ($read(çok.txt, w, satır *5 *, %n) != $null) "
                    "{ inc %c | inc %s $readn | var %n = $readn + 1 }",
                    "%c %s $readn"),
              "300 450000 0");
    EXPECT_LT(bytes_read_so_far() - before_search, 40 * static_cast<long long>(many.size()));
    EXPECT_EQ(value("", "$read(çok.txt, w, satır *5 *, 2990) $readn"), value("", "$read(çok.txt, n, 2995)") + " 2995");
    EXPECT_EQ(value("", "$read(çok.txt, s, satır, 7) $readn"), value("", "$mid($read(çok.txt, n, 7), 8)") + " 7");
    EXPECT_EQ(value("", "$read(çok.txt, n, 3000) $+ / $+ $read(çok.txt, w, satır 3 *, 4) $readn"),
              value("", "$read(çok.txt, n, 3000)") + "/ 0");
}

// A script stepping through a file with /fseek -l h N and $fread(h) reads the
// file about once, not from the top at each step, and lands on the same
// line in any order of steps: past a line longer than a block of the line
// scanner, past a carriage return that ends a block, after the file changes
// through the handle, and past the end.
TEST_F(StoreEdges, FseekLineStepsOnFromTheLineFoundLast)
{
    SavedValues<long long> settle{fhandle_line_settle_ms};
    fhandle_line_settle_ms = 0;   // the test's files are fresh; their stamps count at once
    // Line 3 runs past two blocks of 8,192 bytes and counts as three lines;
    // a line of x's runs past one.
    std::string text = "bir\nİKİ\r\n" + std::string(20000, 'u') + "\ndört\n" + std::string(12000, 'x') + "\r\nbeş\n";
    put("adım.txt", text);
    const std::string probe = "$left($fread(h), 6) $feof";
    // Each line as a handle opened afresh finds it, counting from the top.
    std::vector<std::string> fresh;
    for (int n = 1; n <= 11; ++n) {
        fresh.push_back(value(".fopen h adım.txt | .fseek -l h " + std::to_string(n), probe));
        type("/.fclose h");
    }
    EXPECT_EQ(fresh[0], "bir 0");
    EXPECT_EQ(fresh[1], "İKİ 0");
    EXPECT_EQ(fresh[2], "uuuuuu 0");
    EXPECT_EQ(fresh[5], "dört 0");
    EXPECT_EQ(fresh[8], "beş 1");   // the last line: the end follows it
    EXPECT_EQ(fresh[9], " 1");
    type("/fopen h adım.txt");
    auto at = [&](int n) { return value("fseek -l h " + std::to_string(n), probe); };
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 2, 2, 6, 7, 1, 11, 3, 9, 5, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(at(n), fresh[static_cast<std::size_t>(n - 1)]);
    }
    // A line written through the handle is found in its place.
    type("//fseek -l h 2 | fwrite h ab");
    EXPECT_EQ(at(2), "abKİ 0");
    EXPECT_EQ(at(9), "beş 1");
    type("/fclose h");

    // 3,000 steps through a file of 100-byte lines read a few blocks each,
    // where counting from the top each time reads the file 1,500 times over.
    std::string many;
    for (int k = 1; k <= 3000; ++k) {
        std::string line = "satır " + std::to_string(k) + " ";
        many += line + std::string(100 - line.size(), '-') + "\n";
    }
    put("çok.txt", many);
    type("/fopen h çok.txt");
    const long long before = bytes_read_so_far();
    ASSERT_GE(before, 0) << "no count of the bytes read";
    EXPECT_EQ(value("var %i = 1, %s = 0 | while (%i <= 3000) { .fseek -l h %i | inc %s $gettok($fread(h), 2, 32) | inc %i }",
                    "%s"),
              "4501500");
    EXPECT_LT(bytes_read_so_far() - before, 300 * static_cast<long long>(many.size()));
    type("/fclose h");
}

// A file changed in place, to the same size and at once, is not mistaken
// for the one read before: its lines are read again.
TEST_F(StoreEdges, ReadSeesAFileChangedInPlaceAtOnce)
{
    put("yer.txt", "aaa\nbbb\nccc\nddd\n");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(value("", "$read(yer.txt, n, 2) $read(yer.txt, n, 3)"), "bbb ccc") << round;
        type("/bwrite yer.txt 8 3 xxx");
        EXPECT_EQ(value("", "$read(yer.txt, n, 3) $read(yer.txt, n, 4)"), "xxx ddd") << round;
        type("/bwrite yer.txt 8 -1 ccc");
    }
}

// A script walks every match of a search with $hfind(t, text, %i, T) for
// %i = 1, 2, ...: each match comes once and in walk order, whether the
// script asks in turn, asks again for the same one, steps back, runs
// another search in between, or changes the table as it goes. A value set
// changes a search of values.
TEST_F(StoreEdges, HfindWalksEveryMatchInTurnAsTheTableChanges)
{
    type("/hmake t 7");
    type("//var %i = 1 | while (%i <= 40) { hadd t ad $+ %i değer $+ $calc(%i % 4) | inc %i }");
    // The matches a script loop takes with N = 1, 2, ... (call holds %i as N).
    auto loop = [&](const std::string& call) {
        return value("var %i = 1, %all, %x = " + call + " | while (%x != $null) { var %all = %all %x | inc %i | var %x = " +
                         call + " }",
                     "%all");
    };
    // The items of the table's own walk that pass the test.
    auto walked = [&](const std::string& test) {
        return value("var %i = 1, %all | while ($hget(t, %i).item != $null) { if (" + test +
                         ") var %all = %all $hget(t, %i).item | inc %i }",
                     "%all");
    };
    struct Case {
        const char* call;
        const char* test;
        const char* count;
    };
    const Case cases[] = {
        {"$hfind(t, ad1*, %i, w)", "ad1* iswm $hget(t, %i).item", "$hfind(t, ad1*, 0, w)"},
        {"$hfind(t, *3, %i, w)", "*3 iswm $hget(t, %i).item", "$hfind(t, *3, 0, w)"},
        {"$hfind(t, değer3, %i).data", "$hget(t, %i).data == değer3", "$hfind(t, değer3, 0).data"},
        {"$hfind(t, /^ad[23]$/, %i, r)", "$regex($hget(t, %i).item, /^ad[23]$/)", "$hfind(t, /^ad[23]$/, 0, r)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string all = loop(c.call);
        EXPECT_EQ(all, walked(c.test));
        EXPECT_EQ(std::to_string(std::count(all.begin(), all.end(), ' ') + 1), value("", c.count));
    }
    // Asked out of turn the answers are the same.
    const std::string n5 = value("", "$hfind(t, ad*, 5, w)");
    const std::string n9 = value("", "$hfind(t, ad*, 9, w)");
    const std::string other = value("", "$hfind(t, ad1*, 1, w)");
    ASSERT_EQ(n9, value("", "$hget(t, 9).item"));
    EXPECT_EQ(value("", "$hfind(t, ad*, 9, w) $hfind(t, ad*, 9, w) $hfind(t, ad*, 5, w) $hfind(t, ad1*, 1, w) "
                        "$hfind(t, ad*, 9, w) $hfind(t, AD*, 9, w) $hmatch(t, ad*, 9)"),
              n9 + " " + n9 + " " + n5 + " " + other + " " + n9 + " " + n9 + " " + n9);
    // An item deleted or added between two steps is seen by the next one.
    const std::string n10 = value("", "$hget(t, 10).item");
    EXPECT_EQ(value("hdel t " + n9, "$hfind(t, ad*, 9, w)"), n10);
    type("/hadd t ad99 x");
    EXPECT_EQ(value("", "$hfind(t, ad*, 0, w)"), "40");
    EXPECT_EQ(loop("$hfind(t, ad9*, %i, w)"), walked("ad9* iswm $hget(t, %i).item"));
    // A value set between two steps of a search of values is seen.
    const std::string first = value("", "$hfind(t, değer2, 1).data");
    const std::string second = value("", "$hfind(t, değer2, 2).data");
    type("/hadd t " + first + " başka");
    EXPECT_EQ(value("", "$hfind(t, değer2, 1).data"), second);
    type("/hadd t " + first + " değer2");
    EXPECT_EQ(value("", "$hfind(t, değer2, 2).data"), second);
    EXPECT_EQ(value("", "$hfind(t, değer2, 1).data"), first);
}

// A table saved with /hsave -i comes back whole with /hload -i, however many
// items it holds: the names of a section of thousands of keys run far past
// what one read of a name list holds, and the keys past it were left out
// without a word. Saved by names and by numbers (-n), into a fresh table and
// over the loaded one again.
TEST_F(StoreEdges, HloadIniLoadsEverySavedItemOfALargeTable)
{
    type("/hmake t 1000");
    // 6,000 names of 8 to 10 bytes: some 55,000 bytes of names.
    type("//var %i = 1 | while (%i <= 6000) { hadd t anahtar $+ %i değer %i | inc %i }");
    ASSERT_EQ(value("", "$hget(t,0).item"), "6000");
    struct Case {
        const char* save;
        const char* load;
    };
    const Case cases[] = {
        {"/hsave -i t büyük.ini adlar", "/hload -i u büyük.ini adlar"},
        {"/hsave -in t büyük.ini sayılar", "/hload -in u büyük.ini sayılar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        type(c.save);
        for (int round = 0; round < 2; ++round) {
            if (round == 0)
                type("//hfree -w u | hmake u 1000");
            type(c.load);
            EXPECT_EQ(value("", "$hget(u,0).item"), "6000") << "round " << round;
        }
    }
    type("//hfree u | hmake u 1000 | hload -i u büyük.ini adlar");
    EXPECT_EQ(value("", "$hget(u,anahtar5999) / $hget(u,anahtar1)"), "değer 5999 / değer 1");
    type("//hfree u | hmake u 1000 | hload -in u büyük.ini sayılar");
    EXPECT_EQ(value("", "$hget(u,0).item $left($hget(u,6000),6)"), "6000 değer");
}

// A plain or binary /hsave onto a folder, or into a folder that is not
// there, cannot open the file: the open error, not a write error, whether it
// appends or writes anew, and nothing is made on the disk.
TEST_F(StoreEdges, HsaveOntoAFolderCannotOpenIt)
{
    fs::create_directories(dir / "klasor");
    type("/hmake t 10");
    type("/hadd t a 1");
    struct Target {
        const char* file;   // as typed
        const char* shown;  // how the open error ends
    };
    const Target targets[] = {
        {"klasor", "klasor'"},
        {"yok/dosya.txt", "yok/dosya.txt'"},
        {"klasor/alt/dosya.txt", "klasor/alt/dosya.txt'"},
    };
    for (const Target& target : targets)
        for (const char* sw : {"", "-b", "-a", "-o", "-sn"}) {
            SCOPED_TRACE(std::string(target.file) + " " + sw);
            const std::vector<std::string> got = type(std::string("/hsave ") + sw + " t " + target.file);
            const std::string tail = target.shown;
            const bool cannot_open = std::any_of(got.begin(), got.end(), [&](const std::string& l) {
                return l.rfind("* /hsave: Açılamıyor '", 0) == 0 && l.size() > tail.size() &&
                       l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
            });
            EXPECT_TRUE(cannot_open) << ::testing::PrintToString(got);
            EXPECT_FALSE(shows(got, "'na kayıt etmede hata var")) << ::testing::PrintToString(got);
            EXPECT_FALSE(shows(got, "kaydedildi.")) << ::testing::PrintToString(got);
            EXPECT_TRUE(fs::is_directory(dir / "klasor"));
            EXPECT_FALSE(fs::exists(dir / "yok"));
            EXPECT_FALSE(fs::exists(dir / "klasor" / "alt"));
        }
    // The same save into a folder that is there succeeds.
    const std::vector<std::string> got = type("/hsave -s t klasor/dosya.txt");
    EXPECT_TRUE(shows(got, "'na kaydedildi.")) << ::testing::PrintToString(got);
    EXPECT_EQ(contents("klasor/dosya.txt"), "a\n1\n");
}

// A disk that fills while a script writes a file leaves the file as it was
// in every form of writing (a line added, the file rewritten, a line put in
// or changed, a table or a key saved), and the command says it failed; with
// room again the same command succeeds.
TEST_F(StoreEdges, WritingOnAFullDiskKeepsTheOldFile)
{
    type("/hmake t 10");
    type("//hadd t a $str(x,300)");
    const std::string old = "bir\niki\n";
    struct Case {
        const char* typed;
        const char* error;  // the start of the line that reports it
    } cases[] = {
        {"//write yaz.txt $str(y,300)", "* /write: "},
        {"//write -n yaz.txt $str(y,300)", "* /write: "},
        {"//write -c yaz.txt $str(y,300)", "* /write: "},
        {"//write -il1 yaz.txt $str(y,300)", "* /write: "},
        {"//write -l2 yaz.txt $str(y,300)", "* /write: "},
        {"//hsave t yaz.txt", "* /hsave: "},
        {"//hsave -a t yaz.txt", "* /hsave: "},
        {"//writeini -n yaz.txt s k $str(y,300)", "* /writeini: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        put("yaz.txt", old);
        std::vector<std::string> got;
        {
            FileSizeLimit full(100);
            ASSERT_TRUE(full.ok());
            got = type(c.typed);
        }
        const bool reported = std::any_of(got.begin(), got.end(), [&](const std::string& l) {
            return l.rfind(c.error, 0) == 0;
        });
        EXPECT_TRUE(reported) << ::testing::PrintToString(got);
        EXPECT_EQ(contents("yaz.txt"), old);
        got = type(c.typed);
        EXPECT_FALSE(std::any_of(got.begin(), got.end(), [&](const std::string& l) {
            return l.rfind(c.error, 0) == 0;
        })) << ::testing::PrintToString(got);
        EXPECT_GT(contents("yaz.txt").size(), 300u);
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".tm_") << "a failed write left " << entry.path();
}

// A read-only file keeps its mark when a save onto it fails (here on a full
// disk): a replaced file, a changed line, a saved table, an ini key and an
// appending copy each leave the file as it was, mark and all. Only a save
// that works replaces it with a writable file.
TEST_F(StoreEdges, AFailedSaveKeepsTheReadOnlyMark)
{
    type("/hmake t 10");
    type("//hadd t a $str(x,300)");
    put("büyük.txt", std::string(300, 'z'));
    const std::string old = "bir\niki\n";
    const char* const commands[] = {
        "//write -c yaz.txt $str(y,300)",
        "//write -l2 yaz.txt $str(y,300)",
        "//hsave t yaz.txt",
        "//writeini -n yaz.txt s k $str(y,300)",
        "/copy -a büyük.txt yaz.txt",
    };
    auto mode_of = [&] { return fs::status(dir / "yaz.txt").permissions() & fs::perms::all; };
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const char* typed : commands) {
        SCOPED_TRACE(typed);
        fs::remove(dir / "yaz.txt");
        put("yaz.txt", old);
        fs::permissions(dir / "yaz.txt", read_only);
        {
            FileSizeLimit full(100);
            ASSERT_TRUE(full.ok());
            type(typed);
        }
        EXPECT_EQ(contents("yaz.txt"), old);
        EXPECT_EQ(mode_of(), read_only);
        type(typed);
        EXPECT_GT(contents("yaz.txt").size(), 300u);
        EXPECT_TRUE((mode_of() & fs::perms::owner_write) != fs::perms::none);
    }
}

// A file argument whose name is blanks alone (a stray quote in the line
// makes one) is refused as an invalid parameter, and no such file is made;
// a quoted name with blanks inside it still names its file.
TEST_F(StoreEdges, AFileNameOfBlanksAloneIsRefused)
{
    type("/hmake t 10");
    const char* const commands[] = {
        "/fopen -o çıktı dosyası\" \"yeni.bin\"",
        "/write \" \" x",
        "/bwrite \"  \" 0 -1 x",
        "/hsave t \" \"",
        "/writeini \" \" s k v",
    };
    for (const char* typed : commands) {
        SCOPED_TRACE(typed);
        EXPECT_TRUE(shows(type(typed), "Geçersiz parametre"));
        EXPECT_FALSE(fs::exists(dir / " "));
        EXPECT_FALSE(fs::exists(dir / "  "));
    }
    EXPECT_EQ(value("", "$fopen(0)"), "0");
    type("/write \"iki kelime.txt\" x");
    EXPECT_EQ(contents("iki kelime.txt"), "x\n");
}

// ---- $read and /write at the boundary lines ----

TEST_F(StoreEdges, ReadLineNumbersAtTheEdges)
{
    put("plain.txt", "a\nb\nc\n");
    put("counted.txt", "3\na\nb\nc\n");
    put("noend.txt", "a\nb");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$read(plain.txt, 1) $readn", "a 1"},
        {"$read(plain.txt, 3) $readn", "c 3"},
        {"$read(plain.txt, 4) $+ .", "."},
        {"$read(plain.txt, 0) $+ .", "."},         // no count line: empty
        {"$read(counted.txt, 0)", "3"},
        {"$read(counted.txt, 1)", "a"},             // the count line is skipped
        {"$read(counted.txt, 3)", "c"},
        {"$read(counted.txt, 4) $+ .", "."},
        {"$read(counted.txt, t, 1)", "3"},          // with t it is a line
        {"$read(counted.txt, t, 4)", "c"},
        {"$read(noend.txt, 2) $readn", "b 2"},       // a last line without a line feed
        {"$read(noend.txt, 3) $+ .", "."},
        // After switch letters a line number below 1 is line 1: only the
        // bare number form asks for the count line.
        {"$read(counted.txt, n, 0) $readn", "a 1"},
        {"$read(counted.txt, n, -2) $readn", "a 1"},
        {"$read(counted.txt, t, 0) $readn", "3 1"},
        {"$read(plain.txt, n, 0) $readn", "a 1"},
        {"$read(counted.txt, n, 2) $readn", "b 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
}

// A count line below 1 draws the first line every time; the count line
// itself is still the answer to line 0.
TEST_F(StoreEdges, ReadCountBelowOneDrawsTheFirstLine)
{
    rng_init_seeds(1802, 9373);
    put("neg.txt", "-5\na\nb\nc\n");
    put("zero.txt", "0\na\nb\nc\n");
    for (int draw = 0; draw < 30; ++draw) {
        SCOPED_TRACE(draw);
        EXPECT_EQ(value("", "$read(neg.txt) $readn $read(zero.txt) $readn"), "a 1 a 1");
    }
    EXPECT_EQ(value("", "$read(neg.txt, 0) $read(zero.txt, 0)"), "-5 0");
}

// An s search takes a key followed by a carriage return, which does not end
// a line that is read: $read finds the line (and gives what follows the key
// up to that return, here nothing) and /write -s changes it; a longer word
// that begins with the key still does not match.
TEST_F(StoreEdges, SearchForAKeyBeforeACarriageReturn)
{
    check_searches("cr.txt", "keyword x\nkey\rold\nkey new\n",
                   {
                       {"$read(cr.txt, s, key) $+ . $readn", ". 2"},
                       {"$read(cr.txt, s, key, 3) $+ . $readn", "new. 3"},
                       {"$read(cr.txt, s, keyw) $+ . $readn", ". 0"},
                   },
                   {
                       {"/write -skey cr.txt K", "keyword x\nK\nkey new\n"},
                       {"/write -dskey cr.txt", "keyword x\nkey new\n"},
                       {"/write -skeyw cr.txt K", "keyword x\nkey\rold\nkey new\nK\n"},
                   });
}

// The w and s searches of $read and /write ignore the case of Turkish
// letters as of any other, whichever side is in capitals; a key must still
// be a whole word, and a line found keeps its own letters.
TEST_F(StoreEdges, SearchesIgnoreTheCaseOfTurkishLetters)
{
    check_searches("tr.txt", "Çilek tatlı\nŞEFTALİ olgun\nİstanbul güzel\n",
                   {
                       {"$read(tr.txt, w, *ÇİLEK*) $readn", "Çilek tatlı 1"},
                       {"$read(tr.txt, w, *şeftali*) $readn", "ŞEFTALİ olgun 2"},
                       {"$read(tr.txt, w, *ğ*) $+ . $readn", ". 0"},
                       {"$read(tr.txt, s, istanbul) $readn", "güzel 3"},
                       {"$read(tr.txt, s, şeftali) $readn", "olgun 2"},
                       {"$read(tr.txt, s, ŞEFTAL) $+ . $readn", ". 0"},
                       {"$read(tr.txt, s, çilek tatlı) $+ . $readn", ". 1"},
                   },
                   {
                       {"/write -w*ÇİLEK* tr.txt Kiraz", "Kiraz\nŞEFTALİ olgun\nİstanbul güzel\n"},
                       {"/write -sistanbul tr.txt Ankara", "Çilek tatlı\nŞEFTALİ olgun\nAnkara\n"},
                       {"/write -dsşeftali tr.txt", "Çilek tatlı\nİstanbul güzel\n"},
                   });
}

// The byte-order mark an editor puts before a file's first line is no text
// of it: $read gives that line without it and its searches find the line,
// /write finds and changes that line and keeps the mark at the start of the
// file, a count line after it is still the count, $ini counts and finds the
// first section, and /hload takes no mark into the first item's name or
// value; the same bytes in a later line are that line's text.
TEST_F(StoreEdges, AByteOrderMarkIsNoTextOfTheFirstLine)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string file = bom + "ilk satır*cevap\r\n" + bom + "ikinci*iki\r\n";
    check_searches("bom.txt", file,
                   {
                       {"$len($read(bom.txt, n, 1))", "16"},
                       {"$read(bom.txt, w, ilk*) $readn", "ilk satır*cevap 1"},
                       {"$read(bom.txt, s, ilk) $readn", "satır*cevap 1"},
                       {"$read(bom.txt, r, /^ilk/) $readn", "ilk satır*cevap 1"},
                       {"$read(bom.txt, w, ikinci*) $+ . $readn", ". 0"},
                       {"$len($read(bom.txt, n, 2))", "13"},
                       {"$lines(bom.txt)", "2"},
                   },
                   {});
    const struct {
        const char* command;
        std::string after;
    } writes[] = {
        {"/write -wilk* bom.txt Yeni", bom + "Yeni\r\n" + bom + "ikinci*iki\r\n"},
        {"/write -silk bom.txt Yeni", bom + "Yeni\r\n" + bom + "ikinci*iki\r\n"},
        {"/write -l1 bom.txt Yeni", bom + "Yeni\r\n" + bom + "ikinci*iki\r\n"},
        {"/write -il1 bom.txt Yeni", bom + "Yeni\r\nilk satır*cevap\r\n" + bom + "ikinci*iki\r\n"},
        {"/write -wikinci* bom.txt Yeni", file + "Yeni\r\n"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.command);
        put("bom.txt", file);
        type(w.command);
        EXPECT_EQ(contents("bom.txt"), w.after);
    }
    check_searches("sayılı.txt", bom + "2\nbir\niki\n",
                   {
                       {"$read(sayılı.txt, 0)", "2"},
                       {"$read(sayılı.txt, 1)", "bir"},
                       {"$read(sayılı.txt, t, 1)", "2"},
                   },
                   {});
    put("bom.hsh", bom + "çay\r\n1\r\nşeker\r\n2\r\n");
    type("/hmake bomlu 10");
    type("/hload bomlu bom.hsh");
    type("/hmake bomsuz 10");
    type("/hload -n bomsuz bom.txt");
    EXPECT_EQ(value("", "$hget(bomlu, 0).item $len($hfind(bomlu, *ay, 1, w)) $hget(bomlu, çay)"), "2 4 1");
    EXPECT_EQ(value("", "$len($hget(bomsuz, 1)) $len($hget(bomsuz, 2))"), "16 13");
    put("bom.ini", bom + "[ilk10]\r\n1=5:ali\r\n2=3:veli\r\n[bilgi]\r\nx=1\r\n");
    const struct {
        const char* expr;
        const char* expected;
    } inis[] = {
        {"$ini(bom.ini, 0)", "2"},
        {"$ini(bom.ini, 1)", "ilk10"},
        {"$ini(bom.ini, ilk10)", "1"},
        {"$ini(bom.ini, ilk10, 0)", "2"},
        {"$ini(bom.ini, ilk10, 2)", "2"},
        {"$ini(bom.ini, bilgi, x)", "1"},
        {"$readini(bom.ini, ilk10, 1)", "5:ali"},
    };
    for (const auto& c : inis) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
}

// $ini finds a section and a key in any case of their Turkish letters, as
// $readini and /writeini take them: a section written as Şehir is the one
// ŞEHİR names; the dotless ı stays apart from i, and a name that differs in
// a letter is still not found.
TEST_F(StoreEdges, IniFindsNamesInAnyCaseOfTheirTurkishLetters)
{
    put("tr.ini", "[bilgi]\nx=1\n[Şehir]\nİstanbul=Boğaz\nIğdır=Aras\n");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$ini(tr.ini, ŞEHİR)", "2"},
        {"$ini(tr.ini, şehir)", "2"},
        {"$ini(tr.ini, şehir, İSTANBUL)", "1"},
        {"$ini(tr.ini, ŞEHİR, istanbul)", "1"},
        {"$ini(tr.ini, Şehir, İĞDıR)", "2"},
        {"$ini(tr.ini, Şehir, iğdir)", "0"},   // the dotless ı is not i
        {"$ini(tr.ini, şehırr)", "0"},
        {"$readini(tr.ini, ŞEHİR, İSTANBUL)", "Boğaz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
}

// A line longer than one read comes in pieces of at most 4,149 bytes, and a
// piece ends between letters: the letter the limit falls in begins the next
// piece whole, so the pieces join to the line again. A line of A to Z is cut
// at the limit as before, and a line of letters that ends at the limit is
// one piece. /hload reads a long name line so too, and $fread leaves out a
// letter its count cuts.
TEST_F(StoreEdges, LongLinesAreReadInPiecesOfWholeLetters)
{
    std::string turkish;
    for (int i = 0; i < 3000; ++i)
        turkish += "ğ";
    const std::string even = "a" + turkish.substr(0, 4148);   // 4,149 bytes of whole letters
    put("uzun.txt", turkish + "\n" + std::string(5000, 'a') + "\n" + even + "\nson\n");
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"$len($read(uzun.txt, n, 1)) $len($read(uzun.txt, n, 2)) $readn", "4148 1852 2"},
        {"$mid($read(uzun.txt, n, 2), 1, 2) $+ $right($read(uzun.txt, n, 1), 2)", "ğğ"},
        {"$len($read(uzun.txt, n, 3)) $len($read(uzun.txt, n, 4))", "4149 851"},
        // The line end after a full piece is a piece of its own, as before.
        {"$len($read(uzun.txt, n, 5)) $len($read(uzun.txt, n, 6)) $read(uzun.txt, n, 7)", "4149 0 son"},
        {"$read(uzun.txt, w, son) $readn", "son 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value("", c.expr), c.expected);
    }
    // $fread takes the rest of the line after its count, so a letter the
    // count cuts is left out whole; a count that ends between letters or
    // reaches the line end keeps every byte.
    put("kısa.txt", "ğüş\nson\n");
    type("/fopen u uzun.txt");
    type("/fopen k kısa.txt");
    const struct {
        const char* commands;
        const char* expr;
        const char* expected;
    } reads[] = {
        {"", "$len($fread(u)) $fopen(u).pos", "4150 6001"},
        {"fseek u 0", "$fread(u, 3) $fopen(u).pos", "ğ 6001"},
        {"fseek k 0", "$fread(k, 3) $fread(k, 3)", "ğ son"},
        {"fseek k 0", "$fread(k, 4) $+ . $fread(k, 7) $+ .", "ğü. son."},
        {"fseek k 0", "$fread(k, 6) $fread(k, 2)", "ğüş so"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(value(c.commands, c.expr), c.expected);
    }
    type("/hmake t 10");
    put("t.txt", turkish + "\ndeğer\n");
    type("/hload t t.txt");
    EXPECT_EQ(value("", "$len($hget(t,1).item) $len($hget(t,1).data) $left($hget(t,1).data,2)"), "4148 1852 ğ");
}

// A value longer than an ini read takes is cut between letters, by
// $readini and by /hload -i alike; a value of A to Z keeps the whole limit.
TEST_F(StoreEdges, LongIniValuesAreCutBetweenLetters)
{
    std::string turkish = "a";
    for (int i = 0; i < 3000; ++i)
        turkish += "ğ";
    put("el.ini", "[Bölüm]\r\nuzun = " + turkish + "\r\nduz=" + std::string(5000, 'x') + "\r\n");
    EXPECT_EQ(value("", "$len($readini(el.ini, n, bölüm, uzun)) $right($readini(el.ini, n, bölüm, uzun), 2)"),
              "4149 ğ");
    EXPECT_EQ(value("", "$len($readini(el.ini, n, bölüm, duz))"), "4150");
    type("/hmake t 10");
    type("/hload -i t el.ini Bölüm");
    EXPECT_EQ(value("", "$len($hget(t, uzun)) $right($hget(t, uzun), 2) $len($hget(t, duz))"), "4149 ğ 4150");
}

// A value longer than a line read as text ($hget, /hadd -bc, the plain
// /hsave) is cut between letters; its bytes stay whole in the table.
TEST_F(StoreEdges, LongHashValuesReadAsTextAreCutBetweenLetters)
{
    std::string turkish = "a";
    for (int i = 0; i < 3000; ++i)
        turkish += "ğ";
    put("uzun.txt", turkish);
    type("/hmake t 10");
    EXPECT_EQ(value("bread uzun.txt 0 6001 &v | hadd -b t ikili &v | hadd -bc t metin &v",
                    "$len($hget(t, ikili)) $right($hget(t, ikili), 2) $len($hget(t, metin)) $hget(t, ikili, &w)"),
              "4149 ğ 4149 6001");
    type("/hsave t uzun.txt");
    EXPECT_EQ(contents("uzun.txt").size(), std::string("ikili\n\nmetin\n\n").size() + 2 * 4149);
}

// /write keeps the line ends of the file it changes: a line written into a
// file of carriage returns and line feeds ends with both, wherever it goes,
// and a file of line feeds alone stays so.
TEST_F(StoreEdges, WriteKeepsTheLineEndsOfTheFile)
{
    check_searches("crlf.txt", "bir\r\niki\r\nüç\r\n", {},
                   {
                       {"/write -l2 crlf.txt İKİ", "bir\r\nİKİ\r\nüç\r\n"},
                       {"/write -il1 crlf.txt sıfır", "sıfır\r\nbir\r\niki\r\nüç\r\n"},
                       {"/write -al2 crlf.txt ek", "bir\r\nikiek\r\nüç\r\n"},
                       {"/write -l2 crlf.txt", "bir\r\n\r\nüç\r\n"},
                       {"/write -siki crlf.txt iki değişti", "bir\r\niki değişti\r\nüç\r\n"},
                       {"/write -l9 crlf.txt son", "bir\r\niki\r\nüç\r\nson\r\n"},
                       {"/write crlf.txt son", "bir\r\niki\r\nüç\r\nson\r\n"},
                       {"/write -n crlf.txt son", "bir\r\niki\r\nüç\r\nson"},
                       {"/write -dl2 crlf.txt", "bir\r\nüç\r\n"},
                   });
    check_searches("yarım.txt", "bir\r\niki", {},
                   {
                       {"/write yarım.txt son", "bir\r\niki\r\nson\r\n"},
                       {"/write -l5 yarım.txt son", "bir\r\niki\r\nson\r\n"},
                       {"/write -l2 yarım.txt İKİ", "bir\r\nİKİ\r\n"},
                   });
    check_searches("lf.txt", "bir\niki", {},
                   {
                       {"/write lf.txt son", "bir\niki\nson\n"},
                       {"/write -l1 lf.txt BİR", "BİR\niki"},
                   });
}

TEST_F(StoreEdges, WriteAtTheBoundaryLines)
{
    const struct {
        const char* before;
        const char* command;
        const char* after;
    } cases[] = {
        {"a\nb\nc\n", "/write -l3 f.txt C", "a\nb\nC\n"},        // the last line
        {"a\nb\nc\n", "/write -l4 f.txt D", "a\nb\nc\nD\n"},     // one past it: appended
        {"a\nb\nc\n", "/write -l9 f.txt D", "a\nb\nc\nD\n"},
        {"a\nb\nc\n", "/write -l1 f.txt A", "A\nb\nc\n"},
        {"a\nb\nc\n", "/write -l0 f.txt A", "A\nb\nc\n"},         // below 2 is line 1
        {"a\nb\nc\n", "/write -il3 f.txt x", "a\nb\nx\nc\n"},
        {"a\nb\nc\n", "/write -il4 f.txt x", "a\nb\nc\nx\n"},
        {"a\nb\nc\n", "/write -al3 f.txt +", "a\nb\nc+\n"},
        {"a\nb\nc\n", "/write -d f.txt", "a\nb\n"},               // the last line goes
        {"a\nb\nc", "/write -d f.txt", "a\nb\n"},
        {"a\n", "/write -d f.txt", ""},
        {"a\nb\nc\n", "/write -dl3 f.txt", "a\nb\n"},
        {"a\nb\nc\n", "/write -dl4 f.txt", "a\nb\nc\n"},          // past the end: nothing
        {"a\nb\nc\n", "/write -dl1 f.txt", "b\nc\n"},
        {"a\nb", "/write -l2 f.txt B", "a\nB\n"},                 // a last line without a line feed
        {"a\nb", "/write -l3 f.txt c", "a\nb\nc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + ::testing::PrintToString(std::string(c.before)));
        put("f.txt", c.before);
        type(c.command);
        EXPECT_EQ(contents("f.txt"), c.after);
    }
}

// Deleting the last line again and again takes one line each time.
TEST_F(StoreEdges, WriteDeleteRepeatedEmptiesTheFileOneLineAtATime)
{
    put("f.txt", "1\n2\n3\n");
    for (const char* left : {"1\n2\n", "1\n", "", ""}) {
        type("/write -d f.txt");
        EXPECT_EQ(contents("f.txt"), left);
    }
}

// A line of a large file is changed holding one line at a time: a file
// of 60 MB of short lines is changed at its first line, at a line found by
// a search near its end and at its last line, and the program's memory
// does not grow by the file's size for any of them.
TEST_F(StoreEdges, WriteChangesALargeFileInLittleMemory)
{
    {
        std::ofstream out(dir / "big.txt", std::ios::binary);
        std::string chunk;
        for (int i = 0; i < 4000000; ++i) {
            chunk += "satır " + std::to_string(i) + "\n";
            if (chunk.size() > 65536) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
    }
    ASSERT_GT(fs::file_size(dir / "big.txt"), 50u << 20);
    ASSERT_TRUE(reset_memory_peak());
    const long long before = memory_peak_kb();
    ASSERT_GT(before, 0);
    type("/write -l1 big.txt ilk");
    type("/write -w*3999998 big.txt sondan ikinci");
    type("/write -d big.txt");
    EXPECT_LT(memory_peak_kb() - before, 16 * 1024) << "kB more at the peak";
    const std::string after = contents("big.txt");
    EXPECT_EQ(after.substr(0, 22), "ilk\nsatır 1\nsatır 2\n");
    EXPECT_EQ(after.substr(after.size() - 30), "\nsatır 3999997\nsondan ikinci\n");
    fs::remove(dir / "big.txt");
}

// ---- /clearall ----

TEST_F(StoreEdges, ClearallClearsOnlyTheKindsItNames)
{
    WindowRecord* chan1 = window_test_open("#one", kWinChannel, 0, conn);
    WindowRecord* chan2 = window_test_open("#two", kWinChannel, 0, conn);
    WindowRecord* query = window_test_open("friend", kWinQuery, 1, conn);
    ASSERT_TRUE(chan1 && chan2 && query);
    Connection* other = window_test_conn();
    ASSERT_TRUE(other && other != conn);
    WindowRecord* far_chan = window_test_open("#far", kWinChannel, 0, other);
    ASSERT_TRUE(far_chan);
    window_test_pump();
    type("/window @cust");
    WindowRecord* cust = nullptr;
    for (WindowRecord* r = win_list; r; r = r->next)
        if (r->name == "@cust")
            cust = r;
    ASSERT_TRUE(cust);
    const auto fill = [&] {
        for (WindowRecord* w : {chan1, chan2, query, far_chan, status, cust})
            line_new(w, ("text in " + w->name).c_str(), 0, 0, 0, 0, 1);
    };
    const auto has_text = [](const WindowRecord* w) { return w->line_count > 0; };
    const struct {
        const char* command;
        bool chans, query, status, custom, far;   // which still hold text
    } cases[] = {
        {"/clearall -n", false, true, true, true, true},
        {"/clearall -na", false, true, true, true, false},
        {"/clearall -q", true, false, true, true, true},
        {"/clearall -s", true, true, false, true, true},
        {"/clearall -u", true, true, true, false, true},
        {"/clearall -mtg", true, true, true, true, true},
        {"/clearall -nq", false, false, true, true, true},
        {"/clearall", false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        fill();
        ASSERT_TRUE(has_text(chan1) && has_text(chan2) && has_text(query) && has_text(far_chan) && has_text(cust));
        win_active = status->hwnd.get();
        type(c.command);
        EXPECT_EQ(has_text(chan1), c.chans);
        EXPECT_EQ(has_text(chan2), c.chans);
        EXPECT_EQ(has_text(query), c.query);
        EXPECT_EQ(has_text(status), c.status);
        EXPECT_EQ(has_text(cust), c.custom);
        EXPECT_EQ(has_text(far_chan), c.far);
        // Repeated on windows already clear: still clear, nothing else moves.
        type(c.command);
        EXPECT_EQ(has_text(chan1), c.chans);
        EXPECT_EQ(has_text(query), c.query);
    }
}

// A line that waits in a dialog keeps what it made while other runs start
// and end meanwhile: its binary variable and its variable set with -u stay,
// though the runs of a busy timer (here 12,000 lines run on their own, as
// the timer runs them) go through every scope id and come round to its own.
// Each of those runs still frees its own variables at its end.
TEST_F(StoreEdges, AWaitingLineKeepsItsVariablesWhileOtherRunsEnd)
{
    int others = 0;
    when_modal([&](QWidget* dialog) {
        for (int k = 0; k < 12000; ++k)
            others += script_exec_line(nullptr, "bset &kısa 1 1 | set -u %kısa 1", nullptr, 1, nullptr, nullptr, conn);
        dialog->close();
    });
    EXPECT_EQ(value("bset -t &bekle 1 çanta | set -u %bekle 5 | var %yanıt = $input(Bekle,e)",
                    "$bvar(&bekle,0) $bvar(&bekle,1-).text %bekle $bvar(&kısa,0) $+ / $+ %kısa"),
              "6 çanta 5 0/");
    EXPECT_EQ(others, 12000);
    // The ids still come round: the line's own id is free again once it ends.
    EXPECT_EQ(value("bset &v 1 1 2", "$bvar(&v,0)"), "2");
}

// A binary variable made by a command that /scon or /scid runs on a
// connection belongs to the line that ran it: the line sees it, and it ends
// with the line, as one made by the line itself does.
TEST_F(StoreEdges, VariablesMadeThroughScidEndWithTheLine)
{
    const struct {
        const char* line;
        const char* in_line;
    } cases[] = {
        {"scon -a bset &x 1 1 2 3", "3"},
        {"scon 1 bset &x 1 1 2 3", "3"},
        {"scid $cid bset &x 1 1 2 3", "3"},
        {"scid -r bset &x 1 1 2 3", "3"},
        {"scon -a bset -t &x 1 çanta | scid $cid bset -t &y 1 ab", "6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(value(c.line, "$bvar(&x,0)"), c.in_line);
        EXPECT_EQ(value("", "$bvar(&x,0) $bvar(&y,0)"), "0 0");
    }
}

// What the second's tick does to a variable set with -s is shown, though no
// command is running then: each step of /inc -c and /dec -z, and the unset
// when the seconds of -u run out, appear in the status window.
TEST_F(StoreEdges, ShownTimedVariablesReportEachTickInTheStatusWindow)
{
    type("//inc -cs %tkstep 1.5 | set -su2 %tkgone x | set %tkdown 2.5 | dec -zs %tkdown");
    struct Tick {
        std::vector<std::string> lines;  // what the second adds, in order
    };
    const Tick ticks[] = {
        {{"* Inc %tkstep to 2.5", "* Dec %tkdown to 0.5"}},
        {{"* Inc %tkstep to 3.5", "* Ayarsız %tkgone", "* Ayarsız %tkdown"}},
        {{"* Inc %tkstep to 4.5"}},
    };
    for (std::size_t i = 0; i < std::size(ticks); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1));
        const int from = strlist_count(status->lines);
        var_tick_second();
        window_test_pump();
        std::vector<std::string> added;
        int k = 0;
        for (const StringNode* n = status->lines; n; n = n->next, ++k)
            if (k >= from && n->text.rfind("* ", 0) == 0)
                added.push_back(n->text);
        std::vector<std::string> want = ticks[i].lines;
        std::sort(added.begin(), added.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(added, want);
    }
    EXPECT_EQ(value("", "%tkstep $var(%tkgone,0) $var(%tkdown,0)"), "4.5 0 0");
    // A variable stepped without -s stays silent on the tick.
    type("//unset %tkstep | inc -c %tkquiet");
    const int from = strlist_count(status->lines);
    var_tick_second();
    window_test_pump();
    EXPECT_EQ(strlist_count(status->lines), from);
    EXPECT_EQ(value("", "%tkquiet"), "2");
    type("/unset %tkquiet");
}

// ---- Numbers in the user's own locale ----

// The numbers and sorted texts of support/locale_cases.h, computed by a
// script loaded with /load, once under each of the C, Turkish and German
// locales (set as the toolkit sets them at start).
class LocaleNumbers : public StoreEdges {
protected:
    void SetUp() override
    {
        StoreEdges::SetUp();
        for (const auto& [name, bytes] : locale_cases::mp3_files())
            put(name, bytes);
        load_script(locale_cases::script());
    }
    void TearDown() override
    {
        type("/unset %l*");
        StoreEdges::TearDown();
    }

    // The "R name = value" lines a typed line echoed, by name.
    std::map<std::string, std::string> values(const std::string& line)
    {
        std::map<std::string, std::string> out;
        for (const std::string& l : type(line)) {
            const std::size_t eq = l.find(" = ");
            if (l.rfind("R ", 0) == 0 && eq != std::string::npos)
                out[l.substr(2, eq - 2)] = l.substr(eq + 3);
        }
        return out;
    }
};

TEST_F(LocaleNumbers, ScriptValuesAreTheSameInEveryLocale)
{
    for (const char* locale : test_locales::kNumberLocales) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active()) << "the locale cannot be made (localedef, package locales)";
        const std::map<std::string, std::string> got = values("/localenumbers");
        ASSERT_EQ(got.count("done"), 1u) << "the alias did not run to its end";
        for (const locale_cases::Case& c : locale_cases::cases()) {
            SCOPED_TRACE(c.value);
            const auto it = got.find(c.name);
            ASSERT_NE(it, got.end()) << c.name;
            EXPECT_EQ(it->second, c.expected) << c.name;
        }
    }
}

// The second's tick steps a variable of /inc -c or /dec -c by one and counts
// one of /set -z down, reading and writing its fraction with a point.
TEST_F(LocaleNumbers, TimedVariablesStepOnTheTickInEveryLocale)
{
    for (const char* locale : test_locales::kNumberLocales) {
        SCOPED_TRACE(locale);
        test_locales::LocaleScope scope(locale);
        ASSERT_TRUE(scope.active());
        type("//set %lstep 2.5 | inc -c %lstep | set %ldown 0.5 | dec -c %ldown | set -z %lzero 2.5");
        EXPECT_EQ(values("//echo -s R v = %lstep %ldown %lzero")["v"], "3.5 -0.5 2.5");
        var_tick_second();
        EXPECT_EQ(values("//echo -s R v = %lstep %ldown %lzero")["v"], "4.5 -1.5 1.5");
        var_tick_second();
        EXPECT_EQ(values("//echo -s R v = %lstep %ldown %lzero")["v"], "5.5 -2.5 0.5");
        // Counted down to zero or below: gone.
        var_tick_second();
        EXPECT_EQ(values("//echo -s R v = %lstep %ldown $var(%lzero,0)")["v"], "6.5 -3.5 0");
        type("/unset %lstep %ldown");
    }
}

} // namespace


