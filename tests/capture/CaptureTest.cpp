// The recorder's parts on their own: its command line, both file writers, and the
// capture loop on the fake card (refusals, lost blocks, overruns, limits, interrupts).
#include "capture/CaptureColumns.h"
#include "capture/CaptureOptions.h"
#include "capture/CsvWriter.h"
#include "capture/OutputFile.h"
#include "capture/Recorder.h"
#include "capture/Recording.h"
#include "capture/SessionRepair.h"
#include "capture/SessionWriter.h"
#include "capture/ZipStream.h"
#include "support/FakeCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace {

// ---- the command line -------------------------------------------------------------

CommandLine parse(std::vector<const char*> arguments)
{
    return parseCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

TEST(CommandLineTest, OptionsAreReadInEveryForm)
{
    const CommandLine line = parse({"-o", "run.csv", "--blocks=40", "-C", "0-3,31", "--rate",
                                    "250000", "--codes", "-q", "--window-names"});
    ASSERT_EQ(line.action, CommandLineAction::Capture) << line.error;
    EXPECT_EQ(line.options.output, "run.csv");
    EXPECT_EQ(captureFormat(line.options), CaptureFormat::Csv);
    EXPECT_EQ(line.options.blocks, 40);
    EXPECT_EQ(line.options.channels, (std::vector<int32_t>{0, 1, 2, 3, 31}));
    EXPECT_EQ(line.options.scanRate, 250000);
    EXPECT_TRUE(line.options.codes);
    EXPECT_TRUE(line.options.quiet);
    EXPECT_TRUE(line.options.windowNames);
}

TEST(CommandLineTest, DefaultsAreAllChannelsAtTheWindowsRate)
{
    const CommandLine line = parse({"-orun.csv"});
    ASSERT_EQ(line.action, CommandLineAction::Capture) << line.error;
    EXPECT_EQ(line.options.channels.size(), 32u);
    EXPECT_EQ(line.options.scanRate, 20000);
    EXPECT_FALSE(line.options.blocks || line.options.seconds);
    EXPECT_EQ(captureFormat(line.options), CaptureFormat::Csv);
}

TEST(CommandLineTest, StandardOutputIsCsvAndFormatOverridesTheExtension)
{
    EXPECT_EQ(captureFormat(parse({"-o", "-"}).options), CaptureFormat::Csv);
    EXPECT_EQ(captureFormat(parse({"-o", "log.txt", "--format", "sr"}).options),
              CaptureFormat::Session);
    EXPECT_EQ(captureFormat(parse({"-O", "csv", "-o", "run.sr"}).options), CaptureFormat::Csv);
}

TEST(CommandLineTest, HelpAndVersionWinOverWhatFollows)
{
    EXPECT_EQ(parse({"--help", "--nonsense"}).action, CommandLineAction::ShowHelp);
    EXPECT_EQ(parse({"-V"}).action, CommandLineAction::ShowVersion);
    EXPECT_EQ(parse({"-o", "x.csv", "-h"}).action, CommandLineAction::ShowHelp);
}

struct UsageCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* named;  // what the one line must name
};

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, OneLineNamesTheOption)
{
    const CommandLine line = parse(GetParam().arguments);
    ASSERT_EQ(line.action, CommandLineAction::UsageError);
    EXPECT_NE(line.error.find(GetParam().named), std::string::npos) << line.error;
    EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{"NoOutput", {"--blocks", "3"}, "-o FILE"},
        UsageCase{"UnknownLong", {"--sample", "3", "-o", "x.csv"}, "--sample"},
        UsageCase{"UnknownShort", {"-x"}, "-x"},
        UsageCase{"MissingArgument", {"-o", "x.csv", "--blocks"}, "--blocks"},
        UsageCase{"ZeroBlocks", {"-o", "x.csv", "--blocks", "0"}, "--blocks"},
        UsageCase{"TrailingText", {"-o", "x.csv", "--blocks", "3x"}, "--blocks"},
        UsageCase{"NegativeSeconds", {"-o", "x.csv", "--seconds", "-1"}, "--seconds"},
        UsageCase{"InfiniteSeconds", {"-o", "x.csv", "--seconds", "inf"}, "--seconds"},
        UsageCase{"BothLimits", {"-o", "x.csv", "--blocks", "3", "--seconds", "1"}, "--seconds"},
        UsageCase{"RateZero", {"-o", "x.csv", "--rate", "0"}, "--rate"},
        UsageCase{"RateTooBig", {"-o", "x.csv", "--rate", "3000000000"}, "--rate"},
        UsageCase{"ChannelPast31", {"-o", "x.csv", "-C", "0-32"}, "--channels"},
        UsageCase{"ChannelTwice", {"-o", "x.csv", "--channels", "1,0-3"}, "--channels"},
        UsageCase{"ChannelEmptyItem", {"-o", "x.csv", "--channels", "1,,2"}, "--channels"},
        UsageCase{"BadFormat", {"-o", "x.csv", "--format", "vcd"}, "--format"},
        UsageCase{"UnknownExtension", {"-o", "x.dat"}, "--format"},
        UsageCase{"FlagWithValue", {"-o", "x.csv", "--codes=yes"}, "--codes"},
        UsageCase{"StrayArgument", {"-o", "x.csv", "more.csv"}, "more.csv"},
        // Sessions carry volts: codes there would be read as kilovolts.
        UsageCase{"CodesIntoASession", {"-o", "x.sr", "--codes"}, "sessions carry volts"},
        UsageCase{"CodesIntoASessionOnStdout", {"-o", "-", "-O", "sr", "--codes"}, "--codes"},
        // Limits whose scans overflow a 64-bit count once wrote nothing and succeeded.
        UsageCase{"BlocksPastA64BitScanCount", {"-o", "x.csv", "--blocks", "9223372036854775807"},
                  "--blocks 9223372036854775807"},
        UsageCase{"BlocksJustPast", {"-o", "x.csv", "--blocks", "30744573456182587"}, "--blocks"},
        UsageCase{"SecondsPastA64BitScanCount", {"-o", "x.csv", "--seconds", "1e15"}, "--seconds"},
        UsageCase{"SecondsNotANumber", {"-o", "x.csv", "--seconds", "nan"}, "--seconds"},
        UsageCase{"SecondsBelowOneScan", {"-o", "x.csv", "--seconds", "0.00001"}, "not a single scan"},
        UsageCase{"RepairWithOtherOptions", {"--repair", "x.sr", "-q"}, "--repair"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandLineTest, TheLargestLimitsThatFitAreTaken)
{
    const CommandLine blocks = parse({"-o", "x.csv", "--blocks", "30744573456182586"});
    ASSERT_EQ(blocks.action, CommandLineAction::Capture) << blocks.error;
    RecordSettings settings;
    settings.blocks = blocks.options.blocks;
    EXPECT_EQ(scanLimit(settings, 300), 30744573456182586LL * 300);
    // The documented bound of --pre-trigger is taken; one past it is not.
    const CommandLine bound =
        parse({"-o", "x.csv", "--trigger", "1:rising:0.5", "--pre-trigger", "2000000"});
    ASSERT_EQ(bound.action, CommandLineAction::Capture) << bound.error;
    EXPECT_EQ(bound.options.preTrigger, MostPreTriggerScans);
    EXPECT_EQ(MostPreTriggerScans, 2000000);
    EXPECT_EQ(parse({"-o", "x.csv", "--trigger", "1:rising:0.5", "--pre-trigger", "2000001"}).action,
              CommandLineAction::UsageError);
}

TEST(CommandLineTest, AnExistingFileIsReplacedOnlyWithOverwriteAndNamesMayBeStrftimeFormats)
{
    const CommandLine plain = parse({"-o", "run.sr"});
    EXPECT_FALSE(plain.options.overwrite);
    EXPECT_FALSE(plain.options.strftime);
    const CommandLine asked = parse({"-o", "run-%Y%m%d-%H%M%S.sr", "--overwrite", "--strftime"});
    ASSERT_EQ(asked.action, CommandLineAction::Capture) << asked.error;
    EXPECT_TRUE(asked.options.overwrite);
    EXPECT_TRUE(asked.options.strftime);
    EXPECT_EQ(captureFormat(asked.options), CaptureFormat::Session);
}

TEST(CommandLineTest, RepairTakesOneFileAlone)
{
    const CommandLine line = parse({"--repair", "run.sr.part"});
    ASSERT_EQ(line.action, CommandLineAction::Repair) << line.error;
    EXPECT_EQ(line.repairPath, "run.sr.part");
}

struct SecondsCase {
    double seconds;
    int32_t rate;
    int64_t scans;
};

TEST(ScanLimitTest, SecondsAreRoundedToTheNearestScan)
{
    // 0.57 x 20000 is 11399.999999999998 in binary: rounded, not cut, it is 11 400.
    for (const SecondsCase& c : {SecondsCase{0.57, 20000, 11400}, SecondsCase{0.0225, 20000, 450},
                                 SecondsCase{1e-5, 250000, 3}, SecondsCase{2.00001, 50000, 100001}}) {
        RecordSettings settings;
        settings.seconds = c.seconds;
        settings.scansPerSecond = c.rate;
        EXPECT_EQ(scanLimit(settings, 300), c.scans) << c.seconds << " s at " << c.rate;
    }
}

TEST(ChannelListTest, RangesAndSinglesKeepTheirOrder)
{
    EXPECT_EQ(parseChannelList("31,0-2"), (std::vector<int32_t>{31, 0, 1, 2}));
    EXPECT_EQ(parseChannelList("5"), (std::vector<int32_t>{5}));
    EXPECT_EQ(parseChannelList("3-1"), std::nullopt);
    EXPECT_EQ(parseChannelList(""), std::nullopt);
    EXPECT_EQ(parseChannelList("-1"), std::nullopt);
}

// ---- the writers ------------------------------------------------------------------

// The scale identification gives a 16-bit card.
DllDef::WindowState sixteenBitScale()
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 10.0f;
    return scale;
}

