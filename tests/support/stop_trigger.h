// Test hooks for the pixel-pass convention: count the yields of a pass, or
// request a stop on the N-th yield.
#pragma once

#include "pixel/services.h"

namespace testing_support {

// Installs an ApplicationProcessMessages hook that counts calls and sets
// FlagEnd on call number `stopOn` (0: never). Restores the defaults on exit.
class StopTrigger {
public:
    explicit StopTrigger(int stopOn = 0) : stopOn_(stopOn)
    {
        pixel::FlagEnd = 0;
        pixel::ApplicationProcessMessages = [this] {
            ++yields_;
            if (stopOn_ > 0 && yields_ >= stopOn_) pixel::FlagEnd = 1;
        };
    }
    ~StopTrigger() { pixel::ResetServices(); }
    int Yields() const { return yields_; }

private:
    int stopOn_;
    int yields_ = 0;
};

}  // namespace testing_support
