// Arbitrary box texts through the output panel and a fake card: no crash, no undefined
// behaviour, nothing outside the driver's ranges is ever sent, and the boxes are left
// holding leading-space decimal.
//
// The input is the panel's boxes separated by "|":
//   txtswChn | txtSWO_0 | txtDOValue | txtDOChn | UpDownBitNum's value
#include "dio/DigitalOutput.h"
#include "FuzzCheck.h"
#include "support/FakeCard.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> boxes(std::string_view input)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0; fields.size() < 5;) {
        const size_t end = input.find('|', start);
        fields.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    fields.resize(5);
    return fields;
}

// " 1" to " 16" exactly: a space, then the digits of a number from 1 to 16.
bool isBitNumberText(const std::string& text, int32_t number)
{
    return number >= 1 && number <= 16 && text == " " + std::to_string(number);
}

void checkByteOutput(std::string_view group, std::string_view byte, std::string_view input)
{
    FakeCard card;
    DllDef::WindowState window;
    window.DoOut = {7, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto before = window.DoOut;

    const OutputOutcome outcome = byteOutput(window, card, group, byte);
    require(!outcome.txtDOValue, "a byte command rewrites no box", input);
    if (outcome.rangeError) {
        require(card.calls.empty(), "a refused byte command calls no driver", input);
        require(window.DoOut == before, "a refused byte command keeps DoOut", input);
        return;
    }
    require(card.calls.size() == 1 && card.calls[0].operation == "Qal_DO",
            "a byte command makes one Qal_DO call", input);
    const std::vector<int64_t>& sent = card.calls[0].arguments;
    require(sent[0] <= 1, "the group sent is at most 1", input);
    require(sent[1] >= 0 && sent[1] <= 255, "the byte sent is 0..255", input);
    require(window.DoOut[0] == sent[1], "DoOut[0] holds the byte sent", input);
    for (size_t i = 1; i < before.size(); ++i) {
        require(window.DoOut[i] == before[i], "DoOut entries 1..8 are untouched", input);
    }
}

// Returns the bit index sent, or -1 when the command was refused.
int64_t checkBitOutput(std::string_view value, std::string_view bitNumber, std::string_view input)
{
    FakeCard card;
    const OutputOutcome outcome = bitOutput(card, value, bitNumber);
    if (outcome.rangeError) {
        require(card.calls.empty(), "a refused bit command calls no driver", input);
        require(!outcome.txtDOValue, "a refused bit command rewrites no box", input);
        return -1;
    }
    require(card.calls.size() == 1 && card.calls[0].operation == "Qal_DOBit",
            "a bit command makes one Qal_DOBit call", input);
    const std::vector<int64_t>& sent = card.calls[0].arguments;
    require(sent[0] >= 0 && sent[0] <= 15, "the bit index sent is 0..15", input);
    require(sent[1] == 0 || sent[1] == 1, "the bit value sent is 0 or 1", input);
    require(outcome.txtDOValue == (sent[1] == 1 ? " 1" : " 0"),
            "the value box is rewritten as the value sent", input);
    return sent[0];
}

void checkBitNumberBox(std::string_view text, std::string_view value, std::string_view input)
{
    const BitNumberEdit edit = bitNumberEdit(text);
    require(isBitNumberText(edit.txtDOChn, edit.upDownValue),
            "the bit-number box holds 1..16 in leading-space decimal after an edit", input);
    // The edit of its own text and the up-down's follow change nothing: no endless chain.
    const BitNumberEdit again = bitNumberEdit(edit.txtDOChn);
    require(again.txtDOChn == edit.txtDOChn && again.upDownValue == edit.upDownValue,
            "editing the rewritten text changes nothing", input);
    require(upDownFollow(edit.upDownValue) == edit.txtDOChn,
            "the up-down's follow writes the same text", input);
    // As in the window: the output then sends the bit the box shows.
    const int64_t index = checkBitOutput(value, edit.txtDOChn, input);
    require(index == -1 || index == edit.upDownValue - 1, "the bit sent is the bit shown", input);
}

void checkToggle(std::string_view text, std::string_view input)
{
    const std::string once = bitValueToggle(text);
    require(once == " 0" || once == " 1", "a toggle writes 0 or 1", input);
    require(bitValueToggle(once) != once, "repeated toggles alternate", input);
}

void checkUpDownFollow(std::string_view valueText, std::string_view input)
{
    int32_t value = 0;
    const auto result = std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
    if (result.ec != std::errc()) return;
    const std::string text = upDownFollow(value);
    const BitNumberEdit edit = bitNumberEdit(text);
    require(value < 1 || value > 16 || edit.txtDOChn == text,
            "a follow within 1..16 ends the chain at once", input);
    require(isBitNumberText(edit.txtDOChn, edit.upDownValue),
            "a follow of any value ends within 1..16", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> box = boxes(input);

    checkByteOutput(box[0], box[1], input);
    checkBitOutput(box[2], box[3], input);
    checkBitNumberBox(box[3], box[2], input);
    checkToggle(box[2], input);
    checkUpDownFollow(box[4], input);
    return 0;
}
