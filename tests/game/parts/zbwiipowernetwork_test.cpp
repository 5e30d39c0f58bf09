// The power network from the disc's storages in the part scene: the wall
// socket, the logic socket, the light bulb and the power strip built with
// their slots, tags and values; levels of them joined by real cables run
// through the real systems (sockets lighting bulbs, summed sources, a free
// cable end, a strip and a chain of strips, a logic socket switched step by
// step); the bulb's switching rule, shaders, glow and light; the refusals of
// Connect; what hiding and destroying each part does to its cables and
// wires; the level records in both byte orders, damaged records, a level
// written by the game's writer and read back; and repeated runs bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/modelinstance.h"
#include "engine/core/class.h"
#include "engine/core/export.h"
#include "engine/core/import.h"
#include "engine/core/name.h"
#include "engine/graphics/shader.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiielectrichelpers.h"
#include "game/parts/zbwiilightbulb.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipowerdistribution.h"
#include "game/parts/zbwiipowersocket.h"
#include "game/parts/zbwiipowersocketlogic.h"
#include "game/parts/zbwiisignalsteps.h"
#include "game/systems/zbwiilightvalue.h"
#include "support/game/partdouble.h"
#include "support/game/partjournal.h"
#include "support/game/partscene.h"
#include "support/game/partsteps.h"
#include "support/game/recordbytes.h"

