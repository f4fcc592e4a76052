// One input, one answer, however it is read: a stream converted in reads split
// anywhere gives the output, the messages and the status that it gives in one read.
//
// The fuzz data: a byte for the direction, a byte n and n 16-bit read lengths, then
// the text. In the text, 0x01 followed by a 16-bit count and a byte stands for that
// many of the byte, so that lines around the length limit take a few bytes.
#include "convert/batch.h"
#include "tests/common/text_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TOutcome {
    convert::TBatchResult::TStatus status;
    std::string out, messages;
    bool operator==(const TOutcome&) const = default;
};

TOutcome Convert(convert::TDirection way, convert::TInput& in) {
    std::ostringstream out;
    std::string messages;
    const convert::TBatchResult result = convert::ConvertStream(
        way, in, out, {[&](std::string_view message) { messages.append(message).append("\n"); }});
    return {result.status, out.str(), messages};
}

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto way = data[0] & 1 ? convert::TDirection::Encode : convert::TDirection::Decode;
    const std::size_t splits = data[1] % 17;
    std::size_t at = 2;
    std::vector<std::size_t> pieces;
    for (std::size_t k = 0; k < splits && at + 2 <= size; ++k, at += 2)
        pieces.push_back(Word(data + at));
    std::string text;
    while (at < size) {
        if (data[at] == 0x01 && at + 4 <= size) {
            text.append(Word(data + at + 1) % 9000, static_cast<char>(data[at + 3]));
            at += 4;
        } else {
            text += static_cast<char>(data[at++]);
        }
    }
    test_support::TTextInput whole(text);
    test_support::TPiecesInput split(text, pieces);
    if (!(Convert(way, whole) == Convert(way, split))) std::abort();
    return 0;
}
