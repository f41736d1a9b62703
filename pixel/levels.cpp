/*
 * Maps a bitmap's colours through curves set by an input range, a gamma and an output range.
 * TLevels holds the settings of five channels and computes a curve's value at one point;
 * TVRQLevelsTool32 owns a TLevels, a bitmap constructed from the source and the lookup tables.
 * Settings reach a picture only through VRQ_levels_tool_map, which rebuilds the tables from the
 * current settings and then sends the tool's own bitmap through them into the destination. The
 * pixel pass maps the destination in the shared DstData, so it must not run while another
 * operation is using that mapping. LevelsAdjustment runs the whole sequence for four gamma values.
 */
#include "pixel/levels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "platform/numeric.h"

namespace pixel {

// ---- Clamps and intensity ----

int32_t CLAMP(int32_t value, int32_t lo, int32_t hi) { return clamp3(value, lo, hi); }
int32_t CLAMP0255(int32_t value) { return clamp(value); }
// A NaN fails both comparisons and is returned as it is.
double CLAMP(double value, double lo, double hi) { return value < lo ? lo : (value > hi ? hi : value); }
int32_t CLAMP(double value, int32_t lo, int32_t hi)
{
    // The limits are tested before rounding, so a huge value never reaches Round32: 1e20 with
    // limits 0 and 255 returns 255.
    if (value < lo) return lo;
    if (value > hi) return hi;
    return platform::Round32(value);
}

// The weights add up to 1, so the result stays within 0..255; pure red gives 76.5.
double VRQ_RGB_Intensity(uint8_t r, uint8_t g, uint8_t b) { return 0.3 * r + 0.59 * g + 0.11 * b; }

namespace levels {

namespace {
// Up to this many factors a whole power is multiplied out one factor at a
// time; beyond it (no levels setting comes near) it is squared and
// multiplied, so a hostile exponent costs no more than 2 x 31 products.
constexpr uint32_t kMaxRepeatedFactors = 4096;

// The exponent must not be 0, for which the first branch would return base; Power answers that
// case before calling.
double IntPower(double base, int32_t exponent)
{
    // The magnitude is taken in unsigned arithmetic because negating INT32_MIN as a signed number
    // would overflow.
    const uint32_t y = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    double result = 1.0;
    if (y <= kMaxRepeatedFactors) {
        // Repeated multiplication, left to right: ((b x b) x b) x b.
        result = base;
        for (uint32_t k = 1; k < y; ++k) result = result * base;
    } else {
        // b runs through base, base^2, base^4 and so on, and the set bits of n choose the factors:
        // 4097 takes 13 rounds and multiplies base by base^4096.
        double b = base;
        for (uint32_t n = y; n > 0; n >>= 1) {
            if (n & 1u) result = result * b;
            b = b * b;
        }
    }
    return exponent < 0 ? 1.0 / result : result;
}
}  // namespace

// The zero cases come first, since IntPower cannot take exponent 0 and log(0) is not finite. Whole
// exponents avoid exp and log, so the neutral gamma 1 returns its base exactly. A fractional
// exponent needs a positive base; the callers here test the sign beforehand.
double Power(double base, double exponent)
{
    if (exponent == 0.0) return 1.0;
    if (base == 0.0 && exponent > 0.0) return 0.0;
    // The magnitude test keeps the conversion to int32_t within range.
    if (platform::Frac(exponent) == 0.0 && std::fabs(exponent) <= INT32_MAX)
        return IntPower(base, static_cast<int32_t>(std::trunc(exponent)));
    return std::exp(exponent * std::log(base));
}

}  // namespace levels

using levels::Power;

// ---- The model ----

void TLevels::levels_init()
{
    // Channel 0 is the value curve, 1 to 3 are red, green and blue, and 4 is alpha.
    for (int32_t c = 0; c < 5; ++c) levels_channel_reset(c);
}

void TLevels::levels_channel_reset(int32_t channel)
{
    f_gamma.at(channel) = 1.0;
    f_low_input.at(channel) = 0;
    f_high_input.at(channel) = 255;
    f_low_output.at(channel) = 0;
    f_high_output.at(channel) = 255;
}

// Takes and returns a fraction where 1 stands for 255. With three or more tables a colour passes
// through its own curve first and then the value curve. Nothing is clamped between the two, so
// results may lie outside 0..1 and the caller has to limit them.
double TLevels::levels_lut_func(int32_t count, int32_t channel, double value) const
{
    // With one or two tables, table 0 uses the value curve directly; with more, table 0 is red and
    // so starts at curve 1.
    int32_t j = count <= 2 ? channel : channel + 1;
    if (channel < 0 || j > 4) throw std::out_of_range("levels_lut_func: no such channel");
    double v = value;
    while (j >= 0) {
        // The value curve is not applied to the alpha table of a grey-plus-alpha
        // or colour-plus-alpha set.
        if (j == 0 && (count == 2 || count == 4) && channel == count - 1) return v;

        // Low 50 and high 200 turn level 125 into (125 - 50) / 150 = 0.5. Equal limits would
        // divide by zero, so the plain difference is used instead.
        const int32_t lo = f_low_input[j];
        const int32_t hi = f_high_input[j];
        if (hi != lo)
            v = (255 * v - lo) / (hi - lo);
        else
            v = 255 * v - lo;

        // A gamma of 0 skips this step, as its reciprocal does not exist. Negative values are
        // mirrored because a fractional power of a negative number is undefined.
        if (f_gamma[j] != 0) {
            if (v > 0)
                v = Power(v, 1 / f_gamma[j]);
            else if (v < 0)
                v = -Power(-v, 1 / f_gamma[j]);
        }

        // A low output above the high one reverses the curve: with 255 and 0, an input of 0.25
        // becomes 191.25, which is 0.75 as a fraction.
        const int32_t olo = f_low_output[j];
        const int32_t ohi = f_high_output[j];
        if (ohi >= olo)
            v = v * (ohi - olo) + olo;
        else
            v = olo - v * (olo - ohi);

        v = v / 255;
        // From channel + 1 this lands on 0, the value curve, and then below 0, which ends the
        // loop. Starting from j = channel it ends after one round.
        j -= channel + 1;
    }
    return v;
}

// Tabulates the input range and gamma of each curve, without the output range. levels_lut_func
// works from the settings and does not read these tables, which stay as they are until this is
// called again.
void TLevels::levels_calculate_transfers()
{
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 256; ++j) {
            const int32_t lo = f_low_input[i];
            const int32_t hi = f_high_input[i];
            double v = hi != lo ? static_cast<double>(j - lo) / (hi - lo) : static_cast<double>(j - lo);
            // Clamping before the gamma keeps negative bases away from Power. With equal limits it
            // also makes a step: levels above the limit give 1, the others 0.
            v = CLAMP(v, 0.0, 1.0);
            if (v > 0 && f_gamma[i] != 0) v = Power(v, 1 / f_gamma[i]);
            // The clamp follows the added half: full level gives 255.5, which would round to 256
            // and become 0 as a byte.
            f_input[i][j] = static_cast<uint8_t>(platform::Round(CLAMP(255 * v + 0.5, 0.0, 255.0)));
        }
    }
}

