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
    pixel::ApplicationProcessMessages = [this] { ApplicationProcessMessages(); };
    pixel::PollPort = [this] { PollPort(); };
    installed_ = true;
}

void TProgressHook::ApplicationProcessMessages()
{
    const bool taskRun = engine_.FlagTaskRun;
    const bool library = engine_.FlagOutLibrary;
    if (!taskRun || library) {
        ++pixel::TimerCount;
        if (pixel::TimerCount % 40 == 0) {
            pixel::TimerCount = 0;
            view_.ProcessMessages();
        }
    }
    if (!taskRun || engine_.FlagPollRun || library) return;
    view_.ProcessMessages();
    ++pixel::TimerCount;
    const platform::TBitmap* shown = view_.DisplayedPicture();
    const int height = shown ? shown->Height() : 0;
    const int period = std::max(1, height / 7);
    if (pixel::TimerCount % period == 0) {
        pixel::TimerCount = 0;
        PollPort();
    }
}

void TProgressHook::PollPort()
{
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{engine_.FlagPollRun};
    if (!engine_.FlagTaskRun || engine_.FlagPollRun) return;
    engine_.FlagPollRun = true;

    engine_.ProgressBar1 += 5;
    if (engine_.ProgressBar1 >= chain::TExecutor::ProgressBar1Max) engine_.ProgressBar1 = 0;
    view_.SetProgressBar1(engine_.ProgressBar1);
    view_.SetStatusLabels(engine_.ToolName + ". ", engine_.MessagePanelCaption);

    if (pixel::FlagPainterly || pixel::FlagRunPlasma || engine_.FlagOutLibrary) {
        view_.Wait(20);
        return;
    }
    const platform::TBitmapData& source = pixel::DstData;
    platform::TBitmap* shown = view_.DisplayedPicture();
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
    for (int y = 0; y < source.Height; ++y) std::memcpy(target.GetScanline(y), source.GetScanline(y), rowBytes);
    view_.PictureChanged();
}

}  // namespace app
