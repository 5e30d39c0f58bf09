#include "game/parts/zbwiifusesteps.h"

#include "engine/input/inputdevice.h"

ZBWiiSystemValue::CircleShape* ZBWiiFuseSteps::AddFireReceiver(ZBWiiFireValue* value, float radius,
                                                               ZBWiiFireValue::Data** data) {
    auto* receiver = new ZBWiiSystemValue::CircleShape();
    receiver->SetShapeFlags(ZBWiiSystemValue::SHAPE_ACTIVE);
    receiver->SetRadius(radius);
    auto* heat = new ZBWiiFireValue::Data();
    receiver->SetShapeData(heat);
    if (value) value->AddReceiverShape(receiver);
    if (data) {
        *data = heat;
    } else {
        heat->Release();
    }
    return receiver;
}

bool ZBWiiFuseSteps::Catches(const ZBWiiSystemValue::CircleShape* receiver, const ZBWiiFireValue::Data* data,
                             float heat) {
    return receiver && (receiver->GetShapeFlags() & ZBWiiSystemValue::SHAPE_REACHED) && data && data->Heat >= heat;
}

void ZBWiiFuseSteps::PulseRumble(ZBWiiPart* part, FInputDevice* input, FInputEffect* rumble, float dt, float period,
                                 float* timer) {
    if (!part || !timer || !(part->GetPartFlags() & ZBWiiPart::PART_OPERATED)) return;
    *timer -= dt;
    if (!(*timer <= 0.0f)) return;
    *timer = period;
    if (input && rumble) input->StartEffect(part->GetInteractive().DeviceIndex, rumble);
}