int32_t TLevels::levels_input_from_color(int32_t channel, TAlphaColor color)
{
    const int32_t r = RedComponent(color);
    const int32_t g = GreenComponent(color);
    const int32_t b = BlueComponent(color);
    switch (channel) {
        case 0:
            return std::max({r, g, b});
        case 1:
            return r;
        case 2:
            return g;
        case 3:
            return b;
        case 4:
            return AlphaComponent(color);
        case 5:
            return std::min({r, g, b});
        default:
            return 0;
    }
}

void TLevels::levels_adjust_by_colors(int32_t channel, TLevelsActivePicker picker, TAlphaColor color)
{
    switch (picker) {
        case TLevelsActivePicker::lapBlack:
            f_low_input.at(channel) = levels_input_from_color(channel, color);
            break;
        case TLevelsActivePicker::lapWhite:
            f_high_input.at(channel) = levels_input_from_color(channel, color);
            break;
        case TLevelsActivePicker::lapGray: {
            // The integer limits select the overload that rounds to a whole number.
            const int32_t lightness = CLAMP(VRQ_RGB_Intensity(static_cast<uint8_t>(RedComponent(color)),
                                                              static_cast<uint8_t>(GreenComponent(color)),
                                                              static_cast<uint8_t>(BlueComponent(color))),
                                            0, 255);
            int32_t input = levels_input_from_color(channel, color);
            const int32_t range = f_high_input.at(channel) - f_low_input.at(channel);
            // An empty or reversed input range, or a picked level below the low input, leaves the
            // gamma as it was.
            if (range <= 0) return;
            input -= f_low_input[channel];
            if (input < 0) return;
            const double v = static_cast<double>(input) / range;
            const double t = static_cast<double>(lightness) / range;
            // Both logarithms need positive arguments, and t = 1 would make the divisor 0, as
            // white does over the full range.
            if (t <= 0 || v <= 0 || std::log(t) == 0) return;
            // Solves v^(1/gamma) = t, so that the picked level lands on the colour's lightness.
            // With range 255, level 64 and lightness 128, v is 0.251 and t is 0.502, giving a
            // gamma of about 2.
            f_gamma[channel] = std::log(v) / std::log(t);
            break;
        }
        case TLevelsActivePicker::lapNone:
            break;
    }
}

