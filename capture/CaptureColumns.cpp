// The capture's columns and the value of every code.
#include "capture/CaptureColumns.h"

#include "acquisition/ChannelValues.h"

CaptureColumns captureColumns(const std::vector<int32_t>& channels, bool windowNames, bool codes)
{
    CaptureColumns columns{channels, {}, codes, {}};
    for (const int32_t channel : channels) {
        columns.names.push_back(windowNames ? "通道" + std::to_string(channel + 1)
                                            : "CH" + std::to_string(channel));
    }
    return columns;
}

std::vector<float> codeValues(const DllDef::WindowState& scale, bool codes)
{
    std::vector<float> values(CodeCount);
    for (int32_t code = 0; code < CodeCount; ++code) {
        values[code] = codes ? static_cast<float>(code) : codeToVolts(code, scale);
    }
    return values;
}
