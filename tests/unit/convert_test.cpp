#include "convert/batch.h"
#include "convert/helperthread.h"
#include "tests/common/chrono_oracle.h"
#include "tests/common/text_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace convert;

TEST(Convert, ParseInt32) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    for (auto [text, ok, value] : {Case{"0", true, 0},
                                   {"-1", true, -1},
                                   {"+7", true, 7},
                                   {"2147483647", true, INT32_MAX},
                                   {"-2147483648", true, INT32_MIN},
                                   {"2147483648", false, 0},
                                   {"-2147483649", false, 0},
                                   {"99999999999999999999", false, 0},
                                   {"", false, 0},
                                   {"-", false, 0},
                                   {"+", false, 0},
                                   {"+-5", false, 0},
                                   {"-+5", false, 0},
                                   {"12a", false, 0},
                                   {" 12", false, 0},
                                   {"12 ", false, 0},
                                   {"0x10", false, 0},
                                   {"1e3", false, 0}}) {
        int32_t parsed = 12345;
        EXPECT_EQ(ParseInt32(text, parsed), ok) << text;
        if (ok) {
            EXPECT_EQ(parsed, value) << text;
        }
    }
}

TEST(Convert, ParseDateTime) {
    using P = TDateTimeParse;
    struct Case {
        const char* text;
        P result;
        int32_t value;
    };
    for (auto [text, result, value] : {
             Case{"2024-01-01 00:00:00", P::Ok, -1136073600},
             {"2024-01-01T00:00:00", P::Ok, -1136073600},
             {"2024-01-01", P::Ok, -1136073600},
             {"2059-12-31 23:59:59", P::Ok, -1},
             {"2128-01-20 03:14:07", P::Ok, INT32_MAX},
             {"1991-12-13 20:45:52", P::Ok, INT32_MIN},
             {"1992-01-01", P::Ok, -2145916800},
             {"2128-01-20 03:14:08", P::OutOfRange, 0},
             {"1991-12-13 20:45:51", P::OutOfRange, 0},
             {"1900-01-01", P::OutOfRange, 0},
             {"2023-02-29", P::NoSuchDate, 0},
             {"2024-13-01", P::NoSuchDate, 0},
             {"2024-00-10", P::NoSuchDate, 0},
             {"2024-04-31", P::NoSuchDate, 0},
             {"2024-01-01 24:00:00", P::NoSuchDate, 0},
             {"2024-01-01 23:60:00", P::NoSuchDate, 0},
             {"2024-01-01 23:59:60", P::NoSuchDate, 0},
             {"2024-1-01", P::BadSyntax, 0},
             {"2024-01-01 1:00:00", P::BadSyntax, 0},
             {"2024-01-01X00:00:00", P::BadSyntax, 0},
             {"2024/01/01", P::BadSyntax, 0},
             {"2024-01-01 00:00", P::BadSyntax, 0},
             {"", P::BadSyntax, 0},
             {"-024-01-01", P::BadSyntax, 0},
             // An offset needs the zone's rules, which only a caller can give.
             {"2024-01-01T00:00:00Z", P::BadSyntax, 0},
             {"2024-01-01 00:00:00.5 ", P::Ok, -1136073600},
         }) {
        int32_t parsed = 12345;
        EXPECT_EQ(ParseDateTime(text, parsed), result) << text;
        if (result == P::Ok) {
            EXPECT_EQ(parsed, value) << text;
        }
    }
}

namespace {

// A zone one hour east of UTC that cannot tell the local time of an instant in 2100
// (saying why), in 2090 or before 1900 (saying nothing).
class TPartZone final : public TZone {
  public:
    bool LocalAt(int64_t unixSeconds, TDateTime& local, const char*& why) const noexcept override {
        constexpr int64_t Unix2060 = 2840140800, Unix2090 = 3786825600, Unix2091 = 3818448000,
                          Unix2100 = 4102444800, Unix2101 = 4133980800, Unix1900 = -2208988800;
        if (unixSeconds >= Unix2100 && unixSeconds < Unix2101)
            return why = "no rules for 2100", false;
        if ((unixSeconds >= Unix2090 && unixSeconds < Unix2091) || unixSeconds < Unix1900)
            return false;
        const oracle::TCivil c = oracle::Decode(unixSeconds - Unix2060 + 3600);
        local = {c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second};
        return true;
    }
};

} // namespace

