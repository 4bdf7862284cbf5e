// A user at the real window on the simulated card. The card library is loaded by name
// through the program's own loader, exactly as the program loads it, and the window is
// handed the loaded library itself; everything the test does goes through mouse and key
// events on the controls. The card runs on its manual clock, so a block finishes only
// when the test moves the clock on and what each tick finds is known exactly; the
// window's own poll timer runs beside the test's ticks as it always does.
#pragma once

#include "driver/DllDef.h"
#include "driver/LoadedCardDriver.h"
#include "simcard/QalSim.h"
#include "ui/FrmMultiBuf.h"
#include "ui/UpDownControl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// One QALSIM_* variable and its value.
using Setting = std::pair<const char*, const char*>;

// The program's fixed acquisition settings, as the start command writes them.
namespace Program {
inline constexpr int32_t ChannelCount = 32;
inline constexpr int32_t ScansPerBlock = 300;
inline constexpr int32_t ScansPerSecond = 20000;
inline constexpr int32_t SamplesPerBlock = ChannelCount * ScansPerBlock;  // N = 9600
inline constexpr int32_t BlockCount = 20;
inline constexpr int32_t RingSpan = SamplesPerBlock * BlockCount;  // 192000
// The simulated card numbers its blocks from 1 after each start in its last channel.
inline constexpr int32_t SequenceChannel = ChannelCount - 1;
// Blocks finished after `cardMs` milliseconds of card time since the start: 300 scans
// at 20000 scans a second make one block every 15 ms.
inline constexpr int64_t blocksAfter(int64_t cardMs) { return cardMs / 15; }
}  // namespace Program

// The card's signal on channel 0 to 3 in the last scan of block `number`, as the
// simulated card's page describes it: a sine, a square, a triangle and a sawtooth.
inline double waveVolts(int channel, int64_t number)
{
    const double seconds = static_cast<double>(number * Program::ScansPerBlock - 1) /
                           Program::ScansPerSecond;
    const auto phaseAt = [seconds](double hertz) {
        const double cycles = seconds * hertz;
        return cycles - std::floor(cycles);
    };
    switch (channel) {
    case 0: return 4.0 * std::sin(2.0 * std::numbers::pi * phaseAt(1.0));
    case 1: return phaseAt(0.5) < 0.5 ? 3.0 : -3.0;
    case 2: return 4.0 * (1.0 - 4.0 * std::abs(phaseAt(0.25) - 0.5));
    default: return 4.0 * (2.0 * phaseAt(0.2) - 1.0);
    }
}

// A shown number ("-2.500", ".313", " 13"), or nothing when the text is not one whole number.
inline std::optional<double> shownNumber(const QString& text)
{
    // from_chars reads "." as the point in every locale, where strtod would want the
    // user's (de_DE's ","). It takes no blank in front: the one space of a leading-space
    // decimal is stepped over first.
    const std::string digits = text.toStdString();
    const char* begin = digits.data();
    const char* end = digits.data() + digits.size();
    if (begin != end && *begin == ' ') ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The shown number, or NaN (which no comparison passes) when the text is not one.
inline double numberOrNaN(const QString& text)
{
    return shownNumber(text).value_or(std::nan(""));
}

// One line of the averages list: "Ch 17=AE2A   V: 1.700".
struct InfoLine {
    int channel = -1;
    int code = -1;
    QString volts;
};

inline std::optional<InfoLine> parseInfoLine(const QString& line)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Ch ?(-?\\d+)=([0-9A-F]{4,})   V: (.+)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) return std::nullopt;
    return InfoLine{match.captured(1).toInt(), match.captured(2).toInt(nullptr, 16),
                    match.captured(3)};
}

class UserSession {
public:
    UserSession() = default;
    UserSession(const UserSession&) = delete;
    UserSession& operator=(const UserSession&) = delete;

    ~UserSession()
    {
        window.reset();
        clearSettings();
        if (card != nullptr && reset != nullptr) reset();
        card.reset();
    }