namespace zbwiipowernetworktest {

using V = ZBWiiSystemValue;

// A scene serving the four parts' storages, the cable's, the logic wire's
// and the descriptions.
struct PowerScene : PartScene {
    PowerScene() {
        for (const char* path : {"Parts/powersocket.ovs", "Parts/powersocketlogic.ovs", "Parts/lightbulb.ovs",
                                 "Parts/powerdistribution.ovs", "Parts/cable.ovs", "Parts/logicwire.ovs",
                                 "Parts/partdesc.ovs"}) {
            UseDiscStorage(path);
        }
    }
    ZBWiiPowerSocket* Socket(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiPowerSocket*>(Spawn("ZBWiiPowerSocket", x, y));
    }
    ZBWiiPowerSocketLogic* LogicSocket(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiPowerSocketLogic*>(Spawn("ZBWiiPowerSocketLogic", x, y));
    }
    ZBWiiLightBulb* Bulb(uint32_t x, uint32_t y) { return static_cast<ZBWiiLightBulb*>(Spawn("ZBWiiLightBulb", x, y)); }
    ZBWiiPowerDistribution* Strip(uint32_t x, uint32_t y) {
        return static_cast<ZBWiiPowerDistribution*>(Spawn("ZBWiiPowerDistribution", x, y));
    }
    // A logic source double: slot 0 its input, slot 1 its output.
    ZBWiiTestLogicPart* Source(uint32_t x, uint32_t y) {
        ZBWiiTestLogicPart* part = static_cast<ZBWiiTestLogicPart*>(Spawn("ZBWiiTestLogicPart", x, y));
        part->Build();
        return part;
    }
    // Joined on both sides, as the level reader joins a stored connection.
    static void Join(ZBWiiPart* a, int slotA, ZBWiiPart* b, int slotB) {
        EXPECT_EQ(a->Connect(slotA, slotB, b, ZBWiiPart::SLOT_CONNECTED), 1);
        EXPECT_EQ(b->Connect(slotB, slotA, a, ZBWiiPart::SLOT_CONNECTED), 1);
    }
    static void Part(ZBWiiPart* a, int slotA) {
        ZBWiiPart* b = a->GetConnectSlotPart(slotA);
        const int slotB = a->GetConnectSlotPartSlot(slotA);
        if (b) b->Disconnect(slotB);
        a->Disconnect(slotA);
    }
    // A cable with its plug in the source's output and, unless to is null,
    // its end at the consumer's input.
    ZBWiiCable* Cable(ZBWiiPart* from, int output, ZBWiiPart* to, int input, uint32_t x, uint32_t y) {
        ZBWiiCable* cable = static_cast<ZBWiiCable*>(Spawn("ZBWiiCable", x, y));
        Join(from, output, cable, cable->GetPlugSlot());
        if (to) Join(cable, cable->GetEndSlot(), to, input);
        return cable;
    }
    ZBWiiLogicWire* Wire(ZBWiiPart* from, int output, ZBWiiPart* to, int input, uint32_t x, uint32_t y) {
        ZBWiiLogicWire* wire = static_cast<ZBWiiLogicWire*>(Spawn("ZBWiiLogicWire", x, y));
        Join(from, output, wire, 0);
        Join(wire, 1, to, input);
        return wire;
    }
};

uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

const char* NameOf(const FObject* object) { return object ? static_cast<const char*>(object->GetName()) : "none"; }

// The shader on the instance's model part, and whether it is drawn.
FShader* PartShader(ZBWiiPart* part, int32_t modelPart) {
    FModelInstance* instance = part->GetModelInstance();
    FModelInstance::Part* found = instance && modelPart >= 0 ? instance->GetPart(0, modelPart) : nullptr;
    return found ? found->GetShader() : nullptr;
}
bool OutputHigh(ZBWiiLightBulb* bulb) { return ZBWiiSignalSteps::IsHigh(bulb->GetLogicOut(0)); }

// "Cable:2:tag" for each slot: name, kind, model tag index.
std::vector<std::string> Slots(ZBWiiPart* part) {
    std::vector<std::string> slots;
    for (int i = 0; i < part->GetConnectSlotCount(); i++) {
        slots.push_back(std::string(static_cast<const char*>(part->GetConnectSlotSystem(i))) + ":" +
                        std::to_string(part->GetConnectSlotType(i)) + ":" +
                        std::to_string(part->GetConnectSlotTagID(i)));
    }
    return slots;
}
std::string Slot(const char* name, int kind, ZBWiiPart* part, const char* tag) {
    const int32_t index = part->GetModel() ? part->GetModel()->FindTag(FName(tag)) : -1;
    EXPECT_GE(index, 0) << tag;
    return std::string(name) + ":" + std::to_string(kind) + ":" + std::to_string(index);
}

// ---- built from the disc -------------------------------------------------------------------

TEST(PowerNetworkTest, EachPartIsBuiltWithItsSlotsTagsValuesAndSettings) {
    PowerScene scene;
    ZBWiiPowerSocket* socket = scene.Socket(10, 10);
    ZBWiiPowerSocketLogic* logic = scene.LogicSocket(20, 10);
    ZBWiiLightBulb* bulb = scene.Bulb(30, 10);
    ZBWiiPowerDistribution* strip = scene.Strip(40, 10);
    ASSERT_TRUE(socket && logic && bulb && strip);

    EXPECT_EQ(Slots(socket), (std::vector<std::string>{Slot("Cable", 1, socket, "Cable")}));
    EXPECT_EQ(Slots(logic),
              (std::vector<std::string>{Slot("Cable", 1, logic, "Cable"), Slot("Logic", 2, logic, "LogicIn")}));
    EXPECT_EQ(Slots(bulb), (std::vector<std::string>{Slot("Cable", 2, bulb, "Cable"), Slot("Logic", 1, bulb, "LogicOut")}));
    EXPECT_EQ(Slots(strip), (std::vector<std::string>{Slot("Cable", 2, strip, "Cable"), Slot("Cable", 1, strip, "Electric01"),
                                                      Slot("Cable", 1, strip, "Electric02"),
                                                      Slot("Cable", 1, strip, "Electric03")}));
    EXPECT_EQ(logic->GetLogicInTag(), logic->GetModel()->FindTag(FName("LogicIn")));

    // Values: the sockets' one source (100 and 0), the strip's receiver and
    // three sources in slot order, the bulb's receiver, light and logic.
    const FName electricity("ElectricitySystem");
    ASSERT_EQ(socket->GetSystemValue(electricity), socket->GetElectricityValue());
    EXPECT_EQ(socket->GetElectricityValue()->GetSourceShapeCount(), 1);
    EXPECT_EQ(socket->GetElectricityValue()->GetReceiverShapeCount(), 0);
    EXPECT_EQ(socket->GetSourceShape()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    ASSERT_NE(ZBWiiElectricHelpers::DataOf(socket->GetSourceShape()), nullptr);
    EXPECT_EQ(ZBWiiElectricHelpers::DataOf(socket->GetSourceShape())->Level, 100.0f);
    EXPECT_EQ(socket->GetSystemValue(FName("LogicSystem")), nullptr);
    EXPECT_EQ(logic->GetSystemValue(electricity), logic->GetElectricityValue());
    EXPECT_EQ(logic->GetSourceData()->Level, 0.0f);
    EXPECT_EQ(logic->GetLogicInCount(), 1);
    EXPECT_EQ(logic->GetLogicOutCount(), 0);
    EXPECT_EQ(strip->GetElectricityValue()->GetSourceShapeCount(), 3);
    EXPECT_EQ(strip->GetElectricityValue()->GetReceiverShapeCount(), 1);
    EXPECT_EQ(bulb->GetElectricityValue()->GetReceiverShapeCount(), 1);
    EXPECT_EQ(bulb->GetSystemValue(FName("LightSystem")), bulb->GetLightValue());
    EXPECT_EQ(bulb->GetLightCircle()->GetRadius(), 2.0f);
    EXPECT_EQ(bulb->GetLightCircle()->GetShapeFlags(), uint32_t(V::SHAPE_ACTIVE));
    EXPECT_EQ(static_cast<ZBWiiLightValue::SourceData*>(bulb->GetLightCircle()->GetShapeData())->Intensity, 100.0f);
    EXPECT_EQ(bulb->GetLogicOutCount(), 1);

    // Drawn from the model, all but the bulb; every part fixed and never logic.
    EXPECT_EQ(socket->GetModelInstance(), nullptr);
    EXPECT_EQ(logic->GetModelInstance(), nullptr);
    EXPECT_EQ(strip->GetModelInstance(), nullptr);
    ASSERT_NE(bulb->GetModelInstance(), nullptr);
    for (ZBWiiPart* part : std::vector<ZBWiiPart*>{socket, logic, bulb, strip}) {
        SCOPED_TRACE(part->GetClass()->GetName());
        EXPECT_TRUE(part->GetEntityFlags() & FEntity::FLAG_STATIC);
        EXPECT_FALSE(part->IsLogicPart());
        EXPECT_TRUE(part->GetPartFlags() & ZBWiiPart::PART_HIGHLIGHT_ALWAYS);
        EXPECT_NE(part->GetDescription(), nullptr);
    }
    EXPECT_EQ(socket->GetRotationGridSize(), 0.0f);
    EXPECT_EQ(bulb->GetRotationGridSize(), 15.0f);
    EXPECT_EQ(socket->GetHighlight().Scale.y, 1.2f);
    EXPECT_EQ(strip->GetHighlight().Offset.x, -0.2f);
    EXPECT_EQ(bulb->GetHighlight().Offset.z, 0.0f);

    // The bulb's model parts, its glow left out of picking, dark in colour 4.
    ASSERT_GE(bulb->GetGlowMesh(), 0);
    ASSERT_GE(bulb->GetBulbMesh(), 0);
    ASSERT_GE(bulb->GetInsideMesh(), 0);
    EXPECT_FALSE(bulb->GetModel()->GetPart(0, bulb->GetGlowMesh())->GetPartFlags() & ZBWiiPart::MODEL_PART_PICKABLE);
    EXPECT_TRUE(bulb->GetModel()->GetPart(0, bulb->GetBulbMesh())->GetPartFlags() & ZBWiiPart::MODEL_PART_PICKABLE);
    EXPECT_EQ(bulb->GetColor(), 4);
    EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetBulbMesh())), "LightBulbGlas5Shader");
    EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetInsideMesh())), "LightBulbGlas5Shader");
    EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetGlowMesh())), "LightBulbBB5Shader");
    EXPECT_FALSE(ModelPartDrawn(bulb, bulb->GetGlowMesh()));
    EXPECT_TRUE(ModelPartDrawn(bulb, bulb->GetBulbMesh()));
    for (int c = 0; c < ZBWiiLightBulb::COLOR_COUNT; c++) {
        const std::string n = std::to_string(c + 1);
        EXPECT_EQ(NameOf(bulb->GetBulbShaders(c).On), "LightBulbGlasOn" + n + "Shader");
        EXPECT_EQ(NameOf(bulb->GetBulbShaders(c).Off), "LightBulbGlas" + n + "Shader");
        EXPECT_EQ(NameOf(bulb->GetBulbShaders(c).Glow), "LightBulbBB" + n + "Shader");
    }

    // Settings: only the keys each class lists.
    const struct {
        ZBWiiPart* part;
        const char* key;
        int32_t value;
        int32_t readBack;
    } keys[] = {
        {socket, "Loose", 5, 1},  {socket, "Loose", 0, 0}, {socket, "Color", 3, 0},
        {logic, "Loose", 5, 0},   {logic, "Color", 3, 0},  {strip, "Loose", 7, 1},
        {strip, "Color", 2, 0},   {bulb, "Color", 7, 2},   {bulb, "Color", -1, 4},
        {bulb, "Color", 15, 0},   {bulb, "Loose", 1, 1},   {bulb, "Type", 1, 0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.part->GetClass()->GetName()) + " " + k.key + " " + std::to_string(k.value));
        k.part->Customize(FName(k.key), ZBWiiPart::CustomizeValue{k.value});
        EXPECT_EQ(k.part->GetCustomizeValue(FName(k.key)), k.readBack);
    }
    bulb->Customize(FName("Color"), ZBWiiPart::CustomizeValue{7});
    EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetBulbMesh())), "LightBulbGlas3Shader");
    EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetGlowMesh())), "LightBulbBB3Shader");
}

