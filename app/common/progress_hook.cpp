/*
 * Connects the pixel passes to the main window through two global callbacks. The row callback
 * keeps the window responsive and, in a live run, calls PollPort at intervals; PollPort shows the
 * engine's status and copies the unfinished result into the displayed picture.
 */
#include "app/common/progress_hook.h"

#include <algorithm>
#include <cstring>

#include "chain/executor.h"
#include "pixel/pixel_core.h"
#include "pixel/services.h"

namespace app {

TProgressHook::~TProgressHook()
{
    if (!installed_) return;
    // The defaults of pixel/services.h.
    pixel::ApplicationProcessMessages = [] { ++pixel::TimerCount; };
    pixel::PollPort = [] {};
}

void TProgressHook::Install()
{
    // Both callbacks hold this object's address, so it must stay in place until the destructor
    // replaces them.
    pixel::ApplicationProcessMessages = [this] { ApplicationProcessMessages(); };
    pixel::PollPort = [this] { PollPort(); };
    installed_ = true;
}

void TProgressHook::ApplicationProcessMessages()
{
    // Read once, so a run that starts inside the ProcessMessages below is taken up at the next
    // call.
    const bool live = engine_.LiveRun();
    if (!live) {
        ++pixel::TimerCount;
        if (pixel::TimerCount % 40 == 0) {
            pixel::TimerCount = 0;
            view_.ProcessMessages();
        }
    }
    if (!live || engine_.Polling()) return;
    view_.ProcessMessages();
    ++pixel::TimerCount;
    const platform::TBitmap* shown = view_.DisplayedPicture();
    const int height = shown ? shown->Height() : 0;
    // A picture 700 rows high is polled every 100 calls; with none shown the period is 1, which
    // keeps the modulo from dividing by zero.
    const int period = std::max(1, height / 7);
    if (pixel::TimerCount % period == 0) {
        pixel::TimerCount = 0;
        PollPort();
    }
}

void TProgressHook::PollPort()
{
    struct TClear {
        chain::TExecutor& engine;
        ~TClear() { engine.EndLivePoll(); }
    } clear{engine_};
    if (!engine_.BeginLivePoll()) return;

    const chain::TEngineStatus status = engine_.Status();
    view_.SetProgressBar1(status.Bar1);
    view_.SetStatusLabels(status.Tool + ". ", status.Caption);

    if (pixel::FlagPainterly || pixel::FlagRunPlasma || status.Mode == chain::TRunMode::Submission) {
        view_.Wait(20);
        return;
    }
    const platform::TBitmapData& source = pixel::DstData;
    platform::TBitmap* shown = view_.DisplayedPicture();
    // When the pass writes straight into the displayed picture there is nothing to copy.
    if (!shown || !source.IsMapped() || source.Source == shown) return;
    if (source.Width != shown->Width() || source.Height != shown->Height()) return;
    platform::TBitmapData target;
    if (!shown->Map(target)) return;
    struct TUnmap {
        platform::TBitmap& bitmap;
        platform::TBitmapData& data;
        ~TUnmap() { bitmap.Unmap(data); }
    } unmap{*shown, target};
    const size_t rowBytes = static_cast<size_t>(source.Width) * 4;
    // Rows are copied one by one, as the two bitmaps may space their rows differently.
    for (int y = 0; y < source.Height; ++y) std::memcpy(target.GetScanline(y), source.GetScanline(y), rowBytes);
    view_.PictureChanged();
}

}  // namespace app
