// The test command's table, JSON and HTML page.
#include "cardtest/TestReport.h"

#include "common/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* Dash = "—";

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Fixed decimals by the program's rule, so that an offset of -0.0000004 V reads
// 0.000000; scientific: printf's "%.*e", C locale, which the command never leaves.
std::string figureText(const std::optional<double>& value, int decimals, bool scientific = false)
{
    if (!value) return Dash;
    if (!scientific) return NumberText::fixedText(*value, decimals);
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", decimals, *value);
    return text;
}

struct Column {
    const char* heading;
    const char* jsonKey;
    int decimals;
    bool scientific;
    std::optional<double> ChannelFigures::*figure;
};

// The figures in the order of the table; the JSON keys are stable.
constexpr Column columns[] = {
    {"f (Hz)", "fundamental_hz", 6, false, &ChannelFigures::fundamentalHertz},
    {"A (V)", "amplitude_v", 6, false, &ChannelFigures::amplitudeVolts},
    {"offset (V)", "offset_v", 6, false, &ChannelFigures::offsetVolts},
    {"SNR (dB)", "snr_db", 2, false, &ChannelFigures::snrDb},
    {"SINAD (dB)", "sinad_db", 2, false, &ChannelFigures::sinadDb},
    {"THD (dBc)", "thd_db", 2, false, &ChannelFigures::thdDb},
    {"SFDR (dBc)", "sfdr_db", 2, false, &ChannelFigures::sfdrDb},
    {"ENOB (bits)", "enob_bits", 3, false, &ChannelFigures::enobBits},
    {"ENOB fit (bits)", "enob_fit_bits", 3, false, &ChannelFigures::enobFitBits},
    {"noise (V RMS)", "noise_v_rms", 3, true, &ChannelFigures::noiseVoltsRms},
    {"noise (LSB RMS)", "noise_lsb_rms", 3, false, &ChannelFigures::noiseLsbRms},
};

// Display width of UTF-8 text: every character one column.
size_t widthOf(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, size_t width)
{
    return std::string(width > widthOf(text) ? width - widthOf(text) : 0, ' ') + text;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += format("\\u%04x", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNumber(const std::optional<double>& value)
{
    // Seventeen digits give the double back exactly.
    return value && std::isfinite(*value) ? format("%.17g", *value) : "null";
}

std::string htmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// All rows of the table as text cells: the channel, the figures, the crosstalk.
std::vector<std::vector<std::string>> tableCells(const TestRun& run)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> heading{"CH"};
    for (const Column& column : columns) heading.push_back(column.heading);
    heading.push_back("crosstalk (dB)");
    rows.push_back(heading);
    for (size_t i = 0; i < run.channels.size(); ++i) {
        std::vector<std::string> row{std::to_string(run.channels[i])};
        for (const Column& column : columns) {
            row.push_back(figureText(run.analyses[i].figures.*column.figure, column.decimals, column.scientific));
        }
        row.push_back(figureText(run.crosstalk[i], 1));
        rows.push_back(row);
    }
    return rows;
}

std::string settingsText(const TestRun& run)
{
    return std::to_string(run.scans) + " scans at " + format("%g", run.scansPerSecond) +
           " scans/s, " + std::string(windowName(run.window)) + " window, " +
           std::to_string(run.scale.bits) + " bits over " + format("%g", run.scale.spanVolts) + " V";
}

// The spectrum in dBFS, one point per horizontal pixel (the largest bin in it, so that
// a tone keeps its peak), as an SVG plot with the fundamental and harmonics marked.
std::string spectrumSvg(const ChannelSpectrum& spectrum, const ConverterScale& scale)
{
    constexpr int width = 800, height = 260, left = 50, bottom = 24, top = 8;
    constexpr double floorDb = -180.0;
    const int plotWidth = width - left - 8;
    const int plotHeight = height - top - bottom;
    const size_t bins = spectrum.power.size();
    auto x = [&](double bin) { return left + bin / std::max<size_t>(bins - 1, 1) * plotWidth; };
    auto y = [&](double power) {
        const double db = std::clamp(power > 0 ? toDbfs(power, scale) : floorDb, floorDb, 0.0);
        return top + (-db) / -floorDb * plotHeight;
    };
    std::string svg = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\"", width) +
                      format(" height=\"%.0f\" role=\"img\">", height);
    svg += format("<rect x=\"%d\" y=\"8\" width=\"742\" height=\"228\" fill=\"#fff\" stroke=\"#888\"/>", left);
    for (int db = 0; db >= -180; db -= 20) {
        const double py = y(scale.fullScalePower() * std::pow(10.0, db / 10.0));
        svg += format("<line x1=\"50\" x2=\"792\" y1=\"%.1f\"", py) + format(" y2=\"%.1f\" stroke=\"#ddd\"/>", py);
        svg += format("<text x=\"46\" y=\"%.1f\" font-size=\"10\" text-anchor=\"end\">", py + 3) +
               std::to_string(db) + "</text>";
    }
    svg += "<text x=\"4\" y=\"130\" font-size=\"10\" transform=\"rotate(-90 10 130)\">dBFS</text>";
    for (int tick = 0; tick <= 4; ++tick) {
        const double bin = (bins - 1) * tick / 4.0;
        // The last label ends at the plot's edge, not past it.
        svg += format("<text x=\"%.1f\" y=\"252\" font-size=\"10\"", x(bin)) +
               (tick == 4 ? " text-anchor=\"end\">" : " text-anchor=\"middle\">") +
               format("%g Hz</text>", bin * spectrum.binHertz);
    }
    std::string points;
    for (int pixel = 0; pixel < plotWidth; ++pixel) {
        const size_t first = bins * pixel / plotWidth;
        const size_t last = std::max(first + 1, bins * (pixel + 1) / plotWidth);
        double largest = 0.0;
        for (size_t k = first; k < std::min(last, bins); ++k) largest = std::max(largest, spectrum.power[k]);
        points += format("%.1f,", left + pixel + 0.5) + format("%.1f ", y(largest));
    }
    svg += "<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1\" points=\"" + points + "\"/>";
    auto marker = [&](int bin, const char* label, const char* colour) {
        if (bin < 0 || static_cast<size_t>(bin) >= bins) return;
        const double px = x(bin);
        const double py = y(spectrum.power[static_cast<size_t>(bin)]);
        svg += format("<circle cx=\"%.1f\"", px) + format(" cy=\"%.1f\" r=\"4\" fill=\"none\" stroke=\"", py) +
               colour + "\"/>";
        svg += format("<text x=\"%.1f\"", px + 5) + format(" y=\"%.1f\" font-size=\"11\" fill=\"", py - 5) + colour +
               "\">" + label + "</text>";
    };
    marker(spectrum.fundamentalBin, "f", "#c0392b");
    const char* labels[] = {"2", "3", "4", "5"};
    if (spectrum.fundamentalBin >= 0) {
        for (int h = 0; h < 4; ++h) marker(spectrum.harmonicBins[h], labels[h], "#d35400");
    }
    return svg + "</svg>";
}

}  // namespace

