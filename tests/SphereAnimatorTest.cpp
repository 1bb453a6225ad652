// Radial timing of "Sphere" and "Sphere Wave": progress by distance from the
// destination centre, the largest distance measured once.
#include <gtest/gtest.h>

#include <memory>

#include "effects/SphereAnimator.h"
#include "glyph/DImage.h"
#include "host/ErrorWord.h"
#include "tests/fixture/GlyphFixture.h"

namespace {

constexpr uint32_t kBoxColour = 0xFF40C080;

// 200 x 100 destination (centre (100, 50)), target at the destination's
// corner. A 4 x 4 box rests 2.5 pixels right of and below its layout point,
// so a layout point (x, y) rests at (x + 2.5, y + 2.5).
void AddRestingAt(fixture::Scene& scene, float restX, float restY) {
    fixture::GlyphSpec spec;
    spec.bitmap = fixture::Box(4, 4, kBoxColour);
    spec.x = restX - 2.5f;
    spec.y = restY - 2.5f;
    scene.AddGlyph(spec);
}

template <class T>
std::unique_ptr<T> Make(fixture::Scene& scene, uint32_t directionFlag, uint32_t fadeFlag) {
    return std::unique_ptr<T>(new T(
        {scene.Target(), scene.Layout(), directionFlag, fadeFlag, 0.0f, 0.0f, 35.0f, "Sample"}));
}

// Glyph A rests 40 pixels right of the centre (the farthest), B 20 pixels
// below it (half the largest distance).
class SphereScene : public ::testing::Test {
protected:
    SphereScene() : scene(200, 100) {
        scene.SetTarget(CiRect(0, 0, 100, 200));
        AddRestingAt(scene, 140.0f, 50.0f);
        AddRestingAt(scene, 100.0f, 70.0f);
    }

    template <class T> std::unique_ptr<T> Build(uint32_t directionFlag, uint32_t fadeFlag) {
        auto anim = Make<T>(scene, directionFlag, fadeFlag);
        // The expectations below rely on these rest positions.
        EXPECT_EQ(anim->restPositions[0], C2Vector(140.0f, 50.0f));
        EXPECT_EQ(anim->restPositions[1], C2Vector(100.0f, 70.0f));
        return anim;
    }

