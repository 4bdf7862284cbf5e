// The recording window's spectrum, offscreen, on files of the simulated card's tone the
// tests write: shown by its key, its figures over the shown span the very ones
// qal4410-test gives on the same file and near the tone's known truth, its crosstalk
// column, the line saying which scans it analysed, and a dash with a sentence wherever a
// figure would not be so: a gap, a span too short, a file still being read.
#include "simcard/ReplayFiles.h"
#include "fft/ToneRecord.h"
#include "ui/FrmRecording.h"
#include "ui/RecordingFft.h"
#include "ui/FftView.h"
#include "waveform/FftRecord.h"
#include "waveform/TimeBase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int PassTimeoutMs = 120'000;
constexpr int Rate = 20000;
constexpr int Scans = 65536;
const ToneSettings tone{997.0, 4.5, 0.001, -60.0, -70.0};

// The figures' columns in the spectrum's table, after the channel's name.
enum Column { Channel, Hertz, Volts, Offset, Snr, Sinad, Thd, Sfdr, Enob, NoiseLsb, CrosstalkDb };

// Channels 0 to 3 the tone, 4 and 5 steady, 6 the card's block number; channel 0
// coupled into the others at -80 dB.
ToneRecord toneRecord(int scans) { return recordTone(16, tone, scans, -80.0, 7, Rate); }

std::string numberText(double value, std::chars_format format, int precision)
{
    char text[48];
    return std::string(text, std::to_chars(text, text + sizeof text, value, format, precision).ptr);
}

// The recorder's CSV of codes, "." whatever the locale the window runs in.
std::string codesCsv(const ToneRecord& record)
{
    std::string text = "time (s)";
    for (size_t c = 0; c < record.codes.size(); ++c) text += ",CH" + std::to_string(c) + " (code)";
    text += "\n";
    for (size_t s = 0; s < record.codes[0].size(); ++s) {
        text += numberText(double(s) / Rate, std::chars_format::fixed, 6);
        for (const auto& channel : record.codes) text += "," + std::to_string(channel[s]);
        text += "\n";
    }
    return text;
}

std::string writeToneSession(const std::string& path, const ToneRecord& record, size_t nanFrom = 0,
                             size_t nanCount = 0)
{
    std::vector<std::vector<float>> channels;
    std::vector<std::string> names;
    for (size_t c = 0; c < record.volts.size(); ++c) {
        channels.emplace_back(record.volts[c].begin(), record.volts[c].end());
        names.push_back("CH" + std::to_string(c));
    }
    for (size_t s = nanFrom; s < nanFrom + nanCount; ++s) channels[0][s] = std::nanf("");
    return writeSessionOf(path, names, channels, 16384, false, "20 kHz");
}

// The window on one file, the pass done and the spectrum shown by its key.
struct SpectrumWindow {
    FrmRecording window;

    explicit SpectrumWindow(const std::string& path)
    {
        window.resize(1200, 900);
        window.show();
        window.activateWindow();
        opened = QTest::qWaitForWindowActive(&window) && window.open(QString::fromStdString(path));
        QTest::keyClick(&window, Qt::Key_F);
        passed = QTest::qWaitFor([this] { return !window.passing(); }, PassTimeoutMs);
        waitForFigures();
    }

    bool waitForFigures()
    {
        return QTest::qWaitFor([this] { return !window.spectrum()->analysing(); }, PassTimeoutMs);
    }

    QTableWidget& table() const { return *window.spectrum()->view()->figuresTable(); }
    QString cell(int row, Column column) const { return table().item(row, column)->text(); }
    QString read(int row, Column column) const
    {
        return table().item(row, column)->data(Qt::AccessibleTextRole).toString();
    }

    bool opened = false;
    bool passed = false;
};

