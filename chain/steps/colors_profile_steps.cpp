/*
 * Recolours a picture by running each pixel's red, green and blue through one matrix picked from a
 * fixed table. InitCommonColor puts the table's names into a list control, and ExeCommonColor
 * turns the chosen position back into a table entry and hands its matrix to ApplyColorProfile. The
 * list and the table are tied by position alone, so their order must stay the same. The pixel work
 * is done in place on the step's own copy of the input, so the input picture is left as it was.
 */
#include "chain/steps/colors_profile_steps.h"

#include <cmath>

#include "chain/executor.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "platform/thread_pool.h"

namespace chain::steps {

// clang-format off
const std::array<TColorProfile, 31> ColorProfiles = {{
    {"None", {1, 0, 0, 0, 0,  0, 1, 0, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 1, 0}},
    {"Warm", {1.06f, 0, 0, 0, 0,  0, 1.01f, 0, 0, 0,  0, 0, 0.93f, 0, 0,  0, 0, 0, 1, 0}},
    {"Cool", {0.99f, 0, 0, 0, 0,  0, 0.93f, 0, 0, 0,  0, 0, 1.08f, 0, 0,  0, 0, 0, 1, 0}},
    {"Protanomaly", {0.817f, 0.183f, 0, 0, 0,  0.333f, 0.667f, 0, 0, 0,  0, 0.125f, 0.875f, 0, 0,  0, 0, 0, 1, 0}},
    {"Deuteranomaly", {0.8f, 0.2f, 0, 0, 0,  0.258f, 0.742f, 0, 0, 0,  0, 0.142f, 0.858f, 0, 0,  0, 0, 0, 1, 0}},
    {"Tritanomaly", {0.967f, 0.033f, 0, 0, 0,  0, 0.733f, 0.267f, 0, 0,  0, 0.183f, 0.817f, 0, 0,  0, 0, 0, 1, 0}},
    {"Protanopia", {0.567f, 0.433f, 0, 0, 0,  0.558f, 0.442f, 0, 0, 0,  0, 0.242f, 0.758f, 0, 0,  0, 0, 0, 1, 0}},
    {"Deuteranopia", {0.625f, 0.375f, 0, 0, 0,  0.7f, 0.3f, 0, 0, 0,  0, 0.3f, 0.7f, 0, 0,  0, 0, 0, 1, 0}},
    {"Tritanopia", {0.95f, 0.05f, 0, 0, 0,  0, 0.433f, 0.567f, 0, 0,  0, 0.475f, 0.525f, 0, 0,  0, 0, 0, 1, 0}},
    {"Achromatomaly", {0.618f, 0.32f, 0.062f, 0, 0,  0.163f, 0.775f, 0.062f, 0, 0,  0.163f, 0.32f, 0.516f, 0, 0,  0, 0, 0, 1, 0}},
    {"Polaroid", {1.438f, -0.062f, -0.062f, 0, 0,  -0.122f, 1.378f, -0.122f, 0, 0,  -0.016f, -0.016f, 1.483f, 0, 0,  0, 0, 0, 1, 0}},
    {"Koda Chrome", {1.128f, -0.396f, -0.039f, 0, 0.25f,  -0.164f, 1.083f, -0.054f, 0, 0.097f,  -0.167f, -0.56f, 1.601f, 0, 0.139f,  0, 0, 0, 1, 0}},
    {"LOMO", {1.2f, 0.1f, 0.1f, 0, -0.287f,  0, 1.2f, 0.1f, 0, -0.287f,  0, 0.1f, 1.1f, 0, -0.287f,  0, 0, 0, 1, 0}},
    {"Gothic", {1.9f, -0.3f, -0.2f, 0, -0.341f,  -0.2f, 1.7f, -0.1f, 0, -0.341f,  -0.1f, -0.6f, 2, 0, -0.341f,  0, 0, 0, 1, 0}},
    {"Elegant", {0.6f, 0.3f, 0.1f, 0, 0.287f,  0.2f, 0.7f, 0.1f, 0, 0.287f,  0.2f, 0.3f, 0.4f, 0, 0.287f,  0, 0, 0, 1, 0}},
    {"Wine Red", {1.2f, 0, 0, 0, 0,  0, 0.9f, 0, 0, 0,  0, 0, 0.8f, 0, 0,  0, 0, 0, 1, 0}},
    {"Qingning", {0.9f, 0, 0, 0, 0,  0, 1.1f, 0, 0, 0,  0, 0, 0.9f, 0, 0,  0, 0, 0, 1, 0}},
    {"Halo", {0.9f, 0, 0, 0, 0.247f,  0, 0.9f, 0, 0, 0.247f,  0, 0, 0.9f, 0, 0.247f,  0, 0, 0, 1, 0}},
    {"Fantasy", {0.8f, 0.3f, 0.1f, 0, 0.182f,  0.1f, 0.9f, 0, 0, 0.182f,  0.1f, 0.3f, 0.7f, 0, 0.182f,  0, 0, 0, 1, 0}},
    {"Sepia", {0.393f, 0.769f, 0.189f, 0, 0,  0.349f, 0.686f, 0.168f, 0, 0,  0.272f, 0.534f, 0.131f, 0, 0,  0, 0, 0, 1, 0}},
    {"Browni", {0.599f, 0.345f, -0.271f, 0, 0.186f,  -0.038f, 0.861f, 0.15f, 0, -0.145f,  0.241f, -0.074f, 0.4497218f, 0, -0.03f,  0, 0, 0, 1, 0}},
    {"Retro", {0.2f, 0.5f, 0.1f, 0, 0.16f,  0.2f, 0.5f, 0.1f, 0, 0.16f,  0.2f, 0.5f, 0.1f, 0, 0.16f,  0, 0, 0, 1, 0}},
    {"Vintage", {0.628f, 0.32f, -0.04f, 0, 0.038f,  0.026f, 0.644f, 0.033f, 0, 0.029f,  0.047f, -0.085f, 0.524f, 0, 0.02f,  0, 0, 0, 1, 0}},
    {"Grayscale", {0.299f, 0.587f, 0.114f, 0, 0,  0.299f, 0.587f, 0.114f, 0, 0,  0.299f, 0.587f, 0.114f, 0, 0,  0, 0, 0, 1, 0}},
    {"Black and White", {1.5f, 1.5f, 1.5f, 0, 0,  1.5f, 1.5f, 1.5f, 0, 0,  1.5f, 1.5f, 1.5f, 0, 0,  0, 0, 0, 1, 0}},
    {"Technicolor", {1.912f, -0.854f, -0.091f, 0, 0.046f,  -0.308f, 1.765f, -0.106f, 0, -0.275f,  -0.231f, -0.75f, 1.847f, 0, 0.121f,  0, 0, 0, 1, 0}},
    {"Sharpen", {4.8f, -1, -0.1f, 0, -1.523f,  -0.5f, 4.4f, -0.1f, 0, -1.523f,  -0.5f, -1, 5.2f, 0, -1.523f,  0, 0, 0, 1, 0}},
    {"LSD", {2, -0.4f, 0.5f, 0, 0,  -0.5f, 2, -0.4f, 0, 0,  -0.4f, -0.5f, 3, 0, 0,  0, 0, 0, 1, 0}},
    {"Night Vision", {0.1f, 0.4f, 0, 0, 0,  0.3f, 1, 0.3f, 0, 0,  0, 0.4f, 0.1f, 0, 0,  0, 0, 0, 1, 0}},
    {"Luminance to Alpha", {0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0.2125f, 0.7154f, 0.0721f, 0, 0}},
    {"Invert", {-1, 0, 0, 0, 1,  0, -1, 0, 0, 1,  0, 0, -1, 0, 1,  0, 0, 0, 1, 0}},
}};
// clang-format on

void InitCommonColor(TControls& controls)
{
    // ExeCommonColor indexes ColorProfiles with the position chosen in this list, so sorting or
    // filtering the names here would apply the wrong matrix.
    std::vector<std::string> names;
    for (const TColorProfile& p : ColorProfiles) names.emplace_back(p.Name);
    controls.SetItems("cbcc", std::move(names), 0);
}

void ApplyColorProfile(TBitmap& bitmap, const platform::sk::TColorMatrix& matrix)
{
    // The colour filter's sum m0 R + m1 G + m2 B + m3 A + m4, in single
    // precision and in that order, from tables of the four products: the same
    // singles as the filter's own arithmetic, so the same pixels. Only the
    // colour rows: the alpha row's result is not kept.
    std::array<std::array<std::array<float, 256>, 4>, 3> product;
    // Column k skips the fifth entry of each matrix row, the offset, which is added unscaled in
    // the pixel loop. Offsets are thus in units of full scale: 0.16 lifts a channel by about 41 of
    // 255.
    for (size_t row = 0; row < 3; ++row)
        for (size_t k = 0; k < 4; ++k)
            for (size_t v = 0; v < 256; ++v)
                product[row][k][v] = matrix[row * 5 + k] * (static_cast<float>(v) / 255.0f);
    // Clamps before scaling, so a sum outside 0 to 1 cannot spill into a neighbouring channel's
    // bits. The negated test also sends NaN to 0, which keeps the integer conversion defined.
    const auto channel = [](float v) {
        const float unit = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
        return static_cast<uint32_t>(std::nearbyint(unit * 255.0f));
    };
    // Rows can run at once because each call writes only its own scan line and the tables are only
    // read from here on.
    platform::ParallelFor(0, bitmap.Height(), [&](int y) {
        TAlphaColor* line = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TAlphaColor c = line[x];
            // The order red, green, blue, alpha matches the matrix columns. All three sums read
            // these saved values, never a channel already recoloured.
            const size_t in[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24};
            // Starting from the old alpha means "Luminance to Alpha", whose colour rows are all
            // zero, gives black at the pixel's existing alpha.
            uint32_t out = c & 0xFF000000u;
            for (size_t row = 0; row < 3; ++row) {
                const auto& p = product[row];
                // For "Retro" and a grey of 100, the products add up to 0.8 x 100 / 255 = 0.314,
                // the offset makes it 0.474, and the channel becomes 121.
                const float v = p[0][in[0]] + p[1][in[1]] + p[2][in[2]] + p[3][in[3]] + matrix[row * 5 + 4];
                out |= channel(v) << (16 - 8 * row);
            }
            line[x] = out;
        }
    });
}

void ExeCommonColor(TStepRun& run)
{
    // The copy must come first: the recolouring writes into FDest, which on entry may be a shared
    // earlier result. A stop seen next leaves this plain copy as the result.
    run.CopySourceToDest();
    if (run.Stopped()) return;
    const int index = ChosenIndex(run.Controls, "cbcc");
    // A negative index turns into a huge size_t, so it fails the bound check just as a too large
    // one does, and both fall back to entry 0, "None".
    const TColorProfile& profile = ColorProfiles[static_cast<size_t>(index) < ColorProfiles.size() ? index : 0];
    // Called only after the choice was read, since it can overwrite the controls; profile refers
    // to the constant table and stays valid.
    run.RefreshFilter();
    run.Engine.ProgessBarStepUp();
    ApplyColorProfile(*run.FDest, profile.Matrix);
    run.Engine.ProgessBarStepUp();
    run.Engine.ProgessBarStepUp();
}

void RegisterColorsProfileSteps(TStepRegistry& r) { r.Add("Colors Profile", ExeCommonColor); }

}  // namespace chain::steps
