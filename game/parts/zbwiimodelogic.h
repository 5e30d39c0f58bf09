// The shared toolbox every game mode carries as its second base, next to
// its object base: the back pointer to the game, the loaded level's info,
// the place rumble, the level changed flag, the seven feedback samples of
// the storage "UISounds" and the budget flags; and the operations a mode
// may replace (the picking ray, the removal of a part, the next level).
//
// Picking finds the part or the free connect slot under a player's pointer
// through the game's picking ray; grabbing adds the rules by which another
// player's hold refuses a part; the grey-out modes take part classes out of
// the editor's reach. Marking shows a player which free slots a connector
// being laid may join (the part's mark bit and a highlighter marker), and
// making joins a marked slot to the connector on both parts at once.
//
// Placing decides whether a part a player lets go of may stay where it is;
// a part that stays joins its tube and steam-pipe ends to the open ends
// lying on them. Removing a part for a player (hiding or destroying it)
// takes that player's marks and markers away first.
//
// Sources: zbwiimodelogic.cpp (life, picking, grabbing, feedback),
// zbwiimodelogicmark.cpp (marking and making connections),
// zbwiimodelogicplace.cpp (placing, joining ends, removing).
//
#pragma once

#include <cstdint>

#include "engine/core/name.h"
#include "engine/math/ray.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

class FObject;
class FRumbleInputEffect;
class FSample;
class FUser;
class VURorAvuveDezi;
class ZBWiiGame;
class ZBWiiHighlighter;
class ZBWiiPart;
class ZBWiiUserData;

class ZBWiiModeLogic {
public:
    // The numbers of the current level in, those of the next level out.
    struct NextLevelDesc {
        int32_t CurrentChapter;
        int32_t CurrentLevel;
        int32_t NextChapter;
        int32_t NextLevel;
    };
    // The feedback samples, in the order of their fields.
    enum SAMPLE {
        SAMPLE_PLACE_PART,
        SAMPLE_GRAB_PART,
        SAMPLE_DELETE_PART,
        SAMPLE_FORBID_ACTION,
        SAMPLE_SIMULATION_START,
        SAMPLE_SIMULATION_STOP,
        SAMPLE_PART_ERROR,
        SAMPLE_COUNT,
    };
    // Their names in the storage "UISounds".
    static const char* const kSampleNames[SAMPLE_COUNT];
    static constexpr const char* kSampleStorage = "UISounds";
    // How long the place rumble runs, in seconds.
    static constexpr float kPlaceRumbleSeconds = 0.1f;
    // A slot's tag is under the pointer when it lies nearer the ray than this.
    static constexpr float kSlotPickDistance = 0.5f;
    // Part type codes (GetPartType).
    enum PARTTYPE {
        PARTTYPE_OTHER = 0,
        PARTTYPE_ROPE = 1,
        PARTTYPE_LOGIC_WIRE = 2,
        PARTTYPE_BELT = 3,
        PARTTYPE_AXLE = 4,
        PARTTYPE_POWER_INPUT = 5,
        PARTTYPE_CABLE = 6,
        PARTTYPE_SHEET = 7,
        PARTTYPE_FUZE = 8,
        PARTTYPE_CARIBBEAN_PILLAR = 9,
        PARTTYPE_CARIBBEAN_PLANK = 10,
    };
    // The any-kind wildcard of the slot searches.
    static constexpr uint32_t ANY_KIND = 0xFFFFFFFFu;

    ZBWiiModeLogic();
    virtual ~ZBWiiModeLogic();
    ZBWiiModeLogic(const ZBWiiModeLogic&) = delete;
    ZBWiiModeLogic& operator=(const ZBWiiModeLogic&) = delete;

    // The picking ray through a pointer position (viewport pixels), from the
    // current level's camera. Without a level, camera or viewport size, for
    // a position that is not finite and for a camera that cannot be
    // inverted: the ray from the origin along +z, and valid (when given)
    // false.
    virtual FRay GetCursorRay(const FVector2& cursor, bool* valid = nullptr) const;
    // Takes a part out of the level for a player: the player's marks and
    // markers go, the player returns to the idle state and the part is
    // destroyed. A record without a user stands for player -1, whose
    // markers go and who has no mark bit.
    virtual void DestroyPart(ZBWiiPart* part, ZBWiiUserData* userData);
    // No next level here: 0.
    virtual int GetNextLevel(NextLevelDesc* desc);

    // Keeps a counted reference to the game (the previous one released),
    // makes the place rumble and asks the loader for the seven samples.
    void Init(ZBWiiGame* game);
    // Releases the samples (last first), the rumble, the level info and the game.
    void Exit();
    // Keeps a counted reference to the loaded level's info entity.
    void SetLevelInfo(VURorAvuveDezi* levelInfo);
    void ReleaseLevelInfo();

