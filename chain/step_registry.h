// The step registry: step name -> adapter. The executor dispatches each step
// line by its exact name (case-sensitive, no prefix match); a name without an
// adapter is skipped and reported to the host as unknown.
//
// Adapters live in chain/steps/<topic>_steps.cpp and are registered by
// explicit rows in that file's Register<Topic>Steps (called once by
// RegisterAllSteps, chain/steps/steps.h). Every adapter is
// `void ExeX(TStepRun&)`. The engine includes only this header.
//
// DispatchTable() is the one list of the 135 step names the engine knows;
// Add refuses a name outside it only when asked to (tests register their own
// names), and Unregistered() tells which table names have no adapter yet.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace chain {

struct TStepRun;

using TStepAdapter = std::function<void(TStepRun&)>;

class EStepRegistryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class TStepRegistry {
public:
    // Raises EStepRegistryError for an empty name, a name already registered
    // or an empty adapter.
    void Add(const std::string& name, TStepAdapter adapter);
    // The adapter of exactly this name, nullptr when there is none.
    const TStepAdapter* Find(std::string_view name) const;
    std::vector<std::string> Names() const;
    size_t Size() const { return adapters_.size(); }

    // Names of DispatchTable() without an adapter, in table order.
    std::vector<std::string> Unregistered() const;
    // Registered names that are not in DispatchTable().
    std::vector<std::string> OutsideTable() const;

private:
    std::map<std::string, TStepAdapter, std::less<>> adapters_;
};

// The 135 step names of the executor's dispatch table, in table order.
const std::vector<std::string_view>& DispatchTable();
bool InDispatchTable(std::string_view name);

}  // namespace chain
