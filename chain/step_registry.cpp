/*
 * Keeps step adapters by name and compares them with a fixed table of names. Adapters come in
 * through Add and go out through Find, neither of which looks at the table. Unregistered and
 * OutsideTable check the two sets against each other in both directions, so a missing adapter or a
 * misspelt registration shows up there and not as an error from Add.
 */
#include "chain/step_registry.h"

#include <algorithm>

namespace chain {

void TStepRegistry::Add(const std::string& name, TStepAdapter adapter)
{
    // The name is checked first, so the messages below can quote it. A std::function converts to
    // false when it holds no callable.
    if (name.empty()) throw EStepRegistryError("A step adapter needs a name.");
    if (!adapter) throw EStepRegistryError("The step \"" + name + "\" is registered without an adapter.");
    // emplace leaves an existing entry alone and reports false, so the first adapter of a name
    // stays in force after the throw.
    if (!adapters_.emplace(name, std::move(adapter)).second)
        throw EStepRegistryError("The step \"" + name + "\" is registered twice.");
}

const TStepAdapter* TStepRegistry::Find(std::string_view name) const
{
    // The map's std::less<> lets a string_view be looked up without building a std::string. Map
    // nodes do not move, so the returned pointer stays good while further adapters are added.
    const auto it = adapters_.find(name);
    return it == adapters_.end() ? nullptr : &it->second;
}

std::vector<std::string> TStepRegistry::Names() const
{
    std::vector<std::string> names;
    // The map is ordered, so names come out sorted by character code, not in order of
    // registration.
    for (const auto& entry : adapters_) names.push_back(entry.first);
    return names;
}

std::vector<std::string> TStepRegistry::Unregistered() const
{
    std::vector<std::string> names;
    // Walking the table, not the map, gives the result its table order.
    for (std::string_view name : DispatchTable())
        if (!Find(name)) names.emplace_back(name);
    return names;
}

std::vector<std::string> TStepRegistry::OutsideTable() const
{
    std::vector<std::string> names;
    for (const auto& entry : adapters_)
        if (!InDispatchTable(entry.first)) names.push_back(entry.first);
    return names;
}

const std::vector<std::string_view>& DispatchTable()
{
    // Built on the first call and shared afterwards. The views point at string literals, which
    // live as long as the program, so callers may keep them.
    static const std::vector<std::string_view> names = {
        "Outline",
        "Drawing",
        "Painting 1",
        "Gaussian Blur",
        "Gaussian Blur 2",
        "Emboss",
        "Box Blur",
        "Radial Blur",
        "Paper Sketch",
        "Pencil Stroke",
        "Toon",
        "Banded Swirl",
        "Bands",
        "Ripple 2",
        "Wave",
        "Crumple",
        "Wiggle",
        "Mosaic",
        "Mosaic 2",
        "Spray",
        "Grain",
        "Gain",
        "Channels Mixer",
        "Posterize",
        "Threshold",
        "Stamp",
        "Maximum",
        "Minimum",
        "Despeckle",
        "Hatching",
        "Crosshatch",
        "Squared",
        "Circle",
        "Bokeh Effect",
        "Bokeh Effect 2",
        "Fill Color",
        "Make Seamless",
        "Oil Paint",
        "Kaleido scope",
        "Marble",
        "Polar",
        "Ripple",
        "Rotate",
        "Shear",
        "Glowing Edges",
        // second column
        "Glass",
        "Crystallize",
        "Pointillize",
        "Brick",
        "Puzzle",
        "Bark",
        "Electronic",
        "Canvas 1",
        "Lines 1",
        "Lines 2",
        "Canvas 2",
        "Canvas 3",
        "Canvas 4",
        "Feathers",
        "Rough 4",
        "Frosted Glass",
        "Grid",
        "Lines 3",
        "Rough 1",
        "Rough 2",
        "Snake Skin",
        "Strands",
        "Rough 3",
        "Painting 2",
        "Water Paint",
        "Trace Contour",
        "Halftone",
        "Glint",
        "Color Emboss 2",
        "Edge Emboss 2",
        "Cellular",
        "Cellular 2",
        "Brownian Motion",
        "Caustics",
        "Brushed Metal",
        "Wood",
        "Painting 3",
        "Colors Change",
        "Watercolor Painting",
        "Perlin Noise",
        "Draw Edges",
        "Tones Change",
        "Painting 4",
        "Quantize Colors",
        "Equalize Brightness",
        // third column
        "Refraction",
        "Texture",
        "Mean Shift",
        "Plasma",
        "Pencil Sketch",
        "High Pass",
        "High Pass 2",
        "Unsharp Mask 2",
        "Motion Blur",
        "Median",
        "Oil Painting 2",
        "Linear Auto Level",
        "Levels Adjustment",
        "Art Fragmentation",
        "From Image Source",
        "Copy to Buffer#1",
        "From Buffer#1",
        "Copy to Buffer#2",
        "From Buffer#2",
        "Copy to Buffer#3",
        "From Buffer#3",
        "Merge All",
        "Flip Horizontal",
        "Flip Vertical",
        "Mix From Buffer#1",
        "Mix From Buffer#2",
        "Mix From Buffer#3",
        "Watercolor Frame",
        "Painterly",
        "Chroma From Texture",
        "Brush Stroke Texture",
        "Brush Stroke Texture 2",
        "Remix Colors",
        "Replace Colors",
        "Gradient Sweep",
        "Gradient Radial",
        "Fractal Noise",
        "Noise Turbulence",
        "Colors Profile",
        "Shader",
        "Chroma Key",
        "Apply Mask",
        "Watercolor Pattern",
        "Texture AI",
        "Bokeh Texture",
    };
    return names;
}

bool InDispatchTable(std::string_view name)
{
    const auto& names = DispatchTable();
    // A linear scan with exact comparison: "Wave" is found, "wave" is not.
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace chain
