// The waveform window's spectrum on the simulated card's tone, in process: the real
// windows, the card loaded by name on its manual clock, the spectrum shown by its key, and
// the figures the table shows set against the tone's known truth (simcard/README.md),
// live and on a held picture.
#include "UserSession.h"

#include "ui/FrmScope.h"
#include "ui/ScopeFft.h"
#include "ui/FftView.h"

#include <QTableWidget>

#include <charconv>
#include <string>

namespace {

// A tone well inside the span, its noise and harmonics far enough apart that one
// record's spread stays inside the tolerances.
constexpr double Frequency = 1234.5;
constexpr double Amplitude = 4.5;
constexpr double Noise = 0.001;
constexpr double H2 = -60.0;
constexpr double H3 = -70.0;
constexpr double ScansPerSecond = 20000.0;  // the window's start-up rate

// The figures' columns in the spectrum's table, after the channel's name.
enum Column { Channel, Hertz, Volts, Offset, Snr, Sinad, Thd, Sfdr, Enob, NoiseLsb, CrosstalkDb };

// The figures the tone must give, from its settings: 16 bits over 10 V.
struct Truth {
    double snr, sinad, thd, sfdr, enob;
};

Truth toneTruth()
{
    const double q = 10.0 / 65536.0;
    const double g2 = std::pow(10.0, H2 / 20.0), g3 = std::pow(10.0, H3 / 20.0);
    const double signal = Amplitude * Amplitude / 2.0;
    const double noise = Noise * Noise + q * q / 12.0;
    const double harmonics = signal * (g2 * g2 + g3 * g3);
    return {10.0 * std::log10(signal / noise), 10.0 * std::log10(signal / (noise + harmonics)),
            10.0 * std::log10(g2 * g2 + g3 * g3), -std::max(H2, H3),
            std::log2(10.0 / std::sqrt(12.0 * (noise + harmonics)))};
}

struct SpectrumSession {
    UserSession user;
    std::unique_ptr<FrmScope> scope;

    // crosstalk: QALSIM_CROSSTALK's value, if any.
    void open(const char* crosstalk = nullptr)
    {
        // With "." whatever the locale the window's tests run in: the card reads "." alone.
        std::string tone;
        for (const double value : {Frequency, Amplitude, Noise, H2, H3}) {
            char text[32];
            tone += (tone.empty() ? "" : ":") +
                    std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
        }
        std::vector<Setting> settings{{"QALSIM_TONE", tone.c_str()}, {"QALSIM_SEED", "17"}};
        if (crosstalk != nullptr) settings.emplace_back("QALSIM_CROSSTALK", crosstalk);
        user.open(settings);
        scope = std::make_unique<FrmScope>(*user.window);
        scope->resize(1600, 800);
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
        scope->setSpan(2.0);  // 40 000 scans a record
        user.click("cmdStart");
        for (int poll = 0; poll < 12; ++poll) user.poll();
        // The key, as a user presses it in the window.
        scope->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
        QTest::keyClick(scope.get(), Qt::Key_F);
        ASSERT_NE(scope->spectrum(), nullptr) << "the F key shows the spectrum";
        ASSERT_TRUE(scope->spectrum()->isVisible());
        waitForFigures();
    }

    void waitForFigures() const
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !scope->spectrum()->analysing(); }, 20000))
            << "the spectrum's figures came within 20 s";
    }

    QTableWidget& table() const { return *scope->spectrum()->view()->figuresTable(); }
    double shown(int row, Column column) const { return numberOrNaN(table().item(row, column)->text()); }
};

struct FigureCase {
    const char* name;
    Column column;
    double expected;
    double tolerance;
};