// A date-time with an offset is the local time of that instant as the zone tells it;
// an instant whose local time the zone cannot tell gets the zone's reason, not a
// false "out of range"; one whose local time lies beyond the values is out of range.
TEST(Convert, AnOffsetGoesThroughTheZone) {
    using P = TDateTimeParse;
    struct Case {
        const char* text;
        P result;
        int32_t value;
        std::string why;
    };
    const TPartZone zone;
    const Case cases[] = {
        {"2024-01-01T00:00:00Z", P::Ok, -1136073600 + 3600, ""},
        {"2024-01-01T05:45:00+05:45", P::Ok, -1136073600 + 3600, ""},
        {"2023-12-31T21:30-02:30", P::BadSyntax, 0, ""},
        {"2128-01-20T02:14:07Z", P::Ok, INT32_MAX, ""},
        {"2128-01-20T02:14:08Z", P::OutOfRange, 0, ""},
        {"2100-01-01T00:00:00Z", P::ZoneUnknown, 0, "no rules for 2100"},
        {"2099-12-31T23:59:59Z", P::Ok, 1262307599, ""},
        {"2090-06-01T00:00:00Z", P::ZoneUnknown, 0,
         "the local time of that instant cannot be told"},
        {"2090-02-30T00:00:00Z", P::NoSuchDate, 0, ""},
        // Beyond the values whatever the zone: it is not asked.
        {"0001-01-01T00:00:00Z", P::OutOfRange, 0, ""},
        {"1800-01-01T00:00:00+14:00", P::OutOfRange, 0, ""},
    };
    for (const Case& c : cases) {
        int32_t value = 12345;
        const char* why = nullptr;
        EXPECT_EQ(ParseDateTime(c.text, value, &zone, why), c.result) << c.text;
        if (c.result == P::Ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        if (c.result == P::ZoneUnknown) {
            EXPECT_EQ(why, c.why) << c.text;
        }
    }
    // In a batch, from a list and from a stream on several threads, each such line
    // is one bad item with that reason, and the rest convert.
    const std::vector<std::string> items{"2024-01-01T00:00:00Z", "2100-01-01T00:00:00Z",
                                         "2128-01-20T02:14:08Z"};
    const std::string expected = std::to_string(-1136073600 + 3600) + "\n";
    std::ostringstream out;
    std::string messages;
    const TReport report{[&](std::string_view m) { messages.append(m).append("\n"); }};
    EXPECT_EQ(ConvertList(TDirection::Encode, items, out, report, &zone).status,
              TBatchResult::BadItems);
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(messages, "no rules for 2100: \"2100-01-01T00:00:00Z\"\n"
                        "outside 1991-12-13 20:45:52 to 2128-01-20 03:14:07: "
                        "\"2128-01-20T02:14:08Z\"\n");
    std::string lines, expectedLines;
    constexpr int Lines = 100000;
    for (int i = 0; i < Lines; ++i) {
        lines += items[i % 2] + "\n";
        if (i % 2 == 0) expectedLines += expected;
    }
    out.str("");
    messages.clear();
    test_support::TTextInput in(lines);
    EXPECT_EQ(ConvertStream(TDirection::Encode, in, out, report, &zone).status,
              TBatchResult::BadItems);
    EXPECT_EQ(out.str(), expectedLines);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), Lines / 2);
    EXPECT_NE(messages.find("line 100000: no rules for 2100: \"2100-01-01T00:00:00Z\"\n"),
              std::string::npos);
}

