#include "pixel/gradient.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/draw/canvas.h"

namespace pixel {

TGradient Gradient;

namespace {

using platform::EConvertError;

// The text as an error message shows it: hostile texts may be long.
std::string Shown(const std::string& text)
{
    constexpr size_t kMax = 40;
    return text.size() <= kMax ? text : text.substr(0, kMax) + "...";
}

[[noreturn]] void Malformed(const std::string& text, const char* why)
{
    throw EConvertError("'" + Shown(text) + "' is not a valid gradient text: " + why);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "$" and `digits` hex digits at `pos` of `text` (the "$" included), read as
// an unsigned number; the run-time library's invalid-integer error otherwise.
uint32_t ReadHex(const std::string& text, size_t pos, size_t digits)
{
    const std::string item = text.substr(pos, digits + 1);
    if (item.size() != digits + 1) throw EConvertError("'" + Shown(item) + "' is not a valid integer value");
    uint32_t v = 0;
    for (size_t k = 1; k < item.size(); ++k) {
        const int d = HexDigit(item[k]);
        if (d < 0) throw EConvertError("'" + Shown(item) + "' is not a valid integer value");
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// Reads gradient text into a fresh gradient; raises EConvertError on any
// break of the format. Every round advances, so the reader always ends.
TGradient ParseGradientText(const std::string& text)
{
    std::vector<size_t> colours;  // where each colour text starts; read only when a stop uses it
    std::vector<double> offsets;
    const size_t n = text.size();
    size_t p = 0;

    // Colours up to the comma.
    for (;;) {
        if (p >= n) Malformed(text, "no comma");
        const char c = text[p];
        if (c == ',') {
            ++p;
            break;
        }
        if (c != '$') Malformed(text, "unexpected character before the comma");
        if (static_cast<int>(colours.size()) == kMaxGradientStops) Malformed(text, "more than 51 colours");
        if (p + 9 > n) Malformed(text, "no comma");
        colours.push_back(p);
        p += 9;
    }

    // Offsets to the end of the text.
    if (p >= n) Malformed(text, "no offsets");
    while (p < n) {
        if (text[p] != '$') Malformed(text, "unexpected character in the offsets");
        if (static_cast<int>(offsets.size()) == kMaxGradientStops) Malformed(text, "more than 51 offsets");
        offsets.push_back(platform::Single(ReadHex(text, p, 4) / 10000.0));
        p += 5;
    }
    // One stop per offset, its colour read then; colours beyond the offsets
    // are ignored, an offset without a colour has an empty colour text.
    TGradient g;
    for (size_t k = 0; k < offsets.size(); ++k) {
        if (k >= colours.size()) throw EConvertError("'' is not a valid integer value");
        g.Add(ReadHex(text, colours[k], 8), offsets[k]);
    }
    return g;
}

TBitmap& EnsureRamp()
{
    if (!Ramp) Ramp = platform::MakeBitmap(256, 5);
    return *Ramp;
}

void AppendHex(std::string& out, uint32_t v, int minDigits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%0*X", minDigits, v);
    out += buf;
}

}  // namespace

std::string GradientToString(const TGradientEdit& editor)
{
    // The text holds at most 51 stops. A 52nd is the end stop the reader adds
    // to 51 stops whose last offset is not 1; left out, the reader adds it again.
    const auto& points = editor.Gradient.Points;
    const size_t n = std::min(points.size(), static_cast<size_t>(kMaxGradientStops));
    std::string s;
    for (size_t k = 0; k < n; ++k) AppendHex(s, points[k].Color, 8);
    s += ',';
    for (size_t k = 0; k < n; ++k) AppendHex(s, static_cast<uint32_t>(platform::Round32(points[k].Offset * 10000)), 4);
    return s;
}

void StringToGradient(const std::string& text, TGradientEdit* editor)
{
    if (text.empty()) return;
    TGradient parsed = ParseGradientText(text);  // raises before anything changes

    Gradient = std::move(parsed);
    SetRamp(Gradient);
    if (Gradient.Points.back().Offset != 1.0) {
        // The end stop wraps back to the colour painted at the gradient's start.
        TBitmap& ramp = EnsureRamp();
        TAlphaColor start = platform::GradientColorAt(Gradient, 0.0);  // for a ramp without pixels
        {
            ScopedMap mapped(ramp, RampData);
            if (mapped) start = RampData.GetPixel(0, ramp.Height() > 3 ? 3 : ramp.Height() - 1);
        }
        Gradient.Add(start, 1.0);
        SetRamp(Gradient);
    }
    if (editor) {
        editor->Gradient = Gradient;
        editor->UpdateGradient();
    } else {
        Form1GradientEdit1.Gradient = Gradient;
    }
}

void SetRamp(const TGradient& g)
{
    TBitmap& ramp = EnsureRamp();
    platform::FillLinearGradient(ramp, g, platform::BoundsOf(ramp), 1.0);
}

TAlphaColor colormap_getColor2(float x)
{
    if (!RampData.IsMapped() || !Ramp) throw std::logic_error("colormap_getColor2: the ramp is not mapped");
    if (x > 0.95f) x = 0.95f;
    if (x < 0.05f) x = 0.05f;
    const int64_t i = platform::Round(2.0 * Ramp->Width() + static_cast<double>(x) * 256);
    const TAlphaColor c = platform::PixelToAlphaColor(RampData.Slots() + FixRamp(*Ramp, RampData, i));
    return c | 0xFF000000u;
}

void GenColorMap(TAlphaColor c1, TAlphaColor c2, TAlphaColor c3, TAlphaColor c4)
{
    Gradient.Clear();
    Gradient.Add(c1, 0.0);
    Gradient.Add(c2, platform::Single(0.33));
    Gradient.Add(c3, platform::Single(0.66));
    Gradient.Add(c4, 1.0);
    SetRamp(Gradient);
    Form1GradientEdit1.Gradient = Gradient;
}

void GoReColor(TBitmap& bitmap, TGradientEdit& editor)
{
    RefreshFilter();
    SetRamp(editor.Gradient);
    TBitmap& ramp = EnsureRamp();
    ScopedMap rampMap(ramp, RampData);
    if (!rampMap) return;
    ScopedMap dstMap(bitmap, DstData);
    if (!dstMap) return;

    const int w = bitmap.Width();
    TAlphaColor* slots = DstData.Slots();
    // Each pixel reads itself and the ramp only: bands of rows on the workers.
    PassRowsParallel(bitmap.Height(), [&](int y) {
        for (int x = 0; x < w; ++x) {
            const int64_t i = static_cast<int64_t>(y) * w + x;
            TAlphaColor* px = slots + Fix(bitmap, i);
            const TAlphaColor c = platform::PixelToAlphaColor(px);
            const float v = platform::Single((RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 3.0 / 256);
            const float position = platform::Single(v + ((v + 0.2) + 0.2) * 0.1);
            platform::AlphaColorToPixel(SetAlpha(colormap_getColor2(position), AlphaComponent(c)), px);
        }
    });
}

}  // namespace pixel