// A block of `scans` scans of 32 channels; channel c of scan s holds word(s, c).
struct TestBlock {
    std::vector<int16_t> words;
    BlockView view() const
    {
        return {words.data(), 32, static_cast<int32_t>(words.size() / 32)};
    }
};

template <typename Word>
TestBlock makeBlock(int32_t scans, Word word)
{
    TestBlock block;
    for (int32_t s = 0; s < scans; ++s) {
        for (int32_t c = 0; c < 32; ++c) block.words.push_back(static_cast<int16_t>(word(s, c)));
    }
    return block;
}

class TemporaryFile {
public:
    TemporaryFile()
    {
        char name[] = "/tmp/qal4410-capture-test-XXXXXX";
        const int fd = mkstemp(name);
        ::close(fd);
        path = name;
    }
    ~TemporaryFile()
    {
        std::remove(path.c_str());
        std::remove((path + ".part").c_str());
    }
    std::string contents() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string path;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::string csvOf(const std::vector<int32_t>& channels, const DllDef::WindowState& scale,
                  bool codes, const std::vector<TestBlock>& blocks, int32_t rate = 20000)
{
    TemporaryFile file;
    {
        OutputFile output(file.path);
        CsvWriter writer(output, captureColumns(channels, false, codes), codeValues(scale, codes), rate);
        for (const auto& block : blocks) writer.write(block.view());
        writer.finish();
        output.finish();
    }
    return file.contents();
}

TEST(CsvWriterTest, HeaderThenOneLinePerScanWithTimeAndVolts)
{
    // Codes 16384 and 49152 are -2.5 V and 2.5 V; 32768 is 0 V.
    const auto block = makeBlock(3, [](int32_t s, int32_t c) {
        return c == 0 ? 16384 + s * 16384 : -16384;  // scan 2 of channel 0: code 49152
    });
    const auto text = csvOf({0, 5}, sixteenBitScale(), false, {block, block}, 250000);
    const auto rows = lines(text);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "time (s),CH0 (V),CH5 (V)");
    EXPECT_EQ(rows[1], "0,-2.5,2.5");
    EXPECT_EQ(rows[2], "0.000004,0,2.5");
    EXPECT_EQ(rows[3], "0.000008,2.5,2.5");
    EXPECT_EQ(rows[4], "0.000012,-2.5,2.5");  // time runs on across blocks
    EXPECT_EQ(text.back(), '\n');
}

TEST(CsvWriterTest, EveryVoltageReadsBackAsTheSameSinglePrecisionValue)
{
    // The text of all 65536 codes, parsed again, is the float codeToVolts gave.
    const auto scale = sixteenBitScale();
    const std::vector<float> volts = codeValues(scale, false);
    const auto block = makeBlock(2048, [](int32_t s, int32_t c) { return s * 32 + c; });
    std::vector<int32_t> all(32);
    for (int32_t c = 0; c < 32; ++c) all[c] = c;
    const auto text = lines(csvOf(all, scale, false, {block}));
    ASSERT_EQ(text.size(), 2049u);
    for (size_t row = 1; row < text.size(); ++row) {
        std::istringstream fields(text[row]);
        std::string field;
        std::getline(fields, field, ',');  // time
        for (int32_t c = 0; c < 32; ++c) {
            std::getline(fields, field, ',');
            const auto code = static_cast<uint16_t>((row - 1) * 32 + c);
            ASSERT_EQ(std::strtof(field.c_str(), nullptr), volts[code]) << "code " << code;
            ASSERT_EQ(field.find_first_of("eE"), std::string::npos) << field;
        }
    }
}

// A locale whose decimal point is a comma, as German or French users have.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(CsvWriterTest, DecimalPointIsAPointWhateverTheLocale)
{
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const auto rows = lines(csvOf({0}, sixteenBitScale(), false, {makeBlock(2, [](int32_t, int32_t) {
                                                                return 34816;  // 0.3125 V
                                                            })}));
    std::locale::global(before);
    EXPECT_EQ(rows[1], "0,0.3125");
    EXPECT_EQ(rows[2], "0.00005,0.3125");
}

TEST(CsvWriterTest, CodesAreWrittenAsUnsignedCodes)
{
    const auto block = makeBlock(1, [](int32_t, int32_t c) { return c == 0 ? -1 : 17; });
    const auto rows = lines(csvOf({0, 1}, sixteenBitScale(), true, {block}));
    EXPECT_EQ(rows[1], "0,65535,17");
}

TEST(CsvWriterTest, UnknownScaleLeavesTheVoltageFieldsEmptyButCodesStillWork)
{
    const DllDef::WindowState unknown;  // CodeSpan 0: a resolution other than 12 or 16
    const auto block = makeBlock(1, [](int32_t, int32_t) { return 1000; });
    EXPECT_EQ(lines(csvOf({0, 1, 2}, unknown, false, {block}))[1], "0,,,");
    EXPECT_EQ(lines(csvOf({0, 1, 2}, unknown, true, {block}))[1], "0,1000,1000,1000");
}

// The CSV a line-by-line writer makes: each field formatted on its own, as text
// appended to text. The writer must give the same bytes, however it builds them.
struct CsvStep {
    int32_t scans = 0;  // a block of this many scans of random codes, or
    int64_t lost = 0;   // this many scans lost before the next block
};

