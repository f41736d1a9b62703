// The "Painterly" step: the Painterly renderer repaints FSource as brush
// strokes, painting into a live canvas the host mirrors while it grows.
//
// The live canvas is a bitmap of FSource's size held for the step; in a
// preview or apply run the renderer paints it and the host is shown it
// (ShowLiveCanvas) on the renderer's first yield, then at most every
// kLiveCanvasPeriodMs (longer when showing costs more than a tenth of that)
// while it paints, and once when it returns. The
// executor's own live preview copies nothing meanwhile (FlagPainterly).
// In a submission run the renderer paints FDest itself and nothing is
// shown. Afterwards FDest := the canvas with its alpha limited to the
// source's (MergeAlpha), so the painting is never more opaque than the
// source; a stop keeps the strokes painted so far the same way.
// FlagPainterly is set only while the renderer runs and is cleared on every
// way out, an error included; the yield hook is restored likewise.
#include <algorithm>
#include <chrono>
#include <functional>

#include "chain/engine_host.h"
#include "chain/executor.h"
#include "chain/step_run.h"
#include "chain/steps/steps.h"
#include "filters/painterly.h"
#include "pixel/alpha.h"
#include "pixel/grey_keying.h"
#include "pixel/services.h"
#include "platform/numeric.h"

namespace chain::steps {

namespace {

constexpr int kLiveCanvasPeriodMs = 100;

// FlagPainterly and the yield hook as they were, on every way out.
class TPainterlyScope {
public:
    TPainterlyScope() : saved_(pixel::ApplicationProcessMessages) { pixel::FlagPainterly = 1; }
    ~TPainterlyScope()
    {
        pixel::FlagPainterly = 0;
        pixel::ApplicationProcessMessages = saved_;
    }
    TPainterlyScope(const TPainterlyScope&) = delete;
    TPainterlyScope& operator=(const TPainterlyScope&) = delete;
    const std::function<void()>& Saved() const { return saved_; }

private:
    std::function<void()> saved_;
};

int32_t Percent255(double v) { return static_cast<int32_t>(platform::Round(v / 100.0 * 255.0)); }

}  // namespace

void ExePainterly(TStepRun& run)
{
    if (!run.Engine.Painterly) {
        run.CopySourceToDest();
        return;
    }

    const TControls& c = run.Controls;
    const filters::painterly::TPainterlyParams params{
        .blurFactor = std::max(c.Value("Slider166") / 10.0, 0.01),
        .gridSize = c.Value("Slider167") / 10.0,
        .curvatureFilter = c.Value("Slider168") / 10.0,
        .threshold = c.Value("Slider169"),
        .maximumStrokeLength = static_cast<int32_t>(platform::Round(c.Value("Slider170"))),
        .minimumStrokeLength = static_cast<int32_t>(platform::Round(c.Value("Slider171"))),
        .brushSize = static_cast<int32_t>(platform::Round(c.Value("Slider172"))),
        .colorOpacity = Percent255(c.Value("Slider173")),
        .hueJitter = c.Value("Slider174") / 100.0,
        .saturationJitter = c.Value("Slider176") / 100.0,
        .valueJitter = c.Value("Slider178") / 100.0,
        .redJitter = static_cast<double>(Percent255(c.Value("Slider175"))),
        .greenJitter = static_cast<double>(Percent255(c.Value("Slider177"))),
        .blueJitter = static_cast<double>(Percent255(c.Value("Slider179"))),
        .drawEdges = c.Checked("CheckBox33"),
        .edgeThreshold = c.Value("Slider180"),
        .paperColor = c.Color("cb60"),
        .transparentPaper = c.Checked("CheckBox36"),
    };
    run.RefreshFilter();

    TPainterlyScope scope;
    // The source's alpha, to limit the painting's; none for an opaque source.
    TBitmap grey;
    if (!pixel::Opaque(*run.FSource)) pixel::AlphaToGrayscale(grey, *run.FSource);
    if (params.transparentPaper) run.Layers.SetBase(std::make_shared<TBitmap>(*run.FSource));

    const auto paint = [&](TBitmap& target) { filters::painterly::Painting(*run.FSource, target, params); };
    if (run.Submission()) {
        run.CopySourceToDest();
        paint(*run.FDest);
        return;
    }
    // FDest becomes the canvas at the end; it holds no pixels meanwhile.
    if (run.FDest && run.FDest.use_count() == 1 && run.FDest != run.FSource)
        *run.FDest = TBitmap();
    else
        run.FDest = platform::MakeBitmap();

    TBitmap canvas(run.FSource->Width(), run.FSource->Height());
    using TClock = std::chrono::steady_clock;
    bool shown = false;
    TClock::time_point last{};
    TEngineHost& host = run.Host;
    const std::function<void()>& yield = scope.Saved();
    // A showing (the host's copy and the repaint it causes in the yield) may
    // cost more than the painting between two showings on a large picture:
    // the period grows to nine times what the last showing cost, so showing
    // never takes more than a tenth of the run.
    TClock::duration period = std::chrono::milliseconds(kLiveCanvasPeriodMs);
    pixel::ApplicationProcessMessages = [&] {
        const TClock::time_point now = TClock::now();
        if (!shown || now - last >= period) {
            shown = true;
            host.ShowLiveCanvas(canvas);
            if (yield) yield();
            last = TClock::now();
            period = std::max<TClock::duration>(std::chrono::milliseconds(kLiveCanvasPeriodMs), 9 * (last - now));
            return;
        }
        if (yield) yield();
    };
    paint(canvas);
    host.ShowLiveCanvas(canvas);

    *run.FDest = std::move(canvas);
    pixel::MergeAlpha(grey, *run.FDest);
}

void RegisterPainterlySteps(TStepRegistry& r) { r.Add("Painterly", ExePainterly); }

}  // namespace chain::steps
