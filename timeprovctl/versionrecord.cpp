#include "versionrecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ctl {
namespace {

// One block of the record: a 16-bit length (the whole block), the value's length and
// type (1: text, its length in UTF-16 units; 0: bytes), a UTF-16 key ended by 0, then
// the value and the child blocks, each begun on a 4-byte boundary of the record.
struct TBlock {
    std::size_t value = 0, valueEnd = 0, children = 0, end = 0;
    std::u16string key;
    bool text = false;
};

class TReader {
  public:
    explicit TReader(std::string_view record) : FRecord(record) {}

    uint16_t Word(std::size_t at) const {
        return static_cast<uint16_t>(Byte(at) | Byte(at + 1) << 8);
    }
    uint32_t Dword(std::size_t at) const { return Word(at) | uint32_t{Word(at + 2)} << 16; }

    // The block at, within a parent that ends at limit; none where it does not fit.
    std::optional<TBlock> BlockAt(std::size_t at, std::size_t limit) const {
        if (at > limit || limit - at < 6) return std::nullopt;
        const std::size_t length = Word(at);
        if (length < 6 || length > limit - at) return std::nullopt;
        TBlock block;
        block.end = at + length;
        block.text = Word(at + 4) == 1;
        std::size_t key = at + 6;
        for (;; key += 2) {
            if (block.end - key < 2) return std::nullopt;
            const char16_t c = Word(key);
            if (c == 0) break;
            block.key.push_back(c);
        }
        block.value = Aligned(key + 2, block.end);
        const std::size_t valueBytes = std::size_t{Word(at + 2)} * (block.text ? 2 : 1);
        block.valueEnd =
            valueBytes > block.end - block.value ? block.end : block.value + valueBytes;
        block.children = Aligned(block.valueEnd, block.end);
        return block;
    }

    // A text value as far as its 0 or its block's end.
    std::u16string Text(const TBlock& block) const {
        std::u16string text;
        for (std::size_t at = block.value; block.end - at >= 2; at += 2) {
            const char16_t c = Word(at);
            if (c == 0) break;
            text.push_back(c);
        }
        return text;
    }

  private:
    unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(FRecord[at]); }
    static std::size_t Aligned(std::size_t at, std::size_t end) {
        const std::size_t aligned = (at + 3) & ~std::size_t{3};
        return aligned < end ? aligned : end;
    }

    std::string_view FRecord;
};

std::u16string Utf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Calls visit for each child block of parent.
template <typename F>
void EachChild(const TReader& reader, const TBlock& parent, F visit) {
    for (std::size_t at = parent.children; at < parent.end;) {
        const std::optional<TBlock> child = reader.BlockAt(at, parent.end);
        if (!child) return;
        visit(*child);
        at = (child->end + 3) & ~std::size_t{3};
    }
}

// Whether one of the record's string tables (two levels down, under StringFileInfo)
// names the service's product and file; where else a table stands does not matter.
bool NamesTheService(const TReader& reader, const TBlock& root) {
    bool names = false;
    EachChild(reader, root, [&](const TBlock& info) {
        EachChild(reader, info, [&](const TBlock& table) {
            bool product = false, file = false;
            EachChild(reader, table, [&](const TBlock& entry) {
                if (entry.key == u"ProductName")
                    product = reader.Text(entry) == Utf16(ServiceProduct);
                else if (entry.key == u"OriginalFilename")
                    file = reader.Text(entry) == Utf16(ServiceFileName);
            });
            names = names || (product && file);
        });
    });
    return names;
}

} // namespace

std::string ServiceVersionIn(std::string_view record) {
    const TReader reader(record);
    const std::optional<TBlock> root = reader.BlockAt(0, record.size());
    // The fixed part: a signature, its layout's version, then the file's version as
    // two pairs of 16-bit numbers.
    constexpr uint32_t FixedSignature = 0xFEEF04BD;
    if (!root || root->valueEnd - root->value < 16 || reader.Dword(root->value) != FixedSignature ||
        !NamesTheService(reader, *root))
        return "";
    const uint32_t high = reader.Dword(root->value + 8), low = reader.Dword(root->value + 12);
    const uint32_t numbers[] = {high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF};
    std::string version;
    for (std::size_t i = 0; i < (numbers[3] ? 4u : 3u); ++i)
        version.append(i ? "." : "").append(std::to_string(numbers[i]));
    return version;
}

} // namespace ctl