std::string plainCsv(const CaptureColumns& columns, const std::vector<float>& values, int32_t rate,
                     int64_t firstScan, const std::vector<CsvStep>& steps,
                     const std::vector<TestBlock>& blocks)
{
    std::string text = CsvWriter::header(columns) + "\n";
    char field[64];
    int64_t scan = firstScan;
    size_t nextBlock = 0;
    for (const CsvStep& step : steps) {
        scan += step.lost;
        if (step.scans == 0) continue;
        const TestBlock& block = blocks[nextBlock++];
        for (int32_t s = 0; s < step.scans; ++s, ++scan) {
            const double seconds = static_cast<double>(scan) / rate;
            text.append(field, std::to_chars(field, field + sizeof field, seconds,
                                             std::chars_format::fixed).ptr);
            for (const int32_t channel : columns.channels) {
                text += ',';
                const float value = values[codeOf(block.words[size_t(s) * 32 + channel])];
                if (std::isnan(value)) continue;
                auto result = std::to_chars(field, field + 15, value, std::chars_format::fixed);
                if (result.ec != std::errc()) result = std::to_chars(field, field + 15, value);
                text.append(field, result.ptr);
            }
            text += '\n';
        }
    }
    return text;
}

// A scale far wider than the card's, so that some values need an exponent to fit.
DllDef::WindowState hugeScale()
{
    DllDef::WindowState scale;
    scale.CodeSpan = 65536;
    scale.CodeOffset = 32768;
    scale.VoltSpan = 3e17f;
    return scale;
}

DllDef::WindowState twelveBitScale()
{
    DllDef::WindowState scale;
    scale.CodeSpan = 4096;
    scale.CodeOffset = 2048;
    scale.VoltSpan = 10.0f;
    return scale;
}

struct CsvBytesCase {
    const char* name;
    std::vector<int32_t> channels;
    DllDef::WindowState scale;
    bool codes;
    int32_t rate;
    int64_t firstScan;
    std::vector<CsvStep> steps;
};

void PrintTo(const CsvBytesCase& row, std::ostream* out) { *out << row.name; }

std::vector<int32_t> allChannels()
{
    std::vector<int32_t> channels(32);
    for (int32_t c = 0; c < 32; ++c) channels[c] = c;
    return channels;
}

class CsvBytesTest : public ::testing::TestWithParam<CsvBytesCase> {};

// Random codes over the whole 16-bit range, so every length of text comes up; blocks
// enough for several of the writer's pieces to the file.
TEST_P(CsvBytesTest, TheFileIsByteForByteTheLineByLineText)
{
    const CsvBytesCase& row = GetParam();
    std::mt19937 random(4410);
    std::uniform_int_distribution<int32_t> anyCode(0, 65535);
    std::vector<TestBlock> blocks;
    for (const CsvStep& step : row.steps) {
        if (step.scans > 0) blocks.push_back(makeBlock(step.scans, [&](int32_t, int32_t) { return anyCode(random); }));
    }
    const CaptureColumns columns = captureColumns(row.channels, false, row.codes);
    const std::vector<float> values = codeValues(row.scale, row.codes);
    TemporaryFile file;
    {
        OutputFile output(file.path);
        CsvWriter writer(output, columns, values, row.rate, row.firstScan);
        size_t nextBlock = 0;
        for (const CsvStep& step : row.steps) {
            if (step.lost > 0) writer.lose(step.lost);
            if (step.scans > 0) writer.write(blocks[nextBlock++].view());
        }
        writer.finish();
        output.finish();
    }
    const std::string expected = plainCsv(columns, values, row.rate, row.firstScan, row.steps, blocks);
    const std::string written = file.contents();
    ASSERT_EQ(written.size(), expected.size());
    const auto differ = std::mismatch(written.begin(), written.end(), expected.begin());
    EXPECT_TRUE(differ.first == written.end())
        << "first difference at byte " << (differ.first - written.begin()) << ", line "
        << std::count(written.begin(), differ.first, '\n') + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CsvBytesTest,
    ::testing::Values(
        CsvBytesCase{"AllChannelsInVoltsAtTheTopRate", allChannels(), sixteenBitScale(), false, 250000, 0,
                     {{300}, {300}, {300}, {300}, {300}, {300}, {300}, {300}, {300}, {300}}},
        CsvBytesCase{"AllChannelsAsCodes", allChannels(), sixteenBitScale(), true, 250000, 0,
                     {{300}, {300}, {300}, {300}, {300}, {300}, {300}, {300}, {300}, {300}}},
        CsvBytesCase{"TwelveBitVolts", {0, 1, 2, 3}, twelveBitScale(), false, 20000, 0, {{2000}, {2000}}},
        CsvBytesCase{"UnknownScaleEmptyFields", {0, 31}, DllDef::WindowState{}, false, 20000, 0, {{300}}},
        CsvBytesCase{"UnknownScaleCodes", {5}, DllDef::WindowState{}, true, 20000, 0, {{300}}},
        CsvBytesCase{"ValuesWithAnExponent", allChannels(), hugeScale(), false, 20000, 0, {{300}, {300}}},
        CsvBytesCase{"ChannelsOutOfOrderAndTwice", {31, 0, 17, 0}, sixteenBitScale(), false, 20000, 0,
                     {{300}, {300}}},
        CsvBytesCase{"LostScansAndALateFirstScan", {0, 1, 30, 31}, sixteenBitScale(), false, 7919,
                     123456789, {{300}, {0, 600}, {1}, {0, 5}, {299}}},
        CsvBytesCase{"OneScanBlocks", allChannels(), sixteenBitScale(), false, 1, 86399,
                     {{1}, {1}, {1}}},
        CsvBytesCase{"OneLongBlock", allChannels(), sixteenBitScale(), false, 250000, 0, {{20000}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CsvWriterTest, WindowNamesCountFromOne)
{
    const auto columns = captureColumns({0, 31}, true);
    EXPECT_EQ(columns.names, (std::vector<std::string>{"通道1", "通道32"}));
}

TEST(CsvWriterTest, AFullDiskIsAWriteErrorNamingTheFile)
{
    OutputFile output("/dev/full");
    CsvWriter writer(output, captureColumns({0}, false), codeValues(sixteenBitScale(), false), 20000);
    try {
        writer.write(makeBlock(300, [](int32_t, int32_t) { return 0; }).view());
        writer.finish();
        FAIL() << "no error from /dev/full";
    } catch (const WriteError& error) {
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No space left"), std::string::npos) << error.what();
    }
}

TEST(OutputFileTest, AnUnwritablePathIsNamedWithTheReason)
{
    try {
        OutputFile output("/nonexistent-folder/run.csv");
        FAIL() << "created a file in a missing folder";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(),
                     "cannot create /nonexistent-folder/run.csv.part: No such file or directory");
    }
}

// The entries of a stored ZIP archive, read from its local headers, each checked
// against its CRC.
std::vector<std::pair<std::string, std::string>> zipEntries(const std::string& archive)
{
    const auto get16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(archive[at]) |
                                     static_cast<uint8_t>(archive[at + 1]) << 8);
    };
    const auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
    std::vector<std::pair<std::string, std::string>> entries;
    size_t at = 0;
    while (get32(at) == 0x04034b50) {
        EXPECT_EQ(get16(at + 8), 0u) << "stored";
        const uint32_t crc = get32(at + 14);
        const uint32_t size = get32(at + 18);
        const uint32_t nameLength = get16(at + 26);
        const uint32_t extraLength = get16(at + 28);
        std::string name = archive.substr(at + 30, nameLength);
        std::string data = archive.substr(at + 30 + nameLength + extraLength, size);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(data.data()), size), crc) << name;
        entries.emplace_back(std::move(name), std::move(data));
        at += 30 + nameLength + extraLength + size;
    }
    EXPECT_EQ(get32(at), 0x02014b50u) << "the central directory follows the entries";
    EXPECT_EQ(archive.substr(archive.size() - 22, 4), std::string("PK\x05\x06", 4));
    return entries;
}

