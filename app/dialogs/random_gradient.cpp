/*
 * Draws a random gradient and puts its stops in order. RandomGradient picks the number of stops,
 * then an offset and a colour for each, the colour coming either from three DrawChannel draws or
 * from the ramp pixel at that offset. The stops gather unsorted and go once through
 * SortGradientStops, which turns them into text, sorts the text and refills the gradient.
 */
#include "app/dialogs/random_gradient.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "pixel/hsl.h"
#include "platform/numeric.h"
#include "platform/rtl_random.h"

namespace app {

namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The draw of one HSL channel: Round(RandomRange(Round(lo), Round(hi) + 1) / 100 x 255).
int32_t DrawChannel(double lo, double hi)
{
    // The + 1 makes the upper percent reachable: bounds 0 and 100 draw from 0 to 100, and a draw
    // of 40 becomes 102 on the 0 to 255 scale.
    const int32_t v = RandomRange(static_cast<int32_t>(platform::Round(lo)), static_cast<int32_t>(platform::Round(hi)) + 1);
    return static_cast<int32_t>(platform::Round(v / 100.0 * 255));
}

}  // namespace

int32_t RandomRange(int32_t from, int32_t to)
{
    if (from > to) return platform::rtl::Random(from - to) + to;
    return platform::rtl::Random(to - from) + from;
}

std::string OffsetToText(double offset)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, offset, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

double TextToOffset(const std::string& text)
{
    double v = 0;
    // Text that is no number leaves v at 0, so it reads as offset 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

int StringListCompareStrings(const std::string& a, const std::string& b)
{
    const float x = platform::Single(TextToOffset(NameOf(a)));
    const float y = platform::Single(TextToOffset(NameOf(b)));
    return x > y ? 1 : (x == y ? 0 : -1);
}

void SortGradientStops(platform::TGradient& gradient)
{
    std::vector<std::string> list;
    // A red stop 0xFFFF0000 at 0.5 becomes "0.5=-65536"; the sign comes from the alpha bits, and
    // the cast to TAlphaColor below restores them.
    for (const platform::TGradientPoint& p : gradient.Points)
        list.push_back(OffsetToText(p.Offset) + "=" + std::to_string(static_cast<int32_t>(p.Color)));
    // The sort is stable, so stops that compare equal keep the order they were added in, which
    // decides whose colour the lookup below finds first.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return StringListCompareStrings(a, b) < 0; });
    gradient.Clear();
    for (const std::string& entry : list) {
        const std::string name = NameOf(entry);
        const auto first = std::find_if(list.begin(), list.end(), [&](const std::string& e) { return NameOf(e) == name; });
        const std::string colour = first->substr(first->find('=') + 1);
        int32_t c = 0;
        std::from_chars(colour.data(), colour.data() + colour.size(), c);
        gradient.Add(static_cast<platform::TAlphaColor>(c), platform::Single(TextToOffset(name)));
    }
}

platform::TGradient RandomGradient(const TRandomGradientSettings& s, const platform::TBitmap* ramp)
{
    const int32_t n = RandomRange(static_cast<int32_t>(platform::Round(s.Mini)), static_cast<int32_t>(platform::Round(s.Maxi)) + 1);
    platform::TGradient g;
    for (int32_t i = 0; i < n; ++i) {
        // The offset is drawn before the colour; swapping the two would give another gradient from
        // the same generator state. With Hue set it is also the place sampled on the ramp.
        const float p = platform::Single(platform::rtl::Random());
        int32_t H = 0, S = 0, L = 0;
        if (s.Hue) {
            const float q = std::clamp(p, 0.1f, 0.9f);
            platform::TAlphaColor c = 0;
            if (ramp && ramp->Width() > 0 && ramp->Height() > 0) {
                // The clamped offset counts in 256 pixels, so x runs from 26 (0.1) to 230 (0.9);
                // the bounds on x and on the row keep a smaller ramp from being read outside.
                const int x = std::min(static_cast<int>(platform::Round(static_cast<double>(q) * 256)), ramp->Width() - 1);
                c = ramp->Pixel(x, std::min(2, ramp->Height() - 1));
            }
            pixel::RGBtoHSL2(c, H, S, L);
        } else {
            H = DrawChannel(s.HM, s.HP);
            S = DrawChannel(s.SM, s.SP);
            L = DrawChannel(s.LM, s.LP);
        }
        g.Add(pixel::HSLtoRGB2(H, S, L) | 0xFF000000u, p);
    }
    SortGradientStops(g);
    return g;
}

}  // namespace app
