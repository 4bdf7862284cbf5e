// The scope's Export and Record offscreen beside the real main window on the fake card:
// the files they write read back scan by scan (the header with units, the time from 0,
// the volts, a session's samples), the blocks recorded tick after tick with none lost
// and the lost ones keeping the time true, what ends a recording, every file refused
// with what stood at the path untouched, a write error keeping what was written, the
// dialogs with their format choice, and the controls' names and keys.
#include "QtPrinting.h"
#include "ScopeFileReading.h"
#include "support/FakeCard.h"
#include "ui/FrmMultiBuf.h"
#include "ui/FrmScope.h"
#include "ui/ScopeExport.h"
#include "ui/ScopeFiles.h"
#include "ui/ScopePlot.h"
#include "ui/ScopeReadings.h"
#include "ui/ScopeRecorder.h"
#include "ui/TriggerPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using ScopeFiles::Format;

constexpr int32_t ScansPerBlock = 300;
constexpr int32_t Rate = 20000;

// The window and its scope on the fake card. Every block the card hands over carries
// its number in channel 31, as the simulated card does; channel 0 rises by one code a
// scan within the block, the others stand at their own levels.
class FilesScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        card.cardRecord = {12, 34, 10, 16, 2};
        card.fillBlock = [this](int16_t* blockBuf) {
            ++blockNumber;
            for (int scan = 0; scan < ScansPerBlock; ++scan) {
                for (int channel = 0; channel < 32; ++channel) {
                    blockBuf[1 + scan * 32 + channel] = static_cast<int16_t>(static_cast<uint16_t>(codeAt(channel, scan)));
                }
                blockBuf[1 + scan * 32 + 31] = static_cast<int16_t>(blockNumber);
            }
        };
        window = std::make_unique<FrmMultiBuf>(module, card);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        scope = std::make_unique<FrmScope>(*window);
        // The fake card hands over what a tick asks for, whenever: no time passes for it.
        scope->recorder()->setClock([] { return std::chrono::steady_clock::time_point{}; });
        scope->resize(1000, 700);
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
        scope->setSpan(0.2);
        window->findChild<QTimer*>(QStringLiteral("TimerAD"))->stop();
        // Channels 1, 3 and 32 shown: a column of each kind.
        scope->toggle(1)->setChecked(false);
        scope->toggle(3)->setChecked(false);
        scope->toggle(31)->setChecked(true);
    }

    static int32_t codeAt(int channel, int scan) { return channel == 0 ? 30000 + scan : 32768 + 1000 * channel; }

    void start() { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton); }

    void tick(int32_t blocks)
    {
        card.queue("QueryBuf", {blocks});
        QMetaObject::invokeMethod(window->findChild<QTimer*>(QStringLiteral("TimerAD")), "timeout");
        QCoreApplication::processEvents();
    }

    std::string path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
    QString qpath(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    ScopeRecorder& recorder() const { return *scope->recorder(); }
    ScopeExport& exporter() const { return *scope->exporter(); }

    // Checks that a CSV row holds scan `scanInBlock` of block `number`, at `seconds`.
    static void expectRow(const std::vector<std::string>& row, double seconds, int number, int scanInBlock)
    {
        ASSERT_EQ(row.size(), 4u);
        EXPECT_NEAR(fieldValue(row[0]), seconds, 1e-9);
        EXPECT_EQ(codeOfVolts(fieldValue(row[1])), codeAt(0, scanInBlock));
        EXPECT_EQ(codeOfVolts(fieldValue(row[2])), codeAt(2, scanInBlock));
        EXPECT_EQ(codeOfVolts(fieldValue(row[3])), number);
    }

    QTemporaryDir folder;
    int blockNumber = 0;
    FakeCard card;
    DllDef::ModuleState module;
    std::unique_ptr<FrmMultiBuf> window;
    std::unique_ptr<FrmScope> scope;
};

const std::string shownHeader = "time (s),通道1 (V),通道3 (V),通道32 (V)";

// ---- Record ----

class RecordingScopeTest : public FilesScopeTest {};