std::vector<float> floatsOf(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

TEST(SessionWriterTest, VersionMetadataThenEachChannelInChunksOfFloats)
{
    const int32_t scans = SessionWriter::ChunkSamples + 300;  // a whole chunk and a bit
    const auto block = makeBlock(scans, [](int32_t s, int32_t c) { return c == 2 ? s : -s; });
    const auto scale = sixteenBitScale();
    const auto volts = codeValues(scale, false);
    TemporaryFile file;
    {
        OutputFile output(file.path);
        SessionWriter writer(output, captureColumns({2, 7}, false), volts, 250000);
        writer.write(block.view());
        writer.finish();
        output.finish();
    }
    const auto entries = zipEntries(file.contents());
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"version", "2"}));
    EXPECT_EQ(entries[1].first, "metadata");
    EXPECT_EQ(entries[1].second,
              "[device 1]\nsamplerate=250000 Hz\ntotal analog=2\nanalog1=CH2\nanalog2=CH7\n");
    const std::vector<std::string> names{"analog-1-1-1", "analog-1-2-1", "analog-1-1-2",
                                         "analog-1-2-2"};
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[2 + i].first, names[i]);

    // Channel 2 (the first column) across both of its chunks, sample by sample.
    std::vector<float> first = floatsOf(entries[2].second);
    const std::vector<float> rest = floatsOf(entries[4].second);
    ASSERT_EQ(first.size(), size_t(SessionWriter::ChunkSamples));
    ASSERT_EQ(rest.size(), 300u);
    first.insert(first.end(), rest.begin(), rest.end());
    for (int32_t s = 0; s < scans; ++s) {
        ASSERT_EQ(first[s], volts[codeOf(static_cast<int16_t>(s))]) << "scan " << s;
    }
    EXPECT_EQ(floatsOf(entries[3].second)[5], volts[codeOf(-5)]);
}

struct SessionSamplesCase {
    const char* name;
    std::vector<int32_t> channels;
    std::vector<CsvStep> steps;  // blocks of random codes, and scans lost between them
    int32_t blockChannels = 32;  // the channels each block holds
};

void PrintTo(const SessionSamplesCase& row, std::ostream* out) { *out << row.name; }

// `count` steps of `scans`-scan blocks.
std::vector<CsvStep> blocksOf(int32_t count, int32_t scans) { return std::vector<CsvStep>(count, CsvStep{scans}); }

class SessionSamplesTest : public ::testing::TestWithParam<SessionSamplesCase> {};

