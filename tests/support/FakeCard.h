// A scripted fake card for tests: records every call with its arguments in order,
// returns scripted results and fills CardInfo, BlockBuf and DiIn as a test asks.
#pragma once

#include "driver/CardDriver.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeCard : public CardDriver {
public:
    struct Call {
        std::string operation;
        std::vector<int64_t> arguments;  // pointers are recorded as 1 when given, 0 when null
        bool operator==(const Call&) const = default;
    };

    // Every call, in order.
    std::vector<Call> calls;

    // Results, per operation: the queued ones first, then the default. Unless a test
    // sets them: QueryBuf and GetLastADError return 0, every other operation 1.
    std::map<std::string, std::deque<int32_t>> queuedResults;
    std::map<std::string, int32_t> defaultResults{{"QueryBuf", 0}, {"GetLastADError", 0}};

    // Filled into CardInfo bytes 0.. by IOCtl; leave empty for a card that writes nothing.
    std::vector<uint8_t> cardRecord;
    // Called by ADResult with the table when its result is 1; words 1..N are the block.
    std::function<void(int16_t* blockBuf)> fillBlock;
    // Written into DiIn[0] and DiIn[1] by Qal_DI.
    int16_t inputGroup0 = 0;
    int16_t inputGroup1 = 0;

    void queue(const std::string& operation, std::initializer_list<int32_t> results)
    {
        auto& pending = queuedResults[operation];
        pending.insert(pending.end(), results.begin(), results.end());
    }

    // The calls of one operation, in order.
    std::vector<Call> callsOf(const std::string& operation) const
    {
        std::vector<Call> selected;
        for (const auto& call : calls) {
            if (call.operation == operation) selected.push_back(call);
        }
        return selected;
    }

    // The operation names in call order.
    std::vector<std::string> operations() const
    {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.operation);
        return names;
    }

    int32_t Initial(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override
    {
        return record("Initial", {a1, a2, a3, a4});
    }
    int32_t StartIntr(int16_t startArg1, int32_t scansPerBlock, int16_t startArg3,
                      int16_t channelCount, int32_t startArg5, int32_t startArg6,
                      int16_t startArg7) override
    {
        return record("StartIntr", {startArg1, scansPerBlock, startArg3, channelCount,
                                    startArg5, startArg6, startArg7});
    }
    int32_t StopIntr() override { return record("StopIntr", {}); }
    int32_t QueryBuf() override { return record("QueryBuf", {}); }
    int32_t ADResult(int16_t* blockBuf) override
    {
        const int32_t result = record("ADResult", {blockBuf != nullptr});
        if (result == 1 && blockBuf != nullptr && fillBlock) fillBlock(blockBuf);
        return result;
    }
    int32_t GetLastADError() override { return record("GetLastADError", {}); }
    int32_t IOCtl(int32_t querySize, uint8_t* cardQuery, int32_t infoSize,
                  uint8_t* cardInfo) override
    {
        if (cardQuery != nullptr) {
            lastQuery.assign(cardQuery, cardQuery + 3);
        }
        if (cardInfo != nullptr) {
            for (size_t i = 0; i < cardRecord.size(); ++i) cardInfo[i] = cardRecord[i];
        }
        return record("IOCtl", {querySize, cardQuery != nullptr, infoSize, cardInfo != nullptr});
    }
    int32_t Qal_DI(int32_t count, int16_t* diIn) override
    {
        if (diIn != nullptr) {
            diIn[0] = inputGroup0;
            diIn[1] = inputGroup1;
        }
        return record("Qal_DI", {count, diIn != nullptr});
    }
    int32_t Qal_DO(int16_t group, int16_t value) override
    {
        return record("Qal_DO", {group, value});
    }
    int32_t Qal_DOBit(int16_t bitIndex, int16_t value) override
    {
        return record("Qal_DOBit", {bitIndex, value});
    }

    // Bytes 0..2 of CardQuery as IOCtl saw them.
    std::vector<uint8_t> lastQuery;

private:
    int32_t record(const std::string& operation, std::vector<int64_t> arguments)
    {
        calls.push_back({operation, std::move(arguments)});
        auto pending = queuedResults.find(operation);
        if (pending != queuedResults.end() && !pending->second.empty()) {
            const int32_t result = pending->second.front();
            pending->second.pop_front();
            return result;
        }
        auto fallback = defaultResults.find(operation);
        return fallback != defaultResults.end() ? fallback->second : 1;
    }
};