// ---- Tables ----

TVRQLut VRQ_lut_new() { return TVRQLut{}; }

void VRQ_lut_process(TVRQLut& lut, TBitmap& Src, TBitmap& Dst)
{
    // Resizing comes before mapping, as the mapped rows belong to the bitmap's current size. The
    // table checks come later, so a return there leaves Dst already resized.
    if (Dst.Width() != Src.Width() || Dst.Height() != Src.Height()) Dst.SetSize(Src.Width(), Src.Height());
    ScopedMap dstMap(Dst, DstData);
    if (!dstMap) return;
    // The source gets a mapping of its own, which leaves the shared SrcData untouched.
    TBitmapData srcData;
    ScopedMap srcMap(Src, srcData);
    if (!srcMap) return;
    // The row loop indexes the tables with channel values up to 255 and no check of its own, so
    // three tables of at least 256 entries are required. Alpha is carried over from the source.
    if (lut.luts.size() < 3) return;
    for (int k = 0; k < 3; ++k)
        if (lut.luts[static_cast<size_t>(k)].size() < 256) return;

    const uint8_t* red = lut.luts[0].data();
    const uint8_t* green = lut.luts[1].data();
    const uint8_t* blue = lut.luts[2].data();
    const int w = Src.Width();
    // Rows are independent (a row reads only its own row of the source).
    PassRowsParallel(Src.Height(), [&](int y) {
        const TAlphaColor* s = srcData.GetScanline(y);
        TAlphaColor* d = DstData.GetScanline(y);
        for (int x = 0; x < w; ++x) {
            const TAlphaColor c = s[x];
            d[x] = Color32(red[RedComponent(c)], green[GreenComponent(c)], blue[BlueComponent(c)], AlphaComponent(c));
        }
    });
}

// ---- The tool ----

TVRQLevelsTool32::TVRQLevelsTool32(const TBitmap& Src) : f_SourceBmp(std::make_unique<TBitmap>(Src))
{
    VRQ_levels_tool_init();
}

TVRQLevelsTool32::~TVRQLevelsTool32() { VRQ_Levels_Tool_LUT_Free(); }

// Replaces the TLevels object, so earlier settings are lost; the source bitmap is kept.
void TVRQLevelsTool32::VRQ_levels_tool_init()
{
    f_lut = VRQ_lut_new();
    f_Levels = std::make_unique<TLevels>();
    f_channel = 0;
    f_active_picker = TLevelsActivePicker::lapNone;
    f_active_slider = 0;
    f_color = true;
}

void TVRQLevelsTool32::VRQ_Levels_Tool_LUT_Free()
{
    f_lut.luts.clear();
    f_lut.nchannels = 0;
}

