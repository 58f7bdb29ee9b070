#pragma once

#include <utility>

namespace tamarack {

// Runs an action however the scope is left. The action must not throw.
template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F action) : FAction(std::move(action)) {}
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
};

} // namespace tamarack
