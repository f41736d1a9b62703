/*
 * Parses gradient text into stops and formats stops as text. The text holds the colours, a comma,
 * then the offsets, with "$" before each number.
 */
#include "app/editor/gradients/gradient_stops.h"

#include "chain/step_line.h"
#include "pixel/gradient.h"

namespace app {

namespace {

// Expects hex digits only, in either case; ReadGradientText checks the text before calling it.
uint32_t Hex(std::string_view digits)
{
    uint32_t v = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

}  // namespace

bool ReadGradientText(std::string_view text, platform::TGradient& out)
{
    if (!chain::IsGradientText(text)) return false;
    const size_t comma = text.find(',');
    const std::string_view colours = text.substr(0, comma);
    const std::string_view offsets = text.substr(comma + 1);
    platform::TGradient g;
    size_t o = 0;
    for (size_t i = 0; i + 9 <= colours.size(); i += 9) {
        // Offsets: "$" and at least four hex digits, up to the next "$".
        const size_t start = o + 1;
        size_t end = offsets.find('$', start);
        if (end == std::string_view::npos) end = offsets.size();
        // Colours have a fixed width of nine characters, offsets run to the next "$". Offsets
        // count ten-thousandths in hex: $1388 is 5000, hence 0.5, and $2710 is 1.0.
        g.Add(Hex(colours.substr(i + 1, 8)), Hex(offsets.substr(start, end - start)) / 10000.0);
        o = end;
    }
    out = std::move(g);
    return true;
}

std::string WriteGradientText(const platform::TGradient& g)
{
    platform::TGradientEdit editor;
    editor.Gradient = g;
    return pixel::GradientToString(editor);
}

}  // namespace app
