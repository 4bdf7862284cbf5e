// Card identification: what the program asks the card before the window is shown.
#include "acquisition/CardIdentification.h"

#include "common/NumberText.h"

using NumberText::leadingSpaceDecimal;

std::string identifyCard(DllDef::ModuleState& module, DllDef::WindowState& window,
                         CardDriver& card, const CardLineWords& words)
{
    module.BlockCount = 20;
    module.RingPos = 0;
    window.BlocksReceived = 0;
    window.VoltSpan = 10.0f;

    // Request bytes 70, 64, 0 ask for the card information record.
    module.CardQuery[0] = 70;
    module.CardQuery[1] = 64;
    module.CardQuery[2] = 0;
    static_cast<void>(static_cast<int16_t>(
        card.IOCtl(100, module.CardQuery.data(), 100, module.CardInfo.data())));

    const auto& info = module.CardInfo;
    const int nameFirst = info[0];
    const int nameSecond = info[1];
    const int speedIn10k = info[2];
    const int resolutionBits = info[3];
    const int cardType = info[4];

    // The speed byte counts units of 10 k samples per second: 25 reads " 250K".
    const std::string cardLine = words.name + leadingSpaceDecimal(nameFirst) +
                                 leadingSpaceDecimal(nameSecond) + words.type +
                                 leadingSpaceDecimal(cardType) + words.speed +
                                 leadingSpaceDecimal(speedIn10k * 10) + words.resolution +
                                 leadingSpaceDecimal(resolutionBits) + words.bits;

    // The scale every later voltage depends on. An unknown resolution leaves it as it
    // was (0 on the first load); the voltage stages then show no number.
    if (resolutionBits == 16) {
        window.CodeSpan = 65536;
        window.CodeOffset = 32768;
    } else if (resolutionBits == 12) {
        window.CodeSpan = 4096;
        window.CodeOffset = 2048;
    }
    return cardLine;
}
