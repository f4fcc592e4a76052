// Reading the service's version from a program's version record, as the resource
// compiler lays it out, and refusing every record that is not the service's or is cut
// or bent.
#include "timeprovctl/versionrecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using ctl::ServiceVersionIn;

namespace {

void Word(std::string& out, uint32_t w) {
    out.push_back(static_cast<char>(w & 0xFF));
    out.push_back(static_cast<char>(w >> 8 & 0xFF));
}

void Pad(std::string& out) {
    while (out.size() % 4)
        out.push_back('\0');
}

void Utf16(std::string& out, const std::string& ascii) {
    for (const char c : ascii)
        Word(out, static_cast<unsigned char>(c));
    Word(out, 0);
}

// One block, laid out from its own start (every block begins on a 4-byte boundary,
// so that is the record's alignment too): length, value length, type, key, value,
// children.
std::string Block(const std::string& key, const std::string& value, bool text,
                  const std::vector<std::string>& children = {}) {
    std::string out(6, '\0');
    Utf16(out, key);
    Pad(out);
    out += value;
    for (const std::string& child : children) {
        Pad(out);
        out += child;
    }
    const std::size_t valueLength = text ? value.size() / 2 : value.size();
    out[0] = static_cast<char>(out.size() & 0xFF);
    out[1] = static_cast<char>(out.size() >> 8);
    out[2] = static_cast<char>(valueLength & 0xFF);
    out[3] = static_cast<char>(valueLength >> 8);
    out[4] = text ? 1 : 0;
    return out;
}

std::string Entry(const std::string& key, const std::string& text) {
    std::string value;
    Utf16(value, text);
    return Block(key, value, true);
}

struct TRecord {
    std::string product = "Timeprovider", file = "timeprov.exe";
    uint16_t numbers[4] = {1, 3, 0, 0};
    uint32_t signature = 0xFEEF04BD;
};

std::string Fixed(const TRecord& r) {
    std::string fixed;
    const uint32_t words[] = {r.signature, 0x10000, uint32_t{r.numbers[0]} << 16 | r.numbers[1],
                              uint32_t{r.numbers[2]} << 16 | r.numbers[3]};
    for (const uint32_t w : words) {
        Word(fixed, w & 0xFFFF);
        Word(fixed, w >> 16);
    }
    fixed.resize(52, '\0'); // the product's numbers, flags, kind and date: unread
    return fixed;
}

// A record as packaging/version.rc.in has the resource compiler write it.
std::string Record(const TRecord& r) {
    std::string translation;
    Word(translation, 0x409);
    Word(translation, 1200);
    return Block(
        "VS_VERSION_INFO", Fixed(r), false,
        {Block("StringFileInfo", "", true,
               {Block("040904B0", "", true,
                      {Entry("CompanyName", "The Timeprovider authors"),
                       Entry("ProductName", r.product), Entry("FileVersion", "1.3.0"),
                       Entry("OriginalFilename", r.file), Entry("InternalName", "timeprov")})}),
         Block("VarFileInfo", "", true, {Block("Translation", translation, false)})});
}

} // namespace

TEST(VersionRecord, TheServicesRecordGivesItsVersion) {
    EXPECT_EQ(ServiceVersionIn(Record({})), "1.3.0");
    TRecord build;
    build.numbers[0] = 65535;
    build.numbers[3] = 7;
    EXPECT_EQ(ServiceVersionIn(Record(build)), "65535.3.0.7");
    // A text without its 0, at the very end of the record: read as far as its block
    // goes, and no further (the buffer is exactly as long).
    std::string name;
    for (const char c : std::string("timeprov.exe"))
        name += {c, '\0'};
    const std::string record = Block("VS_VERSION_INFO", Fixed({}), false,
                                     {Block("StringFileInfo", "", true,
                                            {Block("040904B0", "", true,
                                                   {Entry("ProductName", "Timeprovider"),
                                                    Block("OriginalFilename", name, true)})})});
    ASSERT_EQ(record.size() % 4, 0u) << "the record would end in padding";
    const std::vector<char> exact(record.begin(), record.end());
    EXPECT_EQ(ServiceVersionIn(std::string_view(exact.data(), exact.size())), "1.3.0");
}