// Each channel's samples, its entries read in order and joined, are every scan's value
// of that channel, NaN for each lost scan, bit for bit, whichever way the writer moves
// them into its chunks.
TEST_P(SessionSamplesTest, EachChannelsEntriesHoldItsValuesInScanOrder)
{
    const SessionSamplesCase& row = GetParam();
    const std::vector<float> volts = codeValues(sixteenBitScale(), false);
    std::mt19937 random(4410);
    std::uniform_int_distribution<int32_t> anyCode(0, 65535);
    std::vector<std::vector<float>> expected(row.channels.size());
    std::vector<std::vector<int16_t>> blocks;
    for (const CsvStep& step : row.steps) {
        for (auto& channel : expected) channel.insert(channel.end(), step.lost, std::numeric_limits<float>::quiet_NaN());
        if (step.scans == 0) continue;
        std::vector<int16_t>& words = blocks.emplace_back(size_t(step.scans) * row.blockChannels);
        for (int16_t& word : words) word = static_cast<int16_t>(anyCode(random));
        for (int32_t s = 0; s < step.scans; ++s) {
            for (size_t k = 0; k < row.channels.size(); ++k) {
                expected[k].push_back(volts[codeOf(words[size_t(s) * row.blockChannels + row.channels[k]])]);
            }
        }
    }
    TemporaryFile file;
    {
        OutputFile output(file.path);
        SessionWriter writer(output, captureColumns(row.channels, false), volts, 250000);
        size_t nextBlock = 0;
        for (const CsvStep& step : row.steps) {
            if (step.lost > 0) writer.lose(step.lost);
            if (step.scans > 0) writer.write({blocks[nextBlock++].data(), row.blockChannels, step.scans});
        }
        writer.finish();
        output.finish();
    }
    std::vector<std::vector<float>> written(row.channels.size());
    for (const auto& [name, data] : zipEntries(file.contents())) {
        if (name.rfind("analog-1-", 0) != 0) continue;
        const size_t k = std::stoul(name.substr(9)) - 1;
        ASSERT_LT(k, written.size()) << name;
        const std::vector<float> samples = floatsOf(data);
        written[k].insert(written[k].end(), samples.begin(), samples.end());
    }
    for (size_t k = 0; k < row.channels.size(); ++k) {
        ASSERT_EQ(written[k].size(), expected[k].size()) << "column " << k;
        EXPECT_EQ(std::memcmp(written[k].data(), expected[k].data(), expected[k].size() * sizeof(float)), 0)
            << "column " << k << " (channel " << row.channels[k] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionSamplesTest,
    ::testing::Values(
        // 440 blocks of 300 scans pass the first chunk's end inside block 437.
        SessionSamplesCase{"AllChannelsAcrossTheChunksEnd", allChannels(), blocksOf(440, 300)},
        SessionSamplesCase{"ChannelsOutOfOrderAndTwice", {31, 0, 17, 0}, blocksOf(440, 300)},
        SessionSamplesCase{"LostScansInsideAndAcrossAChunk", {0, 5},
                           {{300}, {0, SessionWriter::ChunkSamples - 350}, {300}, {0, 5}, {1}, {299}}},
        SessionSamplesCase{"OneBlockOfTwoChunksAndABit", {3}, {{2 * SessionWriter::ChunkSamples + 7}}},
        SessionSamplesCase{"OneScanBlocks", {0, 31}, blocksOf(5, 1)},
        // Blocks of 299 and 301 scans: each channel's last scans past a group of four.
        SessionSamplesCase{"BlocksOfOddLengths", allChannels(), {{299}, {301}, {0, 3}, {299}, {2}}},
        // Blocks of the chosen channels alone, as the window's recording hands them over:
        // channels past the last group of four, a group half taken, a channel twice.
        SessionSamplesCase{"ThreeChannelBlocks", {0, 1, 2}, blocksOf(40, 300), 3},
        SessionSamplesCase{"SevenChannelBlocksInAnyOrder", {6, 4, 1, 6, 5}, {{300}, {0, 7}, {301}, {5}}, 7},
        // More scans at once than the writer converts at a time, across a chunk's end.
        SessionSamplesCase{"BlocksLongerThanAPiece", {2, 3, 30, 31}, {{50001}, {0, 3}, {90000}, {1023}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SessionValuesCase {
    const char* name;
    DllDef::WindowState scale;
    bool codes;
    int32_t nudgedCode;  // a code whose table float is one ulp up, or -1
    bool linear;         // the table is one multiply of each code, float for float
};

void PrintTo(const SessionValuesCase& row, std::ostream* out) { *out << row.name; }

class SessionValuesTest : public ::testing::TestWithParam<SessionValuesCase> {};

// Every one of the 65 536 codes, in every column, comes out as the table's float bit for
// bit, whether the writer takes the table or computes the same floats: on each scale the
// card has, in the order the card gives its channels and in any other order.
TEST_P(SessionValuesTest, EveryCodeIsTheTablesFloatBitForBit)
{
    const SessionValuesCase& row = GetParam();
    std::vector<float> values = codeValues(row.scale, row.codes);
    if (row.nudgedCode >= 0) {
        values[row.nudgedCode] = std::nextafter(values[row.nudgedCode], std::numeric_limits<float>::infinity());
    }
    EXPECT_EQ(SessionWriter::linearForm(values).has_value(), row.linear);
    if (const auto form = SessionWriter::linearForm(values)) {
        for (int32_t code = 0; code < CodeCount; ++code) {
            ASSERT_EQ(std::bit_cast<uint32_t>((*form)(static_cast<uint16_t>(code))),
                      std::bit_cast<uint32_t>(values[code])) << "code " << code;
        }
    }
    // Channel c of scan s holds code s + 2049 c: every code once in each channel's
    // 65 536 scans, each channel starting at another one.
    const auto block = makeBlock(CodeCount, [](int32_t s, int32_t c) { return (s + c * 2049) % CodeCount; });
    for (const std::vector<int32_t>& channels : {allChannels(), std::vector<int32_t>{30, 2, 9, 2, 31}}) {
        TemporaryFile file;
        {
            OutputFile output(file.path);
            SessionWriter writer(output, captureColumns(channels, false), values, 250000);
            writer.write(block.view());
            writer.finish();
            output.finish();
        }
        for (const auto& [name, data] : zipEntries(file.contents())) {
            if (name.rfind("analog-1-", 0) != 0) continue;
            const int32_t channel = channels.at(std::stoul(name.substr(9)) - 1);
            const std::vector<float> samples = floatsOf(data);
            ASSERT_EQ(samples.size(), size_t(CodeCount)) << name;
            for (int32_t s = 0; s < CodeCount; ++s) {
                const uint16_t code = codeOf(block.words[size_t(s) * 32 + channel]);
                ASSERT_EQ(std::bit_cast<uint32_t>(samples[s]), std::bit_cast<uint32_t>(values[code]))
                    << name << " (channel " << channel << "), code " << code;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionValuesTest,
    ::testing::Values(
        SessionValuesCase{"SixteenBitVolts", sixteenBitScale(), false, -1, true},
        SessionValuesCase{"TwelveBitVolts", twelveBitScale(), false, -1, true},
        SessionValuesCase{"Codes", sixteenBitScale(), true, -1, true},
        // A table the multiply misses by one ulp at one code is written as the table says.
        SessionValuesCase{"OneFloatOneUlpOffTheMultiply", sixteenBitScale(), false, 40000, false},
        SessionValuesCase{"TheCodeOfZeroOneUlpOff", twelveBitScale(), false, 2048, false},
        SessionValuesCase{"AnUnknownScaleIsNaNThroughout", DllDef::WindowState{}, false, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionWriterTest, AFullDiskIsAWriteError)
{
    OutputFile output("/dev/full");
    EXPECT_THROW(
        {
            SessionWriter writer(output, captureColumns({0}, false),
                                 codeValues(sixteenBitScale(), false), 20000);
            writer.finish();
        },
        WriteError);
}

// The files this process has open, by the paths their descriptors name.
std::vector<std::string> openFiles()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) paths.push_back(target.string());
    }
    return paths;
}

TEST(ZipStreamTest, TheDirectoryWaitsBesideThePartNotInTheTemporaryFolder)
{
    // A full or read-only /tmp must not stop a session whose own disk has room.
    char name[] = "/tmp/qal4410-directory-test-XXXXXX";
    const std::string folder = mkdtemp(name);
    const std::string elsewhere = folder + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    {
        OutputFile output(elsewhere + "/run.sr");
        const auto before = openFiles();
        ZipStream archive(output);
        std::vector<std::string> opened;
        for (const auto& path : openFiles()) {
            if (std::find(before.begin(), before.end(), path) == before.end()) opened.push_back(path);
        }
        ASSERT_EQ(opened.size(), 1u) << "the directory's file";
        EXPECT_EQ(opened[0].rfind(elsewhere + "/", 0), 0u) << opened[0];
        archive.addEntry("version", "2", 1);
        archive.finish();
        output.finish();
    }
    // It has no name: nothing but the session is left in the folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"run.sr"});
    std::filesystem::remove_all(folder);
}

TEST(ZipStreamTest, PastTheClassicEntryCountTheDirectoryTakesTheZip64FormLibzipReads)
{
    // 70 000 entries: more than the 65 535 the classic end record can count, as a long
    // session of 32 channels reaches. libzip is the reader sigrok and PulseView use.
    constexpr int Entries = 70000;
    TemporaryFile file;
    {
        OutputFile output(file.path);
        ZipStream archive(output);
        for (int i = 0; i < Entries; ++i) {
            const std::string name = "entry-" + std::to_string(i);
            archive.addEntry(name, name.data(), static_cast<uint32_t>(name.size()));
        }
        archive.finish();
        output.finish();
    }
    int error = 0;
    zip_t* archive = zip_open(file.path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    EXPECT_EQ(zip_get_num_entries(archive, 0), Entries);
    for (const int i : {0, 65534, 65535, Entries - 1}) {
        const std::string name = "entry-" + std::to_string(i);
        zip_file_t* entry = zip_fopen(archive, name.c_str(), 0);
        ASSERT_NE(entry, nullptr) << name;
        char text[32] = {};
        EXPECT_EQ(zip_fread(entry, text, sizeof text), static_cast<zip_int64_t>(name.size()));
        EXPECT_EQ(std::string(text), name);
        zip_fclose(entry);
    }
    zip_discard(archive);
}

uint64_t little(const std::string& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

TEST(ZipStreamTest, AnEntryPastFourGiBAndTheZip64EndRecordReadBackThroughLibzip)
{
    // A hole of 4.5 GiB after the first entry, so the second starts past what 32 bits
    // hold: its offset, the directory's and the end records take their ZIP64 form.
    constexpr uint64_t Hole = (uint64_t{9} << 29);
    TemporaryFile file;
    const std::string far = "an entry past 4 GiB";
    {
        OutputFile output(file.path);
        ZipStream archive(output);
        archive.addEntry("version", "2", 1);
        output.skip(Hole);
        archive.addEntry("far", far.data(), static_cast<uint32_t>(far.size()));
        archive.finish();
        output.finish();
    }
    // The tail: ZIP64 end record (56 bytes), its locator (20), the classic end record (22).
    std::ifstream in(file.path, std::ios::binary | std::ios::ate);
    const auto size = static_cast<uint64_t>(in.tellg());
    std::string tail(98, '\0');
    in.seekg(static_cast<std::streamoff>(size - tail.size()));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_EQ(little(tail, 0, 4), 0x06064b50u) << "the ZIP64 end record";
    EXPECT_EQ(little(tail, 4, 8), 44u) << "its size field counts the 44 bytes after it";
    EXPECT_EQ(little(tail, 56, 4), 0x07064b50u) << "its locator";
    EXPECT_EQ(little(tail, 56 + 8, 8), size - 98) << "the locator points at it";
    EXPECT_EQ(little(tail, 76, 4), 0x06054b50u);
    EXPECT_EQ(little(tail, 76 + 16, 4), 0xFFFFFFFFu) << "the directory's offset is in ZIP64";

    int error = 0;
    zip_t* archive = zip_open(file.path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << "libzip error " << error;
    EXPECT_EQ(zip_get_num_entries(archive, 0), 2);
    zip_stat_t info;
    ASSERT_EQ(zip_stat(archive, "far", 0, &info), 0);
    zip_file_t* entry = zip_fopen(archive, "far", 0);
    ASSERT_NE(entry, nullptr) << zip_strerror(archive);
    std::string text(far.size(), '\0');
    EXPECT_EQ(zip_fread(entry, text.data(), text.size()), static_cast<zip_int64_t>(far.size()));
    EXPECT_EQ(text, far);
    zip_fclose(entry);
    zip_discard(archive);
}

// ---- the capture loop on the fake card ----------------------------------------------

// Keeps every scan of channels 0 and 31 it is given, and where scans were lost: at
// which scan written, and how many.
class KeptScans : public ScanSink {
public:
    bool write(const BlockView& block) override
    {
        for (int32_t s = 0; s < block.scans; ++s) {
            channel0.push_back(block.samples[s * block.channels]);
            sequence.push_back(block.samples[s * block.channels + 31]);
        }
        return !failWrites;
    }
    bool lose(int64_t scans) override
    {
        gaps.emplace_back(channel0.size(), scans);
        return true;
    }

    std::vector<int16_t> channel0, sequence;
    std::vector<std::pair<size_t, int64_t>> gaps;
    bool failWrites = false;
};

class RecordTest : public ::testing::Test {
protected:
    RecordTest()
    {
        card.cardRecord = {44, 10, 25, 16, 1};
        // Block k carries k in channel 31, and its scan number within the run in channel 0.
        card.fillBlock = [this](int16_t* blockBuf) {
            ++blockNumber;
            for (int32_t s = 0; s < 300; ++s) {
                blockBuf[1 + s * 32] = static_cast<int16_t>(((blockNumber - 1) * 300 + s) % 30000);
                blockBuf[1 + s * 32 + 31] = static_cast<int16_t>(numberOf(blockNumber));
            }
        };
        settings.sequenceModulus = 65536;
        hooks.waitForNextPoll = [this] { return ++polls >= interruptAfterPolls; };
        hooks.report = [this](const std::string& line) { reports.push_back(line); };
    }

    RecordOutcome run() { return record(module, card, writer, settings, hooks); }

    std::function<int32_t(int32_t)> numberOf = [](int32_t block) { return block; };
    FakeCard card;
    DllDef::ModuleState module;
    KeptScans writer;
    RecordSettings settings;
    RecordHooks hooks;
    std::vector<std::string> reports;
    int32_t blockNumber = 0;
    int polls = 0;
    int interruptAfterPolls = 1000;
};

TEST_F(RecordTest, LimitInsideABlockEndsAtThatScanAndStopsTheCard)
{
    settings.seconds = 0.0225;  // 450 scans at 20000 a second: a block and a half
    card.queue("QueryBuf", {1, 0, 2});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitComplete);
    EXPECT_EQ(outcome.progress.scans, 450);
    EXPECT_EQ(outcome.progress.blocks, 2);
    ASSERT_EQ(writer.channel0.size(), 450u);
    for (int s = 0; s < 450; ++s) ASSERT_EQ(writer.channel0[s], s);
    EXPECT_TRUE(reports.empty()) << reports.front();
    // The window's start sequence, with the asked rate, and a stop before the file ends.
    EXPECT_EQ(card.callsOf("StartIntr").front().arguments,
              (std::vector<int64_t>{10, 300, 0, 32, 20000, 0, 1}));
    EXPECT_EQ(card.operations().back(), "StopIntr");
}

TEST_F(RecordTest, RateIsPassedAsTheFifthStartArgument)
{
    settings.scansPerSecond = 250000;
    settings.blocks = 1;
    card.queue("QueryBuf", {1});
    EXPECT_EQ(run().status, ExitComplete);
    EXPECT_EQ(card.callsOf("StartIntr").front().arguments[4], 250000);
}

struct RefusedStart {
    const char* name;
    const char* operation;  // the call that returns 0
    int32_t code;
    const char* report;
};

class RefusedStartTest : public RecordTest, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(RefusedStartTest, ReportsTheCardsCodeAsTheWindowDoesAndWritesNothing)
{
    card.queue(GetParam().operation, {0});
    card.queue("GetLastADError", {GetParam().code});
    settings.blocks = 3;
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitFailure);
    EXPECT_EQ(reports, (std::vector<std::string>{GetParam().report}));
    EXPECT_TRUE(writer.channel0.empty());
    EXPECT_FALSE(outcome.started);
    EXPECT_TRUE(card.callsOf("QueryBuf").empty());
    EXPECT_EQ(card.operations().back(), "StopIntr");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStartTest,
    ::testing::Values(
        RefusedStart{"Initial", "Initial", 7, "the card refused to start: Error=7"},
        RefusedStart{"StartIntr", "StartIntr", -2, "the card refused to start: Error=-2"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RecordTest, AStartBrokenByASignalIsAnInterruptNotTheCardsRefusal)
{
    // A replay's Initial waits to open a FIFO with no writer; the signal breaks the wait.
    card.queue("Initial", {0});
    card.queue("GetLastADError", {8});
    hooks.interruptRequested = [] { return true; };
    settings.blocks = 3;
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitInterrupted);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "interrupted while the card was starting: nothing was recorded"}));
    EXPECT_EQ(card.operations().back(), "StopIntr");
}

TEST_F(RecordTest, FewerBlocksThanAnnouncedAreCountedLostAndTheCaptureIncomplete)
{
    settings.sequenceModulus = 0;  // a card that does not number its blocks
    settings.blocks = 2;
    card.queue("QueryBuf", {3, 0, 1});
    card.queue("ADResult", {1, 0, 0, 1});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitBlocksLost);
    EXPECT_EQ(outcome.blocksLost, 2);
    EXPECT_EQ(outcome.progress.blocks, 2);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "overrun: the card announced 3 blocks and delivered 1: 2 blocks lost"}));
    // The time runs on by the two blocks after the one delivered.
    EXPECT_EQ(writer.gaps, (std::vector<std::pair<size_t, int64_t>>{{300, 600}}));
}

TEST_F(RecordTest, OverrunCodeAfterAPollIsReportedOnceAndMakesItIncomplete)
{
    settings.blocks = 3;
    card.queue("QueryBuf", {1, 1, 1});
    card.defaultResults["GetLastADError"] = OverrunError;  // the card keeps it until Initial
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitBlocksLost);
    EXPECT_TRUE(outcome.overrun);
    EXPECT_EQ(outcome.progress.blocks, 3);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "overrun: the card fell behind and dropped blocks (error 6)"}));
    EXPECT_TRUE(writer.gaps.empty());
}

