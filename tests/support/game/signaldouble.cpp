#include "support/game/signaldouble.h"

#include "engine/app/level.h"
#include "engine/app/simplemodel.h"
#include "engine/core/class.h"
#include "engine/core/storage.h"
#include "engine/graphics/mesh.h"
#include "engine/render/wiishader.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiilogicwire.h"
#include "game/parts/zbwiipart.h"
#include "support/memoryfiles.h"
#include "support/modules/testmodels.h"
#include "support/storagebuilder.h"

namespace signaldouble {

struct Gate {
    const char* storage;
    const wchar_t* file;
    std::vector<const char*> tags;
    std::vector<const char*> parts;
    std::vector<const char*> shaders;
};

const Gate kGates[] = {
    {"LogicNot", L"Parts/logicnot.ovs", {"LogicOut", "LogicIn"}, {"Body"}, {}},
    {"LogicAndOr", L"Parts/logicandor.ovs", {"LogicOut", "LogicIn01", "LogicIn02"}, {"Body"},
     {"LogicAndShader", "LogicOrShader"}},
    {"LogicSwitch", L"Parts/logicswitch.ovs", {"LogicOut", "LogicIn"}, {"Body"},
     {"LogicSwitchOffBodyShader", "LogicSwitchOnBodyShader"}},
    {"LogicIfPlayer", L"Parts/logicifplayer.ovs", {"LogicOut", "LogicIn"},
     {"Body", "Player1", "Player2", "Player3", "Player4"}, {"LogicIfPlayerBodyShader", "LogicSetPlayerBodyShader"}},
    {"LogicOrder", L"Parts/logicorder.ovs", {"LogicOut", "LogicIn01", "LogicIn02", "LogicIn03", "LogicIn04", "LogicIn05"},
     {"Body", "LightRed", "LightGreen", "Plug01", "Plug02", "Plug03", "Plug04", "Plug05"},
     {"LogicOrderLightRedOnShader", "LogicOrderLightRedOffShader", "LogicOrderLightGreenOnShader",
      "LogicOrderLightGreenOffShader", "LogicOrderPlugOnShader", "LogicOrderPlugOffShader"}},
};

FMatrix4 At(float x, float y) {
    FMatrix4 m;
    FtMatrixTranslation(&m, x, y, 0.0f);
    return m;
}

void WriteGateStorage(MemoryFiles* files, const Gate& gate) {
    if (FStorage::StaticFindStorage(FName(gate.storage))) return;
    std::vector<uint8_t> bytes;
    {
        StorageBuilder builder(gate.storage);
        TestObjectMaker maker(&builder);
        const std::string prefix(gate.storage);
        FMesh* cube = BuildTestCube(maker, (prefix + "Cube").c_str());
        FWiiShader* plain = maker.Make<FWiiShader>((prefix + "PlainShader").c_str());
        FSimpleModel* model = maker.Make<FSimpleModel>((prefix + "Model").c_str());
        for (const char* part : gate.parts) model->AddPart(FName(part), cube, plain);
        // Outputs on the right, inputs down the left.
        for (size_t i = 0; i < gate.tags.size(); i++) {
            model->AddTag(FName(gate.tags[i]), i == 0 ? At(0.5f, 0.0f) : At(-0.5f, 0.5f - 0.25f * float(i)));
        }
        std::vector<FObject*> made = {cube, plain, model};
        for (const char* shader : gate.shaders) made.push_back(maker.Make<FWiiShader>(shader));
        for (FObject* object : made) object->Release();
        bytes = builder.Build();
    }
    std::wstring path(gate.file);
    files->Add(path.c_str(), bytes);
    FStorage::StaticLoadStorage(path.c_str(), 0, 0);
}

}  // namespace signaldouble

void PrintTo(const SignalSeen& seen, std::ostream* out) {
    *out << (seen.high ? "high 0x" : "low 0x") << std::hex << seen.mask << std::dec;
}

SignalKit::SignalKit(PartWorld* world, LogicKit* kit) : m_pWorld(world), m_pKit(kit) {
    for (const signaldouble::Gate& gate : signaldouble::kGates) signaldouble::WriteGateStorage(world->harness->files, gate);
}

ZBWiiPart* SignalKit::Spawn(const char* className, const char* name, const FVector2& position) {
    FClass* partClass = FClass::StaticFindClass(className);
    if (!partClass) return nullptr;
    FEntity* entity = m_pWorld->level->SpawnEntity(partClass, FName(name), nullptr,
                                                   FVector3(position.x, position.y, 0.0f), FQuaternion(0, 0, 0, 1), -1);
    if (!entity) return nullptr;
    entity->RaiseEntityFlags(FEntity::FLAG_VISIBLE);
    entity->UpdateTransform();
    return static_cast<ZBWiiPart*>(entity);
}

ZBWiiTestGate* SignalKit::Source(const char* name, const FVector2& position) {
    return m_pKit->Gate(name, position, 0);
}

ZBWiiTestGate* SignalKit::Probe(const char* name, const FVector2& position) { return m_pKit->Gate(name, position, 1); }

SignalSeen SignalKit::Seen(const ZBWiiTestGate* probe) {
    const ZBWiiLogicValue::Logic* input = probe ? probe->GetLogicIn(0) : nullptr;
    if (!input) return SignalSeen{false, 0};
    return SignalSeen{(input->GetShapeFlags() & ZBWiiLogicValue::SIGNAL_HIGH) != 0, input->GetPlayerMask()};
}

int SignalKit::FreeLogicOut(ZBWiiPart* part) {
    const FName logic("Logic");
    for (int i = 0; part && i < part->GetConnectSlotCount(); i++) {
        const ZBWiiPart::ConnectSlotData* slot = part->GetConnectSlot(i);
        if (slot->Name == logic && slot->Kind == ZBWiiPart::SLOT_PLUG && !slot->Partner) return i;
    }
    return -1;
}

ZBWiiLogicWire* SignalKit::Wire(ZBWiiPart* from, ZBWiiPart* to, int input) {
    const FName logic("Logic");
    int slot = -1;
    for (int i = 0, n = 0; to && i < to->GetConnectSlotCount() && slot < 0; i++) {
        const ZBWiiPart::ConnectSlotData* data = to->GetConnectSlot(i);
        if (data->Name == logic && data->Kind == ZBWiiPart::SLOT_SOCKET && n++ == input) slot = i;
    }
    return m_pKit->Wire(from, FreeLogicOut(from), to, slot);
}

std::vector<uint32_t> SignalKit::LogicWords(FLevel* level) {
    std::vector<uint32_t> words;
    for (int i = 0; level && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        const ZBWiiLogicBase* logic = entity ? dynamic_cast<const ZBWiiLogicBase*>(entity) : nullptr;
        if (!logic) continue;
        for (int k = 0; k < logic->GetLogicOutCount(); k++) {
            words.push_back(logic->GetLogicOut(k)->GetShapeFlags());
            words.push_back(logic->GetLogicOut(k)->GetPlayerMask());
        }
        for (int k = 0; k < logic->GetLogicInCount(); k++) {
            words.push_back(logic->GetLogicIn(k)->GetShapeFlags());
            words.push_back(logic->GetLogicIn(k)->GetPlayerMask());
        }
    }
    return words;
}