// n may be at most 4, since a fifth table would make levels_lut_func throw. Zero or a negative n
// leaves no tables.
void TVRQLevelsTool32::VRQ_Levels_Tool_LUT_Setup(int32_t n)
{
    VRQ_Levels_Tool_LUT_Free();
    f_lut.nchannels = n;
    f_lut.luts.assign(static_cast<size_t>(std::max(n, 0)), std::vector<uint8_t>(256));
    for (int32_t i = 0; i < n; ++i)
        for (int j = 0; j < 256; ++j) {
            const double f = f_Levels->levels_lut_func(n, i, j / 255.0);
            // The curve value can be out of range and is cut off here: low input 50 with the rest
            // neutral gives about -0.244 for j = 0, hence -61.7 and entry 0.
            f_lut.luts[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                static_cast<uint8_t>(platform::Round(CLAMP(255 * f + 0.5, 0.0, 255.0)));
        }
}

// Reads the tool's own bitmap on every call, so repeated calls do not pile up their effects. Three
// tables mean that the alpha curve has no part in the result.
void TVRQLevelsTool32::VRQ_levels_tool_map(TBitmap& Dst)
{
    VRQ_Levels_Tool_LUT_Setup(3);
    VRQ_lut_process(f_lut, *f_SourceBmp, Dst);
}

void TVRQLevelsTool32::VRQ_levels_tool_reset() { f_Levels->levels_init(); }
void TVRQLevelsTool32::VRQ_levels_calculate_transfers() { f_Levels->levels_calculate_transfers(); }
void TVRQLevelsTool32::VRQ_levels_channel_reset() { f_Levels->levels_channel_reset(f_channel); }

// The value curve runs after the colour curves and would shift the picked point again, so its
// matching setting is made neutral before red, green and blue are adjusted.
void TVRQLevelsTool32::VRQ_levels_tool_color_picked(TAlphaColor color)
{
    switch (f_active_picker) {
        case TLevelsActivePicker::lapBlack:
            f_Levels->f_low_input[0] = 0;
            break;
        case TLevelsActivePicker::lapGray:
            f_Levels->f_gamma[0] = 1.0;
            break;
        case TLevelsActivePicker::lapWhite:
            f_Levels->f_high_input[0] = 255;
            break;
        case TLevelsActivePicker::lapNone:
            break;
    }
    for (int32_t c = 1; c <= 3; ++c) f_Levels->levels_adjust_by_colors(c, f_active_picker, color);
}

void TVRQLevelsTool32::levels_input_area_expose(QPainter*, int32_t) {}
void TVRQLevelsTool32::levels_output_area_expose(QPainter*, int32_t) {}

double TVRQLevelsTool32::Get_Levels_Gamma() const { return f_Levels->f_gamma.at(f_channel); }
// These accessors work on the channel selected in f_channel. Setters store the number unchecked,
// and the tables follow at the next VRQ_levels_tool_map.
void TVRQLevelsTool32::Set_Levels_Gamma(double value) { f_Levels->f_gamma.at(f_channel) = value; }
int32_t TVRQLevelsTool32::Get_Levels_Low_Input() const { return f_Levels->f_low_input.at(f_channel); }
void TVRQLevelsTool32::Set_Levels_Low_Input(int32_t value) { f_Levels->f_low_input.at(f_channel) = value; }
int32_t TVRQLevelsTool32::Get_Levels_High_Input() const { return f_Levels->f_high_input.at(f_channel); }
void TVRQLevelsTool32::Set_Levels_High_Input(int32_t value) { f_Levels->f_high_input.at(f_channel) = value; }
int32_t TVRQLevelsTool32::Get_Levels_Low_Output() const { return f_Levels->f_low_output.at(f_channel); }
void TVRQLevelsTool32::Set_Levels_Low_Output(int32_t value) { f_Levels->f_low_output.at(f_channel) = value; }
int32_t TVRQLevelsTool32::Get_Levels_High_Output() const { return f_Levels->f_high_output.at(f_channel); }
void TVRQLevelsTool32::Set_Levels_High_Output(int32_t value) { f_Levels->f_high_output.at(f_channel) = value; }

// ---- Entry points ----

float Adjustment(float x)
{
    // Yields a gamma: -100 gives 0.01, -50 gives 0.51, and both -1 and 10 give 1. An x of 0 gives
    // 0, which levels_lut_func treats as no gamma step.
    if (x < 0) return platform::Single(1.01 + x / 100.0);
    return platform::Single(x / 10.0);
}

void LevelsAdjustment(TBitmap& Bitmap, float value, float red, float green, float blue)
{
    if (Bitmap.Width() < 1 || Bitmap.Height() < 1) return;
    TVRQLevelsTool32 tool(Bitmap);
    const float params[4] = {value, red, green, blue};
    // The index doubles as the channel number, from value to blue. The tool keeps the gammas
    // already set while each round starts again from its own bitmap, so the fourth round applies
    // all four together and no gamma acts twice.
    for (int32_t k = 0; k < 4; ++k) {
        const float gamma = Adjustment(params[k]);
        tool.SetChannel(k);
        tool.Set_Levels_Gamma(gamma);
        tool.VRQ_levels_tool_map(Bitmap);
    }
}

}  // namespace pixel