std::string tableText(const TestRun& run)
{
    const auto rows = tableCells(run);
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], widthOf(row[c]));
    }
    std::string text;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) text += (c ? "  " : "") + padded(row[c], widths[c]);
        text += "\n";
    }
    for (size_t i = 0; i < run.channels.size(); ++i) {
        if (!run.analyses[i].figures.note.empty()) {
            text += "CH" + std::to_string(run.channels[i]) + ": " + run.analyses[i].figures.note + "\n";
        }
    }
    if (run.crosstalkSource) {
        text += "crosstalk: each channel's level at CH" + std::to_string(*run.crosstalkSource) +
                "'s tone, against that tone\n";
    }
    return text;
}

std::string jsonText(const TestRun& run)
{
    std::string json = "{\n  \"source\": " + jsonString(run.source) + ",\n  \"date\": " + jsonString(run.date) +
                       ",\n  \"scans\": " + std::to_string(run.scans) +
                       ",\n  \"scans_per_second\": " + jsonNumber(run.scansPerSecond) +
                       ",\n  \"window\": " + jsonString(std::string(windowName(run.window))) +
                       ",\n  \"bits\": " + std::to_string(run.scale.bits) + ",\n  \"crosstalk_source\": " +
                       (run.crosstalkSource ? std::to_string(*run.crosstalkSource) : "null") +
                       ",\n  \"channels\": [";
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const ChannelFigures& figures = run.analyses[i].figures;
        json += std::string(i ? "," : "") + "\n    {\"channel\": " + std::to_string(run.channels[i]);
        for (const Column& column : columns) {
            json += std::string(", \"") + column.jsonKey + "\": " + jsonNumber(figures.*column.figure);
        }
        json += ", \"crosstalk_db\": " + jsonNumber(run.crosstalk[i]);
        json += ", \"note\": " + (figures.note.empty() ? std::string("null") : jsonString(figures.note)) + "}";
    }
    return json + "\n  ]\n}\n";
}

std::string htmlReport(const TestRun& run)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>QAL4410 converter test</title><style>"
        "body{font-family:sans-serif;margin:1.5em;color:#222}"
        "table{border-collapse:collapse;font-size:13px}"
        "td,th{border:1px solid #bbb;padding:2px 6px;text-align:right}"
        "th{background:#eee}h2{font-size:16px;margin-top:1.5em}"
        "</style></head><body>\n<h1>QAL4410 converter test</h1>\n<p>";
    html += htmlEscaped(run.source) + "<br>" + htmlEscaped(run.date) + "<br>" + htmlEscaped(settingsText(run)) +
            "</p>\n<table>\n";
    const auto rows = tableCells(run);
    for (size_t r = 0; r < rows.size(); ++r) {
        html += "<tr>";
        for (const std::string& cell : rows[r]) {
            html += (r ? "<td>" : "<th>") + htmlEscaped(cell) + (r ? "</td>" : "</th>");
        }
        html += "</tr>\n";
    }
    html += "</table>\n";
    for (size_t i = 0; i < run.channels.size(); ++i) {
        const ChannelAnalysis& analysis = run.analyses[i];
        html += "<h2>CH" + std::to_string(run.channels[i]) + "</h2>\n";
        if (!analysis.figures.note.empty()) html += "<p>" + htmlEscaped(analysis.figures.note) + "</p>\n";
        if (!analysis.spectrum.power.empty()) html += spectrumSvg(analysis.spectrum, run.scale) + "\n";
    }
    return html + "</body></html>\n";
}
