// A command line read against one table of options, GNU style: --name, --name=VALUE,
// --name VALUE, -x, -xVALUE, -x VALUE. The table is the parser and the --help text of the
// command-line programs. Plain C++, no toolkit, nothing of the card.
#pragma once

#include <charconv>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OptionTable {

// One row of a program's table; Id is the program's own enumeration of its options.
template <typename Id>
struct Option {
    Id id;
    const char* longName;  // without the dashes
    char shortName;        // 0: none
    const char* argument;  // nullptr: a flag
    const char* help;
};

// One option with its argument (empty for a flag), or a word that is no option.
template <typename Id>
struct Word {
    const Option<Id>* option;  // nullptr: `text` is a word that is no option
    std::string text;
};

// The words of a command line in their order, up to the first one that breaks the
// table's rules; `error` then says why, in one line naming the option. A program reads
// the words first and tells `error` only after them, so that a slip in an earlier
// option's argument, or an earlier --help, comes first.
template <typename Id>
struct Reading {
    std::vector<Word<Id>> words;
    std::string error;
};

// "--name", as the messages name an option.
template <typename Id>
std::string optionName(const Option<Id>& option)
{
    return std::string("--") + option.longName;
}

// Reads the arguments after the program's name. "--" alone is a word that is no option.
template <typename Id>
Reading<Id> read(std::span<const Option<Id>> table, std::span<const char* const> arguments)
{
    Reading<Id> reading;
    const auto find = [table](auto matches) -> const Option<Id>* {
        for (const Option<Id>& option : table) {
            if (matches(option)) return &option;
        }
        return nullptr;
    };
    const auto fail = [&reading](std::string message) {
        reading.error = std::move(message);
        return reading;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        const Option<Id>* option = nullptr;
        std::optional<std::string> inlineArgument;
        if (word.starts_with("--") && word.size() > 2) {
            const size_t equals = word.find('=');
            const std::string_view name = word.substr(2, equals - 2);
            option = find([name](const Option<Id>& entry) { return name == entry.longName; });
            if (option == nullptr) return fail("unknown option --" + std::string(name));
            if (equals != std::string_view::npos) {
                if (option->argument == nullptr) return fail(optionName(*option) + " takes no argument");
                inlineArgument = std::string(word.substr(equals + 1));
            }
        } else if (word.starts_with("-") && word.size() > 1 && word != "--") {
            option = find([&word](const Option<Id>& entry) { return entry.shortName != 0 && entry.shortName == word[1]; });
            if (option == nullptr) return fail("unknown option -" + std::string(1, word[1]));
            if (word.size() > 2) {
                if (option->argument == nullptr) {
                    return fail("unknown option " + std::string(word) + " (write each option on its own)");
                }
                inlineArgument = std::string(word.substr(2));
            }
        } else {
            reading.words.push_back({nullptr, std::string(word)});
            continue;
        }

        std::string argument;
        if (option->argument != nullptr) {
            if (inlineArgument) {
                argument = *inlineArgument;
            } else if (i + 1 < arguments.size()) {
                argument = arguments[++i];
            } else {
                return fail(optionName(*option) + " needs an argument " + option->argument);
            }
        }
        reading.words.push_back({option, std::move(argument)});
    }
    return reading;
}

// One line an option: its names and argument padded to a column of 28 characters, then
// its help; names that reach the column put the help on a line of its own.
template <typename Id>
std::string helpLines(std::span<const Option<Id>> table)
{
    constexpr size_t helpColumn = 28;
    std::string text;
    for (const Option<Id>& option : table) {
        std::string left = "  ";
        left += option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
        left += optionName(option);
        if (option.argument != nullptr) left += std::string(" ") + option.argument;
        // Padded by characters, not bytes: the names and arguments stay within ASCII.
        if (left.size() < helpColumn) left.resize(helpColumn, ' ');
        else left += "\n" + std::string(helpColumn, ' ');
        text += left + option.help + "\n";
    }
    return text;
}

// The whole text as a number, nothing before or after it.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The whole text as a number from `least` to `most`, both included; for a floating-point
// number that also rules out NaN and the infinities.
template <typename Number>
std::optional<Number> numberWithin(std::string_view text,
                                   Number least = std::numeric_limits<Number>::lowest(),
                                   Number most = std::numeric_limits<Number>::max())
{
    const auto value = wholeNumber<Number>(text);
    // Written so that NaN, which compares false, falls outside too.
    if (!value || !(*value >= least && *value <= most)) return std::nullopt;
    return value;
}

// The usage error of an argument its option does not take, in the words of both command
// lines: "--rate: 'fast' is not a whole number of scans per second above 0".
template <typename Id>
std::string argumentError(const Option<Id>& option, std::string_view argument, std::string_view takes)
{
    return optionName(option) + ": '" + std::string(argument) + "' is not " + std::string(takes);
}

}  // namespace OptionTable
