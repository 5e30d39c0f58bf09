// The bonus object: a token floating in the level, turning about its
// vertical axis and bobbing, in the editor too. The first body that stays
// in contact with it beyond one physics step collects it: the collect
// sample plays (also on the remote of the player operating the collecting
// part), the token vanishes in a burst of particles, its logic output goes
// high for the rest of the run, and the tick after, the collection is
// recorded in the active profile and counted by the play mode.
//
// The level reader gives each token its number among the tokens of its
// level file; a chapter level's progress lists the numbers collected.
#pragma once

#include <cstdint>

#include "game/parts/zbwiilogicbase.h"
#include "game/parts/zbwiipart.h"

class FArchive;
class FLevel;
class FParticleEmitter;
class FParticleSystem;

class ZBWiiBonusObject : public ZBWiiPart, public ZBWiiLogicBase {
    FDECLARE_CLASS(ZBWiiBonusObject, ZBWiiPart)

public:
    enum STATE : int32_t {
        STATE_WAITING = 1,
        STATE_COLLECTED = 2,  // the effect starts at the next tick of a run
        STATE_EFFECT = 3,     // hidden, no body, emitter on, outputs high
        STATE_DONE = 4,       // emitter off, profile updated
    };
    // Turning speed in radians per second, and the bob's height.
    static constexpr float SPIN_SPEED = 1.25f;
    static constexpr float BOB_HEIGHT = 0.1f;
    // Progress counters of the profile, and the awards they count towards.
    static constexpr unsigned int CHAPTER_BONUS_PROGRESS = 1;
    static constexpr unsigned int HELP_BONUS_PROGRESS = 14;
    static constexpr int CHAPTER_BONUS_AWARD = 2;
    static constexpr int HELP_BONUS_AWARD = 20;

    // Asks for the model, the description, the five colour shaders, the
    // collect sample and the particle system; made with FLAG_LOAD_AT_ONCE
    // the part is complete on return.
    ZBWiiBonusObject();
    // Releases the sample, the emitter's clone and the particle system.
    ~ZBWiiBonusObject() override;

    // The run's snapshot: the base's, then the state.
    void Serialize(FArchive& archive) override;
    // Turns and bobs while waiting; in a run, the collection's effect.
    void Tick(float dt, FInputDevice* input, uint32_t renderStep) override;
    // The emitter off and its particles gone; the wires go with the token.
    void Destroyed() override;
    // The sample stopped, the emitter off, the outputs low.
    void Stop() override;
    // A body staying in contact collects the token.
    void Trigger(FObject* sender, const FPhysicsDevice::Trigger* trigger) override;
    void RotateTo(float) override {}
    // "Loose", "InteractiveID", "Color".
    void Customize(const FName& name, const CustomizeValue& value) override;
    int32_t GetCustomizeValue(const FName& name) override;
    int Connect(int slot, int partnerSlot, ZBWiiPart* partner, uint32_t state) override;
    int Disconnect(int slot) override;
    int Import(FArchive* archive) override;
    int Export(FArchive* archive) override;
    // The model instance, the logic value and output, the emitter's clone.
    void EventJobDone(FObject* sender, void* arguments) override;

    // Records the collection: in a help level the help counter and the
    // class demonstrated, in a chapter level the token's number and the
    // chapter counter (in the active profile, when there is one); outside
    // help levels the play mode's bonus count.
    void CheckProfileProgress();

    int32_t GetState() const { return m_iState; }
    int32_t GetBonusIndex() const { return m_iBonusIndex; }
    // Set by the level reader before Import: the token's number in its file.
    void SetBonusIndex(int32_t index) { m_iBonusIndex = index; }
    int32_t GetColor() const { return m_iColor; }
    uint32_t GetCollectorMask() const { return m_uCollectorMask; }
    float GetSpinPhase() const { return m_fSpinPhase; }
    FParticleEmitter* GetCollectEmitter() const { return m_pCollectEmitter; }
    int32_t GetCollectVoice() const { return m_grCollectSample.Voice; }

    static void StaticInitClass() {}

private:
    // Plays the collect sample on a speaker (-1 the television).
    void PlayCollect(int32_t speaker);

    int32_t m_iState;
    int32_t m_iBonusIndex;
    Sample m_grCollectSample;
    int32_t m_iColor;
    uint32_t m_uCollectorMask;
    FParticleSystem* m_pParticleSystem;    // counted
    FParticleEmitter* m_pCollectEmitter;   // counted
    float m_fEffectTimer;
    float m_fSpinPhase;
    int32_t m_iLogicOutTag;
    FLevel* m_pParticleLevel;  // counted: the level the particle system was added to
};
