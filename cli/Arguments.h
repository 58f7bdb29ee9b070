#pragma once
// Command-line options of the console program's commands.

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tamarack {

// Bad command line: the program prints the text and its usage, exit 10.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOptionRule {
    std::string_view Name;   // as typed: "-d", "--repair"
    bool TakesValue = false; // the next argument is its value
};

struct TParsedArguments {
    std::vector<std::string> Positional;
    std::map<std::string, std::string, std::less<>> Options;  // value empty for flags

    bool Has(std::string_view Name) const { return Options.find(Name) != Options.end(); }
    // The option's value; Fallback when it was not given.
    std::string Value(std::string_view Name, const std::string& Fallback = {}) const;
};

// Options may stand anywhere; "--" ends them and "-" alone is a positional
// argument. Raises EUsageError for an unknown option, a missing value or
// an option given twice.
TParsedArguments ParseArguments(std::span<const std::string> Args,
                                std::span<const TOptionRule> Known);

} // namespace tamarack
