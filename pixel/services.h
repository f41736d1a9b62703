// What the pixel and filter code uses of the layers above it: the run flags,
// the engine's destination bitmap, the colour ramp, the settings folder and
// the hooks through which passes yield, refresh the controls or step the
// progress bar. Each has a harmless default so every library runs headless;
// the engine and the application set them when they start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/bitmap.h"
#include "platform/gradient.h"

namespace pixel {

using platform::TBitmapPtr;

// Run flags. The engine owns their life; pixel passes only read FlagEnd
// (after each yield) and the mode flags.
extern uint8_t FlagEnd;        // a stop of the running chain was requested
extern uint8_t FlagRun;        // a chain run is in progress
extern uint8_t FlagOutEdit;    // the run works on the whole picture
extern uint8_t FlagRunPlasma;  // the plasma generator runs (set by it)
extern uint8_t FlagPainterly;  // the Painterly renderer runs

// The engine's destination bitmap; MergeAlpha cleans it, GPU wrappers may
// make it designate a new bitmap.
extern TBitmapPtr FDest;

// The 256 x 5 colour ramp painted by SetRamp (created by the application).
extern TBitmapPtr Ramp;

// The settings folder (texture paths are built from it).
extern std::string ParamsPath;

// Call counter of ApplicationProcessMessages.
extern int32_t TimerCount;

// The never-shown window's gradient editor: receives a copy of the working
// gradient whenever a gradient routine is given no editor of its own.
extern platform::TGradientEdit Form1GradientEdit1;

// Hooks. Defaults: ApplicationProcessMessages counts its calls in TimerCount;
// the others do nothing.
extern std::function<void()> ApplicationProcessMessages;
extern std::function<void()> RefreshFilter;
extern std::function<void()> ProgessBarStepUp;
extern std::function<void()> InitRandom;
extern std::function<void()> PollPort;

// Puts every variable and hook back to its default (for tests).
void ResetServices();

}  // namespace pixel
