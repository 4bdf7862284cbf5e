// Loading the card driver library by name: success, a missing library, a missing operation.
#include "driver/LoadedCardDriver.h"

#include <gtest/gtest.h>

#include <string>

TEST(LoadedCardDriver, LoadsTheSimulatedCardByNameAndCallsThrough)
{
    std::string error;
    auto card = LoadedCardDriver::load(error);
    ASSERT_NE(card, nullptr) << error;
    EXPECT_TRUE(error.empty());

    uint8_t query[3] = {70, 64, 0};
    uint8_t info[8] = {};
    card->IOCtl(100, query, 100, info);
    EXPECT_NE(info[3], 0) << "the simulated card reports its resolution";
}

TEST(LoadedCardDriver, MissingLibraryIsNamedWithTheLoadersReason)
{
    std::string error;
    auto card = LoadedCardDriver::load(error, "libadcard-not-here.so");
    EXPECT_EQ(card, nullptr);
    // The loader's reason is in the user's language; only our own words are compared,
    // and some reason must follow them.
    const std::string named = "Cannot load the card driver library libadcard-not-here.so: ";
    EXPECT_EQ(error.rfind(named, 0), 0u) << error;
    EXPECT_GT(error.size(), named.size()) << error;
}

TEST(LoadedCardDriver, MissingOperationIsNamed)
{
    std::string error;
    auto card = LoadedCardDriver::load(error, "libadcard_incomplete.so");
    EXPECT_EQ(card, nullptr);
    EXPECT_NE(error.find("libadcard_incomplete.so"), std::string::npos) << error;
    EXPECT_NE(error.find("QueryBuf"), std::string::npos) << error;
}
