/*
 * Gives running steps their shared services: source and destination bitmaps, the stop flag, sizes
 * scaled to the picture, and texture files. The scaling methods of TStepRun pass the edited
 * picture on to the free functions of the same name. Stopping goes through the global
 * pixel::FlagEnd, which Stopped reads and StopForDownload sets.
 */
#include "chain/step_run.h"

#include <algorithm>
#include <filesystem>

#include "chain/bitmap_copy.h"
#include "chain/engine_host.h"
#include "chain/executor.h"
#include "pixel/services.h"
#include "platform/files/image_codec.h"
#include "platform/numeric.h"

namespace chain {

std::string ToolsPath;

void TStepRun::RefreshFilter() { Engine.RefreshFilter(); }

bool TStepRun::Stopped() const { return pixel::FlagEnd != 0; }

bool TStepRun::YieldStopped()
{
    // Pending messages run first because a handler may set FlagEnd; reading it before them would
    // miss that stop.
    pixel::ApplicationProcessMessages();
    return pixel::FlagEnd != 0;
}

void TStepRun::CopySourceToDest()
{
    // A bitmap no one else holds is reused (its memory is already there).
    CopyInto(FDest, *FSource);
}

TBitmap& TStepRun::Source2()
{
    // The copy is put off until a step first asks for it, and is taken from the source of that
    // moment. With nothing pending, FSource2 must already be set.
    if (Engine.Source2Pending) {
        Engine.Source2Pending = false;
        FSource2 = std::make_shared<TBitmap>(*FSource);
    }
    return *FSource2;
}

void TStepRun::StopForDownload()
{
    pixel::FlagEnd = 1;
    Engine.FlagStop = true;
    Host.RequestDownload(texts::DownloadCaption);
}

float TStepRun::SetValue(float value) const { return chain::SetValue(*FSourceEdit, Submission(), value); }
float TStepRun::SetValue10e(float value) const { return chain::SetValue10e(*FSourceEdit, Submission(), value); }
int32_t TStepRun::SetValue100(float value) const { return chain::SetValue100(*FSourceEdit, value); }

bool TStepRun::LoadImage(const std::string& path, TBitmap& bitmap)
{
    // Decoding goes into a local bitmap, so the caller's keeps its content on failure.
    TBitmap loaded;
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec) && platform::DecodeImageFile(path, loaded)) {
        bitmap = std::move(loaded);
        return true;
    }
    Host.ShowMessage(TextureNotFoundMessage(path));
    return false;
}

namespace {
double MinSide(const TBitmap& b) { return static_cast<double>(std::min(b.Width(), b.Height())); }
}  // namespace

float SetValue(const TBitmap& sourceEdit, bool submission, float value)
{
    if (submission) return value;
    // For a 1100 x 3000 picture the factor is 1100 / 2200, so 10 becomes 5; SetValue10e turns it
    // into 50.
    return static_cast<float>(static_cast<double>(value) * (MinSide(sourceEdit) / 2200.0));
}

float SetValue10e(const TBitmap& sourceEdit, bool submission, float value)
{
    if (submission) return value;
    return static_cast<float>(static_cast<double>(value) * (MinSide(sourceEdit) / 220.0));
}

int32_t SetValue100(const TBitmap& sourceEdit, float value)
{
    // Half of the percentage: shorter side 1000 and value 10 give 50.
    return static_cast<int32_t>(platform::Round(MinSide(sourceEdit) * static_cast<double>(value) / 100.0 / 2.0));
}

int32_t CalcBorderSize(const TBitmap& bitmap, float fraction)
{
    return static_cast<int32_t>(platform::Round(MinSide(bitmap) * static_cast<double>(fraction)));
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, the bytes of non-ASCII UTF-8 names would be negative and pass for
        // control characters.
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

std::string GetTexturePath(const std::string& name)
{
    std::string folder = ToolsPath;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "Data/Textures/" + name;
}

std::string SetFileName(const std::string& name)
{
    if (!IsPlainFileName(name)) return std::string();
    const size_t dot = name.rfind('.');
    // "a.b.png" gives "a.b.jpg"; a dot in first place starts no extension, so ".a" gives ".a.jpg".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return GetTexturePath(stem + ".jpg");
}

std::string TextureNotFoundMessage(const std::string& path)
{
    return "This Texture use a file '" + path + "'.\r\nThis file is not found.";
}

void FillRect(TBitmap& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, platform::TAlphaColor background,
              platform::TAlphaColor fill)
{
    if (bitmap.IsEmpty()) return;
    bitmap.Clear(background);
    const platform::TRectF rect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                static_cast<float>(y2));
    // An empty rectangle still leaves the bitmap cleared to the background.
    if (rect.IsEmpty()) return;
    platform::FillRect(bitmap, rect, fill, 1.0);
}

}  // namespace chain