TEST_F(RecordTest, GapInTheSequenceChannelCountsTheBlocksLost)
{
    // The card's numbers: 1, 2, then 5 (3 and 4 dropped), then 6.
    numberOf = [](int32_t block) { return block <= 2 ? block : block + 2; };
    settings.blocks = 4;
    card.queue("QueryBuf", {2, 2});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitBlocksLost);
    EXPECT_EQ(outcome.blocksLost, 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"overrun: 2 blocks lost before block number 5"}));
    EXPECT_EQ(writer.gaps, (std::vector<std::pair<size_t, int64_t>>{{600, 600}}));
}

TEST_F(RecordTest, SequenceWrapsAtTheCardsCodeCount)
{
    // A 2-bit card's numbers run 1, 2, 3, 0, 1: no block is missing.
    settings.sequenceModulus = sequenceModulus(2);
    numberOf = [](int32_t block) { return block % 4; };
    settings.blocks = 5;
    card.queue("QueryBuf", {5});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitComplete);
    EXPECT_EQ(outcome.blocksLost, 0);
}

TEST_F(RecordTest, AGapAcrossTheWrapOfA12BitCardsNumbersCountsOnlyTheBlocksMissing)
{
    // A 12-bit card's numbers wrap at 4096: 4094, 4095, then 2 lacks 0 and 1.
    settings.sequenceModulus = sequenceModulus(12);
    numberOf = [](int32_t block) { return std::vector<int32_t>{4094, 4095, 2, 3}[block - 1]; };
    settings.blocks = 4;
    card.queue("QueryBuf", {4});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.blocksLost, 4093 + 2);
    EXPECT_EQ(outcome.status, ExitBlocksLost);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "overrun: 4093 blocks lost before block number 4094; 2 blocks lost "
                           "before block number 2"}));
    EXPECT_EQ(writer.gaps, (std::vector<std::pair<size_t, int64_t>>{{0, 4093 * 300}, {600, 600}}));
}

