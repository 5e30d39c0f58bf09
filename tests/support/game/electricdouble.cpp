/*
 * Models electric parts as test parts whose levels live in the shape data of an electricity value.
 * The kit spawns a part, gives it the value, then adds slots and shapes in step, so output k means
 * the same one in both lists. Step reads and writes the levels of its own part alone; carrying a
 * level from an output to a joined input is not done here. Connections are written on both sides,
 * through a cable or directly.
 */
#include "support/game/electricdouble.h"

#include "engine/app/level.h"
#include "engine/math/matrix4.h"
#include "game/parts/zbwiicable.h"

namespace electricdouble {
using V = ZBWiiSystemValue;

// A point shape at the position with a fresh level record; the value keeps both.
V::PointShape* LevelPoint(const FVector2& position) {
    // The shape goes back with its creator's count, which the caller must release once a value has
    // taken it.
    V::PointShape* shape = new V::PointShape();
    FMatrix4 m;
    FtMatrixTranslation(&m, position.x, position.y, 0.0f);
    shape->SetTransform(m);
    ZBWiiElectricityValue::Data* data = new ZBWiiElectricityValue::Data();
    shape->SetShapeData(data);
    data->Release();
    return shape;
}

void Plug(ZBWiiCable* cable, ZBWiiPart* part, int slot) {
    // Connect takes the caller's own slot first and the other's second, so the two calls mirror
    // each other.
    cable->Connect(cable->GetPlugSlot(), slot, part, ZBWiiPart::SLOT_CONNECTED);
    part->Connect(slot, cable->GetPlugSlot(), cable, ZBWiiPart::SLOT_CONNECTED);
}
}  // namespace electricdouble

ZBWiiElectricityValue::Data* ElectricPart::OutputData(int k) const {
    // The cast relies on the shape coming from LevelPoint, which sets data of this type.
    return static_cast<ZBWiiElectricityValue::Data*>(Output(k)->GetShapeData());
}

ZBWiiElectricityValue::Data* ElectricPart::InputData() const {
    return static_cast<ZBWiiElectricityValue::Data*>(Input()->GetShapeData());
}

void ElectricPart::Step() {
    switch (kind) {
        case SUPPLIER:
            for (size_t k = 0; k < outputSlots.size(); k++) OutputData(int(k))->Level = on ? SUPPLY_LEVEL : 0.0f;
            break;
        case CONSUMER: {
            const float level = InputLevel();
            // Two separate tests, so a level of exactly 10 leaves the state as it was.
            if (level > SWITCH_LEVEL) on = true;
            if (level < SWITCH_LEVEL) on = false;
            // Uses up the level: a consumer fed 100 switches on, and if nothing refills the input
            // before its next step it reads 0 and switches off.
            InputData()->Level = 0.0f;
            break;
        }
        case STRIP:
            // The input is read again for each output, so the reset must stay after the loop. With
            // 100 in, all three outputs get 100.
            for (size_t k = 0; k < outputSlots.size(); k++) OutputData(int(k))->Level = InputLevel();
            InputData()->Level = 0.0f;
            break;
    }
}

ElectricKit::ElectricKit(PartWorld* world) : cables(world), m_pWorld(world) {}

// The doubles hold plain pointers to their parts, so this ends the doubles, and with them the
// pointers the kit handed out, but despawns nothing.
ElectricKit::~ElectricKit() { m_Parts.clear(); }

ElectricPart* ElectricKit::Make(ElectricPart::Kind kind, const char* name, const FVector2& position) {
    auto made = std::make_unique<ElectricPart>();
    made->kind = kind;
    made->part = m_pWorld->Spawn(name, position);
    made->value = new (made->part, FName::NONE, FName::NONE, 0) ZBWiiElectricityValue();
    made->part->AddSystemValue(FName("ElectricitySystem"), made->value);
    made->value->Release();
    // Held by unique_ptr, so pointers handed out earlier stay valid when the vector grows.
    m_Parts.push_back(std::move(made));
    return m_Parts.back().get();
}

ElectricPart* ElectricKit::Supplier(const char* name, const FVector2& position, int outputs) {
    ElectricPart* made = Make(ElectricPart::SUPPLIER, name, position);
    for (int k = 0; k < outputs; k++) {
        made->outputSlots.push_back(made->part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Cable"), -1));
        ZBWiiSystemValue::PointShape* shape = electricdouble::LevelPoint(position);
        made->value->AddSourceShape(shape);
        shape->Release();
    }
    made->on = true;
    // Writes the supply level at once, so the outputs carry 100 before the first StepAll.
    made->Step();
    return made;
}

ElectricPart* ElectricKit::Consumer(const char* name, const FVector2& position) {
    ElectricPart* made = Make(ElectricPart::CONSUMER, name, position);
    made->inputSlot = made->part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Cable"), -1);
    ZBWiiSystemValue::PointShape* shape = electricdouble::LevelPoint(position);
    made->value->AddReceiverShape(shape);
    shape->Release();
    return made;
}

ElectricPart* ElectricKit::Strip(const char* name, const FVector2& position) {
    ElectricPart* made = Make(ElectricPart::STRIP, name, position);
    made->inputSlot = made->part->AddConnectSlot(ZBWiiPart::SLOT_SOCKET, 0, FName("Cable"), -1);
    ZBWiiSystemValue::PointShape* input = electricdouble::LevelPoint(position);
    made->value->AddReceiverShape(input);
    input->Release();
    for (int k = 0; k < 3; k++) {
        made->outputSlots.push_back(made->part->AddConnectSlot(ZBWiiPart::SLOT_PLUG, 0, FName("Cable"), -1));
        // Spreads the outputs a quarter unit apart about the part: at x 2 they lie at 1.75, 2 and
        // 2.25.
        ZBWiiSystemValue::PointShape* shape = electricdouble::LevelPoint(FVector2(position.x + 0.25f * float(k - 1), position.y));
        made->value->AddSourceShape(shape);
        shape->Release();
    }
    return made;
}

ZBWiiCable* ElectricKit::Wire(ElectricPart* from, int output, ElectricPart* to, const char* cable) {
    ZBWiiCable* made = cables.NewCable(cable);
    electricdouble::Plug(made, from->part, from->OutputSlot(output));
    made->Connect(made->GetEndSlot(), to->InputSlot(), to->part, ZBWiiPart::SLOT_CONNECTED);
    to->part->Connect(to->InputSlot(), made->GetEndSlot(), made, ZBWiiPart::SLOT_CONNECTED);
    return made;
}

ZBWiiCable* ElectricKit::LooseCable(ElectricPart* from, int output, const char* cable) {
    ZBWiiCable* made = cables.NewCable(cable);
    electricdouble::Plug(made, from->part, from->OutputSlot(output));
    return made;
}

void ElectricKit::Join(ElectricPart* from, int output, ElectricPart* to) {
    from->part->Connect(from->OutputSlot(output), to->InputSlot(), to->part, ZBWiiPart::SLOT_CONNECTED);
    to->part->Connect(to->InputSlot(), from->OutputSlot(output), from->part, ZBWiiPart::SLOT_CONNECTED);
}

void ElectricKit::StepAll() {
    FLevel* level = m_pWorld->level;
    // The level's order decides, not the order of making, because a strip placed before its
    // supplier steps on the level left from earlier. Entities without a double, such as the
    // cables, are passed over.
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        for (const auto& made : m_Parts) {
            if (made->part == entity) made->Step();
        }
    }
}