// A long file name is elided in the counter, whole in its tooltip and description, and
// leaves the window's width as it was.
TEST_F(RecordingScopeTest, ALongFileNameNeverWidensTheWindow)
{
    start();
    ASSERT_TRUE(recorder().startRecording(qpath("a.csv"), Format::Csv));
    tick(13);
    QCoreApplication::processEvents();
    const int narrowest = scope->minimumSizeHint().width();
    recorder().stopRecording();
    const QString name = QString(120, QLatin1Char('n')) + QStringLiteral(".csv");
    ASSERT_TRUE(recorder().startRecording(qpath(name.toUtf8().constData()), Format::Csv));
    tick(13);
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder().counter()->text().contains(name));
    EXPECT_TRUE(recorder().counter()->toolTip().contains(name));
    EXPECT_TRUE(recorder().counter()->accessibleDescription().contains(name));
    EXPECT_LE(scope->minimumSizeHint().width(), narrowest + recorder().counter()->fontMetrics().averageCharWidth() * 26)
        << "the counter stays at the width of an ordinary name";
    recorder().stopRecording();
}

TEST_F(RecordingScopeTest, RecordsEveryBlockOfEveryTickFromThePressUntilPressedAgain)
{
    start();
    tick(13);  // before the press: not recorded
    ASSERT_TRUE(recorder().startRecording(qpath("run.csv"), Format::Csv));
    EXPECT_TRUE(recorder().button()->isChecked());
    EXPECT_EQ(recorder().button()->accessibleName(), QStringLiteral("停止录制"));
    tick(13);
    tick(14);
    // A held display records on: Stop freezes the picture, never the recording.
    scope->setRunning(false);
    tick(0);
    tick(13);
    EXPECT_EQ(recorder().blocksWritten(), 40);
    // The counter catches up within its second.
    const QString counts = QStringLiteral("录制 run.csv：已写 40 块，丢失 0 块");
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder().counter()->text() == counts; }, 5000))
        << recorder().counter()->text().toStdString();
    EXPECT_TRUE(std::filesystem::exists(path("run.csv.part"))) << "written beside its name until finished";
    EXPECT_FALSE(std::filesystem::exists(path("run.csv")));

    recorder().stopRecording();
    EXPECT_FALSE(recorder().recording());
    EXPECT_FALSE(recorder().button()->isChecked());
    EXPECT_TRUE(recorder().counter()->text().contains(QStringLiteral("已保存 run.csv")));
    EXPECT_FALSE(std::filesystem::exists(path("run.csv.part")));
    const CsvFile csv = readCsv(path("run.csv"));
    EXPECT_EQ(csv.header, shownHeader);
    ASSERT_EQ(csv.rows.size(), 40u * ScansPerBlock);
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        // Time 0 at the first scan written; blocks 14 to 53 with no gap.
        expectRow(csv.rows[row], static_cast<double>(row) / Rate, 14 + static_cast<int>(row / ScansPerBlock),
                  static_cast<int>(row % ScansPerBlock));
        if (HasFailure()) FAIL() << "at row " << row;
    }
    tick(13);
    EXPECT_EQ(readCsv(path("run.csv")).rows.size(), 40u * ScansPerBlock) << "nothing after the end";
}

// A tick that took more blocks than the ring holds lost its oldest ones before the
// window read them: the file says so and keeps every later scan at its time.
TEST_F(RecordingScopeTest, BlocksTheRingLostKeepTheTimeTrueInCsvAndSession)
{
    start();
    ASSERT_TRUE(recorder().startRecording(qpath("gap.csv"), Format::Csv));
    tick(13);
    tick(25);  // blocks 14 to 18 overwritten by 34 to 38 before the tick ended
    EXPECT_EQ(recorder().blocksWritten(), 33);
    EXPECT_EQ(recorder().blocksLost(), 5);
    EXPECT_EQ(recorder().counter()->text(), QStringLiteral("录制 gap.csv：已写 33 块，丢失 5 块"));
    recorder().stopRecording();

    const CsvFile csv = readCsv(path("gap.csv"));
    ASSERT_EQ(csv.rows.size(), 33u * ScansPerBlock);
    expectRow(csv.rows[13 * ScansPerBlock - 1], (13.0 * ScansPerBlock - 1) / Rate, 13, ScansPerBlock - 1);
    // The next row is block 19, 5 blocks of time later.
    expectRow(csv.rows[13 * ScansPerBlock], 18.0 * ScansPerBlock / Rate, 19, 0);

    blockNumber = 0;
    start();
    ASSERT_TRUE(recorder().startRecording(qpath("gap.sr"), Format::Session));
    tick(13);
    tick(25);
    recorder().stopRecording();
    const SessionFile session = readSession(path("gap.sr"), 3);
    EXPECT_NE(session.metadata.find("samplerate=20000 Hz"), std::string::npos);
    EXPECT_NE(session.metadata.find("analog3=通道32"), std::string::npos) << session.metadata;
    const std::vector<float>& numbers = session.channels[2];
    ASSERT_EQ(numbers.size(), 38u * ScansPerBlock) << "every lost scan is a sample of its own";
    for (size_t sample = 0; sample < numbers.size(); ++sample) {
        const auto block = static_cast<int>(sample / ScansPerBlock) + 1;
        if (block >= 14 && block <= 18) {
            EXPECT_TRUE(std::isnan(numbers[sample])) << "lost scan " << sample;
        } else {
            EXPECT_EQ(codeOfVolts(numbers[sample]), block) << "sample " << sample;
        }
        if (HasFailure()) break;
    }
}