// ---- levels of the network run through the systems ----------------------------------------

// A level built in code, run for ten steps; each step the lamp state of
// every bulb of the level in list order. A run orders the level's entities
// by their sort order, the parts (10) before the level info (50): the parts
// tick first, then the level info's systems carry what the sources set. So
// a consumer reads in a step what reached it at the end of the one before,
// and every strip on the way adds a step.
struct NetworkCase {
    const char* what;
    std::function<void(PowerScene&)> build;
    std::vector<std::string> lamps;  // per bulb: one character a step, '1' lit
};

std::vector<std::string> RunLamps(PowerScene& scene, int steps) {
    std::vector<ZBWiiLightBulb*> bulbs;
    for (ZBWiiPart* part : scene.Parts()) {
        if (part->IsKindOf(ZBWiiLightBulb::StaticGetClass())) bulbs.push_back(static_cast<ZBWiiLightBulb*>(part));
    }
    std::vector<std::string> lamps(bulbs.size());
    scene.after = [&](PartTraceRow&) {
        for (size_t b = 0; b < bulbs.size(); b++) {
            lamps[b] += bulbs[b]->GetLampState() ? '1' : '0';
            // The output follows the lamp, always with no players.
            EXPECT_EQ(OutputHigh(bulbs[b]), bulbs[b]->GetLampState() != 0);
            EXPECT_EQ(bulbs[b]->GetLogicOut(0)->GetPlayerMask(), 0u);
        }
    };
    scene.Run(steps);
    scene.after = nullptr;
    return lamps;
}

