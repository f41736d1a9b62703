/*
 * Gives the shared flags, bitmaps and hooks their storage and starting values, which ResetServices
 * repeats by hand, so a changed default must be changed in both places.
 */
#include "pixel/services.h"

namespace pixel {

uint8_t FlagEnd = 0;
uint8_t FlagRun = 0;
uint8_t FlagOutEdit = 0;
uint8_t FlagRunPlasma = 0;
uint8_t FlagPainterly = 0;
TBitmapPtr FDest;
TBitmapPtr Ramp;
std::string ParamsPath;
int32_t TimerCount = 0;
platform::TGradientEdit Form1GradientEdit1;

namespace {
void CountCall() { ++TimerCount; }
void Nothing() {}
}  // namespace

// Hooks start with a real function because calling an empty std::function throws
// std::bad_function_call.
std::function<void()> ApplicationProcessMessages = CountCall;
std::function<void()> RefreshFilter = Nothing;
std::function<void()> ProgessBarStepUp = Nothing;
std::function<void()> InitRandom = Nothing;
std::function<void()> PollPort = Nothing;

void ResetServices()
{
    FlagEnd = FlagRun = FlagOutEdit = FlagRunPlasma = FlagPainterly = 0;
    // Drops only this reference; a bitmap still held elsewhere survives.
    FDest.reset();
    Ramp.reset();
    ParamsPath.clear();
    TimerCount = 0;
    Form1GradientEdit1 = {};
    ApplicationProcessMessages = CountCall;
    RefreshFilter = Nothing;
    ProgessBarStepUp = Nothing;
    InitRandom = Nothing;
    PollPort = Nothing;
}

}  // namespace pixel