TEST_F(RecordingScopeTest, ANewStartClosingTheScopeAndTheScopeGoingEndTheFileWhole)
{
    start();
    ASSERT_TRUE(recorder().startRecording(qpath("first.csv"), Format::Csv));
    tick(13);
    start();  // a new acquisition: no time links it to the one recorded
    EXPECT_FALSE(recorder().recording());
    EXPECT_TRUE(recorder().counter()->text().startsWith(QStringLiteral("采集重新开始")));
    tick(13);
    EXPECT_EQ(readCsv(path("first.csv")).rows.size(), 13u * ScansPerBlock);

    ASSERT_TRUE(recorder().startRecording(qpath("second.csv"), Format::Csv));
    tick(2);
    scope->close();
    EXPECT_FALSE(recorder().recording()) << "nothing records on unseen";
    EXPECT_EQ(readCsv(path("second.csv")).rows.size(), 2u * ScansPerBlock);

    scope->show();
    ASSERT_TRUE(recorder().startRecording(qpath("third.sr"), Format::Session));
    tick(3);
    scope.reset();
    EXPECT_FALSE(std::filesystem::exists(path("third.sr.part")));
    EXPECT_EQ(readSession(path("third.sr"), 3).channels[0].size(), 3u * ScansPerBlock);
}

TEST_F(RecordingScopeTest, AFileReplacesWhatStoodAtItsNameOnlyOnceFinished)
{
    std::ofstream(path("kept.csv")) << "precious\n";
    start();
    ASSERT_TRUE(recorder().startRecording(qpath("kept.csv"), Format::Csv));
    tick(13);
    EXPECT_EQ(fileText(path("kept.csv")), "precious\n");
    recorder().stopRecording();
    EXPECT_EQ(readCsv(path("kept.csv")).rows.size(), 13u * ScansPerBlock);
}

struct Refusal {
    const char* name;
    bool started;
    bool channelsShown;
    const char* file;      // in the test's folder
    const char* partFile;  // made first, as a recording still going would have it; "" for none
    const char* says;      // in the counter
};

void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class RefusedRecordingScopeTest : public FilesScopeTest, public ::testing::WithParamInterface<Refusal> {};

