/*
 * Shows one of four model parts at a time; Advance steps to the next once enough ticks have been
 * counted.
 */
#include "game/parts/zbwiibodyframes.h"

#include "game/parts/zbwiisignalsteps.h"

void ZBWiiBodyFrames::Build(ZBWiiPart* part, const char* const (&names)[COUNT]) {
    for (int32_t i = 0; i < COUNT; i++) m_aMeshes[i] = ZBWiiSignalSteps::FindModelPart(part, names[i]);
    for (int32_t mesh : m_aMeshes) ZBWiiSignalSteps::ShowModelPart(part, mesh, false);
    m_Frame = 0;
    m_Ticks = 0;
    ZBWiiSignalSteps::ShowModelPart(part, m_aMeshes[0], true);
}

void ZBWiiBodyFrames::Show(ZBWiiPart* part, int32_t frame) {
    ZBWiiSignalSteps::ShowModelPart(part, m_aMeshes[m_Frame], false);
    // The mask equals modulo only while COUNT is a power of two: 3 + 1 = 4 wraps to 0, and -1
    // gives 3.
    m_Frame = frame & (COUNT - 1);
    ZBWiiSignalSteps::ShowModelPart(part, m_aMeshes[m_Frame], true);
}

void ZBWiiBodyFrames::Reset(ZBWiiPart* part) {
    Show(part, 0);
    m_Ticks = 0;
}

void ZBWiiBodyFrames::Advance(ZBWiiPart* part, bool running) {
    if (!running || m_Ticks < TICKS) return;
    Show(part, m_Frame + 1);
    m_Ticks = 0;
}
