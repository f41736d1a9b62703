// A test fixture that starts and ends every test with the run services in
// their initial state and the pause hook waiting nothing, so a hook or flag
// one test sets never reaches the next.
#pragma once

#include <gtest/gtest.h>

#include "pixel/services.h"
#include "platform/hooks.h"

namespace testing_support {

class FreshServices : public ::testing::Test {
protected:
    void SetUp() override { pixel::ResetServices(); }
    void TearDown() override
    {
        pixel::ResetServices();
        platform::Pause = [](int) {};
    }
};

}  // namespace testing_support