TEST(PowerNetworkTest, PowerReachesTheBulbsOfEachLevelThroughRealCables) {
    const NetworkCase cases[] = {
        {"a socket lights its bulb from the second step",
         [](PowerScene& s) {
             ZBWiiPowerSocket* socket = s.Socket(10, 10);
             ZBWiiLightBulb* bulb = s.Bulb(20, 10);
             s.Cable(socket, socket->GetCableSlot(), bulb, 0, 15, 10);
         },
         {"0111111111"}},
        {"two sockets into one bulb",
         [](PowerScene& s) {
             ZBWiiPowerSocket* a = s.Socket(10, 10);
             ZBWiiPowerSocket* b = s.Socket(10, 20);
             ZBWiiLightBulb* bulb = s.Bulb(20, 14);
             s.Cable(a, a->GetCableSlot(), bulb, 0, 15, 10);
             s.Cable(b, b->GetCableSlot(), bulb, 0, 15, 20);
         },
         {"0111111111"}},
        {"a cable with a free end feeds nothing",
         [](PowerScene& s) {
             ZBWiiPowerSocket* socket = s.Socket(10, 10);
             s.Bulb(20, 10);
             s.Cable(socket, socket->GetCableSlot(), nullptr, 0, 15, 10);
         },
         {"0000000000"}},
        {"a strip feeds three bulbs a step later",
         [](PowerScene& s) {
             ZBWiiPowerSocket* socket = s.Socket(4, 10);
             ZBWiiPowerDistribution* strip = s.Strip(14, 10);
             s.Cable(socket, socket->GetCableSlot(), strip, strip->GetInputSlot(), 8, 10);
             for (int k = 0; k < 3; k++) {
                 ZBWiiLightBulb* bulb = s.Bulb(24 + 6 * k, 16);
                 s.Cable(strip, strip->GetOutputSlot(k), bulb, 0, 24 + 6 * k, 12);
             }
         },
         {"0011111111", "0011111111", "0011111111"}},
        {"two strips in a chain pass the level on",
         [](PowerScene& s) {
             ZBWiiPowerSocket* socket = s.Socket(4, 10);
             ZBWiiPowerDistribution* first = s.Strip(14, 10);
             ZBWiiPowerDistribution* second = s.Strip(24, 10);
             ZBWiiLightBulb* bulb = s.Bulb(34, 10);
             ZBWiiLightBulb* unfed = s.Bulb(34, 20);
             s.Cable(socket, socket->GetCableSlot(), first, first->GetInputSlot(), 8, 10);
             s.Cable(first, first->GetOutputSlot(1), second, second->GetInputSlot(), 18, 10);
             s.Cable(second, second->GetOutputSlot(2), bulb, 0, 28, 10);
             // A strip's output without a cable feeds nothing.
             (void)unfed;
         },
         {"0001111111", "0000000000"}},
        {"a strip with nothing at its input",
         [](PowerScene& s) {
             ZBWiiPowerDistribution* strip = s.Strip(14, 10);
             ZBWiiLightBulb* bulb = s.Bulb(24, 10);
             s.Cable(strip, strip->GetOutputSlot(0), bulb, 0, 18, 10);
         },
         {"0000000000"}},
        {"a logic socket without a wire never supplies",
         [](PowerScene& s) {
             ZBWiiPowerSocketLogic* socket = s.LogicSocket(10, 10);
             ZBWiiLightBulb* bulb = s.Bulb(20, 10);
             s.Cable(socket, socket->GetCableSlot(), bulb, 0, 15, 10);
         },
         {"0000000000"}},
        {"a hidden socket is no source",
         [](PowerScene& s) {
             ZBWiiPowerSocket* socket = s.Socket(10, 10);
             ZBWiiLightBulb* bulb = s.Bulb(20, 10);
             s.Cable(socket, socket->GetCableSlot(), bulb, 0, 15, 10);
             socket->ClearEntityFlags(FEntity::FLAG_VISIBLE);
         },
         {"0000000000"}},
    };
    for (const NetworkCase& c : cases) {
        SCOPED_TRACE(c.what);
        PowerScene scene;
        c.build(scene);
        EXPECT_EQ(RunLamps(scene, 10), c.lamps);
        // After the run every bulb is dark again.
        for (ZBWiiPart* part : scene.Parts()) {
            if (!part->IsKindOf(ZBWiiLightBulb::StaticGetClass())) continue;
            EXPECT_EQ(static_cast<ZBWiiLightBulb*>(part)->GetLampState(), 0);
        }
    }
}

TEST(PowerNetworkTest, TwoSocketsAddUpAtTheBulbsInput) {
    PowerScene scene;
    ZBWiiPowerSocket* a = scene.Socket(10, 10);
    ZBWiiPowerSocket* b = scene.Socket(10, 20);
    ZBWiiLightBulb* bulb = scene.Bulb(20, 14);
    scene.Cable(a, a->GetCableSlot(), bulb, 0, 15, 10);
    scene.Cable(b, b->GetCableSlot(), bulb, 0, 15, 20);
    scene.Start();
    // Both levels arrive at the end of each step; the bulb reads and clears
    // them in the next.
    for (int step = 0; step < 3; step++) {
        scene.Step();
        EXPECT_EQ(bulb->GetInputData()->Level, 200.0f) << step;
        EXPECT_EQ(bulb->GetLampState(), step > 0 ? 1 : 0) << step;
    }
    scene.Stop();
}

TEST(PowerNetworkTest, AnUnpluggedCablePutIntoAnotherBulbMovesThePowerThere) {
    PowerScene scene;
    ZBWiiPowerSocket* socket = scene.Socket(10, 10);
    ZBWiiLightBulb* first = scene.Bulb(20, 6);
    ZBWiiLightBulb* second = scene.Bulb(20, 16);
    ZBWiiCable* cable = scene.Cable(socket, socket->GetCableSlot(), first, 0, 15, 10);
    EXPECT_EQ(RunLamps(scene, 10), (std::vector<std::string>{"0111111111", "0000000000"}));

    PowerScene::Part(cable, cable->GetEndSlot());
    EXPECT_EQ(RunLamps(scene, 10), (std::vector<std::string>{"0000000000", "0000000000"}));
    PowerScene::Join(cable, cable->GetEndSlot(), second, 0);
    EXPECT_EQ(RunLamps(scene, 10), (std::vector<std::string>{"0000000000", "0111111111"}));
    // Unplugged at the socket the cable carries nothing.
    PowerScene::Part(socket, socket->GetCableSlot());
    EXPECT_EQ(cable->GetConnectSlotPart(cable->GetPlugSlot()), nullptr);
    EXPECT_EQ(RunLamps(scene, 10), (std::vector<std::string>{"0000000000", "0000000000"}));
}

