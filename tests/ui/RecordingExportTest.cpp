// The recording window's Export, offscreen: its button and its key open the save dialog,
// and the file chosen holds what the screen shows (the picture, or the shown span of the
// shown channels); a file at the name is asked about first and kept when the user says so;
// a path that cannot be written is said in the status line.
#include "recording/OpenedRecording.h"
#include "simcard/ReplayFiles.h"
#include "ui/FrmRecording.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using Format = ScopeFiles::Format;

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three channels of 100 000 scans, triggered: time 0 at scan 20 000. Numbers with "."
// whatever the locale the window's tests run in.
std::string triggeredCsv()
{
    std::string text = "time (s),CH0 (V),CH1 (V),CH2 (V)\n";
    char number[48];
    for (int s = 0; s < 100000; ++s) {
        text.append(number, std::to_chars(number, number + sizeof number, (s - 20000) / 20000.0,
                                          std::chars_format::fixed, 6).ptr);
        for (int c = 0; c < 3; ++c) {
            text += ',';
            text.append(number, std::to_chars(number, number + sizeof number,
                                              std::sin(s * 1e-3 * (c + 1)), std::chars_format::general, 7).ptr);
        }
        text += '\n';
    }
    return text;
}

struct ExportRow {
    const char* name;
    bool byKey;          // E rather than the button
    Format filter;       // chosen in the dialog
    const char* typed;   // the name typed
    const char* file;    // the file it names
    std::optional<QMessageBox::StandardButton> answer;  // a file is there and this is said
    bool written;
};

void PrintTo(const ExportRow& row, std::ostream* out) { *out << row.name; }

const ExportRow exportRows[] = {
    {"CsvByTheButton", false, Format::Csv, "span", "span.csv", std::nullopt, true},
    {"SessionByTheKey", true, Format::Session, "span", "span.sr", std::nullopt, true},
    {"PictureByTheButton", false, Format::Png, "screen", "screen.png", std::nullopt, true},
    {"AnExistingFileReplacedWhenTheUserSaysSo", false, Format::Csv, "old", "old.csv", QMessageBox::Yes, true},
    {"AnExistingFileKeptWhenTheUserSaysNo", true, Format::Session, "old", "old.sr", QMessageBox::No, false},
};

class RecordingWindowExport : public ::testing::TestWithParam<ExportRow> {};

TEST_P(RecordingWindowExport, WritesWhatTheScreenShowsToTheFileChosen)
{
    const ExportRow& row = GetParam();
    ScratchFolder folder;
    const std::string source = writeText(folder.file("run.csv"), triggeredCsv());
    const std::string target = folder.file(row.file);
    const std::string before = "what the user had\n";
    if (row.answer) writeText(target, before);

    FrmRecording window;
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(window.open(QString::fromStdString(source)));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.passing(); }, 120'000)) << "the pass did not end";
    window.setSpanStep(4);
    window.pan(15000);
    window.setChannelShown(1, false);
    const uint64_t first = window.view()->firstScan();
    const uint64_t scans = window.view()->viewScans();

    if (row.byKey) {
        QTest::keyClick(&window, Qt::Key_E);
    } else {
        QTest::mouseClick(window.exportButton(), Qt::LeftButton);
    }
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("exportDialog"));
    ASSERT_NE(dialog, nullptr) << "no save dialog";
    EXPECT_EQ(dialog->nameFilters().size(), 3);
    dialog->selectNameFilter(ScopeFiles::filterOf(row.filter));
    dialog->selectFile(QString::fromStdString(folder.file(row.typed)));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own is protected
    QCoreApplication::processEvents();
    auto* question = window.findChild<QMessageBox*>(QStringLiteral("replaceQuestion"));
    if (row.answer) {
        ASSERT_NE(question, nullptr) << "no question before replacing " << row.file;
        EXPECT_EQ(contentsOf(target), before) << "nothing is written before the answer";
        QTest::mouseClick(question->button(*row.answer), Qt::LeftButton);
        QCoreApplication::processEvents();
    } else {
        EXPECT_EQ(question, nullptr);
    }
    const std::string said = window.statusLine()->text().toStdString();
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    EXPECT_EQ(contentsOf(source), triggeredCsv()) << "the opened file is never written";
    if (!row.written) {
        EXPECT_EQ(contentsOf(target), before);
        EXPECT_NE(said.find("保持原样"), std::string::npos) << said;
        return;
    }
    ASSERT_NE(said.find(row.file), std::string::npos) << said;
    if (row.filter == Format::Png) {
        EXPECT_EQ(contentsOf(target).substr(0, 8), "\x89PNG\r\n\x1a\n");
        return;
    }
    // The shown channels over the shown span, in the file's time when a CSV holds it.
    OpenedRecording copy(target);
    OpenedRecording opened(source);
    ASSERT_EQ(copy.scans(), scans);
    ASSERT_EQ(copy.info().channelNames, (std::vector<std::string>{"CH0", "CH2"}));
    if (row.filter == Format::Csv) {
        EXPECT_NEAR(copy.info().firstSeconds, opened.secondsOf(first), 1e-9);
    }
    std::vector<float> got;
    std::vector<float> expected;
    copy.scanValues(0, scans, got);
    opened.scanValues(first, scans, expected);
    for (uint64_t s = 0; s < scans; ++s) {
        ASSERT_EQ(got[2 * s], expected[3 * s]) << "scan " << first + s;
        ASSERT_EQ(got[2 * s + 1], expected[3 * s + 2]) << "scan " << first + s;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingWindowExport, ::testing::ValuesIn(exportRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingWindowExportFaults, APathThatCannotBeWrittenIsOneSentenceInTheStatusLine)
{
    ScratchFolder folder;
    const std::string source = writeText(folder.file("run.csv"), triggeredCsv());
    FrmRecording window;
    window.show();
    ASSERT_TRUE(window.open(QString::fromStdString(source)));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.passing(); }, 120'000)) << "the pass did not end";
    for (const Format format : {Format::Csv, Format::Session, Format::Png}) {
        const std::string bad = folder.file("no-such-folder/span" + ScopeFiles::extensionOf(format).toStdString());
        EXPECT_FALSE(window.exportTo(QString::fromStdString(bad), format));
        const QString said = window.statusLine()->text();
        EXPECT_TRUE(said.contains(QString::fromStdString(bad))) << said.toStdString();
        EXPECT_FALSE(said.contains('\n')) << said.toStdString();
        EXPECT_TRUE(window.statusLine()->styleSheet().contains(QStringLiteral("color"))) << "said as an error";
    }
    // A FIFO nobody reads is said at once, not waited on with the window.
    const std::string fifo = folder.file("nobody-reads");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(window.exportTo(QString::fromStdString(fifo), Format::Csv));
    EXPECT_TRUE(window.statusLine()->text().contains(QStringLiteral("FIFO"))) << window.statusLine()->text().toStdString();
    // The window goes on: the next export to a good path is written.
    EXPECT_TRUE(window.exportTo(QString::fromStdString(folder.file("good.csv")), Format::Csv));
    EXPECT_EQ(OpenedRecording(folder.file("good.csv")).scans(), window.view()->viewScans());
}

}  // namespace