TEST_F(RecordTest, APollWithManyGapsNamesTheFirstFiveAndSumsUpTheRest)
{
    // Every other block missing: numbers 2, 4, 6, ... 16 in one poll, eight gaps of one.
    numberOf = [](int32_t block) { return 2 * block; };
    settings.blocks = 8;
    card.queue("QueryBuf", {8});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.blocksLost, 8);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "overrun: 1 block lost before block number 2; 1 block lost before "
                           "block number 4; 1 block lost before block number 6; 1 block lost "
                           "before block number 8; 1 block lost before block number 10; "
                           "3 blocks more lost in 3 gaps, the last before block number 16"}));
    EXPECT_EQ(writer.gaps.size(), 8u) << "every gap is in the file, named or not";
}

TEST_F(RecordTest, OneBlockLostIsSaidInTheSingular)
{
    numberOf = [](int32_t block) { return block == 1 ? 1 : block + 1; };
    settings.blocks = 2;
    card.queue("QueryBuf", {1, 1});
    run();
    EXPECT_EQ(reports, (std::vector<std::string>{"overrun: 1 block lost before block number 3"}));
}

TEST_F(RecordTest, WithASequenceBlocksAnnouncedAndNotYetDeliveredAreNotCountedTwice)
{
    // The card announced 3 and gave 1; the next poll's block follows it in number.
    settings.blocks = 2;
    card.queue("QueryBuf", {3, 1});
    card.queue("ADResult", {1, 0, 0, 1});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.blocksLost, 0);
    EXPECT_EQ(outcome.status, ExitComplete);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(RecordTest, AnOverrunWithNoCountSaysLaterTimesMayBeEarly)
{
    settings.sequenceModulus = 0;
    settings.blocks = 2;
    card.queue("QueryBuf", {1, 1});
    card.defaultResults["GetLastADError"] = OverrunError;
    EXPECT_EQ(run().status, ExitBlocksLost);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("early by an unknown number of blocks"), std::string::npos) << reports[0];
}

TEST_F(RecordTest, AFirstBlockAfterNumberOneMeansBlocksWereLostBeforeTheFirstPoll)
{
    numberOf = [](int32_t block) { return block + 10; };
    settings.blocks = 1;
    card.queue("QueryBuf", {1});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.blocksLost, 10);
    EXPECT_EQ(outcome.status, ExitBlocksLost);
}

TEST_F(RecordTest, InterruptWithoutALimitIsComplete)
{
    card.queue("QueryBuf", {1, 1});
    interruptAfterPolls = 3;
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitComplete);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(outcome.progress.blocks, 2);
    EXPECT_EQ(card.operations().back(), "StopIntr");
}

TEST_F(RecordTest, InterruptBeforeTheLimitIsIncomplete)
{
    settings.blocks = 10;
    card.queue("QueryBuf", {1});
    interruptAfterPolls = 2;
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitInterrupted);
}

TEST_F(RecordTest, WriteErrorStopsTheCardAndFails)
{
    writer.failWrites = true;
    card.queue("QueryBuf", {2});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitFailure);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(card.operations().back(), "StopIntr");
    // The first failed block ends it: no later block is handed on.
    EXPECT_EQ(writer.channel0.size(), 300u);
}

TEST_F(RecordTest, ACardErrorAfterTheStartEndsTheRecordingKeepingWhatWasWritten)
{
    // A replay that ends in a fault: two blocks, then error 9 and no more blocks.
    settings.blocks = 10;
    card.queue("QueryBuf", {1, 1});
    card.queue("GetLastADError", {0, 9});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.status, ExitFailure);
    EXPECT_EQ(outcome.cardError, 9);
    EXPECT_EQ(writer.channel0.size(), 600u) << "what was taken is kept";
    EXPECT_EQ(card.callsOf("QueryBuf").size(), 2u) << "no poll after the error";
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "the card failed with error 9 after the start; the recording ends "
                           "with what it took"}));
    EXPECT_EQ(card.operations().back(), "StopIntr");
}

TEST_F(RecordTest, TheOverrunCodeIsNoErrorThatEndsTheRecording)
{
    settings.blocks = 3;
    card.queue("QueryBuf", {1, 1, 1});
    card.queue("GetLastADError", {OverrunError, OverrunError, OverrunError});
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.cardError, 0);
    EXPECT_EQ(outcome.progress.blocks, 3);
}

// A stall longer than the block numbers' wrap: the card's clock tells how many wraps
// went by, so the count and every later time stay true.
struct StallCase {
    const char* name;
    int32_t bits;
    int32_t rate;
    double stallSeconds;  // the card's time between the two polls
    int64_t lost;         // the blocks the card dropped between the two blocks
    bool timesMayBeEarly;  // the line says the count is not known
};

void PrintTo(const StallCase& row, std::ostream* out) { *out << row.name; }

