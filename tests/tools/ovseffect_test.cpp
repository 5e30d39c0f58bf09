// The storage tool's particle effects and reflected objects: what a
// description builds loads back through the engine with the classes, names,
// outers and values it names; the refusals name the key path and leave no
// output; one manifest makes the same bytes every time.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/arrayproperty.h"
#include "engine/core/class.h"
#include "engine/core/property.h"
#include "engine/core/storage.h"
#include "engine/core/mutable.h"
#include "engine/core/mutator.h"
#include "engine/graphics/texture.h"
#include "engine/math/floatcontroller.h"
#include "engine/particles/agetestoperator.h"
#include "engine/particles/particlecluster.h"
#include "engine/particles/particleemitter.h"
#include "engine/particles/particlesystem.h"
#include "engine/particles/spawnoperator.h"
#include "engine/particles/velocityoperator.h"
#include "engine/render/wiishader.h"
#include "tools/ovseffect.h"
#include "tools/ovsmanifest.h"
#include "tools/ovstoolfixture.h"

namespace ovseffecttest {

using namespace ovstooltest;

// The texture reference always names the storage "Fx", whatever name Manifest is given. Building
// under another name therefore needs a loaded "Fx" to resolve it, which the first test has by the
// time it builds "Fx2".
const char kShader[] = R"({
  "class": "FWiiShader",
  "properties": {
    "Opaque": false, "NoDepthWrite": true, "Unlit": true, "Priority": 3,
    "DiffuseColor": {"r": 0.5, "g": 0.25, "b": 1},
    "Stage 0": {"Texture": {"storage": "Fx", "path": "Streak"}, "ColorOp": "Modulate", "AlphaOp": "Modulate",
                "Scale": {"x": 2, "y": 1}}
  }
})";

// Several orders here matter to the first test. The velocity keys are written with time 1 before
// time 0, so the builder has to sort them. The operator "Old" names the cluster "Empty", which is
// described after the cluster holding it, so the reference cannot be resolved in a single forward
// pass. Vectors appear both as objects with member names and, for "Rotation", as a plain array.
// "Empty" gives nothing but a name, which exercises the defaults.
const char kEffect[] = R"({
  "playing": true,
  "emitters": [
    {"name": "Field", "properties": {"Shape": "Box", "Position": {"x": 1, "y": 2, "z": 3},
                                     "Scale": {"x": 40, "y": 20, "z": 4}, "Rotation": [0, 0, 0, 1]}},
    {"name": "Spare", "properties": {"Enabled": false}}
  ],
  "clusters": [
    {"name": "Streaks",
     "properties": {"MaxParticleCount": 48, "Type": "Sprites", "Alignment": "Viewer", "SortParticles": true,
                    "Shader": {"storage": "Fx", "path": "Look"}},
     "emitters": ["Field"],
     "operators": [
       {"class": "FSpawnOperator", "name": "Spawn", "trigger": 7,
        "properties": {"Rate": "PerSecond", "Count": 12.5, "Emitter": "All Reset"}},
       {"class": "FVelocityOperator", "name": "Drift", "properties": {"Velocity": 3, "Direction": "X"},
        "mutators": {"Velocity": {"class": "FFloatController", "keys": [[1, 4], [0, 1]]}}},
       {"class": "FAgeTestOperator", "name": "Old", "properties": {"Age": 2, "DestinationCluster": "Empty"}}
     ]},
    {"name": "Empty"}
  ]
})";

// Adds to the tool fixture the one manifest that the load test and the test of equal storage names
// share. Changing the JSON constants changes the input of both.
class OvsEffectTest : public OvsToolTest {
protected:
    // Writes the two JSON files as a side effect and returns the manifest text, so the files are
    // in place by the time Build receives its argument. The lines are in order of dependence: the
    // shader refers to the texture Streak and the effect to the shader Look. Only the storage name
    // varies; the file names stay, so a later call overwrites the same files with the same
    // content.
    std::string Manifest(const std::string& storage) {
        WriteFile("look.json", kShader);
        WriteFile("fx.json", kEffect);
        return "storage " + storage + "\nprocedural Streak flatnormal 16\nobject Look look.json\neffect Fx fx.json\n";
    }
};

