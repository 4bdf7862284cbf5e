// The digital input display: one read of both groups, shown in hex and bit by bit.
#include "dio/DigitalInput.h"

#include "common/NumberText.h"

namespace {

// Bits 7 down to 0 of a group, each after three spaces; bits above 7 are not shown.
std::string bitString(int16_t group)
{
    std::string bits;
    for (int k = 7; k >= 0; --k) {
        bits += "   ";
        bits += (group & (1 << k)) != 0 ? '1' : '0';
    }
    return bits;
}

// The numbers 7 down to 0 over the bit columns, each after three spaces.
std::string bitNumberLine()
{
    std::string numbers;
    for (int k = 7; k >= 0; --k) {
        numbers += "   ";
        numbers += static_cast<char>('0' + k);
    }
    return numbers;
}

}  // namespace

DigitalInputCaptions readDigitalInputs(DllDef::WindowState& window, CardDriver& card)
{
    // Count 2: group 0 into DiIn[0], group 1 into DiIn[1]. The result says nothing
    // the display could use; whatever the entries hold afterwards is shown.
    card.Qal_DI(2, window.DiIn.data());
    const int16_t group0 = window.DiIn[0];
    const int16_t group1 = window.DiIn[1];

    DigitalInputCaptions captions;
    captions.lblDI = NumberText::hexText(group0) + "  " + NumberText::hexText(group1);
    // Three spaces here and three before the first bit put six between hex and bit 7.
    captions.lblDI_0 = NumberText::hexText(group0) + "   " + bitString(group0);
    captions.lblBit = "         " + bitNumberLine();
    captions.lblDI_1 = NumberText::hexText(group1) + "   " + bitString(group1);
    return captions;
}
