/*
 * Turns the --memory value into a shared budget in bytes, or null when the option is absent.
 */
#include "cli/MemoryOption.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace tamarack {

namespace {

// 16 TiB: far above any machine's memory, far below an overflow in bytes.
constexpr uint64_t MaxMemoryMiB = uint64_t(1) << 24;

} // namespace

std::shared_ptr<TMemoryBudget> ReadMemoryOption(const TParsedArguments& Parsed)
{
    if (!Parsed.Has(MemoryOption.Name))
        return nullptr;
    const std::string given = Parsed.Value(MemoryOption.Name);
    uint64_t mib = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), mib);
    // Trailing text fails too: "64k" parses 64 but stops before 'k'.
    if (error != std::errc() || end != given.data() + given.size() || mib < 1 || mib > MaxMemoryMiB)
        throw EUsageError("--memory needs a number of MiB from 1 to " + std::to_string(MaxMemoryMiB) + ", not '"
                          + given + "'");
    // MiB to bytes: 64 << 20 is 67108864; the cap keeps the result at most 1 << 44.
    return std::make_shared<TMemoryBudget>(mib << 20);
}

} // namespace tamarack