namespace {

struct TStreamRun {
    TBatchResult result;
    std::string out, messages;
};

TStreamRun Stream(TDirection way, TInput& in) {
    std::ostringstream out;
    std::string messages;
    const TBatchResult result =
        ConvertStream(way, in, out, {[&](std::string_view m) { messages.append(m).append("\n"); }});
    return {result, out.str(), messages};
}

TStreamRun Stream(TDirection way, std::string_view text, std::size_t piece = std::string::npos,
                  const std::string& failure = "") {
    test_support::TTextInput in(text, piece, failure);
    return Stream(way, in);
}

// A line of length bytes of '7' and then the text given, made as it is read: never
// held whole anywhere.
class TLongLineInput final : public TInput {
  public:
    TLongLineInput(std::size_t length, std::string after) : FLeft(length), FAfter(after) {}
    TRead Read(char* buffer, std::size_t size) override {
        if (FLeft > 0) {
            const std::size_t n = std::min(size, FLeft);
            std::memset(buffer, '7', n);
            FLeft -= n;
            return {n, false, ""};
        }
        return FTail.Read(buffer, size);
    }

  private:
    std::size_t FLeft;
    std::string FAfter;
    test_support::TTextInput FTail{FAfter};
};

constexpr const char* Midnight2060 = "2060-01-01 00:00:00\n";
constexpr const char* OneSecond = "2060-01-01 00:00:01\n";

} // namespace