TEST(PowerNetworkTest, ALogicSocketFollowsItsInputStepByStepFromZeroAtStart) {
    PowerScene scene;
    ZBWiiTestLogicPart* source = scene.Source(4, 10);
    ZBWiiPowerSocketLogic* socket = scene.LogicSocket(12, 10);
    ZBWiiLightBulb* bulb = scene.Bulb(22, 10);
    scene.Wire(source, 1, socket, 1, 8, 10);
    scene.Cable(socket, socket->GetCableSlot(), bulb, 0, 17, 10);
    const std::string input = "1100101110";
    std::string levels;
    std::string lamps;
    scene.before = [&](int step) {
        // Each run starts from 0, whatever the last one left.
        if (step == 0) {
            EXPECT_EQ(socket->GetSourceData()->Level, 0.0f);
        }
        ZBWiiSignalSteps::SetOutputs(source, input[size_t(step)] == '1', 0);
    };
    scene.after = [&](PartTraceRow&) {
        const float level = socket->GetSourceData()->Level;
        levels += level == 100.0f ? '1' : level == 0.0f ? '0' : '?';
        lamps += bulb->GetLampState() ? '1' : '0';
    };
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        levels.clear();
        lamps.clear();
        socket->GetSourceData()->Level = 100.0f;
        scene.Run(10);
        // The logic system carries the input at the end of a step, the socket
        // reads it in the next; the bulb sees the socket's level a step later.
        EXPECT_EQ(levels, "0" + input.substr(0, 9));
        EXPECT_EQ(lamps, "00" + input.substr(0, 8));
        // After the run the input reads low.
        EXPECT_FALSE(ZBWiiSignalSteps::IsHigh(socket->GetLogicIn(0)));
    }
}

// ---- the bulb ------------------------------------------------------------------------------

TEST(PowerNetworkTest, TheBulbSwitchesByItsRuleAndShowsItsStateInShadersGlowLightAndOutputs) {
    PowerScene scene;
    ZBWiiLightBulb* bulb = scene.Bulb(20, 10);
    bulb->Customize(FName("Color"), ZBWiiPart::CustomizeValue{1});
    struct Case {
        const char* what;
        std::vector<float> levels;
        std::string lamps;
    };
    const Case cases[] = {
        {"on, held at ten, off", {15, 10, 5}, "110"},
        {"ten from dark stays dark", {10, 10, 11}, "001"},
        {"two hundred lights", {200, 0}, "10"},
        {"just below ten", {9.99f, 100, 9.99f}, "010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.Start();
        std::string lamps;
        for (float level : c.levels) {
            bulb->GetInputData()->Level = level;
            scene.Step();
            const bool lit = bulb->GetLampState() != 0;
            lamps += lit ? '1' : '0';
            EXPECT_EQ(bulb->GetInputData()->Level, 0.0f);
            EXPECT_EQ(bool(bulb->GetLightCircle()->GetShapeFlags() & V::SHAPE_REACHED), lit);
            EXPECT_TRUE(bulb->GetLightCircle()->GetShapeFlags() & V::SHAPE_ACTIVE);
            EXPECT_EQ(OutputHigh(bulb), lit);
            EXPECT_EQ(ModelPartDrawn(bulb, bulb->GetGlowMesh()), lit);
            const char* glass = lit ? "LightBulbGlasOn2Shader" : "LightBulbGlas2Shader";
            EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetBulbMesh())), glass);
            EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetInsideMesh())), glass);
            EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetGlowMesh())), "LightBulbBB2Shader");
        }
        EXPECT_EQ(lamps, c.lamps);
        // Stop makes it dark whatever it was.
        bulb->GetInputData()->Level = 100.0f;
        scene.Step();
        scene.Stop();
        EXPECT_EQ(bulb->GetLampState(), 0);
        EXPECT_EQ(bulb->GetInputData()->Level, 0.0f);
        EXPECT_FALSE(bulb->GetLightCircle()->GetShapeFlags() & V::SHAPE_REACHED);
        EXPECT_FALSE(OutputHigh(bulb));
        EXPECT_FALSE(ModelPartDrawn(bulb, bulb->GetGlowMesh()));
        EXPECT_STREQ(NameOf(PartShader(bulb, bulb->GetBulbMesh())), "LightBulbGlas2Shader");
    }
}

TEST(PowerNetworkTest, AHiddenBulbNeitherReactsNorClearsItsInputAndItsLightStaysWhereTheRunFoundIt) {
    PowerScene scene;
    ZBWiiLightBulb* bulb = scene.Bulb(20, 10);
    FMatrix4 tag;
    const int32_t light = bulb->GetModel()->FindTag(FName("Light"));
    ASSERT_GE(light, 0);
    tag = bulb->GetModel()->GetTagTransform(light);
    scene.Start();
    // The light circle sits at the "Light" tag in the world.
    EXPECT_NEAR(bulb->GetLightCircle()->GetTransform().m[0][3], bulb->GetPosition().x + tag.m[0][3], 1e-5f);
    EXPECT_NEAR(bulb->GetLightCircle()->GetTransform().m[1][3], bulb->GetPosition().y + tag.m[1][3], 1e-5f);
    bulb->ClearEntityFlags(FEntity::FLAG_VISIBLE);
    bulb->GetInputData()->Level = 50.0f;
    scene.Step();
    EXPECT_EQ(bulb->GetLampState(), 0);
    EXPECT_EQ(bulb->GetInputData()->Level, 50.0f);
    scene.Stop();
}

TEST(PowerNetworkTest, EachRunPutsTheSocketsSourcesAtTheirCableTagsWhereThePartsStandNow) {
    PowerScene scene;
    ZBWiiPowerSocket* socket = scene.Socket(10, 10);
    ZBWiiPowerSocketLogic* logic = scene.LogicSocket(20, 10);
    // Moved after they were built: the run finds them at their new cells.
    socket->MoveToGrid(12, 30);
    logic->MoveToGrid(24, 30);
    scene.Start();
    for (ZBWiiPart* part : std::vector<ZBWiiPart*>{socket, logic}) {
        SCOPED_TRACE(part->GetClass()->GetName());
        const V::Shape* shape = part->GetSystemValue(FName("ElectricitySystem"))->GetSourceShape(0);
        const int32_t tag = part->GetModel()->FindTag(FName("Cable"));
        ASSERT_GE(tag, 0);
        const FMatrix4 local = part->GetModel()->GetTagTransform(tag);
        EXPECT_NEAR(shape->GetTransform().m[0][3], part->GetPosition().x + local.m[0][3], 1e-5f);
        EXPECT_NEAR(shape->GetTransform().m[1][3], part->GetPosition().y + local.m[1][3], 1e-5f);
        EXPECT_NEAR(part->GetPosition().y, 7.5f, 1e-5f);
    }
    scene.Stop();
}