    ZBWiiGame* GetGame() const { return m_pGame; }
    VURorAvuveDezi* GetLevelInfo() const { return m_pLevelInfo; }
    FRumbleInputEffect* GetPlaceRumble() const { return m_pPlaceRumble; }
    int32_t GetLevelChanged() const { return m_LevelChanged; }
    void SetLevelChanged(int32_t changed) { m_LevelChanged = changed ? 1 : 0; }
    // The loaded sample, or null (not loaded yet, or not a sample).
    FSample* GetSample(int which) const;
    int32_t GetBudgetChecked() const { return m_BudgetChecked; }
    void SetBudgetChecked(int32_t checked) { m_BudgetChecked = checked ? 1 : 0; }
    int32_t GetBudgetRefresh() const { return m_BudgetRefresh; }
    void SetBudgetRefresh(int32_t refresh) { m_BudgetRefresh = refresh ? 1 : 0; }

    // Releases the game reference and clears it (the mode's Exit does this
    // before the logic's own Exit).
    void ReleaseGame();

    // ---- picking and grabbing ----
    // The pickable part under the pointer, searched in passes (producer
    // boards, axles, the other parts, backgrounds): the first pass with a
    // hit gives the part whose bounding sphere's centre lies nearest the
    // ray. modelPart (when given) receives the hit model part of the winner.
    ZBWiiPart* GetPartUnderCursor(const FVector2& cursor, ZBWiiPart* exclude = nullptr, int* modelPart = nullptr);
    // The free slot of the part whose tag lies nearest the ray, within
    // kSlotPickDistance; -1 when none.
    int GetSlotByTag(ZBWiiPart* part, const FVector2& cursor);
    // The visible part, not greyed out, with the free slot of that name
    // (NONE: any) and kind (ANY_KIND: any) nearest the ray within
    // kSlotPickDistance; slot (when given) receives its index.
    ZBWiiPart* GetPartByTag(const FVector2& cursor, const FName& name, uint32_t kind, int* slot = nullptr,
                            ZBWiiPart* exclude = nullptr);
    // The part under the pointer that the user may take, or null: another
    // player's current part is refused quietly, a part in use or joined to
    // a connector being laid with the forbid sound (only when another
    // player is there).
    ZBWiiPart* GrabPart(const FVector2& cursor, const FUser* user, int onlyLoose, int device, int playSound);
    // GetPartByTag under the same refusals as GrabPart, without any sound.
    ZBWiiPart* GrabPartByTag(const FVector2& cursor, const FUser* user, const FName& name, uint32_t kind,
                             int* slot = nullptr, ZBWiiPart* exclude = nullptr);
    // A pointer press that hit no part, for the level's theme; -1 when no
    // theme takes it.
    int PickThemePart(const FRay& ray, uint32_t modeState);
    // Greys parts out by class: 0 none, 1 the logic parts, 2 all but the
    // logic parts, backgrounds and Miis, 3 all but backgrounds and Miis;
    // then the sheet and fuse markers follow. Other modes change nothing.
    void SetGrayOutMode(uint32_t mode);
    // The part type code (PARTTYPE) of a part; 0 for null.
    int GetPartType(ZBWiiPart* part);

    // ---- feedback ----
    void PlayPlaceSample(const FUser* user);
    void PlayDeleteSample(const FUser* user);
    // On the user's remote, then on the television alone.
    void PlayForbidActionSample(const FUser* user);
    // Twice on the television at half the effects volume.
    void PlayStartSimSample(const FUser* user);
    void PlayStopSimSample(const FUser* user);
    // Nothing without a user.
    void PlayPartErrorSample(const FUser* user);
    int IsPartErrorSamplePlaying();
    void PlayPlaceRumble(int device);
    void EnablePartHelpCancelButton(int enable);