// Each refusal is said in the window, and nothing at the path, nor a NAME.part that
// another recording is writing, is touched.
TEST_P(RefusedRecordingScopeTest, SaysWhyAndLeavesEveryFileAsItWas)
{
    const Refusal& row = GetParam();
    std::ofstream(path("kept.csv")) << "precious\n";
    if (*row.partFile != '\0') std::ofstream(path(row.partFile)) << "another's\n";
    if (row.started) start();
    if (!row.channelsShown) {
        for (const int channel : {0, 2, 31}) scope->toggle(channel)->setChecked(false);
    }
    EXPECT_FALSE(recorder().startRecording(qpath(row.file), Format::Csv));
    EXPECT_FALSE(recorder().recording());
    EXPECT_FALSE(recorder().button()->isChecked());
    EXPECT_TRUE(recorder().counter()->isVisible());
    EXPECT_TRUE(recorder().counter()->text().contains(QString::fromUtf8(row.says)))
        << recorder().counter()->text().toStdString();
    tick(13);
    EXPECT_EQ(fileText(path("kept.csv")), "precious\n");
    if (*row.partFile != '\0') {
        EXPECT_EQ(fileText(path(row.partFile)), "another's\n");
    } else {
        EXPECT_FALSE(std::filesystem::exists(path("kept.csv.part")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scope, RefusedRecordingScopeTest,
    ::testing::Values(Refusal{"BeforeAnyStart", false, true, "kept.csv", "", "采集尚未开始"},
                      Refusal{"NoChannelShown", true, false, "kept.csv", "", "没有显示的通道"},
                      Refusal{"FolderMissing", true, true, "missing/run.csv", "", "missing/run.csv"},
                      Refusal{"AnotherRecordingWritesIt", true, true, "kept.csv", "kept.csv.part", "kept.csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that can take no more ends the recording: what it took stays, whole to its
// last line, under its name, and the window says what it holds.
TEST_F(RecordingScopeTest, AWriteErrorEndsTheRecordingKeepingWhatWasWritten)
{
    start();
    ASSERT_TRUE(recorder().startRecording(qpath("full.csv"), Format::Csv));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Past the first 256 KiB of lines the CSV writer hands on, short of the second.
    limited.rlim_cur = 300 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The file is written on a thread of its own: the error shows on a later tick, or
    // at the latest when the recording is ended, and the limit holds until then.
    for (int i = 0; i < 20 && recorder().recording(); ++i) tick(13);
    recorder().stopRecording();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(recorder().recording());
    EXPECT_FALSE(recorder().button()->isChecked());
    const QString said = recorder().counter()->text();
    EXPECT_TRUE(said.startsWith(QStringLiteral("录制出错"))) << said.toStdString();
    const CsvFile csv = readCsv(path("full.csv"));
    EXPECT_EQ(csv.header, shownHeader);
    ASSERT_GT(csv.rows.size(), 0u);
    EXPECT_TRUE(said.contains(QString::number(csv.rows.size()) + QStringLiteral(" scans"))) << said.toStdString();
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        expectRow(csv.rows[row], static_cast<double>(row) / Rate, 1 + static_cast<int>(row / ScansPerBlock),
                  static_cast<int>(row % ScansPerBlock));
        if (HasFailure()) FAIL() << "at row " << row;
    }
}

// ---- Export ----

class ExportScopeTest : public FilesScopeTest {
protected:
    // A full history held, the view a screen of 4000 scans in the middle of it.
    void holdAScreen()
    {
        start();
        for (int i = 0; i < 3; ++i) tick(13);  // blocks 1 to 39, 11 700 scans
        scope->setRunning(false);
        scope->plot()->setFocus();
        QTest::keyClick(scope->plot(), Qt::Key_PageUp);
        ASSERT_GT(scope->viewFirstScan(), 0);
        ASSERT_EQ(scope->viewScans(), 4000);
    }

    // The block and scan within it of history scan `scan`: block numbers count from 1.
    static std::pair<int, int> placeOf(int64_t scan)
    {
        return {static_cast<int>(scan / ScansPerBlock) + 1, static_cast<int>(scan % ScansPerBlock)};
    }
};

TEST_F(ExportScopeTest, TheShownSpanOfTheShownChannelsAsCsvFromTimeZero)
{
    holdAScreen();
    const int64_t first = scope->viewFirstScan();
    ASSERT_TRUE(exporter().exportTo(qpath("span.csv"), Format::Csv));
    EXPECT_EQ(exporter().note()->text(), QStringLiteral("已导出 span.csv：3 个通道，4000 次扫描"));
    const CsvFile csv = readCsv(path("span.csv"));
    EXPECT_EQ(csv.header, shownHeader);
    ASSERT_EQ(csv.rows.size(), 4000u);
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        const auto [block, scan] = placeOf(first + static_cast<int64_t>(row));
        expectRow(csv.rows[row], static_cast<double>(row) / Rate, block, scan);
        if (HasFailure()) FAIL() << "at row " << row;
    }
}

// A triggered frame keeps the screen's time: the trigger's scan at 0, the scans before it
// at negative times, as the recorder's triggered files have them.
TEST_F(ExportScopeTest, ATriggeredFrameAsCsvHasItsTriggerAtTimeZero)
{
    // Channel 6 low for blocks 1 to 20, high for 21 to 40: one rising edge at scan 6000.
    const auto filled = card.fillBlock;
    card.fillBlock = [this, filled](int16_t* blockBuf) {
        filled(blockBuf);
        const bool high = (blockNumber - 1) / 20 % 2 == 1;
        for (int scan = 0; scan < ScansPerBlock; ++scan) blockBuf[1 + scan * 32 + 5] = static_cast<int16_t>(high ? 45000 : 20000);
    };
    scope->triggerPanel()->setTrigger(TriggerMode::Normal, 5, Slope::Rising, 0.0);
    start();
    for (int i = 0; i < 3; ++i) tick(13);
    ASSERT_EQ(scope->viewZeroScan(), 20 * ScansPerBlock);
    const int64_t first = scope->viewFirstScan();
    ASSERT_EQ(first, scope->viewZeroScan() - 2000);
    ASSERT_TRUE(exporter().exportTo(qpath("frame.csv"), Format::Csv));
    const CsvFile csv = readCsv(path("frame.csv"));
    ASSERT_EQ(csv.rows.size(), 4000u);
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        const auto [block, scan] = placeOf(first + static_cast<int64_t>(row));
        expectRow(csv.rows[row], (static_cast<double>(row) - 2000.0) / Rate, block, scan);
        if (HasFailure()) FAIL() << "at row " << row;
    }
    EXPECT_EQ(fieldValue(csv.rows[2000][0]), 0.0) << "the trigger's scan";
}

TEST_F(ExportScopeTest, TheShownSpanAsASigrokSession)
{
    holdAScreen();
    const int64_t first = scope->viewFirstScan();
    ASSERT_TRUE(exporter().exportTo(qpath("span.sr"), Format::Session));
    const SessionFile session = readSession(path("span.sr"), 3);
    EXPECT_EQ(session.metadata,
              "[device 1]\nsamplerate=20000 Hz\ntotal analog=3\nanalog1=通道1\nanalog2=通道3\nanalog3=通道32\n");
    for (const auto& samples : session.channels) ASSERT_EQ(samples.size(), 4000u);
    for (size_t sample = 0; sample < 4000; ++sample) {
        const auto [block, scan] = placeOf(first + static_cast<int64_t>(sample));
        EXPECT_EQ(codeOfVolts(session.channels[0][sample]), codeAt(0, scan));
        EXPECT_EQ(codeOfVolts(session.channels[1][sample]), codeAt(2, scan));
        EXPECT_EQ(codeOfVolts(session.channels[2][sample]), block);
        if (HasFailure()) FAIL() << "at sample " << sample;
    }
}

// A span wider than what is held exports the held scans only: none is made up.
TEST_F(ExportScopeTest, ASpanPastTheHeldScansExportsOnlyTheHeldOnes)
{
    start();
    tick(5);
    scope->setSpan(1.0);
    ASSERT_TRUE(exporter().exportTo(qpath("short.csv"), Format::Csv));
    const CsvFile csv = readCsv(path("short.csv"));
    ASSERT_EQ(csv.rows.size(), 5u * ScansPerBlock);
    expectRow(csv.rows.front(), 0.0, 1, 0);
    expectRow(csv.rows.back(), (5.0 * ScansPerBlock - 1) / Rate, 5, ScansPerBlock - 1);
}

TEST_F(ExportScopeTest, ThePlotAsAPicture)
{
    holdAScreen();
    std::ofstream(path("plot.png")) << "precious\n";
    ASSERT_TRUE(exporter().exportTo(qpath("plot.png"), Format::Png));
    EXPECT_FALSE(std::filesystem::exists(path("plot.png.part")));
    const QImage picture(qpath("plot.png"), "PNG");
    ASSERT_FALSE(picture.isNull());
    // The plot as the screen shows it on top; under it the settings, the cursor readings
    // and the table, as a bench scope saves its screen.
    const QImage shown = scope->plot()->grab().toImage();
    const QImage table = scope->readings()->table()->grab().toImage();
    EXPECT_EQ(picture.width(), std::max(shown.width(), table.width()));
    EXPECT_GT(picture.height(), shown.height() + table.height()) << "a line of settings between them";
    EXPECT_EQ(picture.copy(0, 0, shown.width(), shown.height()).convertToFormat(QImage::Format_RGB32),
              shown.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(picture.copy(0, picture.height() - table.height(), table.width(), table.height())
                  .convertToFormat(QImage::Format_RGB32),
              table.convertToFormat(QImage::Format_RGB32))
        << "the table of readings at the bottom";
}

TEST_F(ExportScopeTest, ARefusedExportSaysWhyAndTouchesNothing)
{
    std::ofstream(path("kept.csv")) << "precious\n";
    EXPECT_FALSE(exporter().exportTo(qpath("kept.csv"), Format::Csv)) << "nothing held before a start";
    EXPECT_TRUE(exporter().note()->text().startsWith(QStringLiteral("导出失败")));
    holdAScreen();
    std::ofstream(path("kept.csv.part")) << "another's\n";
    for (const Format format : {Format::Csv, Format::Session, Format::Png}) {
        EXPECT_FALSE(exporter().exportTo(qpath("missing/run.csv"), format));
        EXPECT_TRUE(exporter().note()->text().contains(QStringLiteral("missing/run.csv")));
        EXPECT_FALSE(exporter().exportTo(qpath("kept.csv"), format)) << "its NAME.part is taken";
    }
    EXPECT_EQ(fileText(path("kept.csv")), "precious\n");
    EXPECT_EQ(fileText(path("kept.csv.part")), "another's\n");
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

// An export is a copy of scans the window still holds: a file that can take no more
// leaves what stood at the name as it was, and no part of the copy beside it.
TEST_F(ExportScopeTest, AWriteErrorLeavesTheFileThatWasThere)
{
    // 78 000 scans held and shown: more than one of the writers' hand-ons of scans, so
    // that a part of them reaches the file before it is full.
    start();
    for (int i = 0; i < 20; ++i) tick(13);
    scope->setRunning(false);
    scope->setSpan(5.0);
    for (const Format format : {Format::Csv, Format::Session}) {
        SCOPED_TRACE(format == Format::Csv ? "CSV" : "session");
        std::ofstream(path("kept.csv")) << "precious\n";
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        // Room for the first of the scans handed on, not for all of them.
        limited.rlim_cur = 300 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool exported = exporter().exportTo(qpath("kept.csv"), format);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(exported);
        EXPECT_TRUE(exporter().note()->text().startsWith(QStringLiteral("导出出错")))
            << exporter().note()->text().toStdString();
        EXPECT_TRUE(fileText(path("kept.csv")) == "precious\n") << "the file at the name was replaced";
        EXPECT_FALSE(std::filesystem::exists(path("kept.csv.part")));
    }
}

// ---- The dialogs, the keys and the names ----

struct NameCase {
    const char* typed;
    Format filtered;
    const char* written;
    Format format;
};

TEST(ScopeFilesChoice, AKnownExtensionNamesTheFormatElseTheFilterDoesAndAddsItsOwn)
{
    const std::vector<Format> all{Format::Png, Format::Csv, Format::Session};
    const NameCase rows[] = {
        {"run.csv", Format::Png, "run.csv", Format::Csv},
        {"run.SR", Format::Csv, "run.SR", Format::Session},
        {"plot.png", Format::Csv, "plot.png", Format::Png},
        {"run", Format::Session, "run.sr", Format::Session},
        {"run.txt", Format::Csv, "run.txt.csv", Format::Csv},
        {"run.srx", Format::Session, "run.srx.sr", Format::Session},
    };
    for (const NameCase& row : rows) {
        const ScopeFiles::Choice choice = ScopeFiles::chosenFile(QString::fromUtf8(row.typed), row.filtered, all);
        EXPECT_EQ(choice.path.toStdString(), row.written) << row.typed;
        EXPECT_EQ(choice.format, row.format) << row.typed;
    }
    // Record offers no picture: a .png name is then a CSV file of its own name.
    const ScopeFiles::Choice recorded =
        ScopeFiles::chosenFile(QStringLiteral("run.png"), Format::Csv, {Format::Csv, Format::Session});
    EXPECT_EQ(recorded.path, QStringLiteral("run.png.csv"));
}

// Keys E and W open the dialogs; a name typed without extension and the filter chosen
// give the file and its format.
TEST_F(FilesScopeTest, TheDialogsOpenByKeyAndTheirFilterChoosesTheFormat)
{
    start();
    tick(14);
    const auto activate = [this] {
        scope->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(scope.get()));
    };
    activate();
    QTest::keyClick(scope.get(), Qt::Key_E);
    QFileDialog* exportDialog = exporter().dialog();
    ASSERT_NE(exportDialog, nullptr);
    EXPECT_EQ(exportDialog->nameFilters().size(), 3);
    exportDialog->selectNameFilter(ScopeFiles::filterOf(Format::Session));
    exportDialog->selectFile(qpath("shown"));
    static_cast<QDialog*>(exportDialog)->accept();  // QFileDialog's own is protected
    QCoreApplication::processEvents();
    EXPECT_EQ(readSession(path("shown.sr"), 3).channels[0].size(), 4000u);

    activate();
    QTest::keyClick(scope.get(), Qt::Key_W);
    QFileDialog* recordDialog = recorder().dialog();
    ASSERT_NE(recordDialog, nullptr);
    EXPECT_EQ(recordDialog->nameFilters(),
              QStringList({ScopeFiles::filterOf(Format::Csv), ScopeFiles::filterOf(Format::Session)}));
    recordDialog->selectFile(qpath("taken"));
    static_cast<QDialog*>(recordDialog)->accept();
    QCoreApplication::processEvents();
    ASSERT_TRUE(recorder().recording());
    tick(13);
    activate();
    QTest::keyClick(scope.get(), Qt::Key_W);  // pressed again: the end
    EXPECT_FALSE(recorder().recording());
    EXPECT_EQ(readCsv(path("taken.csv")).rows.size(), 13u * ScansPerBlock);

    // The button opens the dialog too; cancelled, nothing is recorded.
    QTest::mouseClick(recorder().button(), Qt::LeftButton);
    ASSERT_NE(recorder().dialog(), nullptr);
    EXPECT_FALSE(recorder().button()->isChecked()) << "checked only once a file is open";
    recorder().dialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder().recording());
}

// The dialog asks before replacing the name typed, but the extension is added after it:
// a file at the completed name is asked about once more, and kept unless the user says.
TEST_F(FilesScopeTest, AFileAtTheNameItsExtensionCompletesIsReplacedOnlyWhenTheUserSays)
{
    struct Row {
        const char* name;
        bool record;
        const char* typed;
        const char* file;  // what the dialog's answer names
        Format filter;
        std::optional<QMessageBox::StandardButton> answer;  // none: no question
        bool replaced;
    };
    const Row rows[] = {
        {"export exp over exp.png, kept", false, "exp", "exp.png", Format::Png, QMessageBox::No, false},
        {"export exp over exp.png, replaced", false, "exp", "exp.png", Format::Png, QMessageBox::Yes, true},
        {"export over a session, kept", false, "shown", "shown.sr", Format::Session, QMessageBox::No, false},
        {"record rec2 over rec2.csv, kept", true, "rec2", "rec2.csv", Format::Csv, QMessageBox::No, false},
        {"record rec2 over rec2.csv, replaced", true, "rec2", "rec2.csv", Format::Csv, QMessageBox::Yes, true},
        {"record run.png over run.png.csv, kept", true, "run.png", "run.png.csv", Format::Csv, QMessageBox::No,
         false},
        {"export new, nothing there: no question", false, "new", "new.png", Format::Png, std::nullopt, true},
    };
    start();
    tick(14);
    const std::string before = "what the user had\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.answer) std::ofstream(path(row.file), std::ios::binary | std::ios::trunc) << before;
        QTest::mouseClick(row.record ? recorder().button() : exporter().button(), Qt::LeftButton);
        QFileDialog* dialog = row.record ? recorder().dialog() : exporter().dialog();
        ASSERT_NE(dialog, nullptr);
        dialog->selectNameFilter(ScopeFiles::filterOf(row.filter));
        dialog->selectFile(qpath(row.typed));
        static_cast<QDialog*>(dialog)->accept();
        QCoreApplication::processEvents();
        auto* question = scope->findChild<QMessageBox*>(QStringLiteral("replaceQuestion"));
        if (row.answer) {
            ASSERT_NE(question, nullptr) << "no question before replacing " << row.file;
            EXPECT_TRUE(question->text().contains(QString::fromUtf8(row.file))) << question->text().toStdString();
            EXPECT_FALSE(recorder().recording()) << "nothing begins before the answer";
            QTest::mouseClick(question->button(*row.answer), Qt::LeftButton);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            EXPECT_EQ(question, nullptr);
        }
        if (recorder().recording()) {
            tick(13);
            recorder().stopRecording();
        }
        std::ifstream file(path(row.file), std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (row.replaced) {
            EXPECT_NE(now, before);
        } else {
            EXPECT_EQ(now, before) << "replaced unasked";
            const QLabel* said = row.record ? recorder().counter() : exporter().note();
            EXPECT_TRUE(said->text().contains(QStringLiteral("保持原样"))) << said->text().toStdString();
        }
        EXPECT_FALSE(std::filesystem::exists(path(row.file) + ".part"));
        std::filesystem::remove(path(row.file));
    }
}

// With nothing at the completed name when the user chose it, a file made there before
// the new one is whole is kept: the new one stays beside it as NAME.part.
TEST_F(FilesScopeTest, AFileMadeAtTheCompletedNameMeanwhileIsKept)
{
    start();
    tick(14);
    QTest::mouseClick(recorder().button(), Qt::LeftButton);
    ASSERT_NE(recorder().dialog(), nullptr);
    recorder().dialog()->selectFile(qpath("later"));
    static_cast<QDialog*>(recorder().dialog())->accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(scope->findChild<QMessageBox*>(QStringLiteral("replaceQuestion")), nullptr);
    ASSERT_TRUE(recorder().recording());
    tick(13);
    {
        std::ofstream(path("later.csv")) << "made meanwhile\n";
    }
    recorder().stopRecording();
    std::ifstream kept(path("later.csv"));
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "made meanwhile");
    EXPECT_EQ(readCsv(path("later.csv.part")).rows.size(), 13u * ScansPerBlock) << "the recording is kept too";
}

// A FIFO's writer waits for a reader: the window must not. A FIFO nobody reads is said
// at once, in every format, and stays the FIFO it was.
TEST_F(FilesScopeTest, AnExportToAFifoNobodyReadsIsRefusedAtOnce)
{
    start();
    tick(14);
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    for (const Format format : {Format::Png, Format::Csv, Format::Session}) {
        SCOPED_TRACE(ScopeFiles::extensionOf(format).toStdString());
        EXPECT_FALSE(exporter().exportTo(qpath("pipe"), format));
        EXPECT_TRUE(exporter().note()->text().contains(QStringLiteral("没有程序在读 FIFO pipe")))
            << exporter().note()->text().toStdString();
        struct stat status {};
        ASSERT_EQ(stat(path("pipe").c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        EXPECT_FALSE(std::filesystem::exists(path("pipe.part")));
    }
}

TEST_F(FilesScopeTest, EveryNewControlHasANameAndStaysInTheTabChain)
{
    for (QWidget* control : {static_cast<QWidget*>(exporter().button()), static_cast<QWidget*>(recorder().button())}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        EXPECT_EQ(control->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << control->objectName().toStdString();
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_EQ(exporter().button()->accessibleName(), QStringLiteral("导出"));
    EXPECT_EQ(recorder().button()->accessibleName(), QStringLiteral("录制"));
    EXPECT_FALSE(recorder().counter()->accessibleDescription().isEmpty());
    // Readable: the buttons show their whole text at any scale.
    for (QPushButton* button : {exporter().button(), recorder().button()}) {
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
            << button->objectName().toStdString();
    }
}

// Each key does one thing in the scope: two shortcuts on one key would each be ambiguous,
// and neither would fire.
TEST_F(FilesScopeTest, NoTwoOfTheScopesKeysAreTheSame)
{
    std::set<QString> keys;
    for (const QShortcut* shortcut : scope->findChildren<QShortcut*>()) {
        const QString key = shortcut->key().toString();
        EXPECT_TRUE(keys.insert(key).second) << "two shortcuts on " << key.toStdString();
    }
    EXPECT_TRUE(keys.count(QStringLiteral("E")) == 1 && keys.count(QStringLiteral("W")) == 1);
}

// ---- The picture both windows save ----

struct PictureRow {
    const char* name;
    bool drawn;                         // a picture, or an empty one no PNG can hold
    const char* path;                   // under the test's folder
    ExistingFile existing;
    std::optional<const char*> failure;  // what the sentence says, none when saved
};

void PrintTo(const PictureRow& row, std::ostream* out) { *out << row.name; }

const PictureRow pictureRows[] = {
    {"Saved", true, "screen.png", ExistingFile::Replace, std::nullopt},
    {"ReplacesAnOldFile", true, "old.png", ExistingFile::Replace, std::nullopt},
    {"AFolderThatIsNotThere", true, "no-such-folder/screen.png", ExistingFile::Replace, "no-such-folder/screen.png"},
    {"AFolderInThePlaceOfTheFile", true, "folder", ExistingFile::Replace, "folder"},
    {"AnOldFileKeptWhenAsked", true, "old.png", ExistingFile::Refuse, "old.png"},
    // Once reported as saved with nothing written.
    {"APictureNoPngCanHold", false, "empty.png", ExistingFile::Replace, "无法生成图像"},
};

class SavedPicture : public testing::TestWithParam<PictureRow> {};

TEST_P(SavedPicture, IsWholeOrSaysInOneSentenceWhyNot)
{
    const PictureRow& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string old = "what the user had";
    std::ofstream(folder.filePath(QStringLiteral("old.png")).toStdString()) << old;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    QImage picture;
    if (row.drawn) {
        picture = QImage(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
    }
    const QString path = folder.filePath(QString::fromUtf8(row.path));
    const auto failure = ScopeFiles::savePicture(picture, path, row.existing, [] { return false; });
    if (!row.failure) {
        ASSERT_FALSE(failure) << row.name << ": " << failure->toStdString();
        EXPECT_EQ(QImage(path).pixelColor(5, 5), QColor(Qt::darkCyan)) << row.name;
    } else {
        ASSERT_TRUE(failure) << row.name << ": a failure reported as success";
        EXPECT_TRUE(failure->contains(QString::fromUtf8(*row.failure))) << row.name << ": " << failure->toStdString();
        EXPECT_FALSE(failure->contains('\n')) << row.name;
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("empty.png")))) << row.name;
    }
    // What the user had stays, unless it was to be replaced; no NAME.part is left.
    std::ifstream kept(folder.filePath(QStringLiteral("old.png")).toStdString());
    const std::string had{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
    if (std::string(row.name) != "ReplacesAnOldFile") EXPECT_EQ(had, old) << row.name;
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
        EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << row.name << ": " << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SavedPicture, testing::ValuesIn(pictureRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