TEST(ScopeFft, TheTableShowsTheTonesKnownFiguresOnEveryToneChannel)
{
    SpectrumSession session;
    session.open();
    QTableWidget& table = session.table();
    ASSERT_EQ(table.rowCount(), 4) << "a row for each channel shown";
    const Truth truth = toneTruth();
    const FigureCase cases[] = {
        {"frequency", Hertz, Frequency, 0.005},  // 1 ppm of the fit, and the 3 decimals shown
        {"amplitude", Volts, Amplitude, 0.0005},
        {"offset", Offset, 0.0, 0.0005},
        {"SNR", Snr, truth.snr, 0.1},
        {"SINAD", Sinad, truth.sinad, 0.1},
        {"THD", Thd, truth.thd, 0.1},
        {"SFDR", Sfdr, truth.sfdr, 0.5},
        {"ENOB", Enob, truth.enob, 0.02},
    };
    for (int row = 0; row < table.rowCount(); ++row) {
        for (const FigureCase& figure : cases) {
            EXPECT_NEAR(session.shown(row, figure.column), figure.expected, figure.tolerance)
                << "row " << row << ", " << figure.name << ": "
                << table.item(row, figure.column)->text().toStdString();
        }
    }
    // Read out as a number with its unit.
    EXPECT_TRUE(table.item(0, Snr)->data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral(" dB")))
        << table.item(0, Snr)->data(Qt::AccessibleTextRole).toString().toStdString();
    // The peak marker stands on the tone: its bin is the tone's frequency.
    const ChannelSpectrum& spectrum = session.scope->spectrum()->view()->analyses()[0].spectrum;
    EXPECT_NEAR(spectrum.fundamentalBin * spectrum.binHertz, Frequency, 2 * spectrum.binHertz);
    EXPECT_NEAR(spectrum.harmonicBins[0] * spectrum.binHertz, 2 * Frequency, 2 * spectrum.binHertz);
}

// Channel 0 coupled into the others at -80 dB: channel 5, shown beside the tone
// channels, reads that level in the crosstalk column; the tone channels read "—".
TEST(ScopeFft, TheCrosstalkColumnShowsTheCardsCoupling)
{
    SpectrumSession session;
    session.open("-80");
    session.scope->toggle(4)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.table().rowCount() == 5; }, 20000))
        << "channel 5's row came";
    session.waitForFigures();
    QTableWidget& table = session.table();
    EXPECT_EQ(table.item(4, Channel)->text(), QStringLiteral("通道5"));
    EXPECT_NEAR(session.shown(4, CrosstalkDb), -80.0, 0.5) << table.item(4, CrosstalkDb)->text().toStdString();
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(table.item(row, CrosstalkDb)->text(), QStringLiteral("—")) << "row " << row;
    }
}

TEST(ScopeFft, LiveItFollowsTheTicksAndHeldItAnalysesTheShownSpan)
{
    SpectrumSession session;
    session.open();
    FftView& view = *session.scope->spectrum()->view();
    EXPECT_DOUBLE_EQ(view.analyses()[0].spectrum.binHertz, ScansPerSecond / 40000);

    // Live, a tick's new scans are analysed again.
    QSignalSpy shown(session.scope->spectrum(), &ScopeFft::figuresShown);
    session.user.poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() >= 1; }, 20000));

    // Held, the picture holds still and the ticks change nothing.
    QTest::keyClick(session.scope.get(), Qt::Key_S);
    ASSERT_FALSE(session.scope->running());
    session.waitForFigures();
    const QString held = session.table().item(0, Snr)->text();
    shown.clear();
    for (int poll = 0; poll < 3; ++poll) session.user.poll();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 0) << "no analysis while held and not moved";
    EXPECT_EQ(session.table().item(0, Snr)->text(), held);

    // A shorter span of the held picture: its scans are the record, 10 000 of them.
    session.scope->setSpan(0.5);
    session.waitForFigures();
    EXPECT_DOUBLE_EQ(view.analyses()[0].spectrum.binHertz, ScansPerSecond / 10000);
    EXPECT_NEAR(session.shown(0, Hertz), Frequency, 0.005);
    EXPECT_NEAR(session.shown(0, Sinad), toneTruth().sinad, 0.2);

    // Another window function on the held picture: the same span at once.
    view.setWindow(WindowKind::FlatTop);
    session.waitForFigures();
    EXPECT_NEAR(session.shown(0, Volts), Amplitude, 0.0005) << "the flat-top's amplitude";

    // Hidden, it analyses nothing; shown again by its key, it analyses the span at once.
    QTest::keyClick(session.scope.get(), Qt::Key_F);
    EXPECT_FALSE(session.scope->spectrum()->isVisible());
    session.scope->setSpan(1.0);
    EXPECT_FALSE(session.scope->spectrum()->analysing());
    QTest::keyClick(session.scope.get(), Qt::Key_F);
    session.waitForFigures();
    EXPECT_DOUBLE_EQ(view.analyses()[0].spectrum.binHertz, ScansPerSecond / 20000);
}

}  // namespace
