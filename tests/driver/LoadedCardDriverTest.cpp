// Finding and loading the card driver library: the folders searched for each form of
// LD_LIBRARY_PATH, the first library found being the one, and the messages of a load
// that fails (missing, unloadable, incomplete, not an absolute path).
#include "driver/LoadedCardDriver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Folders = std::vector<std::string>;

struct SearchCase {
    const char* libraryPath;  // LD_LIBRARY_PATH; null when unset
    Folders expected;
};

TEST(LoadedCardDriverSearch, FoldersAreTheAbsoluteEntriesInOrderThenTheProgramsOwn)
{
    const SearchCase cases[] = {
        {nullptr, {"/prog"}},
        {"", {"/prog"}},
        {"/opt/drv", {"/opt/drv", "/prog"}},
        // What `export LD_LIBRARY_PATH=/opt/drv:$LD_LIBRARY_PATH` gives on an empty variable.
        {"/opt/x:", {"/opt/x", "/prog"}},
        {":/opt/x", {"/opt/x", "/prog"}},
        {":", {"/prog"}},
        {".", {"/prog"}},
        {"/a::/b", {"/a", "/b", "/prog"}},
        {"lib:./drv:../drv:/c", {"/c", "/prog"}},
        {"$ORIGIN/drv:/d", {"/d", "/prog"}},
        {"/e;/f", {"/e", "/f", "/prog"}},  // the loader splits at semicolons too
        {"/prog:/g", {"/prog", "/g", "/prog"}},
    };
    for (const SearchCase& c : cases) {
        EXPECT_EQ(LoadedCardDriver::searchFolders(c.libraryPath, "/prog"), c.expected)
            << "LD_LIBRARY_PATH=" << (c.libraryPath ? c.libraryPath : "(unset)");
    }
    EXPECT_EQ(LoadedCardDriver::searchFolders("/a", ""), Folders{"/a"})
        << "an unknown program folder adds nothing";
}

TEST(LoadedCardDriverSearch, ProgramFolderIsTheFolderOfTheRunningFile)
{
    EXPECT_EQ(fs::path(LoadedCardDriver::programFolder()),
              fs::canonical("/proc/self/exe").parent_path());
}

// Three empty folders under a fresh temporary one, removed at the end.
class LibraryFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("qal-driver-search-" + std::to_string(::testing::UnitTest::GetInstance()
                                                           ->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* name : {"first", "second", "third"}) fs::create_directories(root / name);
        const char* variable = std::getenv("LD_LIBRARY_PATH");
        if (variable != nullptr) savedLibraryPath = variable;
    }
    void TearDown() override
    {
        if (savedLibraryPath) setenv("LD_LIBRARY_PATH", savedLibraryPath->c_str(), 1);
        else unsetenv("LD_LIBRARY_PATH");
        fs::remove_all(root);
    }
    std::string folder(const char* name) const { return (root / name).string(); }
    std::string library(const char* name) const { return folder(name) + "/libadcard.so"; }
    void copyCard(const char* path, const char* name) const
    {
        fs::copy_file(path, library(name));
    }
    void writeFile(const std::string& path, const char* text) const { std::ofstream(path) << text; }

    fs::path root;
    std::optional<std::string> savedLibraryPath;
};

TEST_F(LibraryFolders, TheFirstFolderHoldingTheLibraryIsTheOne)
{
    const Folders folders = {folder("first"), folder("second"), folder("third")};
    EXPECT_EQ(LoadedCardDriver::findLibrary(folders), "") << "no folder holds it";

    copyCard(QAL_SIMCARD_PATH, "third");
    EXPECT_EQ(LoadedCardDriver::findLibrary(folders), library("third"));
    copyCard(QAL_SIMCARD_PATH, "second");
    EXPECT_EQ(LoadedCardDriver::findLibrary(folders), library("second"));
    EXPECT_EQ(LoadedCardDriver::findLibrary({folder("second") + "/"}), library("second"));
}

