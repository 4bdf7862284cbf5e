// Record in the scope on the simulated card, checked against the block numbers the card
// writes in channel 31: at the window's pace of a poll every 200 ms no block is lost and
// the file runs block after block; a poll late enough for the ring to overwrite blocks
// leaves a gap in the CSV's time, and NaN in a session, exactly as long as the blocks
// the card's numbers say are missing. The card runs on its manual clock, so what each
// tick finds is known.
#include "ScopeFileReading.h"
#include "e2e/UserSession.h"
#include "ui/FrmScope.h"
#include "ui/ScopeRecorder.h"

#include <QTemporaryDir>

#include <filesystem>

namespace {

using Program::ScansPerBlock;
using Program::ScansPerSecond;

class ScopeRecordingSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(user.open());
        scope = std::make_unique<FrmScope>(*user.window);
        // The card keeps the test's time, not the wall's: the window reads it so too.
        scope->recorder()->setClock([this] { return user.cardTime; });
        scope->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scope.get()));
        // Channels 1 and 32, the block number.
        for (const int channel : {1, 2, 3}) scope->toggle(channel)->setChecked(false);
        scope->toggle(Program::SequenceChannel)->setChecked(true);
        user.click("cmdStart");
        user.poll();
    }

    void TearDown() override { scope.reset(); }

    std::string path(const char* name) const { return folder.filePath(QString::fromUtf8(name)).toStdString(); }
    ScopeRecorder& recorder() const { return *scope->recorder(); }

    QTemporaryDir folder;
    UserSession user;
    std::unique_ptr<FrmScope> scope;  // goes before the window it follows
};

// The block number of each block of a CSV's rows, each block's 300 scans checked to
// carry one number.
std::vector<int> blockNumbersOf(const CsvFile& csv)
{
    std::vector<int> numbers;
    for (size_t row = 0; row < csv.rows.size(); ++row) {
        const int number = codeOfVolts(fieldValue(csv.rows[row].at(2)));
        if (row % ScansPerBlock == 0) {
            numbers.push_back(number);
        } else if (number != numbers.back()) {
            ADD_FAILURE() << "row " << row << " is of block " << number << " inside block " << numbers.back();
            break;
        }
    }
    return numbers;
}

TEST_F(ScopeRecordingSession, AtTheWindowsPaceNoBlockIsLost)
{
    ASSERT_TRUE(recorder().startRecording(QString::fromStdString(path("paced.csv")), ScopeFiles::Format::Csv));
    // 30 s of the card's time, a poll every 200 ms: 13 or 14 blocks each. The card's
    // clock is the test's, far faster than the wall's; the file's thread is given the
    // time it has between two real polls, until it has taken up what the last one gave.
    for (int poll = 0; poll < 150; ++poll) {
        user.poll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder().scansWaiting() == 0; }, 30000))
            << "poll " << poll << ": the file's thread took nothing up for 30 s";
    }
    EXPECT_EQ(recorder().blocksLost(), 0);
    EXPECT_EQ(recorder().blocksWritten(), 2000);
    recorder().stopRecording();

    const CsvFile csv = readCsv(path("paced.csv"));
    EXPECT_EQ(csv.header, "time (s),通道1 (V),通道32 (V)");
    ASSERT_EQ(csv.rows.size(), 2000u * ScansPerBlock);
    const std::vector<int> numbers = blockNumbersOf(csv);
    ASSERT_EQ(numbers.size(), 2000u);
    // The first poll took blocks 1 to 13; the recording has every block after them.
    for (size_t block = 0; block < numbers.size(); ++block) {
        ASSERT_EQ(numbers[block], 14 + static_cast<int>(block)) << "block " << block << " of the file";
    }
    for (size_t row = 0; row < csv.rows.size(); row += 997) {
        EXPECT_NEAR(fieldValue(csv.rows[row][0]), static_cast<double>(row) / ScansPerSecond, 1e-9) << "row " << row;
    }
    // Channel 1 is the card's sine, 4 V at 1 Hz: its last scan of block n is at the time
    // the card gives it.
    const size_t last = csv.rows.size() - 1;
    EXPECT_NEAR(fieldValue(csv.rows[last][1]), waveVolts(0, numbers.back()), 0.001);
}

