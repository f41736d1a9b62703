/*
 * Works out which picture a list text stands for, and readies second pictures and noise tables for
 * the filters. BufferNumber maps the text to a number; zero, or a buffer that is unset or empty,
 * falls through to the input without any message. ChooseSource hands out a copy its caller may
 * change, whereas ChosenPicture and SecondInput share pixels that must only be read.
 */
#include "chain/steps/step_helpers.h"

#include "chain/executor.h"

#include "filters/noise.h"
#include "pixel/random.h"
#include "pixel/resize.h"

namespace chain::steps {

int BufferNumber(const std::string& itemText)
{
    if (itemText == "From Buffer#1") return 1;
    if (itemText == "From Buffer#2") return 2;
    if (itemText == "From Buffer#3") return 3;
    return 0;
}

int ChosenIndex(const TControls& controls, const std::string& listName)
{
    const int index = controls.ItemIndex(listName);
    return index < 0 ? 0 : index;
}

TBitmapPtr ChooseSource(TStepRun& run, const std::string& listName)
{
    // The pointer SecondInput returns lives until this expression ends, so the reference stays
    // valid while the overload copies the bitmap.
    return ChooseSource(run, listName, *SecondInput(run));
}

TBitmapPtr ChooseSource(TStepRun& run, const std::string& listName, const TBitmap& input)
{
    const int n = BufferNumber(run.Controls.ItemText(listName));
    if (n != 0) {
        const TBitmapPtr& buffer = *run.Layers.Buffer(n);
        if (buffer && !buffer->IsEmpty()) return std::make_shared<TBitmap>(*buffer);
    }
    return std::make_shared<TBitmap>(input);
}

TBitmapPtr ChosenPicture(TStepRun& run, const std::string& listName)
{
    const int n = BufferNumber(run.Controls.ItemText(listName));
    if (n != 0) {
        const TBitmapPtr& buffer = *run.Layers.Buffer(n);
        if (buffer && !buffer->IsEmpty()) return buffer;
    }
    return SecondInput(run);
}

TBitmapPtr SecondInput(TStepRun& run) { return run.Engine.Source2Pending ? run.FSource : run.FSource2; }

void FitToSize(TBitmap& picture, int width, int height)
{
    if (picture.IsEmpty() || width <= 0 || height <= 0) return;
    if (picture.Width() == width && picture.Height() == height) return;
    pixel::SmoothResize(picture, width, height);
}

void EnsureNoiseTables()
{
    // Both must hold: a filled p with impulseTabFlag still unset builds the tables again.
    if (!filters::noise::p.empty() && filters::noise::impulseTabFlag) return;
    const int64_t seed = pixel::Rnd::RandSeed;
    filters::noise::InitNoise();
    pixel::Rnd::RandSeed = seed;
}

}  // namespace chain::steps