class StallTest : public RecordTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTest, LostBlocksAreCountedAcrossTheWrapsOfTheirNumbers)
{
    const StallCase& row = GetParam();
    settings.sequenceModulus = sequenceModulus(static_cast<uint8_t>(row.bits));
    settings.scansPerSecond = row.rate;
    settings.blocks = 2;
    numberOf = [&](int32_t block) {
        return static_cast<int32_t>((block == 1 ? 1 : 2 + row.lost) % settings.sequenceModulus);
    };
    double now = 100;
    hooks.cardSeconds = [&] { return now; };
    hooks.waitForNextPoll = [&] {
        now += row.stallSeconds;
        return ++polls >= interruptAfterPolls;
    };
    card.queue("QueryBuf", {1, 1});
    card.queue("GetLastADError", {0, OverrunError});  // the card's code for its drops
    const RecordOutcome outcome = run();
    EXPECT_EQ(outcome.blocksLost, row.lost);
    EXPECT_EQ(outcome.status, ExitBlocksLost);
    ASSERT_EQ(writer.gaps.size(), 1u);
    EXPECT_EQ(writer.gaps[0], (std::pair<size_t, int64_t>{300, row.lost * 300}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].find("early by an unknown number") != std::string::npos, row.timesMayBeEarly)
        << reports[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallTest,
    ::testing::Values(
        // 12 bits at 250 kS/s wrap every 4.9 s: a 6.2 s stall drops 5168 blocks.
        StallCase{"TwelveBitsSixSeconds", 12, 250000, 6.2, 5168, false},
        // 16 bits at the default rate wrap every 16.4 minutes.
        StallCase{"SixteenBitsSeventeenMinutes", 16, 20000, 1020, 67870, false},
        StallCase{"TwelveBitsTwoWraps", 12, 250000, 11.0, 9030, false},
        StallCase{"AShortGapIsNoWrap", 12, 250000, 0.1, 3, false},
        // Numbers that wrap within the card's queue cannot tell their wraps.
        StallCase{"EightBitsCannotTell", 8, 20000, 0.5, 20, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(RecordTest, WithoutASequenceChannelNumbersAreNotChecked)
{
    settings.sequenceModulus = 0;  // a real card: channel 31 is a signal like any other
    numberOf = [](int32_t block) { return block * 7; };
    settings.blocks = 3;
    card.queue("QueryBuf", {3});
    EXPECT_EQ(run().status, ExitComplete);
}

}  // namespace

namespace {

// ---- the recording: the rules of the file ---------------------------------------------

// A folder of its own for each test, so names beside the file (NAME.part) are the test's.
class RecordingTest : public ::testing::Test {
protected:
    RecordingTest()
    {
        char name[] = "/tmp/qal4410-recording-test-XXXXXX";
        folder = mkdtemp(name);
        path = folder + "/run.csv";
    }
    ~RecordingTest() override { std::filesystem::remove_all(folder); }

    RecordingSetup setup(CaptureFormat format = CaptureFormat::Csv, bool codes = true)
    {
        RecordingSetup s;
        s.path = path;
        s.format = format;
        s.columns = captureColumns({0, 31}, false, codes);
        s.values = codeValues(sixteenBitScale(), codes);
        s.scansPerSecond = 1000;
        return s;
    }
    std::unique_ptr<Recording> open(RecordingSetup s)
    {
        std::string error;
        auto recording = Recording::open(std::move(s), error);
        EXPECT_NE(recording, nullptr) << error;
        return recording;
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& file, const std::string& text)
    {
        std::ofstream(file, std::ios::binary) << text;
    }
    bool exists(const std::string& file) const { return std::filesystem::exists(file); }

    std::string folder;
    std::string path;
    // Scan s of a block: channel 0 holds s, channel 31 the block's number.
    TestBlock block(int32_t number, int32_t scans = 300)
    {
        return makeBlock(scans, [=](int32_t s, int32_t c) { return c == 31 ? number : s; });
    }
};

TEST_F(RecordingTest, TheFileIsWrittenAsPartAndTakesItsNameOnlyWhenFinished)
{
    write(path, "what was there\n");
    auto recording = open(setup());
    ASSERT_TRUE(recording->write(block(1).view()));
    EXPECT_EQ(read(path), "what was there\n") << "touched before the recording ended";
    EXPECT_TRUE(exists(path + ".part"));
    const RecordingEnd end = recording->finish();
    EXPECT_FALSE(end.failed);
    EXPECT_TRUE(end.whole);
    EXPECT_EQ(end.scans, 300);
    EXPECT_EQ(end.path, path);
    EXPECT_FALSE(exists(path + ".part"));
    const auto rows = lines(read(path));
    ASSERT_EQ(rows.size(), 301u);
    EXPECT_EQ(rows[0], "time (s),CH0 (code),CH31 (code)");
    EXPECT_EQ(rows[300], "0.299,299,1");
}

TEST_F(RecordingTest, ASecondRecordingOnTheSamePathFailsAtOnceAndTheFirstGoesOn)
{
    auto first = open(setup());
    std::string error;
    EXPECT_EQ(Recording::open(setup(), error), nullptr);
    EXPECT_NE(error.find("run.csv.part: it exists"), std::string::npos) << error;
    ASSERT_TRUE(first->write(block(1).view()));
    EXPECT_TRUE(first->finish().whole);
    EXPECT_EQ(lines(read(path)).size(), 301u);
}

TEST_F(RecordingTest, ASymbolicLinkIsReplacedAndItsTargetNeverWritten)
{
    const std::string target = folder + "/target.csv";
    write(target, "the link's target\n");
    std::filesystem::create_symlink(target, path);
    auto recording = open(setup());
    recording->write(block(1).view());
    EXPECT_TRUE(recording->finish().whole);
    EXPECT_EQ(read(target), "the link's target\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(lines(read(path)).size(), 301u);
}

TEST_F(RecordingTest, ALinkAtThePartNameIsNotFollowed)
{
    const std::string target = folder + "/target.csv";
    write(target, "kept\n");
    std::filesystem::create_symlink(target, path + ".part");
    std::string error;
    EXPECT_EQ(Recording::open(setup(), error), nullptr);
    EXPECT_EQ(read(target), "kept\n");
}

TEST_F(RecordingTest, DiscardingARecordingThatNeverBeganLeavesThePathAsItWas)
{
    write(path, "precious\n");
    auto recording = open(setup());
    recording->discard();
    EXPECT_EQ(read(path), "precious\n");
    EXPECT_FALSE(exists(path + ".part"));
}

TEST_F(RecordingTest, LostScansMakeTheCsvTimeJumpByThem)
{
    auto recording = open(setup());
    recording->write(block(1, 2).view());
    recording->lose(600);  // two blocks of 300
    recording->write(block(4, 1).view());
    recording->finish();
    EXPECT_EQ(lines(read(path)),
              (std::vector<std::string>{"time (s),CH0 (code),CH31 (code)", "0,0,1", "0.001,1,1",
                                        "0.602,0,4"}));
}

TEST_F(RecordingTest, FirstScanSetsTheTimeOfTheFirstLine)
{
    RecordingSetup s = setup();
    s.firstScan = -2;  // as a trigger two scans later would have it
    auto recording = open(std::move(s));
    recording->write(block(1, 3).view());
    recording->finish();
    const auto rows = lines(read(path));
    EXPECT_EQ(rows[1], "-0.002,0,1");
    EXPECT_EQ(rows[3], "0,2,1");
}

TEST_F(RecordingTest, LostScansAreNaNInEveryChannelOfASession)
{
    path = folder + "/run.sr";
    auto recording = open(setup(CaptureFormat::Session, false));
    recording->write(block(1, 2).view());
    recording->lose(3);
    recording->write(block(2, 1).view());
    EXPECT_EQ(recording->finish().scans, 3);
    const auto entries = zipEntries(read(path));
    ASSERT_EQ(entries.size(), 4u);
    for (const size_t k : {2, 3}) {
        const auto samples = floatsOf(entries[k].second);
        ASSERT_EQ(samples.size(), 6u) << entries[k].first;
        EXPECT_FALSE(std::isnan(samples[1]));
        for (const int s : {2, 3, 4}) EXPECT_TRUE(std::isnan(samples[s])) << entries[k].first << " " << s;
        EXPECT_FALSE(std::isnan(samples[5]));
    }
}

TEST_F(RecordingTest, CodesCannotGoToASession)
{
    path = folder + "/run.sr";
    std::string error;
    EXPECT_EQ(Recording::open(setup(CaptureFormat::Session, true), error), nullptr);
    EXPECT_NE(error.find("volts"), std::string::npos) << error;
    EXPECT_FALSE(exists(path + ".part"));
}

TEST_F(RecordingTest, ScansReachTheFileWhenTheFlushPeriodIsUpEvenWithoutANewBlock)
{
    RecordingSetup s = setup();
    s.flushPeriod = std::chrono::milliseconds(50);
    auto recording = open(std::move(s));
    recording->write(block(1, 10).view());
    // Taken from the file while the recording is still open, as after a crash.
    for (int tries = 0; tries < 200 && lines(read(path + ".part")).size() < 11; ++tries) {
        usleep(10000);
        recording->tick();
    }
    EXPECT_EQ(lines(read(path + ".part")).size(), 11u);
}

// A block filled with one code, for the writes to a full device.
TEST(RecordingFullDiskTest, AWriteErrorNamesTheFileAndTheScansItTook)
{
    RecordingSetup s;
    s.path = "/dev/full";
    s.columns = captureColumns({0}, false, false);
    s.values = codeValues(sixteenBitScale(), false);
    std::string error;
    EXPECT_EQ(Recording::open(std::move(s), error), nullptr);
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

}  // namespace
