// Steps over the framework's GPU filters: each hands FDest to one wrapper,
// which makes FDest designate the filter's result.
#include "chain/step_run.h"
#include "chain/steps/step_helpers.h"
#include "chain/steps/steps.h"
#include "pixel/alpha.h"

namespace chain::steps {

namespace {

// The common sequence after the parameters were read: refresh, FDest := a
// copy of the input, yield; false when a stop was requested.
bool Prepare(TStepRun& run)
{
    run.RefreshFilter();
    run.CopySourceToDest();
    return !run.YieldStopped();
}

}  // namespace

void ExeGaussianBlur(TStepRun& run)
{
    const float radius = static_cast<float>(10.0 * run.Controls.Value("Slider6") / 100.0);
    const bool blurAlpha = run.Controls.Checked("CheckBox47");
    if (!Prepare(run)) return;
    pixel::GaussianBlur(run.FDest, radius, blurAlpha);
    run.YieldStopped();
}

void RegisterGpuFilterSteps(TStepRegistry& r)
{
    r.Add("Gaussian Blur", ExeGaussianBlur);
}

}  // namespace chain::steps
