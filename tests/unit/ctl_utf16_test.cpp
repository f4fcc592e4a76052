// Standard input as Windows programs write it: a UTF-8 mark, UTF-16 of either order,
// Ctrl+Z at a console's line.
#include "convert/items.h"
#include "ctl_fixture.h"
#include "tests/common/text_input.h"
#include "timeprovctl/commands.h"
#include "timeprovctl/decodedinput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace ctl;
using namespace ctl_test;

namespace {

// UTF-16 of ASCII-and-more text given as code points, little or big endian.
std::string Utf16(const std::u32string& text, bool little) {
    std::string bytes;
    const auto unit = [&](unsigned u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes += little ? lo : hi;
        bytes += little ? hi : lo;
    };
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return bytes;
}

// Everything a decoded input hands on, read in pieces of the lengths given.
std::string Decoded(const std::string& raw, std::vector<std::size_t> pieces, bool console) {
    test_support::TPiecesInput in(raw, std::move(pieces));
    TDecodedInput decoded(in, console);
    std::string text;
    char buffer[1 << 12];
    for (convert::TInput::TRead read; (read = decoded.Read(buffer, sizeof buffer)).count;)
        text.append(buffer, read.count);
    return text;
}

} // namespace

// Text as Windows programs write it reaches the conversion as UTF-8, whatever the
// reads split: the UTF-8 mark skipped, UTF-16 of either order turned into UTF-8
// (what is not a character becomes U+FFFD, a bad line), Ctrl+Z at the start of a
// console's line an end, and nothing else changed.
TEST(Ctl, StandardInputAsWindowsWritesIt) {
    const std::string mark8 = "\xEF\xBB\xBF";
    const std::u32string text = U"0\r\n2060-01-01\n\u00e9\U0001F600x\n";
    const std::string utf8 = "0\r\n2060-01-01\n\xC3\xA9\xF0\x9F\x98\x80x\n";
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string raw, decoded;
        bool console = false;
    };
    const Case cases[] = {
        {"plain", utf8, utf8},
        {"UTF-8 mark", mark8 + utf8, utf8},
        {"only the mark", mark8, ""},
        {"a mark later is data", "0\n" + mark8, "0\n" + mark8},
        {"the mark's start alone", "\xEF\xBB", "\xEF\xBB"},
        {"nothing", "", ""},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(text, true), utf8},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(text, false), utf8},
        {"UTF-16 without a mark is bytes", Utf16(U"0\n", true), std::string("0\0\n\0", 4)},
        {"each length's bounds",
         "\xFE\xFF" + Utf16(U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF\n", false),
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n"},
        {"a high surrogate before U+E000",
         "\xFF\xFE" + std::string("\x3D\xD8\x00\xE0", 4) + Utf16(U"\n", true),
         fffd + "\xEE\x80\x80\n"},
        {"a lone low surrogate",
         "\xFF\xFE" + Utf16(U"1\n", true) + std::string("\x00\xDC\n\x00", 4), "1\n" + fffd + "\n"},
        {"a high surrogate without its pair",
         "\xFF\xFE" + std::string("\x3D\xD8", 2) + Utf16(U"1\n", true), fffd + "1\n"},
        {"half a unit at the end", "\xFF\xFE" + Utf16(U"1\n", true) + "2", "1\n" + fffd},
        {"a high surrogate at the end", "\xFF\xFE" + Utf16(U"1\n", true) + "\x3D\xD8",
         "1\n" + fffd},
        {"Ctrl+Z at a console's line start", "0\n1\x1A\n\x1A\n2\n", "0\n1\x1A\n", true},
        {"Ctrl+Z first at a console",
         "\x1A"
         "0\n",
         "", true},
        {"Ctrl+Z elsewhere is data", "0\n\x1A\n1\n", "0\n\x1A\n1\n"},
    };
    for (const Case& c : cases)
        for (const std::vector<std::size_t>& pieces : std::vector<std::vector<std::size_t>>{
                 {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 3, 1}, {3, 1, 2, 5}}) {
            EXPECT_EQ(Decoded(c.raw, pieces, c.console), c.decoded)
                << c.name << ", pieces of " << (pieces.empty() ? 0 : pieces[0]);
        }
}

// The tool itself, as a process, on files as Windows programs write them: lines,
// messages and line numbers as for UTF-8.
TEST(Ctl, TheToolReadsUtf16AndMarkedFiles) {
    const TTestFolder folder;
    const std::string input = folder / "in.txt";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::u32string text = U"0\r\nx\u00e9\r\n86400\r\n";
    const Case cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF"
                                "0\r\nx\xC3\xA9\r\n86400\r\n"},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(text, true)},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(text, false)},
    };
    for (const Case& c : cases) {
        std::ofstream(input, std::ios::binary) << c.bytes;
        const TTestFolder out("out");
        const TRun run =
            RunShell(std::string(TIMEPROVCTL) + " decode - < " + input + " > " + (out / "o"));
        EXPECT_EQ(run.status, BadUsage) << c.name;
        EXPECT_EQ(FileText(out / "o"), "2060-01-01 00:00:00\n2060-01-02 00:00:00\n") << c.name;
        EXPECT_EQ(run.err, "timeprovctl decode: line 2: not a 32-bit time value: \"x\\xC3\\xA9\"\n")
            << c.name;
    }
}