    fixture::Scene scene;
};

struct SphereCase {
    uint32_t directionFlag;
    uint32_t fadeFlag;
    float t;
    C2Vector positionA;
    float scaleA;
    float opacityA;
    C2Vector positionB;
    float scaleB;
    float opacityB;
};

class SphereTiming : public SphereScene, public ::testing::WithParamInterface<SphereCase> {};

TEST_P(SphereTiming, PositionScaleAndOpacityFollowTheDistance) {
    const SphereCase& c = GetParam();
    auto anim = Build<CSphereAnimator>(c.directionFlag, c.fadeFlag);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    EXPECT_FLOAT_EQ(anim->maxDistance, 40.0f);

    const CDImage& a = *anim->images[0];
    const CDImage& b = *anim->images[1];
    EXPECT_FLOAT_EQ(a.position.x, c.positionA.x);
    EXPECT_FLOAT_EQ(a.position.y, c.positionA.y);
    EXPECT_FLOAT_EQ(a.scale, c.scaleA);
    EXPECT_FLOAT_EQ(a.opacity, c.opacityA);
    EXPECT_FLOAT_EQ(b.position.x, c.positionB.x);
    EXPECT_FLOAT_EQ(b.position.y, c.positionB.y);
    EXPECT_FLOAT_EQ(b.scale, c.scaleB);
    EXPECT_FLOAT_EQ(b.opacity, c.opacityB);
    EXPECT_EQ(a.rotation, 0.0f);
    EXPECT_EQ(scene.Damage()->Count(), 2u);
}

const C2Vector kCentre(100.0f, 50.0f);
const C2Vector kRestA(140.0f, 50.0f);
const C2Vector kRestB(100.0f, 70.0f);

INSTANTIATE_TEST_SUITE_P(
    Sphere, SphereTiming,
    ::testing::Values(
        // Half-way: B (half the largest distance) has arrived, A is 3/4 out.
        SphereCase{1, 0, 0.5f, {130.0f, 50.0f}, 0.75f, 1.0f, kRestB, 1.0f, 1.0f},
        SphereCase{1, 1, 0.5f, {130.0f, 50.0f}, 0.75f, 0.5f, kRestB, 1.0f, 1.0f},
        // A fade flag other than 1 leaves the opacity alone.
        SphereCase{1, 2, 0.5f, {130.0f, 50.0f}, 0.75f, 1.0f, kRestB, 1.0f, 1.0f},
        SphereCase{1, 1, 0.0f, kCentre, 0.0f, 0.0f, kCentre, 0.0f, 0.0f},
        SphereCase{1, 1, 1.0f, kRestA, 1.0f, 1.0f, kRestB, 1.0f, 1.0f},
        // Exit: at rest at 0, collapsed into the centre at 1; the farthest
        // glyph leaves first.
        SphereCase{0, 1, 0.0f, kRestA, 1.0f, 1.0f, kRestB, 1.0f, 1.0f},
        SphereCase{0, 1, 0.75f, {117.5f, 50.0f}, 0.4375f, 0.25f, {100.0f, 65.0f}, 0.75f, 0.5f},
        SphereCase{0, 1, 1.0f, kCentre, 0.0f, 0.0f, kCentre, 0.0f, 0.0f}));

TEST(SphereFocalPoint, GlyphAtTheCentreAppearsAtOnceAtRest) {
    fixture::Scene scene(200, 100);
    scene.SetTarget(CiRect(0, 0, 100, 200));
    AddRestingAt(scene, 100.0f, 50.0f);
    AddRestingAt(scene, 140.0f, 50.0f);
    auto anim = Make<CSphereAnimator>(scene, 1, 1);
    const CDImage& c = *anim->images[0];

    // inf * 0 is not a number: progress 0.
    anim->Render(scene.Dest(), 0.0f, scene.Damage());
    EXPECT_EQ(c.scale, 0.0f);
    EXPECT_EQ(c.opacity, 0.0f);
    EXPECT_EQ(c.position, kCentre);

    anim->Render(scene.Dest(), 0.01f, scene.Damage());
    EXPECT_EQ(c.scale, 1.0f);
    EXPECT_EQ(c.opacity, 1.0f);
    EXPECT_EQ(c.position, kCentre);
}

TEST(SphereFocalPoint, OnlyGlyphAtTheCentreNeverGrows) {
    for (auto render : {0, 1}) {
        fixture::Scene scene(200, 100);
        scene.SetTarget(CiRect(0, 0, 100, 200));
        AddRestingAt(scene, 100.0f, 50.0f);
        std::unique_ptr<CTxAnimator> anim;
        if (render == 0) {
            anim = Make<CSphereAnimator>(scene, 1, 1);
        } else {
            anim = Make<CSphere3Animator>(scene, 1, 1);
        }
        for (float t : {0.0f, 0.5f, 1.0f}) {
            EXPECT_EQ(anim->Render(scene.Dest(), t, scene.Damage()), 0);
            EXPECT_EQ(anim->images[0]->scale, 0.0f) << "class " << render << " t " << t;
            EXPECT_EQ(anim->images[0]->opacity, 0.0f);
        }
    }
}

// Counts Prepare calls and can fail them.
template <class Base> class CountingSphere : public Base {
public:
    CountingSphere(fixture::Scene& scene, int32_t status)
        : Base({scene.Target(), scene.Layout(), 1, 0, 0.0f, 0.0f, 35.0f, "Sample"}),
          result(status) {}
    int32_t Prepare(CSpoolGrid* destGrid, float t) override {
        ++calls;
        Base::Prepare(destGrid, t);
        return result;
    }
    int32_t result;
    int calls = 0;
};

TEST_F(SphereScene, LargestDistanceIsMeasuredOnceForTheAnimatorsLife) {
    CountingSphere<CSphereAnimator> anim(scene, 0);
    EXPECT_EQ(anim.prepared, 0);
    anim.Render(scene.Dest(), 0.5f, scene.Damage());
    EXPECT_EQ(anim.prepared, 1);
    EXPECT_FLOAT_EQ(anim.maxDistance, 40.0f);

    // Another destination size and an Invalidate do not measure again.
    std::unique_ptr<CImage> big(CImage::New(400, 300));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(anim.Invalidate(), 0);
    anim.Render(big.get(), 0.5f, scene.Damage());
    anim.Render(scene.Dest(), 1.0f, scene.Damage());
    EXPECT_EQ(anim.calls, 1);
    EXPECT_FLOAT_EQ(anim.maxDistance, 40.0f);
    // The focal point follows each frame's destination while the distance
    // stays: A is 116.6 pixels from (200, 150), so at t = 1 its progress is
    // only 40 / 116.6.
    anim.Render(big.get(), 1.0f, scene.Damage());
    EXPECT_LT(anim.images[0]->scale, 1.0f);
}

TEST_F(SphereScene, FailingPrepareEndsTheFrameAndIsNotRetried) {
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<CTxAnimator> anim;
        int* calls = nullptr;
        if (kind == 0) {
            auto* s = new CountingSphere<CSphereAnimator>(scene, 9);
            calls = &s->calls;
            anim.reset(s);
        } else {
            auto* s = new CountingSphere<CSphere3Animator>(scene, 9);
            calls = &s->calls;
            anim.reset(s);
        }
        scene.ClearDest(0xFF000000);
        scene.ClearDamage();
        const uint32_t before = scene.DestCrc();
        err_ = 0;
        EXPECT_EQ(anim->Render(scene.Dest(), 1.0f, scene.Damage()), 9);
        EXPECT_EQ(err_, 9);
        EXPECT_EQ(scene.Damage()->Count(), 0u);
        EXPECT_EQ(scene.DestCrc(), before);

        EXPECT_EQ(anim->Render(scene.Dest(), 1.0f, scene.Damage()), 0);
        EXPECT_EQ(*calls, 1);
        EXPECT_EQ(scene.Damage()->Count(), 2u);
    }
}

