// Layers and buffers: the routing rule through test-registered adapters that
// copy to a buffer and add a layer, flattening (also when a stop arrives),
// layers of another size and unknown blend modes.
#include <gtest/gtest.h>

#include "chain/executor.h"
#include "chain/layers.h"
#include "pixel/blend_modes.h"
#include "pixel/services.h"
#include "support/bitmaps.h"
#include "support/engine_fixture.h"

namespace {

using chain::TRunMode;
using chain::TStepRun;
using platform::TAlphaColor;
using platform::TBitmap;
using testing_support::Filled;
using testing_support::SamePixels;

TAlphaColor Plus(TAlphaColor c, int red) { return c + (static_cast<uint32_t>(red) << 16); }

// The expected composite: every pixel of the layer blended over the base by
// the per-pixel blend (the executor's routing and flatten are under test).
TBitmap Composite(TBitmap base, const TBitmap& layer, int mode, int opacity)
{
    for (int y = 0; y < base.Height() && y < layer.Height(); ++y)
        for (int x = 0; x < base.Width() && x < layer.Width(); ++x)
            base.SetPixel(
                x, y,
                pixel::ARGBBlendByMode(layer.Pixel(x, y), base.Pixel(x, y), static_cast<TAlphaColor>(opacity), mode));
    return base;
}

class LayersTest : public testing_support::EngineFixture {
protected:
    static constexpr TAlphaColor kSource = 0xFF204060u;
    int layerMode = 0;
    int layerSize = 0;  // 0: the step's size

    void SetUp() override
    {
        EngineFixture::SetUp();
        for (int n : {1, 10, 40})
            registry_.Add("Red " + std::to_string(n), [n](TStepRun& r) {
                r.RefreshFilter();
                r.CopySourceToDest();
                r.FDest->Clear(Plus(r.FSource->Pixel(0, 0), n));
            });
        registry_.Add("Buffer", [](TStepRun& r) {
            *r.Layers.ImageBuffer1 = *r.FSource;
            r.CopySourceToDest();
        });
        registry_.Add("Layer", [this](TStepRun& r) {
            auto& layer = r.Layers.AddBitmapLayer();
            layer.MasterAlpha = 128;
            layer.BlendMode = layerMode;
            r.FDest = std::make_shared<TBitmap>(r.Layers.ImageBuffer1->IsEmpty() ? *r.FSource : *r.Layers.ImageBuffer1);
            if (layerSize > 0) r.FDest->SetSize(layerSize, layerSize), r.FDest->Clear(0xFF0000FFu);
        });
        registry_.Add("Merge", [](TStepRun& r) {
            r.CopySourceToDest();
            r.Layers.FlattenLayers(*r.FDest);
        });
        registry_.Add("Stop", [](TStepRun& r) {
            r.CopySourceToDest();
            r.FDest->Clear(Plus(r.FSource->Pixel(0, 0), 1));
            pixel::FlagEnd = 1;
        });
        Make();
        engine_->Internals().FSourceEdit = std::make_shared<TBitmap>(Filled(6, 5, kSource));
        Mode(TRunMode::Submission);
    }
};

TEST_F(LayersTest, StepsAfterALayerWorkOnItAndTheEndBlendsItOverTheBase)
{
    SetChain({"Buffer=Variant=1", "Red 10=Variant=2", "Layer=Variant=3", "Red 40=Variant=4"});
    EXPECT_TRUE(Request("").Completed);
    const TBitmap base = Filled(6, 5, Plus(kSource, 10));
    const TBitmap layer = Filled(6, 5, Plus(kSource, 40));
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), Composite(base, layer, 0, 128)));
    EXPECT_EQ(engine_->Internals().Layers.LayerSelect, -1);
    EXPECT_TRUE(engine_->Internals().Layers.Layers.empty());
}