TEST_F(LibraryFolders, LoadsTheLibraryFoundAndNamesItsPath)
{
    copyCard(QAL_SIMCARD_PATH, "second");
    setenv("LD_LIBRARY_PATH", (":" + folder("first") + ":" + folder("second")).c_str(), 1);
    std::string error;
    auto card = LoadedCardDriver::load(error);
    ASSERT_NE(card, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(card->libraryPath(), library("second"));

    uint8_t query[3] = {70, 64, 0};
    uint8_t info[8] = {};
    card->IOCtl(100, query, 100, info);
    EXPECT_NE(info[3], 0) << "the simulated card reports its resolution";
}

// The simulated card with its header's machine field changed to another processor's.
void writeForeignLibrary(const std::string& path)
{
    std::ifstream in(QAL_SIMCARD_PATH, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20u);
    const bool aarch64 = bytes[18] == char(183) && bytes[19] == 0;
    bytes[18] = char(aarch64 ? 62 : 183);  // x86-64 for an aarch64 build, else aarch64
    bytes[19] = 0;
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(LibraryFolders, AnUnloadableFirstCandidateStopsTheSearchWithItsReason)
{
    struct Unloadable {
        const char* what;
        std::string reason;
    };
    const Unloadable cases[] = {
        {"another processor's", "built for another processor"},
        {"not a library", "not a shared library"},
        {"truncated", ""},  // the loader's own reason, in the user's language
    };
    copyCard(QAL_SIMCARD_PATH, "second");
    setenv("LD_LIBRARY_PATH", (folder("first") + ":" + folder("second")).c_str(), 1);
    for (const Unloadable& c : cases) {
        const std::string what = c.what;
        if (what == "another processor's") writeForeignLibrary(library("first"));
        if (what == "not a library") writeFile(library("first"), "#!/bin/sh\n# not a library at all, longer than an ELF header\n");
        if (what == "truncated") writeFile(library("first"), "\x7f" "ELF");
        std::string error;
        EXPECT_EQ(LoadedCardDriver::load(error), nullptr) << what << ": no fallback";
        EXPECT_NE(error.find(library("first")), std::string::npos) << error;
        EXPECT_EQ(error.find("No such file"), std::string::npos) << "the file exists: " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_GT(error.size(), error.find(library("first")) + library("first").size() + 2)
            << "a reason follows the path: " << error;
    }
}

TEST_F(LibraryFolders, NoLibraryAnywhereNamesTheFoldersSearched)
{
    setenv("LD_LIBRARY_PATH", folder("first").c_str(), 1);
    std::string error;
    EXPECT_EQ(LoadedCardDriver::load(error), nullptr);
    EXPECT_NE(error.find(LoadedCardDriver::LibraryName), std::string::npos) << error;
    EXPECT_NE(error.find(folder("first")), std::string::npos) << error;
    EXPECT_NE(error.find(LoadedCardDriver::programFolder()), std::string::npos) << error;
}

TEST(LoadedCardDriver, LoadsAFileByItsPath)
{
    std::string error;
    auto card = LoadedCardDriver::load(error, QAL_SIMCARD_PATH);
    ASSERT_NE(card, nullptr) << error;
    EXPECT_EQ(card->libraryPath(), QAL_SIMCARD_PATH);
}

struct FailedLoad {
    std::string path;
    const char* reason;  // a piece of the message besides the path
};

TEST(LoadedCardDriver, AFailedLoadNamesTheFileAndTheReason)
{
    const FailedLoad cases[] = {
        // The loader's reason, which the C library words in the user's language.
        {"/nonexistent/libadcard.so", std::strerror(ENOENT)},
        {QAL_INCOMPLETE_PATH, "QueryBuf"},
        // A bare name would send the loader searching its own folders.
        {"libadcard.so", "not an absolute path"},
        {"./libadcard.so", "not an absolute path"},
    };
    for (const FailedLoad& c : cases) {
        std::string error;
        EXPECT_EQ(LoadedCardDriver::load(error, c.path), nullptr) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