// ---- connecting, hiding, destroying ------------------------------------------------------

TEST(PowerNetworkTest, ConnectRefusesSlotsThePartLacksAndSlotsThatDoNotPair) {
    PowerScene scene;
    ZBWiiPowerSocket* socket = scene.Socket(10, 10);
    ZBWiiPowerSocketLogic* logic = scene.LogicSocket(20, 10);
    ZBWiiLightBulb* bulb = scene.Bulb(30, 10);
    ZBWiiPowerDistribution* strip = scene.Strip(40, 10);
    ZBWiiCable* cable = static_cast<ZBWiiCable*>(scene.Spawn("ZBWiiCable", 10, 20));
    const int plug = cable->GetPlugSlot();
    const int end = cable->GetEndSlot();
    const struct {
        const char* what;
        ZBWiiPart* part;
        int slot;
        int partnerSlot;
    } refused[] = {
        {"socket: a slot it lacks", socket, 1, plug},
        {"socket: a negative slot", socket, -1, plug},
        {"socket: the cable's end into its output", socket, 0, end},
        {"socket: a slot the cable lacks", socket, 0, 9},
        {"logic socket: a slot it lacks", logic, 2, plug},
        {"logic socket: the cable into its logic input", logic, 1, plug},
        {"bulb: a slot it lacks", bulb, 5, end},
        {"bulb: the cable's plug into its input", bulb, 0, plug},
        {"strip: a slot it lacks", strip, 4, plug},
        {"strip: the cable's end into an output", strip, 1, end},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const int slots = r.part->GetConnectSlotCount();
        EXPECT_EQ(r.part->Connect(r.slot, r.partnerSlot, cable, ZBWiiPart::SLOT_CONNECTED), 0);
        EXPECT_EQ(r.part->GetConnectSlotCount(), slots);
        for (int s = 0; s < slots; s++) EXPECT_EQ(r.part->GetConnectSlotPart(s), nullptr) << s;
    }
    // Disconnect answers: the socket's and the strip's own slots only.
    EXPECT_EQ(socket->Disconnect(0), 1);
    EXPECT_EQ(socket->Disconnect(1), 0);
    EXPECT_EQ(strip->Disconnect(3), 1);
    EXPECT_EQ(strip->Disconnect(4), 0);
}

