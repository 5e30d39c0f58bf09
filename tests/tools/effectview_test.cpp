// The particle viewer run as a user runs it on the level's wind effect: the
// picture's lit pixels lie where the emitter's box lands on the picture, the
// printed counts stay within the clusters' capacities, two runs draw the
// same picture and no step draws no particle; bad arguments and outputs are
// refused.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>
#include <cstdio>
#include <sstream>
#include <string>

#include "engine/core/storage.h"
#include "engine/graphics/texture.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/sizeoperator.h"
#include "tools/effectviewcamera.h"
#include "tools/ovspng.h"
#include "tools/ovstoolfixture.h"

namespace effectviewtest {

using namespace ovstooltest;

// A rectangle of the picture.
struct Box {
    float Left = 1e9f, Top = 1e9f, Right = -1e9f, Bottom = -1e9f;
};

// The lit pixels of a picture; with a box, those more than a pixel outside
// it go to outside.
int CountLit(const std::vector<uint8_t>& pixels, uint32_t step, const Box* box, int* outside = nullptr) {
    int lit = 0;
    for (uint32_t y = 0; y < 456; y++) {
        for (uint32_t x = 0; x < 640; x++) {
            bool on = false;
            for (uint32_t b = 0; b < std::min(step, 3u); b++) on = on || pixels[(y * 640 + x) * step + b] != 0;
            if (!on) continue;
            lit++;
            if (box && outside && (x + 1 < box->Left || x > box->Right + 1 || y + 1 < box->Top || y > box->Bottom + 1)) {
                (*outside)++;
            }
        }
    }
    return lit;
}

// The viewer run in the test's folder, and its pictures read back.
class EffectViewer : public OvsToolTest {
protected:
    // Runs the viewer; its exit status, with its output and errors in out.
    int View(const std::string& arguments, std::string& out) {
        const std::string command = std::string(ORVIX_EFFECTVIEW) + " " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        out.clear();
        for (int c; (c = fgetc(pipe)) != EOF;) out += static_cast<char>(c);
        int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The picture's pixels as bytes, bytes per pixel in step.
    bool ReadPicture(const std::string& name, std::vector<uint8_t>& pixels, uint32_t& step) {
        FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
        std::string error;
        bool ok = FOvsPng::Read(PathOf(name), texture, error) && texture->GetWidth() == 640 &&
                  texture->GetHeight() == 456 && texture->GetPixelData();
        if (ok) {
            const uint32_t size = texture->GetBlockSize();
            step = size / (640u * 456u);
            pixels.assign(texture->GetPixelData(), texture->GetPixelData() + size);
        }
        texture->Release();
        return ok && step > 0;
    }
};

class EffectViewTest : public EffectViewer {
protected:
    // Builds the project's wind storage into the test's folder.
    void SetUp() override {
        const fs::path manifest = fs::path(ORVIX_SOURCE_DIR) / "content" / "disc" / "Systems" / "wind.manifest";
        ASSERT_EQ(m_Session.Build(manifest.string(), PathOf("wind.ovs")), 0)
            << std::string(Errors().begin(), Errors().end());
    }
};

TEST_F(EffectViewTest, DrawsTheWindInsideItsEmitterAndTheSameEveryRun) {
    std::string out;
    ASSERT_EQ(View(PathOf("wind.ovs") + " WindGlobalPSys " + PathOf("first.png") + " --steps 120", out), 0) << out;
    // One line per cluster: its name and live count, within its capacity.
    size_t at = out.find("WindGlobalCluster ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream line(out.substr(at));
    std::string cluster;
    int count = -1;
    ASSERT_TRUE(static_cast<bool>(line >> cluster >> count)) << out;
    EXPECT_GT(count, 0);

    // The effect as stored: the emitter's box and the capacity.
    std::wstring file = Wide(PathOf("wind.ovs"));
    ASSERT_NE(FStorage::StaticLoadStorage(file.c_str(), 1, 0), nullptr);
    FObject* loaded = FStorage::StaticLoadObject("Wind", "WindGlobalPSys", 0xFFFFFFFFu, 0);
    ASSERT_NE(loaded, nullptr);
    auto* system = static_cast<FParticleSystem*>(loaded);
    EXPECT_LE(count, system->FindCluster(FName("WindGlobalCluster"))->GetMaxParticleCount());
    FVector3 low, high;
    effectviewcamera::EmitterBounds(system, low, high);
    float grow = 0.0f;
    FParticleCluster* wind = system->FindCluster(FName("WindGlobalCluster"));
    for (int o = 0; o < wind->GetOperatorCount(); o++) {
        FParticleOperator* op = wind->GetOperator(o);
        if (!op || !op->IsKindOf(FSizeOperator::StaticGetClass())) continue;
        const FTArray<FSizeOperator::SizeKey>& sizes = static_cast<FSizeOperator*>(op)->GetSizes();
        for (int k = 0; k < sizes.GetCount(); k++) {
            grow = std::fmax(grow, 0.5f * std::hypot(sizes[k].Scale.x, sizes[k].Scale.y));
        }
    }
    ASSERT_GT(grow, 0.0f) << "the wind has a size table";
    system->Release();
    std::vector<uint8_t> pixels;
    uint32_t step = 0;
    ASSERT_TRUE(ReadPicture("first.png", pixels, step));
    EXPECT_GT(CountLit(pixels, step, nullptr), 0);

    // Held still (no drift: nothing removes particles that leave the box),
    // every lit pixel lies inside the box grown by a particle's extent (half
    // the diagonal of the size table's largest key), and some do.
    const fs::path source = fs::path(ORVIX_SOURCE_DIR) / "content" / "disc" / "Systems" / "wind.json";
    std::ifstream in(source, std::ios::binary);
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string drift = "\"Velocity\": 3, \"VelocityVariation\": 0.5";
    ASSERT_NE(json.find(drift), std::string::npos);
    json.replace(json.find(drift), drift.size(), "\"Velocity\": 0, \"VelocityVariation\": 0");
    WriteFile("still.json", json);
    ASSERT_EQ(View("--json " + PathOf("still.json") + " " + PathOf("wind.ovs") + " WindGlobalPSys " +
                       PathOf("still.png"),
                   out),
              0)
        << out;
    FMatrix4 view, projection;
    effectviewcamera::Frame(low, high, view, projection);
    Box box;
    for (int corner = 0; corner < 8; corner++) {
        FVector3 p((corner & 1) ? high.x + grow : low.x - grow, (corner & 2) ? high.y + grow : low.y - grow,
                   (corner & 4) ? high.z + grow : low.z - grow);
        float x, y;
        ASSERT_TRUE(effectviewcamera::Project(view, projection, p, x, y));
        box.Left = std::fmin(box.Left, x);
        box.Right = std::fmax(box.Right, x);
        box.Top = std::fmin(box.Top, y);
        box.Bottom = std::fmax(box.Bottom, y);
    }
    // The box leaves a margin of the picture free, or the check would show nothing.
    EXPECT_GT(box.Top, 2.0f);
    ASSERT_TRUE(ReadPicture("still.png", pixels, step));
    int outside = 0;
    EXPECT_GT(CountLit(pixels, step, &box, &outside), 0);
    EXPECT_EQ(outside, 0);

    // The same picture again.
    ASSERT_EQ(View(PathOf("wind.ovs") + " WindGlobalPSys " + PathOf("second.png") + " --steps 120", out), 0) << out;
    EXPECT_TRUE(ReadFile("first.png") == ReadFile("second.png"));

    // No step: no particle, nothing lit.
    ASSERT_EQ(View("--steps 0 " + PathOf("wind.ovs") + " WindGlobalPSys " + PathOf("none.png"), out), 0) << out;
    EXPECT_NE(out.find("WindGlobalCluster 0"), std::string::npos) << out;
    ASSERT_TRUE(ReadPicture("none.png", pixels, step));
    EXPECT_EQ(CountLit(pixels, step, nullptr), 0);
}

// An effect several parts share, as built into the disc folder.
struct SharedEffect {
    const char* File;
    const char* Storage;
    const char* Effect;
    const char* Emitter;
};

class EffectViewSharedTest : public EffectViewer, public ::testing::WithParamInterface<SharedEffect> {};

// Each emitter is off as stored, is found and cloned into a cluster index
// through the engine as a part clones it (the clone joins its source's
// clusters), and once switched on draws lit pixels after 60 steps, the same
// picture every run.
TEST_P(EffectViewSharedTest, DrawsOnceAPartSwitchesItsEmitterOn) {
    const SharedEffect& c = GetParam();
    const std::string file = (fs::path(ORVIX_DISC_DIR) / c.File).string();
    ASSERT_NE(FStorage::StaticLoadStorage(Wide(file).c_str(), 1, 0), nullptr);
    FObject* loaded = FStorage::StaticLoadObject(c.Storage, c.Effect, 0xFFFFFFFFu, 0);
    ASSERT_TRUE(loaded && loaded->IsKindOf(FParticleSystem::StaticGetClass()));
    auto* system = static_cast<FParticleSystem*>(loaded);
    FParticleEmitter* source = system->FindEmitter(FName(c.Emitter));
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->IsEnabled()) << "off until a part switches its clone on";
    FParticleEmitter* clone = system->CloneEmitter(FName(c.Emitter), FName::NONE, 1);
    ASSERT_NE(clone, nullptr);
    int clusters = 0;
    for (int32_t i = 0; i < system->GetClusterCount(); i++) {
        const FTArray<FParticleEmitter*>& attached = system->GetCluster(i)->GetEmitters();
        for (int e = 0; e < attached.GetCount(); e++) clusters += attached[e] == clone ? 1 : 0;
    }
    EXPECT_GT(clusters, 0);
    EXPECT_EQ(system->DestroyEmitter(clone), 1);
    system->Release();

    std::string out;
    const std::string arguments = std::string("--steps 60 --buffer 1 --emit ") + c.Emitter + " " + file + " " +
                                  c.Effect + " ";
    ASSERT_EQ(View(arguments + PathOf("first.png"), out), 0) << out;
    std::vector<uint8_t> pixels;
    uint32_t step = 0;
    ASSERT_TRUE(ReadPicture("first.png", pixels, step));
    EXPECT_GT(CountLit(pixels, step, nullptr), 0);
    ASSERT_EQ(View(arguments + PathOf("second.png"), out), 0) << out;
    EXPECT_TRUE(ReadFile("first.png") == ReadFile("second.png"));
}

INSTANTIATE_TEST_SUITE_P(Disc, EffectViewSharedTest,
                         ::testing::Values(SharedEffect{"Systems/fire.ovs", "Fire", "CandleFirePSys", "CandleEmitter"},
                                           SharedEffect{"Systems/fire.ovs", "Fire", "FusePSys", "FuseEmitter"},
                                           SharedEffect{"Systems/explosion.ovs", "Explosion", "ExplosionPSys",
                                                        "ExplosionDynamiteEmitter"},
                                           SharedEffect{"Systems/explosion.ovs", "Explosion", "ExplosionPSys",
                                                        "ExplosionNitroEmitter"},
                                           SharedEffect{"Systems/wind.ovs", "Wind", "WindPSys", "WindBellowEmitter"},
                                           SharedEffect{"Systems/wind.ovs", "Wind", "WindPSys",
                                                        "ArmHandVentilatorEmitter"},
                                           SharedEffect{"Systems/wind.ovs", "Wind", "WindPSys",
                                                        "WindHelicopterEmitter"},
                                           SharedEffect{"Systems/lightning.ovs", "Lightning", "LightningCBoltPSys",
                                                        "LightningGeneratorEmitter"},
                                           SharedEffect{"Systems/lightning.ovs", "Lightning", "LightningCBoltPSys",
                                                        "LightningConverterEmitter"},
                                           SharedEffect{"Parts/lasercannon.ovs", "LaserCannon",
                                                        "LaserCannonLightPSys", "LaserCannonLightEmitter"}),
                         [](const ::testing::TestParamInfo<SharedEffect>& info) { return std::string(info.param.Emitter); });

// The picture left for a person to look at: a candle's flame.
TEST_F(EffectViewer, LeavesACandlePictureInTheBuildFolder) {
    std::string out;
    EXPECT_EQ(View("--steps 60 --emit CandleEmitter " + (fs::path(ORVIX_DISC_DIR) / "Systems/fire.ovs").string() +
                       " CandleFirePSys " + std::string(ORVIX_TEST_OUTPUT_DIR) + "/effectview_candle.png",
                   out),
              0)
        << out;
}

TEST_F(EffectViewTest, RefusesBadArgumentsAndOutputs) {
    std::string out;
    EXPECT_EQ(View("--help", out), 0);
    EXPECT_NE(out.find("usage: effectview"), std::string::npos);
    const std::string storage = PathOf("wind.ovs");
    struct Case {
        std::string Arguments;
        int Status;
        std::string Message;
    };
    const Case cases[] = {
        {storage + " WindGlobalPSys", 2, "usage: effectview"},
        {"--steps -1 " + storage + " WindGlobalPSys x.png", 2, "the step count \"-1\""},
        {"--steps 1e3 " + storage + " WindGlobalPSys x.png", 2, "the step count \"1e3\""},
        {"--buffer 2 " + storage + " WindGlobalPSys x.png", 2, "the buffer \"2\" is neither 0 nor 1"},
        {"--colour 1 " + storage + " WindGlobalPSys x.png", 2, "unknown switch \"--colour\""},
        {storage + " WindGlobalPSys " + storage, 1, "is a file the viewer reads"},
        {storage + " NoSuchEffect " + PathOf("x.png"), 1, "holds no object \"NoSuchEffect\""},
        {storage + " WindShader " + PathOf("x.png"), 1, "\"WindShader\" is no particle system"},
        {"--emit NoSuchEmitter " + storage + " WindGlobalPSys " + PathOf("x.png"), 1,
         "\"WindGlobalPSys\" holds no emitter \"NoSuchEmitter\" to clone"},
        {"--emit \"\" " + storage + " WindGlobalPSys x.png", 2, "\"\" is no emitter name"},
        {PathOf("missing.ovs") + " WindGlobalPSys " + PathOf("x.png"), 1, "no storage file"},
        {storage + " WindGlobalPSys " + m_Dir.string(), 1, m_Dir.string()},
        {storage + " WindGlobalPSys " + PathOf("nofolder/x.png"), 1, "nofolder/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments);
        EXPECT_EQ(View(c.Arguments, out), c.Status) << out;
        EXPECT_NE(out.find(c.Message), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(m_Dir / "x.png"));
    EXPECT_EQ(ReadFile("wind.ovs").substr(0, 4).size(), 4u);
}

}  // namespace effectviewtest
