// Loading a chain into the engine: what picking a preset means to it, shared
// by the preset browser, the filter editor and chainrun.
#include <algorithm>

#include "chain/executor.h"

namespace chain {

// Records an undo point while SourceList still holds the outgoing chain, then switches to the
// preset named by presetPath.
TPresetLoad TExecutor::LoadChain(const std::string& presetPath, const std::string& clickHint)
{
    Chain.UndoState().BeginModify();
    Chain.UndoState().EndModify();
    ClickHint = clickHint;
    // The preset is loaded into a copy, so SourceList is replaced by AdoptChain only when the load
    // succeeds.
    std::vector<std::string> lines = Chain.SourceList;
    const TPresetLoad load = LoadData(presetPath, lines, [this] { ResetPresetDefaults(Controls); });
    if (load) AdoptChain(lines);
    return load;
}

void TExecutor::LoadChain(const std::vector<std::string>& lines, const std::string& clickHint)
{
    Chain.UndoState().BeginModify();
    Chain.UndoState().EndModify();
    ClickHint = clickHint;
    AdoptChain(lines);
}

void TExecutor::AdoptChain(const std::vector<std::string>& lines)
{
    Chain.SourceList = lines;
    const auto name = [](const std::string& line) {
        return TChainModel::LineName(TChainModel::StripLineQuotes(line));
    };
    // Names are compared with whole-line quotes removed, so a chain ending in "QX=null" in quotes
    // gets no second final line, while an empty chain becomes just QX=null.
    if (std::none_of(lines.begin(), lines.end(), [&](const std::string& l) { return name(l) == "QX"; }))
        Chain.SourceList.push_back("QX=null");
    FlagTextureAIinList = false;
    FlagBokehTexInList = false;
    for (const std::string& line : Chain.SourceList) {
        // A substring test, so a step switched off by a leading "*" still sets the flag.
        if (name(line).find("Texture AI") != std::string::npos) FlagTextureAIinList = true;
        if (name(line).find("Bokeh Texture") != std::string::npos) FlagBokehTexInList = true;
    }
    Chain.FlagInitEditTree = true;
    Chain.InitEditTree();
}

}  // namespace chain
