// The digital output panel: every handler reads and converts all of its boxes first,
// so a box the panel can't send stops the command before the card or DoOut is touched.
#include "dio/DigitalOutput.h"

#include "common/NumberText.h"
#include "common/TextToNumber.h"

#include <algorithm>

namespace {

// A box by its design name and as its label names it, for the out-of-range message.
struct Box {
    std::string_view name;
    std::string_view caption;
};
constexpr Box groupBox{"txtswChn", "通道组（0 或1）"};
constexpr Box byteBox{"txtSWO_0", "开关量输出值(hex)"};
constexpr Box bitValueBox{"txtDOValue", "开关量输出值(0 /1)"};
constexpr Box bitNumberBox{"txtDOChn", "通道组数(1-16)"};

OutputOutcome refused(const Box& box)
{
    OutputOutcome outcome;
    outcome.rangeError = "“" + std::string(box.caption) + "”中的数值超出范围，未输出。";
    outcome.refusedBox = std::string(box.name);
    return outcome;
}

// A decimal box as a 16-bit integer; empty when its rounded number leaves that range.
std::optional<int16_t> decimalInt16(std::string_view text)
{
    const std::optional<double> number = TextToNumber::parseNumber(text);
    return number ? TextToNumber::toInt16(*number) : std::nullopt;
}

// A hex box as a 32-bit integer; empty for more than eight digits.
std::optional<int32_t> hexInt32(std::string_view text)
{
    const std::optional<double> number = TextToNumber::parseHex(text);
    return number ? TextToNumber::toInt32(*number) : std::nullopt;
}

}  // namespace

OutputOutcome byteOutput(DllDef::WindowState& window, CardDriver& card,
                         std::string_view txtswChn, std::string_view txtSWO_0)
{
    const std::optional<int16_t> group = decimalInt16(txtswChn);
    if (!group) return refused(groupBox);
    const std::optional<int32_t> number = hexInt32(txtSWO_0);
    if (!number) return refused(byteBox);

    // Groups above 1 go to group 1; 0 and negative groups go to the driver unchanged.
    const int16_t chosenGroup = std::min<int16_t>(*group, 1);
    // The low eight bits: only the last two hex digits of the box count ("1FF" is FF).
    window.DoOut[0] = static_cast<int16_t>(*number & 0xFF);
    card.Qal_DO(chosenGroup, window.DoOut[0]);
    return {};
}

OutputOutcome bitOutput(CardDriver& card, std::string_view txtDOValue, std::string_view txtDOChn)
{
    const std::optional<int16_t> value = decimalInt16(txtDOValue);
    if (!value) return refused(bitValueBox);
    const std::optional<int16_t> bitNumber = decimalInt16(txtDOChn);
    if (!bitNumber) return refused(bitNumberBox);

    // Any number but 0, negative ones too, sets the bit.
    const int16_t bitValue = *value != 0 ? 1 : 0;
    // The bit-number edit already keeps the box within 1..16; the upper limit here
    // only makes sure the driver never sees an index beyond its 0..15.
    const int16_t chosenBit = std::clamp<int16_t>(*bitNumber, 1, 16);

    OutputOutcome outcome;
    outcome.txtDOValue = NumberText::leadingSpaceDecimal(bitValue);
    // The user counts bits from 1, the driver from 0.
    card.Qal_DOBit(static_cast<int16_t>(chosenBit - 1), bitValue);
    return outcome;
}

BitNumberEdit bitNumberEdit(std::string_view txtDOChn)
{
    // The edit is itself a clamp, so a number too large for 16 bits clamps like any
    // other instead of being refused: a huge number gives 16, a huge negative one 1.
    const double number = TextToNumber::parseNumberOrInfinity(txtDOChn);
    const int16_t rounded = TextToNumber::toInt16(number).value_or(number < 0 ? 1 : 16);
    const int16_t bitNumber = std::clamp<int16_t>(rounded, 1, 16);
    return {bitNumber, NumberText::leadingSpaceDecimal(bitNumber)};
}

std::string bitValueToggle(std::string_view txtDOValue)
{
    // The number itself, not rounded: only exactly 0 turns into 1, so 0.4 becomes 0.
    // A number too large to hold is certainly not 0.
    const std::optional<double> number = TextToNumber::parseNumber(txtDOValue);
    const bool isZero = number && *number == 0.0;
    return NumberText::leadingSpaceDecimal(isZero ? 1 : 0);
}

std::string upDownFollow(int32_t upDownValue)
{
    // The new text runs the bit-number edit, which finds the same number and writes
    // the same text again, so the chain ends there.
    return NumberText::leadingSpaceDecimal(upDownValue);
}