TEST_F(LayersTest, TheBaseIsMadeOnlyWhenTheFirstLayerNeedsIt)
{
    // Until a layer exists the base is no copy of its own: it follows the
    // step's input, and the first layer keeps the input of its step.
    std::vector<bool> following;
    registry_.Add("Probe", [&following](TStepRun& r) {
        following.push_back(r.Layers.Following());
        r.CopySourceToDest();
        r.FDest->Clear(Plus(r.FSource->Pixel(0, 0), 3));
    });
    SetChain({"Red 10=Variant=1", "Probe=Variant=2", "Layer=Variant=3", "Probe=Variant=4", "Red 40=Variant=5"});
    EXPECT_TRUE(Request("").Completed);
    EXPECT_EQ(following, (std::vector<bool>{true, false}));
    const TBitmap base = Filled(6, 5, Plus(kSource, 13));
    const TBitmap layer = Filled(6, 5, Plus(kSource, 13 + 3 + 40));
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), Composite(base, layer, 0, 128)));
    // Over a whole picture the last step's input is given back at the end.
    EXPECT_TRUE(engine_->Internals().FSource->IsEmpty());
}

TEST_F(LayersTest, MergeInTheMiddleCompositesAndLaterStepsWorkOnTheMergedPicture)
{
    SetChain({"Buffer=Variant=1", "Red 10=Variant=2", "Layer=Variant=3", "Merge=Variant=4", "Red 1=Variant=5"});
    Request("");
    TBitmap merged = Composite(Filled(6, 5, Plus(kSource, 10)), Filled(6, 5, kSource), 0, 128);
    EXPECT_EQ(engine_->Internals().FDest()->Pixel(2, 2), Plus(merged.Pixel(0, 0), 1));
}

TEST_F(LayersTest, StoppedApplyRunStillCompositesItsLayers)
{
    Mode(TRunMode::Apply);
    host_.RunPostedAtOnce = true;
    SetChain({"Buffer=Variant=1", "Red 10=Variant=2", "Layer=Variant=3", "Stop=Variant=4", "Red 40=Variant=5"});
    const auto request = Request("");
    EXPECT_FALSE(request.Completed);
    const TBitmap expected = Composite(Filled(6, 5, Plus(kSource, 10)), Filled(6, 5, Plus(kSource, 1)), 0, 128);
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), expected));
    EXPECT_TRUE(SamePixels(host_.LastMainPicture, expected));  // the result shown
    EXPECT_EQ(pixel::FlagEnd, 1);  // the stop request itself is kept
}

TEST_F(LayersTest, LayerOfAnotherSizeBlendsOverTheCommonAreaOnly)
{
    layerSize = 3;
    SetChain({"Layer=Variant=1"});
    Request("");
    const TBitmap expected = Composite(Filled(6, 5, kSource), Filled(3, 3, 0xFF0000FFu), 0, 128);
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), expected));
    EXPECT_EQ(engine_->Internals().FDest()->Pixel(5, 4), kSource);
}

TEST_F(LayersTest, UnknownBlendModeBlendsAsNormal)
{
    layerMode = 99;
    SetChain({"Buffer=Variant=1", "Red 10=Variant=2", "Layer=Variant=3"});
    Request("");
    const TBitmap expected = Composite(Filled(6, 5, Plus(kSource, 10)), Filled(6, 5, kSource), 0, 128);
    EXPECT_TRUE(SamePixels(*engine_->Internals().FDest(), expected));
}

TEST_F(LayersTest, BuffersAreEmptiedAtEveryRequest)
{
    SetChain({"Buffer=Variant=1"});
    Request("");
    EXPECT_FALSE(engine_->Internals().Layers.ImageBuffer1->IsEmpty());
    SetChain({"Red 1=Variant=1"});
    Mode(TRunMode::Submission);
    Request("");
    EXPECT_TRUE(engine_->Internals().Layers.ImageBuffer1->IsEmpty());
}

TEST(LayerList, AddClearAndFlattenWithoutLayers)
{
    chain::TLayers layers;
    layers.AddBitmapLayer();
    layers.AddBitmapLayer();
    EXPECT_EQ(layers.LayerSelect, 1);
    EXPECT_EQ(layers.Layers[1].MasterAlpha, 0);
    EXPECT_EQ(layers.Layers[1].BlendMode, 0);
    EXPECT_TRUE(layers.Layers[1].Bitmap->IsEmpty());
    layers.ClearLayers();
    EXPECT_EQ(layers.LayerSelect, -1);

    *layers.Base() = testing_support::Numbered(4, 3);
    TBitmap dest;
    layers.FlattenLayers(dest);
    EXPECT_TRUE(SamePixels(dest, testing_support::Numbered(4, 3)));
    EXPECT_EQ(layers.Buffer(4), nullptr);
}