// qal4410-test's figures on the same file, by its JSON's stable keys.
QJsonArray commandFigures(const std::string& path, const std::string& channels)
{
    QProcess command;
    command.start(QStringLiteral(QAL4410_TEST),
                  {QString::fromStdString(path), QStringLiteral("-C"), QString::fromStdString(channels),
                   QStringLiteral("--scans"), QString::number(Scans), QStringLiteral("--json")});
    if (!command.waitForFinished(PassTimeoutMs)) return {};
    return QJsonDocument::fromJson(command.readAllStandardOutput()).object()[QStringLiteral("channels")].toArray();
}

struct FileCase {
    const char* name;
    std::string (*write)(const ScratchFolder& folder, const ToneRecord& record);
};

void PrintTo(const FileCase& row, std::ostream* out) { *out << row.name; }

const FileCase fileCases[] = {
    {"SessionInVolts",
     [](const ScratchFolder& f, const ToneRecord& r) { return writeToneSession(f.file("tone.sr"), r); }},
    {"CsvOfCodes", [](const ScratchFolder& f, const ToneRecord& r) { return writeText(f.file("tone.csv"), codesCsv(r)); }},
};

class RecordingSpectrumOfATone : public ::testing::TestWithParam<FileCase> {};

// The file is the span on the screen at first: the window and the command analyse the
// same 65 536 scans of each channel with the same code, and give the same figures.
TEST_P(RecordingSpectrumOfATone, GivesQal4410TestsFiguresOnTheSameFile)
{
    const ScratchFolder folder;
    const ToneRecord record = toneRecord(Scans);
    const std::string path = GetParam().write(folder, record);
    SpectrumWindow shown(path);
    ASSERT_TRUE(shown.opened && shown.passed);
    ASSERT_TRUE(shown.window.spectrum()->isVisible()) << "the F key shows the spectrum";
    ASSERT_TRUE(shown.window.spectrumToggle()->isChecked());
    ASSERT_EQ(shown.table().rowCount(), 7) << "a row for each channel shown";
    EXPECT_EQ(shown.window.spectrum()->spanLine()->text(), QStringLiteral("频谱：屏幕上的全部 65536 个扫描，从 0 s 起"));

    const QJsonArray expected = commandFigures(path, "0-6");
    ASSERT_EQ(expected.size(), 7) << "qal4410-test ran on " << path;
    const std::vector<ChannelAnalysis>& analyses = shown.window.spectrum()->view()->analyses();
    const Crosstalk crosstalk = crosstalkOf(analyses, WindowKind::BlackmanHarris);
    struct Key {
        const char* json;
        std::optional<double> ChannelFigures::*figure;
    };
    const Key keys[] = {{"fundamental_hz", &ChannelFigures::fundamentalHertz},
                        {"amplitude_v", &ChannelFigures::amplitudeVolts},
                        {"offset_v", &ChannelFigures::offsetVolts},
                        {"snr_db", &ChannelFigures::snrDb},
                        {"sinad_db", &ChannelFigures::sinadDb},
                        {"thd_db", &ChannelFigures::thdDb},
                        {"sfdr_db", &ChannelFigures::sfdrDb},
                        {"enob_bits", &ChannelFigures::enobBits},
                        {"enob_fit_bits", &ChannelFigures::enobFitBits},
                        {"noise_v_rms", &ChannelFigures::noiseVoltsRms},
                        {"noise_lsb_rms", &ChannelFigures::noiseLsbRms}};
    for (int row = 0; row < 7; ++row) {
        const QJsonObject figures = expected[row].toObject();
        for (const Key& key : keys) {
            const QJsonValue value = figures[QLatin1String(key.json)];
            const std::optional<double>& shownFigure = analyses[size_t(row)].figures.*key.figure;
            ASSERT_EQ(shownFigure.has_value(), !value.isNull()) << "row " << row << ", " << key.json;
            if (shownFigure) EXPECT_DOUBLE_EQ(*shownFigure, value.toDouble()) << "row " << row << ", " << key.json;
        }
        const QJsonValue level = figures[QStringLiteral("crosstalk_db")];
        ASSERT_EQ(crosstalk.levelsDb[size_t(row)].has_value(), !level.isNull()) << "row " << row;
        if (!level.isNull()) EXPECT_DOUBLE_EQ(*crosstalk.levelsDb[size_t(row)], level.toDouble()) << "row " << row;
    }

    // And the tone's truth: its frequency to 1 ppm, its amplitude, its offset of 0 V
    // without a sign, the coupling on the steady channels.
    bool number = false;
    EXPECT_NEAR(shown.cell(0, Hertz).toDouble(&number), tone.hertz, 0.001);
    EXPECT_TRUE(number) << shown.cell(0, Hertz).toStdString();
    EXPECT_NEAR(*analyses[0].figures.fundamentalHertz / tone.hertz - 1.0, 0.0, 1e-6);
    EXPECT_NEAR(shown.cell(1, Volts).toDouble(), tone.amplitudeVolts, 0.0005);
    EXPECT_EQ(shown.cell(2, Offset), QStringLiteral("0.0000"));
    for (int row : {4, 5}) EXPECT_NEAR(shown.cell(row, CrosstalkDb).toDouble(), -80.0, 0.5) << "row " << row;
    // The file's own names, as the readings above have them.
    EXPECT_EQ(shown.cell(0, Channel), QStringLiteral("CH0"));
    EXPECT_EQ(shown.read(0, CrosstalkDb), QStringLiteral("CH0 串扰 无: 本通道是串扰的来源"));
    if (const QByteArray picture = qgetenv("QAL_RECORDING_SPECTRUM_PICTURE"); !picture.isEmpty()) {
        shown.window.grab().save(QString::fromUtf8(picture));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingSpectrumOfATone, ::testing::ValuesIn(fileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen longer than the live view's longest record: its first 131 072 scans, and the
// line says so; a shorter screen further on, all its scans.
TEST(RecordingSpectrumSpan, ALongScreenGivesItsFirstScansAndTheLineSaysWhich)
{
    const ScratchFolder folder;
    const std::string path = writeToneSession(folder.file("long.sr"), toneRecord(300'000));
    SpectrumWindow shown(path);
    ASSERT_TRUE(shown.opened && shown.passed);
    const FftView& view = *shown.window.spectrum()->view();
    ASSERT_FALSE(view.analyses().empty());
    EXPECT_DOUBLE_EQ(view.analyses()[0].spectrum.binHertz, double(Rate) / MaxSpectrumScans);
    EXPECT_EQ(shown.window.spectrum()->spanLine()->text(),
              QStringLiteral("频谱：屏幕开头的 131072 个扫描（屏幕上共 300000 个），从 0 s 起"));
    EXPECT_NEAR(shown.cell(0, Hertz).toDouble(), tone.hertz, 0.001);

    // 2 s a screen, 40 000 scans, moved on by 50 000.
    const std::vector<double>& spans = shown.window.view()->spans();
    const auto twoSeconds = std::find_if(spans.begin(), spans.end(), [](double span) { return std::abs(span - 2.0) < 1e-9; });
    ASSERT_NE(twoSeconds, spans.end());
    shown.window.setSpanStep(int(twoSeconds - spans.begin()));
    ASSERT_EQ(shown.window.view()->viewScans(), 40'000u);
    shown.window.pan(50'000);
    ASSERT_TRUE(shown.waitForFigures());
    EXPECT_DOUBLE_EQ(view.analyses()[0].spectrum.binHertz, double(Rate) / 40'000);
    const double from = shown.window.recording()->secondsOf(shown.window.view()->firstScan());
    EXPECT_EQ(shown.window.spectrum()->spanLine()->text(),
              QStringLiteral("频谱：屏幕上的全部 40000 个扫描，从 %1 起").arg(QString::fromStdString(quantityText(from, "s", 6))));
    EXPECT_NEAR(shown.cell(0, Hertz).toDouble(), tone.hertz, 0.001);
}

// Wherever a figure would not be so, its cell reads "—" and a reader hears why.
TEST(RecordingSpectrumLeftOut, AGapAShortSpanAndAFileBeingReadGiveADashAndASentence)
{
    const ScratchFolder folder;
    // A session's lost scans: NaN on channel 0 from scan 30 000.
    const std::string gaps = writeToneSession(folder.file("gaps.sr"), toneRecord(Scans), 30'000, 12);
    {
        SpectrumWindow shown(gaps);
        ASSERT_TRUE(shown.opened && shown.passed);
        for (Column column : {Hertz, Volts, Offset, Snr, Enob, NoiseLsb}) {
            EXPECT_EQ(shown.cell(0, column), QStringLiteral("—")) << column;
        }
        EXPECT_EQ(shown.read(0, Snr), QStringLiteral("CH0 SNR 无: 记录有间隙，缺少 12 个样本，无指标"));
        // The other channels keep their figures.
        EXPECT_NE(shown.cell(1, Snr), QStringLiteral("—"));
        EXPECT_NE(shown.cell(4, CrosstalkDb), QStringLiteral("—"));
    }
    // A file too short for any figure, and a screen zoomed in below 1024 scans.
    const std::string shortFile = writeToneSession(folder.file("short.sr"), toneRecord(800));
    {
        SpectrumWindow shown(shortFile);
        ASSERT_TRUE(shown.opened && shown.passed);
        EXPECT_EQ(shown.cell(0, Snr), QStringLiteral("—"));
        EXPECT_EQ(shown.read(0, Snr), QStringLiteral("CH0 SNR 无: 记录太短：800 次扫描，至少需要 1024 次，无指标"));
    }
    const std::string whole = writeToneSession(folder.file("whole.sr"), toneRecord(Scans));
    SpectrumWindow shown(whole);
    ASSERT_TRUE(shown.opened && shown.passed);
    shown.window.setSpanStep(0);
    ASSERT_LT(shown.window.view()->viewScans(), 1024u);
    ASSERT_TRUE(shown.waitForFigures());
    EXPECT_EQ(shown.cell(0, Snr), QStringLiteral("—"));
    EXPECT_TRUE(shown.read(0, Snr).contains(QStringLiteral("记录太短"))) << shown.read(0, Snr).toStdString();

    // Another file opened: while its pass runs, no figures and a line that says why,
    // never the last file's figures.
    ASSERT_TRUE(shown.window.open(QString::fromStdString(gaps)));
    ASSERT_TRUE(shown.window.passing());
    EXPECT_EQ(shown.table().rowCount(), 0);
    EXPECT_EQ(shown.window.spectrum()->spanLine()->text(), QStringLiteral("正在读取文件，读完后显示频谱。"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.window.passing(); }, PassTimeoutMs));
    ASSERT_TRUE(shown.waitForFigures());
    EXPECT_EQ(shown.table().rowCount(), 7);
}

// The key and the button show and hide it, as in the waveform window.
TEST(RecordingSpectrumKey, FShowsAndHidesItAndTheButtonFollows)
{
    const ScratchFolder folder;
    SpectrumWindow shown(writeToneSession(folder.file("tone.sr"), toneRecord(4096)));
    ASSERT_TRUE(shown.opened && shown.passed);
    EXPECT_TRUE(shown.window.spectrum()->isVisible());
    QTest::keyClick(&shown.window, Qt::Key_F);
    EXPECT_FALSE(shown.window.spectrum()->isVisible());
    EXPECT_FALSE(shown.window.spectrumToggle()->isChecked());
    shown.window.spectrumToggle()->click();
    EXPECT_TRUE(shown.window.spectrum()->isVisible());
    EXPECT_EQ(shown.window.spectrumToggle()->text(), QStringLiteral("频谱"));
}

}  // namespace