// What hiding or destroying each part does: which cables and wires are
// destroyed, which ends are freed, what stays.
TEST(PowerNetworkTest, HidingAndDestroyingLetTheCablesGoOrTakeThemAsEachPartDoes) {
    enum Part { SOCKET, LOGIC, BULB, STRIP };
    struct Case {
        const char* what;
        Part part;
        bool destroy;  // else hide
        // Destroyed: the cable into the part's input, the cable out of its
        // output, the logic wire.
        bool inputGone, outputGone, wireGone;
    };
    const Case cases[] = {
        {"socket hidden", SOCKET, false, false, false, false},
        {"socket destroyed", SOCKET, true, false, false, false},
        {"logic socket hidden", LOGIC, false, false, false, true},
        {"logic socket destroyed", LOGIC, true, false, false, true},
        {"bulb hidden", BULB, false, true, false, false},
        {"bulb destroyed", BULB, true, true, false, true},
        {"strip hidden", STRIP, false, true, false, false},
        {"strip destroyed", STRIP, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PowerScene scene;
        ZBWiiPart* part = nullptr;
        ZBWiiCable* input = nullptr;   // plugged into a socket, its end at the part
        ZBWiiCable* output = nullptr;  // plugged into the part, its end at a bulb
        ZBWiiLogicWire* wire = nullptr;
        ZBWiiPart* feeder = nullptr;
        ZBWiiPart* fed = scene.Bulb(36, 20);
        switch (c.part) {
            case SOCKET: {
                ZBWiiPowerSocket* socket = scene.Socket(20, 10);
                part = socket;
                output = scene.Cable(socket, socket->GetCableSlot(), fed, 0, 28, 14);
                break;
            }
            case LOGIC: {
                ZBWiiPowerSocketLogic* socket = scene.LogicSocket(20, 10);
                part = socket;
                ZBWiiTestLogicPart* source = scene.Source(10, 10);
                wire = scene.Wire(source, 1, socket, 1, 14, 10);
                output = scene.Cable(socket, socket->GetCableSlot(), fed, 0, 28, 14);
                break;
            }
            case BULB: {
                ZBWiiLightBulb* bulb = scene.Bulb(20, 10);
                part = bulb;
                ZBWiiPowerSocket* socket = scene.Socket(10, 10);
                feeder = socket;
                input = scene.Cable(socket, socket->GetCableSlot(), bulb, 0, 14, 10);
                ZBWiiTestLogicPart* probe = scene.Source(30, 10);
                wire = scene.Wire(bulb, 1, probe, 0, 25, 10);
                break;
            }
            case STRIP: {
                ZBWiiPowerDistribution* strip = scene.Strip(20, 10);
                part = strip;
                ZBWiiPowerSocket* socket = scene.Socket(10, 10);
                feeder = socket;
                input = scene.Cable(socket, socket->GetCableSlot(), strip, strip->GetInputSlot(), 14, 10);
                output = scene.Cable(strip, strip->GetOutputSlot(1), fed, 0, 28, 14);
                break;
            }
        }
        ASSERT_NE(part, nullptr);
        if (c.destroy) {
            part->Destroy(0);
        } else {
            part->Show(0);
            EXPECT_FALSE(part->IsVisible());
        }
        // No cable is held any more; a wire only while a hidden bulb keeps it.
        for (int s = 0; s < part->GetConnectSlotCount(); s++) {
            const bool kept = part->GetConnectSlotSystem(s) == FName("Logic") && !c.destroy && c.part == BULB &&
                              s == 1;
            EXPECT_EQ(part->GetConnectSlotPart(s) != nullptr, kept) << s;
        }
        if (input) {
            EXPECT_EQ(IsDestroyed(input), c.inputGone);
            // A cable that stays keeps its plug in the feeding socket, its end free.
            if (!c.inputGone) {
                EXPECT_EQ(input->GetCablePart(), nullptr);
                EXPECT_EQ(input->GetConnectSlotPart(input->GetPlugSlot()), feeder);
            } else {
                EXPECT_EQ(feeder->GetConnectSlotPart(0), nullptr);
            }
        }
        if (output) {
            EXPECT_EQ(IsDestroyed(output), c.outputGone);
            EXPECT_EQ(output->GetConnectSlotPart(output->GetPlugSlot()), nullptr);
            EXPECT_EQ(output->GetCablePart(), fed);
        }
        if (wire) {
            EXPECT_EQ(IsDestroyed(wire), c.wireGone);
        }
    }
}

// ---- level records -------------------------------------------------------------------------

// Reads the bytes into the part; its answer.
TEST(PowerNetworkTest, RecordsOfAllFourAreWrittenAndReadBackInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        PowerScene scene;
        ZBWiiPowerSocket* socket = scene.Socket(10, 11);
        ZBWiiPowerSocketLogic* logic = scene.LogicSocket(12, 13);
        ZBWiiLightBulb* bulb = scene.Bulb(14, 15);
        ZBWiiPowerDistribution* strip = scene.Strip(16, 17);
        socket->Customize(FName("Loose"), ZBWiiPart::CustomizeValue{1});
        bulb->RotateToGrid(3);
        bulb->Customize(FName("Color"), ZBWiiPart::CustomizeValue{2});
        bulb->SetPartInteractiveFlags(0x5);
        // A wire on the bulb's output adds a second, free one.
        ZBWiiTestLogicPart* probe = scene.Source(30, 10);
        scene.Wire(bulb, 1, probe, 0, 25, 10);
        ASSERT_EQ(bulb->GetLogicOutCount(), 2);
        auto u16 = [little](uint16_t v) {
            return little ? std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}
                          : std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)};
        };
        auto join = [](std::vector<std::vector<uint8_t>> pieces) {
            std::vector<uint8_t> all;
            for (auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
            return all;
        };
        const struct {
            ZBWiiPart* part;
            std::vector<uint8_t> bytes;
        } cases[] = {
            {socket, join({{10, 11}, u16(0x5)})},
            {logic, join({{12, 13}, u16(0x4), u16(0)})},
            {bulb, join({{14, 15}, u16(0x4), u16(3), {0x25}, u16(1), {0x01}})},
            {strip, join({{16, 17}, u16(0x4)})},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.part->GetClass()->GetName());
            EXPECT_EQ(RecordBytes(c.part, !little), c.bytes);
            // Read into a fresh part of the class, it writes the same again.
            ZBWiiPart* copy = scene.Spawn(c.part->GetClass()->GetName(), 2, 2);
            ASSERT_EQ(ReadRecordBytes(copy, c.bytes, !little), 1);
            EXPECT_EQ(RecordBytes(copy, !little), c.bytes);
            EXPECT_EQ(Slots(copy).size(), Slots(c.part).size());
        }
    }
}