TEST(LayerList, AFollowedBaseReadsItsHolderOnlyWhenAskedFor)
{
    const TBitmap a = Filled(4, 3, 0xFF000001u), b = Filled(4, 3, 0xFF000002u);
    chain::TLayers layers;
    platform::TBitmapPtr first = std::make_shared<TBitmap>(a), second = std::make_shared<TBitmap>(b);

    // Base: the holder's pixels at the time of asking (shared); the holder
    // given other pixels later leaves it alone.
    layers.Follow(first);
    layers.FollowMoved(second, first);  // not followed: no change
    *first = b;
    EXPECT_TRUE(SamePixels(*layers.Base(), b));
    first = std::make_shared<TBitmap>(a);
    EXPECT_TRUE(SamePixels(*layers.Base(), b));

    // FollowMoved switches holders; a layer takes the base from the new one.
    layers.Follow(first);
    layers.FollowMoved(first, second);
    layers.AddBitmapLayer();
    second = std::make_shared<TBitmap>(a);
    EXPECT_TRUE(SamePixels(*layers.Base(), b));
    layers.ClearLayers();

    // Flatten: a followed base is copied into another destination and left
    // as it is when the destination is the holder's own bitmap.
    layers.Follow(first);
    TBitmap dest;
    layers.FlattenLayers(dest);
    EXPECT_TRUE(SamePixels(dest, a));
    EXPECT_TRUE(SamePixels(*first, a));
    layers.Follow(first);
    layers.FlattenLayers(*first);
    EXPECT_TRUE(SamePixels(*first, a));
    EXPECT_FALSE(layers.Following());

    // ClearBase: the holder's size in the colour, the holder untouched.
    layers.Follow(second);
    layers.ClearBase(0xFFFFFFFFu);
    EXPECT_TRUE(SamePixels(*layers.Base(), Filled(4, 3, 0xFFFFFFFFu)));
    EXPECT_TRUE(SamePixels(*second, a));
}

// The last layer shares the routed result; a flatten into that result's own
// bitmap blends the layer's pixels over the base, not the base over itself,
// and a later result routed elsewhere leaves the layer as routed.
TEST(LayerList, ARoutedResultIsSharedAndFlattenedIntoItsOwnBitmap)
{
    chain::TLayers layers;
    *layers.Base() = Filled(4, 3, 0xFF102030u);
    layers.AddBitmapLayer().MasterAlpha = 255;
    platform::TBitmapPtr result = std::make_shared<TBitmap>(Filled(4, 3, 0xFF405060u));
    layers.Route(result);
    EXPECT_EQ(layers.Layers.back().Bitmap, result);
    result = std::make_shared<TBitmap>(Filled(4, 3, 0xFF708090u));  // the next step's own result
    EXPECT_TRUE(SamePixels(*layers.Layers.back().Bitmap, Filled(4, 3, 0xFF405060u)));
    layers.Route(result);
    layers.FlattenLayers(*result);
    EXPECT_TRUE(SamePixels(*result, Filled(4, 3, 0xFF708090u)));  // opaque Normal layer over the base
    layers.ClearLayers();

    *layers.Base() = Filled(4, 3, 0xFF102030u);
    layers.AddBitmapLayer().MasterAlpha = 0;  // a layer that shows nothing: the base comes through
    layers.Route(result);
    layers.FlattenLayers(*result);
    EXPECT_TRUE(SamePixels(*result, Filled(4, 3, 0xFF102030u)));

    // A base shared with its holder: neither the paper fill nor a flatten
    // writes the holder's pixels.
    const platform::TBitmapPtr holder = std::make_shared<TBitmap>(Filled(4, 3, 0xFF0000FFu));
    layers.Follow(holder);
    layers.AddBitmapLayer();
    EXPECT_EQ(layers.Base(), holder);
    layers.ClearBase(0xFFFFFFFFu);
    EXPECT_TRUE(SamePixels(*holder, Filled(4, 3, 0xFF0000FFu)));
    layers.ClearLayers();
    layers.Follow(holder);
    layers.AddBitmapLayer();
    TBitmap dest;
    layers.FlattenLayers(dest);
    EXPECT_TRUE(SamePixels(dest, Filled(4, 3, 0xFF0000FFu)));
    EXPECT_TRUE(SamePixels(*holder, Filled(4, 3, 0xFF0000FFu)));
}

}  // namespace