// Another product, another of its files, or a record whose fixed part is not one:
// no version, whatever else it says.
TEST(VersionRecord, AnotherProgramsRecordGivesNone) {
    const auto with = [](auto change) {
        TRecord r;
        change(r);
        return Record(r);
    };
    const std::string others[] = {
        with([](TRecord& r) { r.product = "Timeprovider2"; }),
        with([](TRecord& r) { r.product = "timeprovider"; }),
        with([](TRecord& r) { r.file = "timeprovctl.exe"; }),
        with([](TRecord& r) { r.file = ""; }),
        with([](TRecord& r) { r.signature = 0xFEEF04BC; }),
        // The names in two tables, neither naming both.
        Block("VS_VERSION_INFO", Fixed({}), false,
              {Block("StringFileInfo", "", true,
                     {Block("040904B0", "", true, {Entry("ProductName", "Timeprovider")}),
                      Block("040704B0", "", true, {Entry("OriginalFilename", "timeprov.exe")})})}),
        // A fixed part too short to hold the file's version.
        Block("VS_VERSION_INFO", Fixed({}).substr(0, 8), false,
              {Block("StringFileInfo", "", true,
                     {Block("040904B0", "", true,
                            {Entry("ProductName", "Timeprovider"),
                             Entry("OriginalFilename", "timeprov.exe")})})}),
        "",
    };
    for (const std::string& record : others)
        EXPECT_EQ(ServiceVersionIn(record), "") << record.size();
}

// A record cut anywhere is not read past its end, and is not the service's: the
// outermost block no longer fits. Any byte bent (to a value that bends a length, a type
// or a key) is read within the record's bounds (the sanitizer builds check each access),
// and a version still given comes from the fixed numbers alone.
TEST(VersionRecord, CutOrBentRecordsAreReadWithinTheirBounds) {
    const std::string record = Record({});
    // Each in a buffer of its own, exactly as long, so that AddressSanitizer sees a
    // read past its end.
    const auto read = [](const std::string& bytes) {
        const std::vector<char> buffer(bytes.begin(), bytes.end());
        return ServiceVersionIn(std::string_view(buffer.data(), buffer.size()));
    };
    for (std::size_t size = 0; size < record.size(); ++size)
        EXPECT_EQ(read(record.substr(0, size)), "") << size;
    // A block whose key runs to the record's end without its 0.
    std::string keyWithoutEnd(6, '\0');
    keyWithoutEnd[0] = 6 + 30;
    for (const char c : std::string("VS_VERSION_INFO"))
        keyWithoutEnd += {c, '\0'};
    EXPECT_EQ(read(keyWithoutEnd), "");
    // A fixed part that says it is whole where the record ends before it.
    std::string fixedCut = Block("VS_VERSION_INFO", "", false);
    fixedCut[2] = 52;
    EXPECT_EQ(read(fixedCut), "");
    // The file's version: the fixed part's third and fourth 32-bit words, after the
    // block's header and the key "VS_VERSION_INFO" (6 + 32 bytes, then 2 to align).
    constexpr std::size_t Numbers = 40 + 8;
    for (std::size_t at = 0; at < record.size(); ++at) {
        // The values that bend a length, a type or a key: none, the smallest, past a
        // boundary of 4, the signs' edges, the largest, and the byte's neighbours.
        const int was = static_cast<unsigned char>(record[at]);
        for (const int value : {0, 1, 2, 3, 4, 5, 6, 7, 0x7F, 0x80, 0xFE, 0xFF, was - 1, was + 1}) {
            std::string bent = record;
            bent[at] = static_cast<char>(value & 0xFF);
            const std::string version = read(bent);
            EXPECT_TRUE(version.empty() || version == "1.3.0" ||
                        (at >= Numbers && at < Numbers + 8))
                << at << " " << value << ": " << version;
        }
    }
}