TEST(PowerNetworkTest, DamagedRecordsAreReadWithoutHarmAndChangeOnlyWhatWasWhole) {
    PowerScene scene;
    ZBWiiLightBulb* bulb = scene.Bulb(14, 15);
    ZBWiiPowerSocketLogic* logic = scene.LogicSocket(12, 13);
    const struct {
        const char* what;
        bool bulbRecord;
        std::vector<uint8_t> bytes;
        int answer;
        int32_t color;  // the bulb's colour afterwards (-1: not a bulb case)
        int slots;
    } cases[] = {
        {"bulb: tail one byte short", true, {14, 15, 0x04, 0x00, 0x03, 0x00}, 0, 4, 2},
        {"bulb: colour nibble 15", true, {14, 15, 0x04, 0x00, 0x00, 0x00, 0xF3, 0x00, 0x00}, 1, 0, 2},
        {"bulb: colour nibble 7", true, {14, 15, 0x04, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00}, 1, 2, 2},
        {"bulb: 0xFFFF extra connectors", true, {14, 15, 0x04, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0x01}, 0, 2, 2},
        {"bulb: input and info codes skipped", true, {14, 15, 0x04, 0x00, 0x00, 0x00, 0x10, 0x03, 0x00, 0x02, 0x11, 0x07},
         1, 1, 2},
        {"logic socket: no tail", false, {12, 13, 0x04, 0x00}, 0, -1, 2},
        {"logic socket: 0xFFFF extra connectors", false, {12, 13, 0x04, 0x00, 0xFF, 0xFF}, 0, -1, 2},
        {"logic socket: output codes skipped", false, {12, 13, 0x04, 0x00, 0x02, 0x00, 0x01, 0x11}, 1, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZBWiiPart* part = c.bulbRecord ? static_cast<ZBWiiPart*>(bulb) : static_cast<ZBWiiPart*>(logic);
        EXPECT_EQ(ReadRecordBytes(part, c.bytes, false), c.answer);
        EXPECT_EQ(part->GetConnectSlotCount(), c.slots);
        if (c.color >= 0) {
            EXPECT_EQ(bulb->GetColor(), c.color);
            const std::string glass = "LightBulbGlas" + std::to_string(bulb->GetColor() + 1) + "Shader";
            EXPECT_EQ(NameOf(PartShader(bulb, bulb->GetBulbMesh())), glass);
        }
    }
}

// ---- the whole level: written, read back, run again ---------------------------------------

// Socket into a strip feeding two bulbs, a second socket into a third bulb,
// a logic socket with a bulb of its own.
void BuildLevel(PowerScene& s) {
    ZBWiiPowerSocket* socket = s.Socket(4, 10);
    ZBWiiPowerDistribution* strip = s.Strip(14, 10);
    s.Cable(socket, socket->GetCableSlot(), strip, strip->GetInputSlot(), 8, 10);
    for (int k = 0; k < 2; k++) {
        ZBWiiLightBulb* bulb = s.Bulb(24 + 6 * k, 16);
        bulb->Customize(FName("Color"), ZBWiiPart::CustomizeValue{k});
        s.Cable(strip, strip->GetOutputSlot(k), bulb, 0, 24 + 6 * k, 12);
    }
    ZBWiiPowerSocket* second = s.Socket(4, 24);
    ZBWiiLightBulb* third = s.Bulb(14, 24);
    third->RotateToGrid(2);
    s.Cable(second, second->GetCableSlot(), third, 0, 9, 24);
    ZBWiiPowerSocketLogic* logic = s.LogicSocket(4, 34);
    ZBWiiLightBulb* fourth = s.Bulb(14, 34);
    s.Cable(logic, logic->GetCableSlot(), fourth, 0, 9, 34);
}

// Each step: every bulb's state, circle flags, output flags and glass
// shader, every electric record's level, after the parts' positions.
void TraceNetwork(PowerScene& scene, int* litSteps) {
    scene.after = [&scene, litSteps](PartTraceRow& row) {
        for (ZBWiiPart* part : scene.Parts()) {
            if (part->IsKindOf(ZBWiiLightBulb::StaticGetClass())) {
                ZBWiiLightBulb* bulb = static_cast<ZBWiiLightBulb*>(part);
                row.Add(bulb->GetLampState());
                *litSteps += bulb->GetLampState();
                row.Add(bulb->GetLightCircle()->GetShapeFlags());
                row.Add(bulb->GetLogicOut(0)->GetShapeFlags());
                row.Add(uint32_t(std::hash<std::string>()(NameOf(PartShader(bulb, bulb->GetBulbMesh())))));
                row.Add(uint32_t(ModelPartDrawn(bulb, bulb->GetGlowMesh())));
            } else if (part->IsKindOf(ZBWiiPowerDistribution::StaticGetClass())) {
                ZBWiiPowerDistribution* strip = static_cast<ZBWiiPowerDistribution*>(part);
                row.Add(strip->GetInputData()->Level);
                for (int k = 0; k < 3; k++) row.Add(strip->GetOutputData(k)->Level);
            } else if (part->IsKindOf(ZBWiiPowerSocketLogic::StaticGetClass())) {
                row.Add(static_cast<ZBWiiPowerSocketLogic*>(part)->GetSourceData()->Level);
            }
        }
    };
}

TEST(PowerNetworkTest, RunsOfOneLevelAreBitIdenticalAndTheLevelReadBackFromItsFileRunsTheSame) {
    PowerScene scene;
    BuildLevel(scene);
    int lit = 0;
    TraceNetwork(scene, &lit);
    const PartTrace first = scene.Run(30);
    // The strip's two bulbs from step 3, the second socket's from step 2, not the logic socket's.
    EXPECT_EQ(lit, 28 + 28 + 29);
    const PartTrace second = scene.Run(30);
    EXPECT_EQ(first.Difference(second), "same");
    ASSERT_EQ(first.rows.size(), 30u);

    // The game's writer into a level file of the save memory, then its
    // reader from the disc, into the same level.
    ASSERT_EQ(FExport::StaticExportObject(scene.level, L"save:/power.zbl", nullptr, nullptr), 1);
    std::vector<uint8_t> bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scene.harness->roots.Save())) {
        if (entry.path().filename() != "power.zbl") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bytes.empty());
    const size_t partsBefore = scene.Parts().size();
    for (ZBWiiPart* part : scene.Parts()) {
        for (int s = 0; s < part->GetConnectSlotCount(); s++) part->ConnectSlot(s, nullptr, -1, ZBWiiPart::SLOT_FREE);
    }
    // The file on the disc, read through the game's path.
    {
        std::ofstream out(scene.harness->roots.Disc() / "power.zbl", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(bool(out));
    }
    EXPECT_EQ(FImport::StaticImportObject(L"game:/power.zbl", FLevel::StaticGetClass(), nullptr, FName::NONE,
                                          FName::NONE, scene.level, nullptr),
              scene.level);
    ASSERT_EQ(scene.Parts().size(), partsBefore);
    for (ZBWiiPart* part : scene.Parts()) {
        part->RaiseEntityFlags(FEntity::FLAG_TICKABLE | FEntity::FLAG_CONSTRUCTED);
        part->UpdateTransform();
    }
    const PartTrace readBack = scene.Run(30);
    EXPECT_EQ(first.Difference(readBack), "same");
}

}  // namespace zbwiipowernetworktest
