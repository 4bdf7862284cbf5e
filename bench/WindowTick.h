// The main window on a fake card that always has a tick's 13 finished blocks, for the
// benchmarks that time its tick with and without the scope beside it. Offscreen; the
// benchmark fires TimerAD itself.
#pragma once

#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr int BlocksPerTick = 13;

// A block of 300 scans of 32 channels: every channel at its own level with a small
// ripple, so that the averages and voltages differ from channel to channel.
inline std::vector<int16_t> sampleBlock()
{
    std::vector<int16_t> block(300 * 32);
    for (int s = 0; s < 300; ++s) {
        for (int c = 0; c < 32; ++c) {
            const int code = 2000 + c * 2000 + (s * 7 + c) % 64;
            block[s * 32 + c] = static_cast<int16_t>(code >= 32768 ? code - 65536 : code);
        }
    }
    return block;
}

// The window on a card that always has 13 finished blocks of `cardBlock`, acquisition
// started.
struct TickFixture {
    explicit TickFixture(std::vector<int16_t> cardBlock = sampleBlock())
        : module(std::make_unique<DllDef::ModuleState>()), block(std::move(cardBlock))
    {
        card.cardRecord = {12, 34, 10, 16, 2};
        window = std::make_unique<FrmMultiBuf>(*module, card);
        window->show();
        window->findChild<QPushButton*>(QStringLiteral("cmdStart"))->click();
        // The benchmark ticks the timer itself; its own ticks would fall into the figures.
        timer = window->findChild<QTimer*>(QStringLiteral("TimerAD"));
        timer->stop();
        card.defaultResults["QueryBuf"] = BlocksPerTick;
        card.fillBlock = [this](int16_t* blockBuf) {
            std::copy(block.begin(), block.end(), blockBuf + 1);
        };
        QCoreApplication::processEvents();
    }

    void tick() { QMetaObject::invokeMethod(timer, "timeout"); }

    // The scope beside the window at the size it opens with, after `ticks` ticks have
    // filled what it holds.
    void openScope(int ticks)
    {
        scope = std::make_unique<FrmScope>(*window);
        scope->show();
        for (int i = 0; i < ticks; ++i) tick();
        QCoreApplication::processEvents();
    }

    FakeCard card;
    std::unique_ptr<DllDef::ModuleState> module;
    std::vector<int16_t> block;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;  // destroyed before the window it follows
    QTimer* timer = nullptr;
};

// The main() of a benchmark of the windows: the application they need, offscreen unless
// a platform is named, then the benchmarks.
inline int runWindowBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