// Follows the description downwards from the system to emitters, clusters, operators and the
// shader. Pointers taken from the system are borrowed; the system's own reference is the one
// released at the end, after which none of them is used.
TEST_F(OvsEffectTest, EffectAndShaderLoadWithTheDescribedObjectsAndValues) {
    ASSERT_EQ(Build(Manifest("Fx"), "fx.ovs"), 0) << std::string(Errors().begin(), Errors().end());
    std::wstring file = Wide(PathOf("fx.ovs"));
    ASSERT_NE(FStorage::StaticLoadStorage(file.c_str(), 1, 0), nullptr);

    FObject* loaded = FStorage::StaticLoadObject("Fx", "Fx", 0xFFFFFFFFu, 0);
    ASSERT_NE(loaded, nullptr);
    // The class and the counts are asserted, not merely expected, because the downcast and the
    // indexing below rely on them.
    ASSERT_TRUE(loaded->IsKindOf(FParticleSystem::StaticGetClass()));
    auto* system = static_cast<FParticleSystem*>(loaded);
    EXPECT_TRUE(system->IsPlaying());
    ASSERT_EQ(system->GetEmitterCount(), 2);
    ASSERT_EQ(system->GetClusterCount(), 2);

    FParticleEmitter* field = system->FindEmitter(FName("Field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetOuter(), system);
    EXPECT_EQ(field->GetShape(), FParticleEmitter::SHAPE_BOX);
    EXPECT_EQ(field->GetPosition().z, 3.0f);
    EXPECT_EQ(field->GetScale().x, 40.0f);
    // The rotation was given as the array [0, 0, 0, 1], so its fourth number must arrive in w.
    EXPECT_EQ(field->GetRotation().w, 1.0f);
    // "Field" says nothing about "Enabled" and is on by default; "Spare" turns it off explicitly.
    EXPECT_TRUE(field->IsEnabled());
    EXPECT_FALSE(system->FindEmitter(FName("Spare"))->IsEnabled());

    FParticleCluster* streaks = system->GetCluster(0);
    ASSERT_NE(streaks, nullptr);
    EXPECT_EQ(streaks->GetName(), FName("Streaks"));
    EXPECT_EQ(streaks->GetOuter(), system);
    EXPECT_EQ(streaks->GetMaxParticleCount(), 48);
    EXPECT_EQ(streaks->GetType(), FParticleCluster::TYPE_SPRITES);
    // The other flag bits are masked off, so the test does not depend on the cluster's defaults.
    // The cast gives both sides the same unsigned type for the comparison.
    EXPECT_EQ(streaks->GetClusterFlags() & FParticleCluster::Flag::SortParticles,
              uint32_t(FParticleCluster::Flag::SortParticles));
    ASSERT_EQ(streaks->GetEmitterCount(), 1);
    // Compares pointers: the cluster must refer to the system's own emitter and not to a second
    // object of equal content.
    EXPECT_EQ(streaks->GetEmitter(0), field);
    ASSERT_EQ(streaks->GetOperatorCount(), 3);
    // A destination named in the description: a later cluster of the effect.
    ASSERT_TRUE(streaks->GetOperator(2)->IsKindOf(FAgeTestOperator::StaticGetClass()));
    EXPECT_EQ(static_cast<FAgeTestOperator*>(streaks->GetOperator(2))->GetDestinationCluster(), system->GetCluster(1));
    auto* spawn = static_cast<FSpawnOperator*>(streaks->GetOperator(0));
    ASSERT_TRUE(spawn->IsKindOf(FSpawnOperator::StaticGetClass()));
    EXPECT_EQ(spawn->GetName(), FName("Spawn"));
    EXPECT_EQ(spawn->GetOuter(), streaks);
    // The trigger is a key beside "properties" in the JSON, not a reflected member inside it, and
    // the builder accepts it for spawn operators alone.
    EXPECT_EQ(spawn->GetTrigger(), 7);
    EXPECT_EQ(spawn->GetCount(), 12.5f);
    EXPECT_EQ(spawn->GetEmitterMode(), FSpawnOperator::EMITTER_ALL_RESET);
    // FindOperator gives an index and not an object. It must be 1, since "Drift" is described
    // second, after "Spawn".
    int drift = streaks->FindOperator(FName("Drift"));
    ASSERT_EQ(drift, 1);
    EXPECT_TRUE(streaks->GetOperator(drift)->IsKindOf(FVelocityOperator::StaticGetClass()));
    // The key list drives the velocity, keys in time order.
    const FTArray<FMutable::Entry>& mutators = streaks->GetOperator(drift)->GetMutators();
    ASSERT_EQ(mutators.GetCount(), 1);
    EXPECT_EQ(mutators[0].pProperty->GetName(), FName("Velocity"));
    ASSERT_TRUE(mutators[0].pMutator->IsKindOf(FFloatController::StaticGetClass()));
    float velocity = 0.0f;
    // With the keys sorted to (0, 1) and (1, 4), time 0.5 lies halfway, so the value is 1 + 0.5 *
    // (4 - 1) = 2.5. The "Velocity" of 3 given among the properties plays no part in this result,
    // which comes from the controller alone.
    static_cast<FFloatController*>(mutators[0].pMutator)->GetValue(0.5f, &velocity);
    EXPECT_FLOAT_EQ(velocity, 2.5f);
    EXPECT_EQ(system->GetCluster(1)->GetOperatorCount(), 0);

    // The cluster holds the shader the other entry stored, with its values.
    ASSERT_NE(streaks->GetShader(), nullptr);
    ASSERT_TRUE(streaks->GetShader()->IsKindOf(FWiiShader::StaticGetClass()));
    auto* shader = static_cast<FWiiShader*>(streaks->GetShader());
    EXPECT_EQ(shader->GetName(), FName("Look"));
    EXPECT_EQ(shader->GetShaderFlags() & FShader::Flag::NoDepthWrite, uint32_t(FShader::Flag::NoDepthWrite));
    // "Opaque" was given as false, so the bit must be clear; the line before checks a bit that was
    // given as true.
    EXPECT_EQ(shader->GetShaderFlags() & FShader::Flag::Opaque, 0u);
    ASSERT_NE(shader->GetStage(0).Texture, nullptr);
    EXPECT_EQ(shader->GetStage(0).Texture->GetName(), FName("Streak"));
    EXPECT_EQ(shader->GetStage(0).ColorOp, int32_t(FWiiShader::OP_MODULATE));
    EXPECT_EQ(shader->GetStage(0).Scale.x, 2.0f);
    system->Release();

    // A second build writes the same bytes.
    ASSERT_EQ(Build(Manifest("Fx2"), "second.ovs"), 0);
    ASSERT_EQ(Build(Manifest("Fx2"), "third.ovs"), 0);
    EXPECT_TRUE(ReadFile("second.ovs") == ReadFile("third.ovs"));
}

// Each refusal names the manifest line, the file and the key path, and writes nothing.
TEST_F(OvsEffectTest, RefusesBadDescriptionsWithTheKeyPathAndNoOutput) {
    const std::string base = "procedural Streak flatnormal 16\nblob Data d.json\n";
    struct Case {
        const char* Statement;  // "effect" or "object"
        std::string Json;
        std::wstring Message;
    };
    // Used twice in one operator list to make a duplicate name. A single copy is valid, so the
    // refusal must come from the second, operators[1].
    const std::string spawn = R"({"class": "FSpawnOperator", "name": "S"})";
    // Emitters and clusters share one set of names, so an emitter "E" blocks a cluster "E", while
    // operator names are compared within their cluster. 1e39 is a valid JSON number but exceeds
    // the float range of about 3.4e38. "Not taken by the member's reader" concerns text that
    // cannot be read as a value; "the object does not take the value" concerns a readable value
    // the object rejects, such as 70000 particles or a cluster naming itself as destination. The
    // key [0, 1, 2] carries two values where a float controller has one.
    const Case cases[] = {
        {"effect", R"({"clusters": [}")", L"d.json: not a JSON text"},
        {"effect", R"({"colour": 1})", L"d.json: colour: unknown key"},
        {"effect", R"({"emitters": [{"name": "E", "properties": {"Wobble": 1}}]})",
         L"emitters[0].properties.Wobble: the class FParticleEmitter has no such property"},
        {"effect", R"({"emitters": [{"name": "E", "properties": {"Shape": "Cone"}}]})",
         L"emitters[0].properties.Shape: \"Cone\" is not taken by the member's reader"},
        {"effect", R"({"emitters": [{"name": "E", "properties": {"Position": {"x": 1e39}}}]})",
         L"emitters[0].properties.Position.x: is not a finite number"},
        {"effect", R"({"emitters": [{"name": "E", "properties": {"Position": {"q": 1}}}]})",
         L"emitters[0].properties.Position.q: the struct has no such member"},
        {"effect", R"({"emitters": [{"name": "E"}, {"name": "E"}]})",
         L"emitters[1].name: \"E\" names another object of the effect"},
        {"effect", R"({"emitters": [{"name": "E"}], "clusters": [{"name": "E"}]})",
         L"clusters[0].name: \"E\" names another object of the effect"},
        {"effect", R"({"clusters": [{"name": "C", "emitters": ["Nobody"]}]})",
         L"clusters[0].emitters[0]: \"Nobody\" is no emitter of the effect"},
        {"effect", R"({"clusters": [{"name": "C", "properties": {"MaxParticleCount": 70000}}]})",
         L"clusters[0].properties.MaxParticleCount: the object does not take the value"},
        {"effect", R"({"clusters": [{"name": "C", "properties": {"MaxParticleCount": 1.5}}]})",
         L"clusters[0].properties.MaxParticleCount: is not a whole number"},
        {"effect", R"({"clusters": [{"name": "C", "properties": {"Shader": {"storage": "Refused", "path": "None"}}}]})",
         L"clusters[0].properties.Shader: \"None\" of the storage \"Refused\" cannot be found"},
        {"effect", R"({"clusters": [{"name": "C", "properties": {"Shader": {"storage": "Refused", "path": "Streak"}}}]})",
         L"clusters[0].properties.Shader: \"Streak\" of the storage \"Refused\" is not of the class FShader"},
        {"effect", R"({"clusters": [{"name": "C", "operators": [{"class": "FWiiShader", "name": "S"}]}]})",
         L"clusters[0].operators[0].class: \"FWiiShader\" is not a kind of FParticleOperator"},
        {"effect", R"({"clusters": [{"name": "C", "operators": [{"class": "FNoSuchOperator", "name": "S"}]}]})",
         L"clusters[0].operators[0].class: \"FNoSuchOperator\" is no registered class"},
        {"effect", R"({"clusters": [{"name": "C", "operators": [{"class": "FParticleOperator", "name": "S"}]}]})",
         L"clusters[0].operators[0].class: \"FParticleOperator\" is an abstract class"},
        {"effect", R"({"clusters": [{"name": "C", "operators": [)" + spawn + "," + spawn + "]}]}",
         L"clusters[0].operators[1].name: \"S\" names another operator of the cluster"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FVelocityOperator", "name": "V", "trigger": 1}]}]})",
         L"clusters[0].operators[0].trigger: only spawn operators have one"},
        {"effect", R"({"clusters": [{"name": "C", "operators": [{"class": "FSpawnOperator", "name": "A.B"}]}]})",
         L"clusters[0].operators[0].name: a name holds no \".\""},
        {"effect", R"({"emitters": [], "clusters": 3})",
         L"clusters: is not an array"},
        {"object", R"({"class": "FShader", "properties": {"Opaque": 1}})", L"properties.Opaque: is not true or false"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FAgeTestOperator", "name": "A", "properties": {"DestinationCluster": "C"}}]}]})",
         L"clusters[0].operators[0].properties.DestinationCluster: the object does not take the value"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FAgeTestOperator", "name": "A", "properties": {"DestinationCluster": "Nobody"}}]}]})",
         L"properties.DestinationCluster: \"Nobody\" names no object of the description"},
        {"effect",
         R"({"emitters": [{"name": "E"}], "clusters": [{"name": "C", "operators": [{"class": "FAgeTestOperator", "name": "A", "properties": {"DestinationCluster": "E"}}]}]})",
         L"properties.DestinationCluster: \"E\" is not of the class FParticleCluster"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FVelocityOperator", "name": "V", "mutators": {"Speed": {"class": "FFloatController", "keys": [[0, 1]]}}}]}]})",
         L"clusters[0].operators[0].mutators.Speed: the class FVelocityOperator has no such property"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FVelocityOperator", "name": "V", "mutators": {"Velocity": {"class": "FWiiShader", "keys": [[0, 1]]}}}]}]})",
         L"mutators.Velocity.class: \"FWiiShader\" is not a kind of FKeyController"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FVelocityOperator", "name": "V", "mutators": {"Direction": {"class": "FFloatController", "keys": [[0, 1]]}}}]}]})",
         L"mutators.Direction: a FFloatController cannot drive this property"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FVelocityOperator", "name": "V", "mutators": {"Velocity": {"class": "FFloatController", "keys": [[0, 1, 2]]}}}]}]})",
         L"mutators.Velocity.keys[0]: is not [time, 1 values]"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FVelocityOperator", "name": "V", "mutators": {"Velocity": {"class": "FFloatController", "keys": [[0, 1], [0, 2]]}}}]}]})",
         L"mutators.Velocity.keys[1][0]: another key has this time"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FSizeOperator", "name": "S", "properties": {"Sizes": 3}}]}]})",
         L"clusters[0].operators[0].properties.Sizes: is not an array"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FSizeOperator", "name": "S", "properties": {"Sizes": [{"Age": 1}, {"Age": "old"}]}}]}]})",
         L"properties.Sizes[1].Age: is not a number"},
        {"effect",
         R"({"clusters": [{"name": "C", "operators": [{"class": "FTintOperator", "name": "T", "properties": {"Colors": [{"Color": {"w": 1}}]}}]}]})",
         L"properties.Colors[0].Color.w: the struct has no such member"},
        {"object", R"({"class": "FIntProperty"})", L"class: \"FIntProperty\" describes the engine's reflection"},
        {"object", R"({"properties": {}})", L"d.json: class: is missing"},
        {"object", R"({"class": "FWiiShader", "properties": {"Stage 0": {"ColorOp": "Blend"}}})",
         L"properties.Stage 0.ColorOp: \"Blend\" is not taken by the member's reader"},
    };
    for (const Case& c : cases) {
        // Adds the JSON to any failure inside the loop, which would otherwise point at the same
        // few lines for all the cases.
        SCOPED_TRACE(c.Json);
        // Without this, a message logged by an earlier case could satisfy the searches below.
        m_Session.GetLog().Clear();
        WriteFile("d.json", c.Json);
        // An output left by an earlier build would make the last check of the loop fail for the
        // wrong reason. Removing a file that does not exist is no error.
        fs::remove(m_Dir / "out.ovs");
        EXPECT_EQ(Build("storage Refused\n" + base + c.Statement + " Thing d.json\n"), 1);
        // Line number and file are checked apart from the case's message, because many of the
        // messages start in the middle of the key path.
        EXPECT_TRUE(Logged(L"line 4: " + Wide(PathOf("d.json")) + L": ")) << std::string(Errors().begin(), Errors().end());
        EXPECT_TRUE(Logged(c.Message)) << std::string(Errors().begin(), Errors().end());
        EXPECT_FALSE(fs::exists(m_Dir / "out.ovs"));
    }
    // Too many emitters.
    std::string many = R"({"emitters": [)";
    // Makes 65 emitters, E0 to E64, one more than the limit of 64. The names differ, so the
    // duplicate name refusal cannot come in place of the one about the count. A comma goes before
    // every entry but the first, giving {"name": "E0"},{"name": "E1"} and so on.
    for (int i = 0; i < 65; i++) many += (i ? "," : "") + std::string(R"({"name": "E)") + std::to_string(i) + "\"}";
    WriteFile("d.json", many + "]}");
    m_Session.GetLog().Clear();
    EXPECT_EQ(Build("storage Refused\n" + base + "effect Thing d.json\n"), 1);
    EXPECT_TRUE(Logged(L"emitters: has more than 64 entries")) << std::string(Errors().begin(), Errors().end());
    // A key table past the limit.
    std::string keys = R"({"clusters": [{"name": "C", "operators": [{"class": "FSizeOperator", "name": "S", "properties": {"Sizes": [)";
    // Makes 4097 empty elements, one past the limit of 4096. The first has no comma before it.
    for (int i = 0; i < 4097; i++) keys += i ? ",{}" : "{}";
    // The tail closes, from the inside out, the list, the properties, the operator, the operator
    // list, the cluster, the cluster list and the whole text. It has to match the opening string
    // above, or the refusal would be about invalid JSON and not the count.
    WriteFile("d.json", keys + "]}}]}]}");
    m_Session.GetLog().Clear();
    EXPECT_EQ(Build("storage Refused\n" + base + "effect Thing d.json\n"), 1);
    EXPECT_TRUE(Logged(L"properties.Sizes: has more than 4096 entries")) << std::string(Errors().begin(), Errors().end());
}

// The loaded objects of an effect in the order the builder gives them: the
// system, its emitters, then each cluster followed by its operators.
std::vector<FObject*> EffectObjects(FObject* object) {
    // The pointers are borrowed from the object passed in, so the list is valid only while the
    // caller keeps its reference. The order matters because the content test pairs this list by
    // index with the one the builder returns.
    std::vector<FObject*> out{object};
    // A description of a single object and not of an effect gives a list of one.
    if (!object->IsKindOf(FParticleSystem::StaticGetClass())) return out;
    auto* system = static_cast<FParticleSystem*>(object);
    for (int i = 0; i < system->GetEmitterCount(); i++) out.push_back(system->GetEmitter(i));
    for (int i = 0; i < system->GetClusterCount(); i++) {
        FParticleCluster* cluster = system->GetCluster(i);
        out.push_back(cluster);
        // A null cluster has already gone into the list, where the caller's check for null reports
        // it. The test in the condition just keeps this loop from calling through it.
        for (int o = 0; cluster && o < cluster->GetOperatorCount(); o++) out.push_back(cluster->GetOperator(o));
    }
    return out;
}

// Two list members hold equal elements in the same order.
void ExpectSameLists(const FArrayProperty* p, void* a, void* b) {
    // Both addresses are those of the list member inside its object, as GetValueAddress gives
    // them, and not of the elements.
    const FArray* first = static_cast<const FArray*>(a);
    const FArray* second = static_cast<const FArray*>(b);
    // Must stop here on a difference, because the loop runs to the first list's count and would
    // read past the end of a shorter second list. The assertion leaves this function alone; the
    // caller goes on with the next property.
    ASSERT_EQ(first->GetCount(), second->GetCount()) << static_cast<const char*>(p->GetName());
    const FProperty* inner = p->GetInner();
    ASSERT_NE(inner, nullptr);
    for (int i = 0; i < first->GetCount(); i++) {
        // Elements lie one after another without type information, so the inner property's size is
        // the step: with 12 bytes to an element, element 2 starts at byte 24. The widening to
        // size_t comes before the multiplication, which keeps the product out of int.
        const size_t at = size_t(i) * inner->GetSize();
        // The comparison is left to the inner property, which knows the element's type. Comparing
        // raw bytes instead would also compare padding and pointers.
        EXPECT_TRUE(inner->Equals(static_cast<char*>(first->GetRawData()) + at, static_cast<char*>(second->GetRawData()) + at))
            << static_cast<const char*>(p->GetName()) << "[" << i << "]";
    }
}

// Every effect and object description of the project's content: the stored
// object loads through the engine with the class, name, outer and reflected
// values the description gives (the description built again beside it).
TEST_F(OvsEffectTest, ContentDescriptionsLoadAsDescribed) {
    // The disc's sounds are made by the build where the storages find them.
    const std::string sounds = (fs::path(ORVIX_TEST_OUTPUT_DIR) / "content" / "discsounds").string();
    // Set before the first build, since the manifests of the content are built through this same
    // session.
    m_Session.SetDefines({{"FONTS", ORVIX_FONT_DIR}, {"SOUNDS", sounds}});
    const fs::path content = fs::path(ORVIX_SOURCE_DIR) / "content";
    // Counts the entries really compared. The loop skips many files, and without the check at the
    // end the test would pass even if it skipped them all.
    int described = 0;
    for (const auto& file : fs::recursive_directory_iterator(content)) {
        if (file.path().extension() != ".manifest") continue;
        // Opened as binary so that the text reaches the parser with its line ends unchanged on
        // every platform.
        std::ifstream in(file.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FOvsManifest manifest;
        std::vector<std::string> errors;
        // Parsed here just to learn the storage name and the entries to compare. The build further
        // down gets the path and reads the manifest for itself.
        ASSERT_TRUE(manifest.Parse(text, errors)) << file.path();
        std::vector<FOvsManifest::Entry> entries;
        for (const FOvsManifest::Entry& entry : manifest.GetEntries()) {
            if (entry.Kind == FOvsManifest::KIND_EFFECT || entry.Kind == FOvsManifest::KIND_OBJECT) {
                entries.push_back(entry);
            }
        }
        // Skips the build of storages with no effect or object, which have nothing to compare.
        if (entries.empty()) continue;
        SCOPED_TRACE(file.path().string());
        // A storage that uses others (the themes' signposts name the bird's
        // digits) is built beside them by the disc's build; its objects are
        // loaded there by content.check.
        if (!manifest.GetUses().empty()) continue;
        const std::string out = manifest.GetStorageName() + ".ovs";
        // "Intro" is built where the build stages it, beside the sounds it makes.
        const fs::path built =
            file.path() == content / "intro.manifest" ? fs::path(ORVIX_CONTENT_DIR) / "intro.manifest" : file.path();
        ASSERT_EQ(m_Session.Build(built.string(), PathOf(out)), 0)
            << std::string(Errors().begin(), Errors().end());
        std::wstring stored = Wide(PathOf(out));
        // Once registered, the storage is found by name. The loads below and the references
        // resolved during the rebuild both depend on it.
        ASSERT_NE(FStorage::StaticLoadStorage(stored.c_str(), 1, 0), nullptr);
        for (const FOvsManifest::Entry& entry : entries) {
            SCOPED_TRACE(entry.Path);
            described++;
            FObject* loaded = FStorage::StaticLoadObject(manifest.GetStorageName().c_str(), entry.Path.c_str(),
                                                         0xFFFFFFFFu, 0);
            ASSERT_NE(loaded, nullptr);
            std::string json;
            std::vector<FObject*> rebuilt;
            std::string error;
            // Resolves the references in the rebuilt description through the engine, from storages
            // already loaded. The builder of a storage would look among the manifest's earlier
            // lines too, but here everything has been stored and loaded before. A failed lookup
            // fills in the reason for the error text.
            FOvsEffect::Resolver resolve = [](const std::string& storage, const std::string& path,
                                              std::string& reason) -> FObject* {
                FObject* object = FStorage::StaticLoadObject(storage.c_str(), path.c_str(), 0xFFFFFFFFu, 0);
                if (!object) reason = "not loaded";
                return object;
            };
            {
                // The entry's file is relative to its manifest, so the directory is that of the
                // manifest actually built; for the intro this is the staged copy. The enclosing
                // block closes the file once it has been read.
                std::ifstream description(built.parent_path() / entry.File, std::ios::binary);
                json.assign(std::istreambuf_iterator<char>(description), std::istreambuf_iterator<char>());
            }
            // The root gets the loaded object's name, so that the comparison of names holds for it
            // as well. Names further down come from the description itself.
            ASSERT_TRUE(FOvsEffect::Build(entry.Kind == FOvsManifest::KIND_EFFECT, entry.File, json, nullptr,
                                          loaded->GetName(), FName("Rebuilt"), resolve, rebuilt, error))
                << error;
            std::vector<FObject*> stored = EffectObjects(loaded);
            // Mutators are compared through their owners' lists below.
            std::vector<FObject*> owners;
            // The builder returns mutators in the same list as the other objects, while
            // EffectObjects does not visit them. Dropping them makes the indexes agree: a system,
            // a cluster, an operator and its controller become three owners against three stored
            // objects.
            for (FObject* object : rebuilt) {
                if (!object->IsKindOf(FMutator::StaticGetClass())) owners.push_back(object);
            }
            // Needed before the loop, which uses one index for both lists.
            ASSERT_EQ(stored.size(), owners.size());
            for (size_t i = 0; i < stored.size(); i++) {
                ASSERT_NE(stored[i], nullptr);
                FObject* described = owners[i];
                EXPECT_EQ(stored[i]->GetClass(), described->GetClass());
                EXPECT_EQ(stored[i]->GetName(), described->GetName());
                // The root is left out, as its outer is not something the description gives. For
                // the others the outers are compared by name and class, since the stored and the
                // rebuilt tree are separate objects and their pointers never match.
                if (i > 0) {
                    ASSERT_NE(stored[i]->GetOuter(), nullptr);
                    EXPECT_EQ(stored[i]->GetOuter()->GetName(), described->GetOuter()->GetName());
                    EXPECT_EQ(stored[i]->GetOuter()->GetClass(), described->GetOuter()->GetClass());
                }
                if (stored[i]->IsKindOf(FMutable::StaticGetClass())) {
                    const auto& a = static_cast<FMutable*>(stored[i])->GetMutators();
                    const auto& b = static_cast<FMutable*>(described)->GetMutators();
                    ASSERT_EQ(a.GetCount(), b.GetCount());
                    for (int32_t m = 0; m < a.GetCount(); m++) {
                        // Here pointers can be compared: a property belongs to the class, which
                        // both objects share, so the same member gives the same address on either
                        // side.
                        EXPECT_EQ(a[m].pProperty, b[m].pProperty);
                        EXPECT_EQ(a[m].pMutator->GetClass(), b[m].pMutator->GetClass());
                    }
                }
                // A class lists the properties it declares itself, so the walk goes up through the
                // base classes to reach inherited members, such as the flags a shader class has
                // from its parent. It ends where there is no base class.
                for (const FClass* c = stored[i]->GetClass(); c; c = c->GetSuperClass()) {
                    for (FProperty* p = c->GetProperties(); p; p = p->GetNextProperty()) {
                        // Lists take their own path because the failure then names the element
                        // that differs, and not just the member.
                        if (p->IsKindOf(FArrayProperty::StaticGetClass())) {
                            ExpectSameLists(static_cast<const FArrayProperty*>(p), p->GetValueAddress(stored[i]),
                                            p->GetValueAddress(described));
                            continue;
                        }
                        EXPECT_TRUE(p->Equals(p->GetValueAddress(stored[i]), p->GetValueAddress(described)))
                            << static_cast<const char*>(stored[i]->GetName()) << "."
                            << static_cast<const char*>(p->GetName());
                    }
                }
            }
            // Runs backwards so that operators and clusters go before the system that is their
            // outer. Counting from size() down to 1 and using i - 1 avoids an unsigned index that
            // would wrap below zero.
            for (size_t i = rebuilt.size(); i > 0; i--) rebuilt[i - 1]->Release();
            // Comes after all comparisons, because the stored list borrows its pointers from this
            // object.
            loaded->Release();
        }
    }
    EXPECT_GE(described, 2);
}

// A session that loaded a storage builds another of the same name: the
// build leaves the loaded one registered, and nothing is left behind (the
// sanitizer build's leak check).
TEST_F(OvsEffectTest, BuildingAStorageNamedLikeALoadedOneKeepsTheLoadedOne) {
    // Makes and then loads the storage that the second build has to live beside.
    ASSERT_EQ(Build(Manifest("Fx"), "fx.ovs"), 0) << std::string(Errors().begin(), Errors().end());
    std::wstring file = Wide(PathOf("fx.ovs"));
    FStorage* loaded = FStorage::StaticLoadStorage(file.c_str(), 1, 0);
    ASSERT_NE(loaded, nullptr);
    // The second build runs while "Fx" is registered, and its descriptions refer to "Fx" as well,
    // a name that now fits both the loaded storage and the one being built.
    ASSERT_EQ(Build(Manifest("Fx"), "again.ovs"), 0) << std::string(Errors().begin(), Errors().end());
    // The pointer must be the same one: a storage of equal name and content that had taken its
    // place would still break code holding the first.
    EXPECT_EQ(FStorage::StaticFindStorage(FName("Fx")), loaded);
    // Equal bytes show that the presence of the loaded storage did not influence what the build
    // wrote.
    EXPECT_TRUE(ReadFile("fx.ovs") == ReadFile("again.ovs"));
}

// The level's global wind effect holds what the level info looks up.
TEST_F(OvsEffectTest, WindEffectHoldsTheNamesTheLevelLooksUp) {
    // Uses the real content manifest and no made-up one, so renaming an object in it fails here
    // before the level would miss it at run time.
    const fs::path manifest = fs::path(ORVIX_SOURCE_DIR) / "content" / "disc" / "Systems" / "wind.manifest";
    ASSERT_EQ(m_Session.Build(manifest.string(), PathOf("wind.ovs")), 0)
        << std::string(Errors().begin(), Errors().end());
    // Two builds give the same bytes.
    ASSERT_EQ(m_Session.Build(manifest.string(), PathOf("again.ovs")), 0);
    EXPECT_TRUE(ReadFile("wind.ovs") == ReadFile("again.ovs"));
    std::wstring file = Wide(PathOf("wind.ovs"));
    ASSERT_NE(FStorage::StaticLoadStorage(file.c_str(), 1, 0), nullptr);
    FObject* loaded = FStorage::StaticLoadObject("Wind", "WindGlobalPSys", 0xFFFFFFFFu, 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(FParticleSystem::StaticGetClass()));
    auto* system = static_cast<FParticleSystem*>(loaded);
    // The emitter, the cluster and the operator are looked up by name, as their positions in the
    // effect may change without harm while their names may not.
    EXPECT_NE(system->FindEmitter(FName("WindGlobalEmitter")), nullptr);
    FParticleCluster* cluster = system->FindCluster(FName("WindGlobalCluster"));
    ASSERT_NE(cluster, nullptr);
    int velocity = cluster->FindOperator(FName("FVelocityOperator02"));
    // The lookup gives an index, and a negative one means no such operator. It has to be ruled out
    // before the index is used on the next line.
    ASSERT_GE(velocity, 0);
    EXPECT_TRUE(cluster->GetOperator(velocity)->IsKindOf(FVelocityOperator::StaticGetClass()));
    ASSERT_NE(cluster->GetShader(), nullptr);
    EXPECT_TRUE(cluster->GetShader()->IsKindOf(FWiiShader::StaticGetClass()));
    // Blended over the scene, leaving depth alone.
    EXPECT_EQ(cluster->GetShader()->GetShaderFlags() & (FShader::Flag::Opaque | FShader::Flag::NoDepthWrite),
              uint32_t(FShader::Flag::NoDepthWrite));
    // Releases the one reference this test took. The cluster and its shader were borrowed from the
    // system and are not used after it.
    system->Release();
}

}  // namespace ovseffecttest