// Streams as a user's pipeline hands them over, whole and in pieces of every size
// up to a few bytes (a line split across reads is one line).
TEST(Convert, StreamsOfLines) {
    struct Case {
        const char* name;
        std::string input;
        TBatchResult::TStatus status;
        std::string out, messages;
    };
    const std::string two = std::string(Midnight2060) + OneSecond;
    const Case cases[] = {
        {"plain", "0\n1\n", TBatchResult::Converted, two, ""},
        {"CRLF", "0\r\n1\r\n", TBatchResult::Converted, two, ""},
        {"no last newline", "0\n1", TBatchResult::Converted, two, ""},
        {"Ctrl-Z is data", "0\n\x1a\n1\n", TBatchResult::BadItems, two,
         "line 2: not a 32-bit time value: \"\\u001A\"\n"},
        {"empty line", "0\n\n1\n", TBatchResult::BadItems, two,
         "line 2: not a 32-bit time value: \"\"\n"},
        {"a lone carriage return", "0\r\r\n1\n", TBatchResult::BadItems, OneSecond,
         "line 1: not a 32-bit time value: \"0\\u000D\"\n"},
        {"nothing", "", TBatchResult::Converted, "", ""},
    };
    for (const Case& c : cases)
        for (const std::size_t piece :
             {std::string::npos, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            const TStreamRun run = Stream(TDirection::Decode, c.input, piece);
            EXPECT_EQ(run.result.status, c.status) << c.name << ", pieces of " << piece;
            EXPECT_EQ(run.out, c.out) << c.name << ", pieces of " << piece;
            EXPECT_EQ(run.messages, c.messages) << c.name << ", pieces of " << piece;
        }
}

// A read that fails: every whole line before it is out, then the failure; the part
// line before it is not known to be whole.
TEST(Convert, AFailedReadEndsTheBatchAfterTheWholeLines) {
    for (const std::size_t piece : {std::string::npos, std::size_t{1}}) {
        const TStreamRun run = Stream(TDirection::Decode, "0\n1\n2", piece, "Is a directory");
        EXPECT_EQ(run.result.status, TBatchResult::ReadFailed);
        EXPECT_EQ(run.result.reason, "Is a directory");
        EXPECT_EQ(run.out, std::string(Midnight2060) + OneSecond);
        EXPECT_EQ(run.messages, "");
    }
    const TStreamRun nothing =
        Stream(TDirection::Encode, "", std::string::npos, "Bad file descriptor");
    EXPECT_EQ(nothing.result.status, TBatchResult::ReadFailed);
    EXPECT_EQ(nothing.out, "");
}

// A line longer than any item is one bad item, skipped as it streams past; lines
// after it keep their numbers. A long line that fits one read is the same.
TEST(Convert, ALineTooLongIsOneBadItem) {
    for (const std::size_t length : {std::size_t{5000}, std::size_t{300} << 20}) {
        TLongLineInput in(length, "\n0\nx\n");
        const TStreamRun run = Stream(TDirection::Decode, in);
        EXPECT_EQ(run.result.status, TBatchResult::BadItems) << length;
        EXPECT_EQ(run.out, Midnight2060) << length;
        EXPECT_EQ(run.messages, "line 1: line too long: \"" + std::string(ExcerptLength, '7') +
                                    "\"\nline 3: not a 32-bit time value: \"x\"\n")
            << length;
    }
    // At its limit a line is still an item, one over it no longer.
    const std::string atLimit(LineLimit, '7');
    EXPECT_EQ(Stream(TDirection::Decode, atLimit + "\n").messages,
              "line 1: not a 32-bit time value: \"" + std::string(ExcerptLength, '7') + "\" (" +
                  std::to_string(LineLimit - ExcerptLength) + " more bytes)\n");
    EXPECT_EQ(Stream(TDirection::Decode, atLimit + "7\n", 1).messages,
              "line 1: line too long: \"" + std::string(ExcerptLength, '7') + "\"\n");
}

// One answer for one input, wherever a read ends: lines at and past the length limit,
// with and without the carriage return of a CRLF, split at every point near the
// limit, on their own and straddling the end of a block.
TEST(Convert, ReadsEndingAnywhereGiveOneAnswer) {
    const std::string ones(ExcerptLength, '1');
    const std::string notAValue = "not a 32-bit time value: \"" + ones + "\" (" +
                                  std::to_string(LineLimit - ExcerptLength) + " more bytes)\n";
    const std::string tooLong = "line too long: \"" + ones + "\"\n";
    struct Case {
        const char* name;
        std::string line;
        std::string out, message; // of the line; a good line "0" follows it
    };
    const Case cases[] = {
        {"a value behind zeros past the limit", std::string(4999, '0') + "7\n", "",
         "line too long: \"" + std::string(ExcerptLength, '0') + "\"\n"},
        {"a value behind zeros at the limit", std::string(LineLimit - 1, '0') + "7\r\n",
         "2060-01-01 00:00:07\n", ""},
        {"at the limit, CRLF", std::string(LineLimit, '1') + "\r\n", "", notAValue},
        {"at the limit, LF", std::string(LineLimit, '1') + "\n", "", notAValue},
        {"one over, CRLF", std::string(LineLimit + 1, '1') + "\r\n", "", tooLong},
        {"at the limit and a lone CR", std::string(LineLimit, '1') + "\r\r\n", "", tooLong},
    };
    // Good lines before, so that the line starts just before the end of the first block.
    const std::size_t fillerLines = (BlockSize - 100) / 2;
    std::string filler, fillerOut;
    for (std::size_t i = 0; i < fillerLines; ++i) {
        filler += "0\n";
        fillerOut += Midnight2060;
    }
    for (const Case& c : cases)
        for (const bool filled : {false, true}) {
            const std::string text = (filled ? filler : "") + c.line + "0\n";
            const std::size_t start = filled ? filler.size() : 0;
            const std::string line =
                "line " + std::to_string((filled ? fillerLines : 0) + 1) + ": ";
            const std::string out = (filled ? fillerOut : "") + c.out + Midnight2060;
            const std::string messages = c.message.empty() ? "" : line + c.message;
            std::vector<std::size_t> splits{std::string::npos};
            for (std::size_t k = LineLimit - 2; k <= LineLimit + 3; ++k)
                splits.push_back(start + k);
            for (std::size_t k = BlockSize - 2; k <= BlockSize + 2; ++k)
                splits.push_back(k);
            for (const std::size_t split : splits) {
                test_support::TPiecesInput in(text, {split});
                const TStreamRun run = Stream(TDirection::Decode, in);
                const std::string where = std::string(c.name) +
                                          (filled ? " after a block's lines" : "") +
                                          ", read split at " + std::to_string(split);
                EXPECT_EQ(run.out, out) << where;
                EXPECT_EQ(run.messages, messages) << where;
                EXPECT_EQ(run.result.status,
                          messages.empty() ? TBatchResult::Converted : TBatchResult::BadItems)
                    << where;
            }
        }
}

namespace {

// Output that the reading side may look at while the writer writes.
class TWatchedSink final : public std::streambuf {
  public:
    std::size_t Size() const { return FSize; }

  protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        FSize += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++FSize;
        return c;
    }

  private:
    std::atomic<std::size_t> FSize{0};
};

// One line a read, as a coprocess writes them, noting how much output there was at
// each read.
class TOneLineAReadInput final : public TInput {
  public:
    explicit TOneLineAReadInput(const TWatchedSink& out) : FOut(out) {}
    TRead Read(char* buffer, std::size_t) override {
        // The writer runs beside the reader: it is given up to a second.
        for (int i = 0; i < 1000 && FOut.Size() < 20 * FLines; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Seen.push_back(FOut.Size());
        if (FLines == 3) return {0, false, ""};
        buffer[0] = static_cast<char>('0' + FLines++);
        buffer[1] = '\n';
        return {2, false, ""};
    }
    std::vector<std::size_t> Seen;

  private:
    const TWatchedSink& FOut;
    std::size_t FLines = 0;
};

} // namespace

// What has arrived is written without waiting for more: each read's lines are out
// before the next read is made.
TEST(Convert, WhatArrivesIsWrittenAtOnce) {
    TWatchedSink sink;
    std::ostream out(&sink);
    TOneLineAReadInput in(sink);
    ConvertStream(TDirection::Decode, in, out, {[](std::string_view) {}});
    EXPECT_EQ(in.Seen, (std::vector<std::size_t>{0, 20, 40, 60}));
}

namespace {

// Hands over pieces of the sizes given (each at most what a read asks for), noting
// what each read asked for.
class TRequestsInput final : public TInput {
  public:
    explicit TRequestsInput(std::vector<std::size_t> pieces) : FPieces(std::move(pieces)) {}
    TRead Read(char* buffer, std::size_t size) override {
        Asked.push_back(size);
        if (FNext == FPieces.size()) return {0, false, ""};
        const std::size_t n = std::min(size, FPieces[FNext++]);
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = i % 2 ? '\n' : '0';
        return {n, false, ""};
    }
    std::vector<std::size_t> Asked;

  private:
    std::vector<std::size_t> FPieces;
    std::size_t FNext = 0;
};

} // namespace

// A read asks for a whole block only after one that filled its request or brought a
// large piece: a coprocess's lines, a few bytes a read, are asked for in small reads,
// and a file in blocks from its second read on.
TEST(Convert, AReadAsksForABlockOnlyAfterALargeOne) {
    constexpr std::size_t Huge = std::size_t{1} << 30;
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;
        std::vector<std::size_t> asked;
    };
    const Case cases[] = {
        {"a coprocess", {2, 2, 2}, {SmallRequest, SmallRequest, SmallRequest, SmallRequest}},
        {"a file", {Huge, Huge, 10}, {SmallRequest, BlockSize, BlockSize, SmallRequest}},
        {"a pipe's large piece, then a line",
         {Huge, SmallRead, 2, 2},
         {SmallRequest, BlockSize, BlockSize, SmallRequest, SmallRequest}},
    };
    for (const Case& c : cases) {
        TRequestsInput in(c.pieces);
        Stream(TDirection::Decode, in);
        EXPECT_EQ(in.Asked, c.asked) << c.name;
    }
}

// The helper thread runs every job it was given, also one its owner did not wait
// for, and hands what a job throws to the owner instead of ending the program.
TEST(HelperThread, RunsEveryJobAndHandsOnWhatItThrows) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i) {
        THelperThread helper;
        helper.Run([&] { ++ran; });
    }
    EXPECT_EQ(ran, 100);
    THelperThread helper;
    helper.Run([] { throw std::runtime_error("the job fails"); });
    EXPECT_THROW(helper.Wait(), std::runtime_error);
    helper.Run([&] { ++ran; });
    EXPECT_NO_THROW(helper.Wait());
    EXPECT_EQ(ran, 101);
}
