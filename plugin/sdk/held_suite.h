// A suite acquired through the basic suite for the lifetime of one object, and
// released with it.
#pragma once

#include <cstdint>

#include "plugin/sdk/filter_host.h"

namespace plugin::sdk {

template <class Suite>
class HeldSuite {
public:
    // Without a basic suite nothing is acquired.
    HeldSuite(SPBasicSuite* basic, const char* name, int32_t version) : basic_(basic), name_(name), version_(version)
    {
        if (basic_ == nullptr) return;
        const void* suite = nullptr;
        error_ = basic_->AcquireSuite(name_, version_, &suite);
        if (error_ == kSPNoError) suite_ = static_cast<const Suite*>(suite);
    }
    ~HeldSuite()
    {
        if (suite_ != nullptr) basic_->ReleaseSuite(name_, version_);
    }
    HeldSuite(const HeldSuite&) = delete;
    HeldSuite& operator=(const HeldSuite&) = delete;

    // The suite, null when it was not acquired.
    const Suite* get() const { return suite_; }
    const Suite* operator->() const { return suite_; }
    // Why the suite is missing: the host's error, or kSPSuiteNotFoundError when
    // the host gave none; kSPNoError when it is held.
    SPErr Error() const
    {
        if (suite_ != nullptr) return kSPNoError;
        return error_ != kSPNoError ? error_ : kSPSuiteNotFoundError;
    }

private:
    SPBasicSuite* basic_;
    const char* name_;
    int32_t version_;
    SPErr error_ = kSPNoError;
    const Suite* suite_ = nullptr;
};

}  // namespace plugin::sdk
