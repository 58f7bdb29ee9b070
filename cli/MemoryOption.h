#pragma once
// --memory MIB: what the decoders' dictionaries, windows and models may
// take at once, all workers of a run together.

#include <memory>

#include "cli/Arguments.h"
#include "engine/methods/MemoryBudget.h"

namespace tamarack {

inline constexpr TOptionRule MemoryOption{"--memory", true};

// The budget --memory gives; null without the option (the default budget).
// Raises EUsageError for a value that is no whole number of MiB in range.
std::shared_ptr<TMemoryBudget> ReadMemoryOption(const TParsedArguments& Parsed);

} // namespace tamarack
