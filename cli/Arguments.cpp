/*
 * Splits a command's arguments into positional ones and options, checking each option against a
 * table of known names in one left-to-right pass.
 */
#include "cli/Arguments.h"

#include <algorithm>

namespace tamarack {

std::string TParsedArguments::Value(std::string_view Name, const std::string& Fallback) const
{
    const auto found = Options.find(Name);
    return found != Options.end() ? found->second : Fallback;
}

TParsedArguments ParseArguments(std::span<const std::string> Args,
                                std::span<const TOptionRule> Known)
{
    TParsedArguments parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        // A lone "-" or any word not starting with '-' is positional, and so is everything after
        // "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.Positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Names must match whole, so "--repair=1" or grouped short flags count as unknown.
        const auto rule = std::find_if(Known.begin(), Known.end(),
                                       [&](const TOptionRule& s) { return s.Name == arg; });
        if (rule == Known.end())
            throw EUsageError("unknown option '" + arg + "'");
        if (parsed.Has(arg))
            throw EUsageError("option '" + arg + "' given twice");
        std::string value;
        if (rule->TakesValue) {
            if (i + 1 == Args.size())
                throw EUsageError("option '" + arg + "' needs a value");
            // The value is taken as it stands even when it looks like an option: {"-P", "-x"}
            // gives -P the value "-x".
            value = Args[++i];
        }
        parsed.Options.emplace(arg, std::move(value));
    }
    return parsed;
}

} // namespace tamarack