    // ---- placing, joining ends and removing ----
    // Whether the part may stay where the user let go of it (1) or not (0).
    // With strict set a static part must rest on something: a sheet or a
    // fuse with two of its own shapes, any other part with one (shape mask
    // kMountMask); no part may overlap another under kBlockMask, nor may a
    // rope or belt attached to it overlap anything but the part. Success
    // starts the place rumble on the device, plays the place sample on the
    // user's remote and sets the level changed flag; failure raises the
    // place-error flag of the user's record with the time of the failure.
    // Without a user nothing is played and no record is touched.
    int PlacePart(ZBWiiPart* part, const FUser* user, int device, int strict);
    // Joins the ends of a tube part to the open ends of the visible tubes
    // no player holds that lie on them: per neighbour the first close pair
    // of (end 1, end 1), (end 1, end 2), (end 2, end 1), (end 2, end 2).
    // Nothing for a part that is no tube.
    void ConnectTubes(ZBWiiPart* part);
    // Joins every pipe end of a steam part to every pipe end of the other
    // steam parts no player holds that lies on it (in the order of this
    // part's pipe ends, then the level's parts and their pipe ends). Nothing
    // for a part that is no steam part.
    void ConnectSteampipes(ZBWiiPart* part);
    // Hides a part for a player, as DestroyPart takes it away.
    void HidePart(ZBWiiPart* part, ZBWiiUserData* userData);

    // Ends this close (squared distance below) are joined.
    static constexpr float kJoinDistanceSquared = 0.05f;
    // Collision shape groups of the placing tests: the shapes a static part
    // rests on, and the shapes no two parts may share a place with.
    static constexpr int kMountMask = 16;
    static constexpr int kBlockMask = 4;

    // ---- marking and making connections ----
    // Marks for the player every free slot of that name and kind (ANY_KIND:
    // any) on visible parts that no player uses, within the highlighter's
    // reach of position when one is given; the number of slots marked.
    int MarkConnections(const FName& name, int player, uint32_t kind, ZBWiiPart* exclude,
                        const FVector3* position = nullptr);
    // The player's mark bit off every part, the player's markers out of the
    // highlighter of the name (NONE: of every highlighter).
    void UnMarkAll(const FName& name, int player);
    // After a part was placed: the marks of the other players laying a
    // connector are made again, so the new part's slots join them.
    void MarkAllPartConnections(ZBWiiPart* placed, const FUser* user);
    // Joins the marked target slot and the connector's first free slot of
    // the complementary kind on both parts; 1 when joined.
    int GenerateConnection(ZBWiiPart* target, int slot, ZBWiiPart* connector, uint32_t state, int player);
    // The part's mark bits off, its markers out of every highlighter but
    // the sheet and fuse ones.
    void RemoveHighlighter(ZBWiiPart* part);
    // The user's markers (all players' for null) off each slot of the part.
    void ClearPartHighlighter(ZBWiiPart* part, const FUser* user);
    // The editor's markers on every sheet and every fuse, made again.
    void HighlightSheets();
    void HighlightFuzes();

    // Orders users by index (two FUser** and an unused context).
    static int StaticSortUser(const void* a, const void* b, void* context);
    // The world position of a slot's tag (the part's origin for a slot
    // without a tag of the part's model).
    static FVector3 StaticSlotPoint(ZBWiiPart* part, int slot);
    // The connection mark of a player (0 to 3); 0 for any other index.
    static uint32_t StaticMarkBit(int player);
    // The complementary slot kind: 1 and 2 pair, 3 with 3, any other with 0.
    static uint32_t StaticComplementKind(uint32_t kind);

protected:
    // The first highlighter of the level info serving the slot name, or null.
    ZBWiiHighlighter* FindHighlighter(const FName& name) const;
    // Plays a sample on a free channel at a volume; the channel or -1.
    int PlaySample(int which, int speaker, float volume);
    // The refusal rules of both grabs: 0 may take, 1 refused quietly, 2
    // refused with the forbid sound.
    int GrabRefusal(ZBWiiPart* part, const FUser* user) const;
    // The game's picking ray; false when there is none.
    bool CursorRay(const FVector2& cursor, FRay* ray) const;
    // The editor's markers of one slot name on the parts of one class.
    void HighlightClass(const char* slotName, const char* partClass);
    // The placing tests of PlacePart, without the feedback.
    bool MayStay(ZBWiiPart* part, int strict);
    // What hiding and destroying share: marks, markers and the idle state.
    void LeaveRemovedPart(ZBWiiPart* part, ZBWiiUserData* userData);
    // Joins slot a of one part with slot b of another on both parts, unless
    // either slot is joined to a third part already.
    static void JoinEnds(ZBWiiPart* part, int a, ZBWiiPart* other, int b);


    // Fields in order.
    ZBWiiGame* m_pGame;                    // counted
    VURorAvuveDezi* m_pLevelInfo;          // counted
    FRumbleInputEffect* m_pPlaceRumble;    // owned (counted)
    int32_t m_LevelChanged;
    FSample* m_apSamples[SAMPLE_COUNT];    // counted; filled by the loader
    int32_t m_BudgetChecked;               // 0 or 1
    int32_t m_BudgetRefresh;               // 0 or 1
};