TEST(SphereEmpty, NoGlyphsNeitherPreparesNorDraws) {
    fixture::Scene scene(50, 40);
    scene.SetTarget(CiRect(0, 0, 40, 50));
    auto sphere = Make<CSphereAnimator>(scene, 1, 1);
    auto wave = Make<CSphere3Animator>(scene, 1, 1);
    EXPECT_EQ(sphere->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(wave->Render(scene.Dest(), 0.5f, scene.Damage()), 0);
    EXPECT_EQ(sphere->prepared, 0);
    EXPECT_EQ(wave->prepared, 0);
    EXPECT_EQ(scene.Damage()->Count(), 0u);
}

struct WaveCase {
    uint32_t directionFlag;
    float t;
    float scaleA;
    float scaleB;
    float opacityA; // fade flag 1: the glyph's own progress
    float opacityB;
};

class SphereWaveTiming : public SphereScene, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(SphereWaveTiming, ScaleWobblesWhileGlyphsStayAtRest) {
    const WaveCase& c = GetParam();
    auto anim = Build<CSphere3Animator>(c.directionFlag, 1);
    EXPECT_EQ(anim->Render(scene.Dest(), c.t, scene.Damage()), 0);
    const CDImage& a = *anim->images[0];
    const CDImage& b = *anim->images[1];
    EXPECT_EQ(a.position, kRestA);
    EXPECT_EQ(b.position, kRestB);
    EXPECT_NEAR(a.scale, c.scaleA, 1e-5);
    EXPECT_NEAR(b.scale, c.scaleB, 1e-5);
    EXPECT_FLOAT_EQ(a.opacity, c.opacityA);
    EXPECT_FLOAT_EQ(b.opacity, c.opacityB);
    EXPECT_EQ(a.rotation, 0.0f);
}

// Wave curve w(e) with e = 2g - g^2: w(0.4375) = 0.0808861, w(0.75) =
// 1.1037265; near g = 0.173 (e = 0.316) the curve dips below 0.
INSTANTIATE_TEST_SUITE_P(SphereWave, SphereWaveTiming,
                         ::testing::Values(WaveCase{1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                                           WaveCase{1, 0.173f, 0.0f, 1.4370386f, 0.173f, 0.346f},
                                           WaveCase{1, 0.25f, 0.0808861f, 1.1037265f, 0.25f, 0.5f},
                                           WaveCase{1, 0.5f, 1.1037265f, 1.0f, 0.5f, 1.0f},
                                           WaveCase{1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                           WaveCase{0, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                                           WaveCase{0, 0.75f, 0.0808861f, 1.1037265f, 0.25f,
                                                    0.5f}));

} // namespace
