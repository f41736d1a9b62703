// A small levels engine over 32-bit ARGB bitmaps: a levels model of five
// channels (input black and white points, gamma, output range), curves built
// from it as 256-entry tables, and a levels tool that keeps its own copy of a
// source bitmap and renders it through the tables into a destination.
// LevelsAdjustment, the gamma-only adjustment of the value channel and of
// red, green and blue, is what the rest of the system calls.
//
// Channels: 0 value, 1 red, 2 green, 3 blue, 4 alpha.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pixel/pixel_core.h"

class QPainter;

namespace pixel {

// ---- Clamps and intensity ----

int32_t CLAMP(int32_t value, int32_t lo, int32_t hi);
int32_t CLAMP0255(int32_t value);
double CLAMP(double value, double lo, double hi);
// Clamped to lo..hi, else Round(value) (ties to even).
int32_t CLAMP(double value, int32_t lo, int32_t hi);
// 0.3 r + 0.59 g + 0.11 b.
double VRQ_RGB_Intensity(uint8_t r, uint8_t g, uint8_t b);

namespace levels {
// The run-time library's Power: 1 for exponent 0, 0 for base 0 and a positive
// exponent, repeated multiplication for a whole exponent (((b x b) x b) x b
// for 4, not (b x b) x (b x b): the two differ at a few rounding ties), else
// exp(exponent x ln(base)).
double Power(double base, double exponent);
}  // namespace levels

// ---- The model ----

enum class TLevelsActivePicker : uint8_t { lapNone = 0, lapBlack = 1, lapGray = 2, lapWhite = 3 };

class TLevels {
public:
    std::array<double, 5> f_gamma{};
    std::array<int32_t, 5> f_low_input{};
    std::array<int32_t, 5> f_high_input{};
    std::array<int32_t, 5> f_low_output{};
    std::array<int32_t, 5> f_high_output{};
    std::array<std::array<uint8_t, 256>, 5> f_input{};

    TLevels() { levels_init(); }

    void levels_init();
    void levels_channel_reset(int32_t channel);
    // The curve at a normalised value: with three or more tables, table
    // `channel` applies colour channel channel + 1 and then the value curve.
    double levels_lut_func(int32_t count, int32_t channel, double value) const;
    void levels_calculate_transfers();
    static int32_t levels_input_from_color(int32_t channel, TAlphaColor color);
    void levels_adjust_by_colors(int32_t channel, TLevelsActivePicker picker, TAlphaColor color);
};

// ---- Tables ----

struct TVRQLut {
    std::vector<std::vector<uint8_t>> luts;
    int32_t nchannels = 0;
};

TVRQLut VRQ_lut_new();
// Dst takes Src's size (keeping its pixels when it already has it) and each
// row of Src through the tables: alpha kept, red/green/blue through tables
// 0/1/2. One yield per row; a stop keeps the rows written.
void VRQ_lut_process(TVRQLut& lut, TBitmap& Src, TBitmap& Dst);

// ---- The tool ----

class TVRQLevelsTool32 {
public:
    explicit TVRQLevelsTool32(const TBitmap& Src);
    ~TVRQLevelsTool32();
    TVRQLevelsTool32(const TVRQLevelsTool32&) = delete;
    TVRQLevelsTool32& operator=(const TVRQLevelsTool32&) = delete;

    std::unique_ptr<TLevels> f_Levels;
    std::vector<int32_t> f_slider_pos;

    void VRQ_Levels_Tool_LUT_Setup(int32_t n);
    void VRQ_Levels_Tool_LUT_Free();
    // Renders the untouched source copy into Dst through three tables.
    void VRQ_levels_tool_map(TBitmap& Dst);
    void VRQ_levels_tool_reset();
    void VRQ_levels_calculate_transfers();
    void VRQ_levels_channel_reset();
    void VRQ_levels_tool_color_picked(TAlphaColor color);
    void levels_input_area_expose(QPainter* canvas, int32_t value);
    void levels_output_area_expose(QPainter* canvas, int32_t value);

    // The current channel (0..4) of the getters, setters and channel reset.
    int32_t Channel() const { return f_channel; }
    void SetChannel(int32_t channel) { f_channel = channel; }
    TLevelsActivePicker ActivePicker() const { return f_active_picker; }
    void SetActivePicker(TLevelsActivePicker picker) { f_active_picker = picker; }
    const TVRQLut& Lut() const { return f_lut; }

    double Get_Levels_Gamma() const;
    void Set_Levels_Gamma(double value);
    int32_t Get_Levels_Low_Input() const;
    void Set_Levels_Low_Input(int32_t value);
    int32_t Get_Levels_High_Input() const;
    void Set_Levels_High_Input(int32_t value);
    int32_t Get_Levels_Low_Output() const;
    void Set_Levels_Low_Output(int32_t value);
    int32_t Get_Levels_High_Output() const;
    void Set_Levels_High_Output(int32_t value);

private:
    void VRQ_levels_tool_init();

    TVRQLut f_lut;
    bool f_color = false;
    int32_t f_channel = 0;
    std::unique_ptr<TBitmap> f_SourceBmp;
    int32_t f_active_slider = 0;
    TLevelsActivePicker f_active_picker = TLevelsActivePicker::lapNone;
};

// ---- Entry points ----

// The gamma for a slider value x: 1.01 + x / 100 below 0, else x / 10 (as single).
float Adjustment(float x);

// Gamma-only levels in place: value, red, green and blue are slider values in
// -100..100 turned into gammas by Adjustment. Alpha is never changed.
void LevelsAdjustment(TBitmap& Bitmap, float value, float red, float green, float blue);

}  // namespace pixel
