// The base of the connection highlighters: small marker models shown at
// connect slots of parts, one highlighter per slot name ("Rope", "Belt",
// "Cable", "Logic", "Info", "Sheet", "Fuze"). A marker belongs to one
// (part, slot) and lists the players it is shown for (0 to 3, or -1 for
// every player, as the editor's sheet and fuse markers are); a marker
// shown for several players blends from one player's colour to the next.
//
// The level info makes one object of every class derived from this one,
// gives it the game, ticks it while the level is edited and ends it with
// Exit. Each class names its slot, its reach and its marker model, which
// loads from the storage "PartsCommon" in the background: markers added
// before it has arrived keep their records and get their model and shader
// instances from the first tick after it arrived; the renderer passes
// over markers without an instance. This base itself is never made.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/name.h"
#include "engine/core/object.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"

class FModel;
class FSimpleModelInstance;
class FWiiShaderInstance;
class ZBWiiGame;
class ZBWiiPart;

class ZBWiiHighlighter : public FObject {
    FDECLARE_CLASS(ZBWiiHighlighter, FObject)

public:
    // The storage the marker models load from.
    static constexpr const char* MARKER_STORAGE = "PartsCommon";
    // Players a marker may list besides 0 to 3: every player (the editor's markers).
    static constexpr int ALL_PLAYERS = -1;
    static constexpr int PLAYER_COUNT = 4;
    // The colour cycle: phase per second, and the alpha pulse a·|phase − ½| + b.
    static constexpr float CYCLE_SPEED = 0.5f;
    static constexpr float PULSE_SCALE = 0.75f;
    static constexpr float PULSE_BASE = 0.4f;
    // A slot without a tag on a robot or a super ball shows this far below the part's origin.
    static constexpr float UNTAGGED_DROP = 0.2f;
    // A sheet or fuse marker shows while an idle pointer is nearer than this
    // (squared distance in x and y).
    static constexpr float FADE_NEAR_SQUARED = 1.0f;

    // One marker.
    struct Highlighter {
        Highlighter();
        FSimpleModelInstance* ModelInstance;  // owned; null until the model has arrived
        FWiiShaderInstance* ShaderInstance;   // owned, on the instance's first part
        FTArray<FVector4> Colors;             // one per player, in the players' order
        int32_t ColorIndex;
        float ColorPhase;
        FMatrix4 Transform;  // where the marker is drawn
        ZBWiiPart* Part;     // counted
        int32_t Slot;        // connect-slot index in the part
        FTArray<int> Players;  // never empty for a stored marker
    };

    ZBWiiHighlighter();
    // Lets go of whatever Exit has not: the markers and the marker model.
    ~ZBWiiHighlighter() override;

    // ---- virtual operations, in slot order ----
    // Keeps the game (counted); 1.
    virtual int Init(ZBWiiGame* game);
    // Releases every marker, then the marker model and the game.
    virtual void Exit();
    // Places every marker on its slot and runs its colour cycle.
    virtual void Tick(float dt);
    virtual const FName& GetSystemName() const;
    // The marker model once it has loaded, else null.
    virtual FModel* GetHighlighterModel() const;
    virtual int GetHighlighterCount() const;
    // An index outside the list gives null (the transform: the identity).
    virtual ZBWiiPart* GetHighlighterPart(int index) const;
    virtual const FMatrix4& GetHighlighterTransform(int index) const;
    virtual FSimpleModelInstance* GetHighlighterModelInstance(int index) const;
    // Shows the marker of (part, slot) for the player; a player is listed
    // once. A null part or a negative slot does nothing.
    virtual void AddHighlighter(ZBWiiPart* part, int slot, int player);
    // Stops showing the marker of (part, slot) for the player; the marker
    // goes with its last player. Removing what is not there does nothing.
    virtual void RemoveHighlighter(ZBWiiPart* part, int slot, int player);
    // Removes the marker whatever its players; an index outside the list does nothing.
    virtual void RemoveHighlighter(int index);
    // Removes the player from every marker; markers left without players go.
    virtual void ClearHighlighter(int player);

    // The index of the marker of (part, slot), or -1.
    int FindHighlighter(const ZBWiiPart* part, int slot) const;
    // The colour of player 0 to 3 (the colour of the user's pointer at that
    // place of the user manager's list); white for any other index and for
    // a user without the game's user data.
    static FVector4 StaticGetUserColor(int player);
    FVector4 GetUserColor(int player) const { return StaticGetUserColor(player); }
    // How far from a connector's attached end its candidate slots may lie.
    float GetReach() const { return m_Reach; }
    const FMatrix4& GetBaseTransform() const { return m_BaseTransform; }
    ZBWiiGame* GetGame() const { return m_pGame; }
    // The marker record, or null outside the list.
    const Highlighter* GetMarker(int index) const;

    // The renderer's view: the markers that have a model instance, counted
    // and addressed in list order (k-th shown marker).
    int GetShownCount() const;
    // The list index of the k-th marker with an instance, or -1.
    int GetShownIndex(int k) const;

    // The loader's call once the marker model's job has run.
    void EventJobDone(FObject* sender, void* arguments);

    static void StaticInitClass() {}

protected:
    // What each class sets in its constructor: the slot name, the reach, the
    // base transform and the marker model to load (one background job).
    void Setup(const char* systemName, float reach, const FMatrix4& baseTransform, const char* modelName);
    // Makes the model and shader instances of markers that lack them, once
    // the model has arrived.
    void CompleteMarkers();
    // The sheet and fuse markers' tick: each on its slot's full tag matrix,
    // its alpha rising while an idle player's pointer is near it and the
    // part is not in use, falling otherwise; no colour cycle.
    void TickFading(float dt);

private:
    // Gives the marker its model instance and shader instance (the model's
    // first part's shader); nothing before the model has arrived.
    void MakeInstances(Highlighter& marker);
    // Releases the marker's instances and part, and drops it from the list.
    void DropMarker(int index);
    void DropAllMarkers();
    // The marker's new transform by the base rule.
    FMatrix4 PlaceMarker(const Highlighter& marker) const;
    // Both colour registers of the marker's shader instance.
    static void SetMarkerColor(Highlighter& marker, const FVector4& color);

    // Fields in the order of the highlighter's data.
    ZBWiiGame* m_pGame;  // counted
    float m_Reach;
    FModel* m_pMarkerModel;  // counted; filled by the loader
    FName m_SystemName;
    FTArray<Highlighter> m_Markers;
    FMatrix4 m_BaseTransform;

    // Set by EventJobDone: only then is the model slot the loader fills read.
    int32_t m_ModelReady;
    // Markers whose instances are not made yet.
    int32_t m_MarkersWithoutInstance;
    const char* m_pModelName;
};