    // Loads the card library by its name, gives the card these settings and opens the
    // window on it, shown and active, as the program starts.
    void open(const std::vector<Setting>& settings = {})
    {
        std::string error;
        card = LoadedCardDriver::load(error);  // by name, as the program loads it
        ASSERT_NE(card, nullptr)
            << error << "\nUnder the sanitizers the runtime's dlopen hides the test's RUNPATH "
            << "from the loader: run with LD_LIBRARY_PATH=<build folder>, as scripts/test.sh does.";
        // The name must have found the library built with this test, not one of another build.
        Dl_info where{};
        ASSERT_NE(dladdr(dlsym(card->handle(), "QueryBuf"), &where), 0);
        EXPECT_EQ(std::filesystem::canonical(where.dli_fname),
                  std::filesystem::canonical(QAL_SIMCARD_PATH));

        reset = extra<decltype(&QalSim_Reset)>("QalSim_Reset");
        useManualClock = extra<decltype(&QalSim_UseManualClock)>("QalSim_UseManualClock");
        advanceClock = extra<decltype(&QalSim_AdvanceClock)>("QalSim_AdvanceClock");
        droppedBlocks = extra<decltype(&QalSim_DroppedBlocks)>("QalSim_DroppedBlocks");
        ASSERT_TRUE(reset && useManualClock && advanceClock && droppedBlocks);
        restartCard(settings);

        window = std::make_unique<FrmMultiBuf>(module, *card);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The card as if just plugged in with exactly these settings: it reads them afresh,
    // forgets any start, and its clock stands at 0 until the test moves it.
    void restartCard(const std::vector<Setting>& settings)
    {
        clearSettings();
        for (const auto& [name, value] : settings) setenv(name, value, 1);
        reset();
        useManualClock();
    }

    // ---- What the user does ----

    void click(const char* button)
    {
        QTest::mouseClick(control<QAbstractButton>(button), Qt::LeftButton);
    }

    // Press, release, and the second press the platform reports as a double-click.
    void doubleClick(const char* name)
    {
        QWidget* widget = control(name);
        QTest::mousePress(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
        QTest::mouseDClick(widget, Qt::LeftButton);
        QTest::mouseRelease(widget, Qt::LeftButton);
    }

    // Clicks into the box, selects all it holds and types the text over it.
    void typeInto(const char* box, const QString& text)
    {
        auto* edit = control<QLineEdit>(box);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // The check box is clicked on its indicator, at its left end.
    void toggle(const char* checkBox)
    {
        auto* box = control<QCheckBox>(checkBox);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    }

    // ---- Time ----

    // Moves the card's clock on; blocks due by then finish.
    void advance(int32_t milliseconds)
    {
        ASSERT_EQ(advanceClock(milliseconds), 1);
        cardTime += std::chrono::milliseconds(milliseconds);
    }

    // One tick of TimerAD, through the timer's own signal, as the timer gives it.
    void tick() { QMetaObject::invokeMethod(timer(), "timeout"); }

    // The card's clock moves on by one poll period (or more), then the timer ticks.
    void poll(int32_t milliseconds = 200)
    {
        advance(milliseconds);
        tick();
    }

    // Lets the event loop run until the window's timer has ticked `count` times; false
    // when it did not within a few seconds.
    bool timerTicks(int count)
    {
        QSignalSpy ticks(timer(), &QTimer::timeout);
        return QTest::qWaitFor([&] { return ticks.count() >= count; }, 5000);
    }

    // Ticks the window's timer gives while the event loop runs for this long.
    int ticksWithin(int milliseconds)
    {
        QSignalSpy ticks(timer(), &QTimer::timeout);
        QTest::qWait(milliseconds);
        return static_cast<int>(ticks.count());
    }

    // ---- What the window shows ----

    template <typename Control = QWidget>
    Control* control(const char* name) const
    {
        auto* found = window->findChild<Control*>(QString::fromLatin1(name));
        if (found == nullptr) ADD_FAILURE() << "no control named " << name;
        return found;
    }

    QString caption(const char* label) const { return control<QLabel>(label)->text(); }
    QString boxText(const char* box) const { return control<QLineEdit>(box)->text(); }
    QString infoText() const { return control<QPlainTextEdit>("txtInfo")->toPlainText(); }
    QTimer* timer() const { return control<QTimer>("TimerAD"); }
    // The out-of-range message, once the output panel has shown it.
    QMessageBox* rangeMessage() const
    {
        return window->findChild<QMessageBox*>(QStringLiteral("rangeErrorBox"));
    }

    // The averages list, one entry per line, the heading first.
    QStringList infoLines() const { return infoText().split(u'\n', Qt::SkipEmptyParts); }

    // The line of one channel; a failure, and a line that matches nothing, when the
    // list has no such line.
    InfoLine infoLineOf(int channel) const
    {
        const QStringList lines = infoLines();
        const std::optional<InfoLine> line =
            channel + 1 < lines.size() ? parseInfoLine(lines[channel + 1]) : std::nullopt;
        if (!line) ADD_FAILURE() << "no line for channel " << channel << " in "
                                 << infoText().toStdString();
        return line.value_or(InfoLine{});
    }

    // ---- The ring, as the module state holds it ----

    // The sequence number in the block that starts at word `start` of the ring.
    uint16_t sequenceAt(int32_t start) const
    {
        return static_cast<uint16_t>(module.RingBuf.at(start + Program::SequenceChannel));
    }

    // Where the `back`-th newest block starts: 1 is the block just before RingPos.
    int32_t blockStartBack(int back) const
    {
        return (module.RingPos - back * Program::SamplesPerBlock + Program::RingSpan) %
               Program::RingSpan;
    }

    // ---- The card's own state, looked at past the window ----

    // Finished blocks waiting on the card.
    int32_t waitingOnCard() const { return card->QueryBuf(); }

    // True when no block finishes on the card however far its clock moves on: the card
    // has been told to stop. Blocks finished before the stop wait on, and a full queue
    // of a card still running would show only in the dropped count.
    bool cardIsStopped()
    {
        const int32_t waiting = card->QueryBuf();
        const int32_t dropped = droppedBlocks();
        if (advanceClock(1000) != 1) return false;
        cardTime += std::chrono::milliseconds(1000);
        return card->QueryBuf() == waiting && droppedBlocks() == dropped;
    }

    // How far the card's clock has moved on, as a steady clock's time for the window.
    std::chrono::steady_clock::time_point cardTime{std::chrono::hours(1)};

    DllDef::ModuleState module;
    std::unique_ptr<LoadedCardDriver> card;
    std::unique_ptr<FrmMultiBuf> window;
    decltype(&QalSim_Reset) reset = nullptr;
    decltype(&QalSim_UseManualClock) useManualClock = nullptr;
    decltype(&QalSim_AdvanceClock) advanceClock = nullptr;
    decltype(&QalSim_DroppedBlocks) droppedBlocks = nullptr;

private:
    static void clearSettings()
    {
        for (const char* name : {"QALSIM_RESOLUTION", "QALSIM_INITIAL_ERROR", "QALSIM_START_ERROR",
                                 "QALSIM_SPEED", "QALSIM_INPUTS", "QALSIM_SEED", "QALSIM_TRACE"}) {
            unsetenv(name);
        }
    }

    template <typename Function>
    Function extra(const char* name)
    {
        void* address = dlsym(card->handle(), name);
        EXPECT_NE(address, nullptr) << name << " is not exported";
        return reinterpret_cast<Function>(address);
    }
};

// ---- What a test expects of the window, shared by the session and the faults ----

inline QString leadingSpace(int64_t value)
{
    return value < 0 ? QString::number(value) : QStringLiteral(" ") + QString::number(value);
}

inline QStringList voltageCaptions(const UserSession& user)
{
    return {user.caption("lblAD_0"), user.caption("lblAD_1"), user.caption("lblAD_2"),
            user.caption("lblAD_3")};
}

// lblAD 0 to 3 show the last scan of the newest block, channel by channel. The default
// tolerance is one code of the 16-bit scale and the rounding to three decimals.
inline void expectNewestScan(const UserSession& user, int64_t newestBlock,
                             double tolerance = 0.001)
{
    const QStringList shown = voltageCaptions(user);
    for (int channel = 0; channel < 4; ++channel) {
        const std::optional<double> volts = shownNumber(shown[channel]);
        ASSERT_TRUE(volts.has_value()) << "lblAD_" << channel << " shows " << shown[channel].toStdString();
        EXPECT_NEAR(*volts, waveVolts(channel, newestBlock), tolerance)
            << "lblAD_" << channel << ", block " << newestBlock;
    }
}

// Going back from RingPos, the ring holds the newest blocks taken, newest first.
inline void expectRingEndsWith(const UserSession& user, int64_t newestBlock, int blocks)
{
    for (int back = 1; back <= blocks; ++back) {
        EXPECT_EQ(user.sequenceAt(user.blockStartBack(back)),
                  static_cast<uint16_t>(newestBlock - back + 1))
            << back << " blocks back from RingPos " << user.module.RingPos;
    }
}