// A poll 400 ms late, 600 ms after the one before, finds 40 blocks where the ring holds
// 20: the 20 oldest were overwritten before the window read them. The file keeps the
// time true across them.
TEST_F(ScopeRecordingSession, BlocksLostToALatePollKeepTheirTimeInCsvAndSession)
{
    for (const ScopeFiles::Format format : {ScopeFiles::Format::Csv, ScopeFiles::Format::Session}) {
        const bool csvFile = format == ScopeFiles::Format::Csv;
        const std::string name = path(csvFile ? "late.csv" : "late.sr");
        ASSERT_TRUE(recorder().startRecording(QString::fromStdString(name), format));
        for (int poll = 0; poll < 5; ++poll) user.poll();
        user.poll(600);
        for (int poll = 0; poll < 5; ++poll) user.poll();
        recorder().stopRecording();
        const int64_t lost = recorder().blocksLost();
        EXPECT_EQ(lost, 20) << "600 ms is 40 blocks";
        EXPECT_TRUE(recorder().counter()->text().contains(QStringLiteral("丢失 20 块")));

        // Block numbers and times, scan by scan, from the file.
        std::vector<int> numbers;     // per scan; -1 for a lost one
        std::vector<double> seconds;  // CSV only
        if (csvFile) {
            for (const auto& row : readCsv(name).rows) {
                numbers.push_back(codeOfVolts(fieldValue(row.at(2))));
                seconds.push_back(fieldValue(row.at(0)));
            }
        } else {
            const SessionFile session = readSession(name, 2);
            for (const float volts : session.channels[1]) numbers.push_back(std::isnan(volts) ? -1 : codeOfVolts(volts));
        }
        ASSERT_FALSE(numbers.empty());
        const int first = numbers.front();
        // Where the time says a scan is, the card's number agrees: block first + scan / 300.
        for (size_t scan = 0; scan < numbers.size(); ++scan) {
            const int64_t place = csvFile ? std::llround(seconds[scan] * ScansPerSecond) : static_cast<int64_t>(scan);
            if (numbers[scan] == -1) continue;
            ASSERT_EQ(numbers[scan], first + static_cast<int>(place / ScansPerBlock)) << "scan " << scan;
        }
        const auto held = static_cast<size_t>(recorder().blocksWritten() * ScansPerBlock);
        if (csvFile) {
            EXPECT_EQ(numbers.size(), held);
        } else {
            EXPECT_EQ(numbers.size(), held + lost * ScansPerBlock) << "a NaN for every lost scan";
            EXPECT_EQ(std::count(numbers.begin(), numbers.end(), -1), lost * ScansPerBlock);
        }
    }
}

// A window held for seconds (a stopped process, an export of a long span) takes no
// block, and the card's queue of 256 drops its oldest ones: the window can't ask the card
// how many, but the time since the last poll says so, and the file keeps the time of
// every later block: where the CSV's time or the session's place says a scan is, the
// card's number agrees, or says one block later (the time tells where the card was in
// its block only so far), never earlier; the blocks lost are every one the file lacks.
TEST_F(ScopeRecordingSession, BlocksTheCardDroppedWhileTheWindowWasHeldKeepTheirTime)
{
    struct Row {
        const char* name;
        ScopeFiles::Format format;
        int32_t heldMilliseconds;
    };
    const Row rows[] = {
        {"an 8 s stall, CSV", ScopeFiles::Format::Csv, 8000},
        {"an export that held the window 6.8 s, session", ScopeFiles::Format::Session, 6800},
        {"a 3 s stall the card's queue covers, CSV", ScopeFiles::Format::Csv, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool csvFile = row.format == ScopeFiles::Format::Csv;
        const std::string name = path(csvFile ? "held.csv" : "held.sr");
        std::filesystem::remove(name);
        ASSERT_TRUE(recorder().startRecording(QString::fromStdString(name), row.format));
        for (int poll = 0; poll < 5; ++poll) user.poll();
        const auto droppedBefore = user.droppedBlocks();
        user.poll(row.heldMilliseconds);
        const auto dropped = static_cast<int64_t>(user.droppedBlocks() - droppedBefore);
        EXPECT_EQ(dropped > 0, row.heldMilliseconds > 4000) << "the card's queue holds 3.84 s";
        for (int poll = 0; poll < 5; ++poll) user.poll();
        recorder().stopRecording();

        std::vector<int> numbers;  // per scan; -1 for a lost one
        std::vector<int64_t> places;
        if (csvFile) {
            for (const auto& fields : readCsv(name).rows) {
                numbers.push_back(codeOfVolts(fieldValue(fields.at(2))));
                places.push_back(std::llround(fieldValue(fields.at(0)) * ScansPerSecond));
            }
        } else {
            const SessionFile session = readSession(name, 2);
            for (const float volts : session.channels[1]) {
                numbers.push_back(std::isnan(volts) ? -1 : codeOfVolts(volts));
                places.push_back(static_cast<int64_t>(places.size()));
            }
        }
        ASSERT_FALSE(numbers.empty());
        const int first = numbers.front();
        int early = 0;  // blocks
        for (size_t scan = 0; scan < numbers.size(); ++scan) {
            if (numbers[scan] == -1) continue;
            early = numbers[scan] - first - static_cast<int>(places[scan] / ScansPerBlock);
            ASSERT_TRUE(early == 0 || early == 1) << "scan " << scan << " of block " << numbers[scan]
                                                  << " is " << early << " blocks early";
        }
        const int made = numbers.back() - first + 1;
        EXPECT_EQ(recorder().blocksWritten() + recorder().blocksLost() + early, made) << "every block the card made";
        EXPECT_GE(recorder().blocksLost(), dropped);
        EXPECT_TRUE(recorder().counter()->text().contains(QStringLiteral("丢失 %1 块").arg(recorder().blocksLost())));
    }
}

}  // namespace
