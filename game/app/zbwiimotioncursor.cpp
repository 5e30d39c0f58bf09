/*
 * Keeps a player's pointer up to date from input events and draws it in screen space, with a
 * separate icon for a refused placement. Init starts a background load, and EventJobDone resolves
 * the cells and sets m_Loaded, without which Tick and Draw do nothing. Signing in merely raises a
 * flag; the next Tick after loading subscribes to "CursorChange", whose handler then writes
 * position and rotation for Draw to use. The shape is held twice, as m_Type and as the current
 * cells, so it has to be changed through SetMotionCursorType. While the on-screen keyboard is
 * open, drawing moves to its virtual screen.
 */
#include "game/app/zbwiimotioncursor.h"

#include <cmath>
#include <cstdio>

#include "engine/app/application.h"
#include "engine/app/entity.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/core/refcount.h"
#include "engine/graphics/scene.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/input/inputmap.h"
#include "engine/math/matrix4.h"
#include "engine/render/graphicsdevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/sprite.h"
#include "engine/ui/spriteset.h"
#include "game/app/zbwiigame.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/services/zbwiiskmanager.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(ZBWiiMotionCursor, FObject)

namespace zbwiimotioncursor {

// The sprite set's colour operations: the shapes add the player's colour,
// the no-placing icon is modulated by its own.
constexpr int32_t kShapeColorOp = 5;
constexpr int32_t kIconColorOp = 2;

// The names of the pairs in their order: the player cell (formatted with the
// player number) and the base cell.
struct PairNames {
    const char* Player;
    const char* Base;
};
// Indexed by PAIR, so the rows must stay in that enum's order. The bite row names animations, the
// others name cells. For player 2 the rope row gives "CursorRope2" over "CursorRope0".
constexpr PairNames kPairs[ZBWiiMotionCursor::PAIR_COUNT] = {
    {"Cursor%i", "Cursor0"},
    {"CursorRope%i", "CursorRope0"},
    {"CursorLogic%i", "CursorLogic0"},
    {"CursorBelt%i", "CursorBelt0"},
    {"CursorGrab%i", "CursorGrab0"},
    {"CursorMove%i", "CursorMove0"},
    {"CursorAim%i", "CursorAim0"},
    {"CursorMove%i", "CursorMove0"},
    {"CursorBite%dAnim", "CursorBiteShadowAnim"},
    {"CursorPrecise%i", "CursorPrecise0"},
};
constexpr const char* kNoPlacingIcon = "NoPlacingIcon0";

// The pair each type draws; -1 for none.
constexpr int32_t kTypePairs[12] = {
    -1,
    ZBWiiMotionCursor::PAIR_ARROW,
    ZBWiiMotionCursor::PAIR_ROPE,
    ZBWiiMotionCursor::PAIR_LOGIC,
    ZBWiiMotionCursor::PAIR_BELT,
    ZBWiiMotionCursor::PAIR_GRAB,
    ZBWiiMotionCursor::PAIR_GRAB,
    ZBWiiMotionCursor::PAIR_MOVE,
    ZBWiiMotionCursor::PAIR_BITE,
    ZBWiiMotionCursor::PAIR_AIM,
    ZBWiiMotionCursor::PAIR_SECOND_MOVE,
    ZBWiiMotionCursor::PAIR_PRECISE,
};

// Kinds of refused events, one line each.
constexpr uint32_t kRefusedValues = 0x1;

bool Finite(const FVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The user's record when it is a player's interaction record.
ZBWiiUserData* RecordOf(FUser* user) {
    // Null for a missing user, a user without data, or data of another class, so callers need just
    // one test.
    FObject* data = user ? user->GetUserData() : nullptr;
    return data && data->IsKindOf(ZBWiiUserData::StaticGetClass()) ? static_cast<ZBWiiUserData*>(data) : nullptr;
}

// A player's user has a channel of the four.
bool IsPlayer(const FUser* user) { return user && user->GetUserIndex() >= 0 && user->GetUserIndex() <= 3; }

// The product applies scale, then turn, then move: the shape is sized and turned about its own
// origin before it is put at the point. In another order the position itself would be scaled or
// swung round.
FMatrix4 Placement(const FVector2& scale, float rotation, const FVector2& at) {
    FMatrix4 scaling, turning, moving, turned, placed;
    FtMatrixScaling(&scaling, scale.x, scale.y, 1.0f);
    FtMatrixRotationZ(&turning, rotation);
    FtMatrixTranslation(&moving, at.x, at.y, 0.0f);
    FtMatrixMultiply(&turned, &scaling, &turning);
    FtMatrixMultiply(&placed, &turned, &moving);
    return placed;
}

// The screen space the cursor draws in: the keyboard's virtual screen while
// it is open, else the main viewport's output in pixels.
struct Screen {
    FMatrix4 View;
    FMatrix4 Projection;
    float Width;
    float Height;
};

// Without a viewport the size is zero outside keyboard mode; both callers get here with a viewport
// already checked by Draw.
Screen ScreenSpace(FViewport* viewport, bool keyboard) {
    Screen screen;
    screen.View.LookAt(FVector3(0.0f, 0.0f, -1.0f), FVector3(0.0f, 0.0f, 0.0f), FVector3(0.0f, 1.0f, 0.0f));
    if (keyboard) {
        screen.Width = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? ZBWiiMotionCursor::KEYBOARD_WIDTH_16x9
                                                                  : ZBWiiMotionCursor::KEYBOARD_WIDTH_4x3;
        screen.Height = ZBWiiMotionCursor::KEYBOARD_HEIGHT;
        screen.Projection.Ortho(0.0f, screen.Height, 0.0f, screen.Width, 1.0f, -1.0f);
    } else {
        screen.Width = viewport ? float(viewport->GetOutputWidth()) : 0.0f;
        screen.Height = viewport ? float(viewport->GetOutputHeight()) : 0.0f;
        screen.Projection.Ortho(0.0f, screen.Height, 0.0f, screen.Width, 100.0f, -100.0f);
    }
    return screen;
}

}  // namespace zbwiimotioncursor

// The -1 values mean "none": Draw skips a position of -1, events are ignored without a device, and
// a current cell below 0 draws no shape.
ZBWiiMotionCursor::ZBWiiMotionCursor()
    : m_pGame(nullptr),
      m_pSpriteSet(nullptr),
      m_pBiteSprite(nullptr),
      m_pBiteShadowSprite(nullptr),
      m_pUser(nullptr),
      m_Flags(0),
      m_Type(TYPE_ARROW),
      m_Position(-1.0f, -1.0f),
      m_Rotation(0.0f),
      m_Scale(1.0f, 1.0f),
      m_DeviceID(-1),
      m_CurrentCell(-1),
      m_CurrentBaseCell(-1),
      m_NoPlacingCell(-1),
      m_Initialised(0),
      m_Loaded(0),
      m_Color(0.0f, 0.0f, 0.0f, 1.0f),
      m_BaseColor(0.0f, 0.0f, 0.0f, 1.0f) {
    for (CellPair& pair : m_Cells) pair = CellPair{-1, -1};
}

// The game and the user are held without a reference, so both must outlive the cursor. With no
// user, or no input device on the main viewport, m_DeviceID stays -1 and the cursor never reacts
// to pointer events. The first device of pointer type wins.
ZBWiiMotionCursor::ZBWiiMotionCursor(ZBWiiGame* game, int, FUser* user) : ZBWiiMotionCursor() {
    m_pGame = game;
    m_pUser = user;
    FViewport* viewport = game ? game->GetMainViewport() : nullptr;
    FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
    if (!user || !input) return;
    const FTArray<int32_t>& ids = user->GetDeviceIds();
    for (int i = 0; i < ids.GetCount(); i++) {
        if (input->GetDeviceType(ids[i]) == FInputDevice::TYPE_POINTER) {
            m_DeviceID = ids[i];
            break;
        }
    }
}

ZBWiiMotionCursor::~ZBWiiMotionCursor() {
    FtSafeRelease(m_pBiteSprite);
    FtSafeRelease(m_pBiteShadowSprite);
    FtSafeRelease(m_pSpriteSet);
}

// The kind is a bit that is remembered for the cursor's lifetime. Bad positions and bad rotations
// share one bit, so together they log a single line, not one per event.
void ZBWiiMotionCursor::Refuse(uint32_t kind, const wchar_t* text) {
    if (m_RefusedLogged & kind) return;
    m_RefusedLogged |= kind;
    if (FTextDevice* log = FtGetTextDevice()) log->Log(FTextDevice::FORMAT_WARNING, text);
}

// m_Initialised is set only once a job has been handed over, so a call made without a loader or a
// job can be repeated later.
void ZBWiiMotionCursor::Init() {
    if (m_Initialised) return;
    FObjectLoader* loader = FtGetObjectLoader();
    if (!loader) return;
    FObjectLoader::Job* job = loader->CreateJob(FObjectLoader::JOB_BACKGROUND);
    if (!job) return;
    job->SetOuter(this);
    // The load writes straight into the member through a cast pointer, so its class is unproven
    // until EventJobDone has checked it.
    job->LoadResource("UI", "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiMotionCursor::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    m_Initialised = 1;
}

// A resource of the wrong class is logged and released. Then, as after a failed load, the method
// leaves before m_Loaded is set and the cursor stays idle.
void ZBWiiMotionCursor::EventJobDone(FObject*, void*) {
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) {
        if (FTextDevice* log = FtGetTextDevice()) {
            log->Log(FTextDevice::FORMAT_ERROR, L"ZBWiiMotionCursor: \"UISpriteSet\" of \"UI\" is no sprite set.\n");
        }
        FtSafeRelease(m_pSpriteSet);
    }
    FSpriteSet* set = m_pSpriteSet;
    if (!set) return;
    // The player cells carry the player's number (1 to 4); a user that is no
    // player has only the base cells.
    const int player = zbwiimotioncursor::IsPlayer(m_pUser) ? m_pUser->GetUserIndex() + 1 : 0;
    char name[32];
    for (int p = 0; p < PAIR_COUNT; p++) {
        const zbwiimotioncursor::PairNames& names = zbwiimotioncursor::kPairs[p];
        std::snprintf(name, sizeof(name), names.Player, player);
        // The bite pair goes through FindAnimation, so its numbers are animation indices and must
        // not reach DrawCell; Draw branches on TYPE_BITE for this reason.
        if (p == PAIR_BITE) {
            m_Cells[p].Player = player ? set->FindAnimation(FName(name)) : -1;
            m_Cells[p].Base = set->FindAnimation(FName(names.Base));
        } else {
            m_Cells[p].Player = player ? set->FindCell(FName(name)) : -1;
            m_Cells[p].Base = set->FindCell(FName(names.Base));
        }
    }
    // Sprites from an earlier completion are released first, so that running this again does not
    // leak them.
    FtSafeRelease(m_pBiteSprite);
    FtSafeRelease(m_pBiteShadowSprite);
    // Memory is obtained first and the sprite constructed in it; if the allocation fails the
    // pointer stays null, which Tick and Draw test for.
    if (void* memory = FSprite::operator new(0, nullptr, FName::NONE, FName::NONE, 0)) {
        m_pBiteSprite = ::new (memory) FSprite(set);
        // User index 1 is player 2 and plays "CursorBite2Anim".
        std::snprintf(name, sizeof(name), zbwiimotioncursor::kPairs[PAIR_BITE].Player, player);
        m_pBiteSprite->Play(FName(name), FSprite::LOOP);
    }
    if (void* memory = FSprite::operator new(0, nullptr, FName::NONE, FName::NONE, 0)) {
        m_pBiteShadowSprite = ::new (memory) FSprite(set);
        m_pBiteShadowSprite->Play(FName(zbwiimotioncursor::kPairs[PAIR_BITE].Base), FSprite::LOOP);
    }
    m_NoPlacingCell = set->FindCell(FName(zbwiimotioncursor::kNoPlacingIcon));
    m_CurrentCell = m_Cells[PAIR_ARROW].Player;
    m_CurrentBaseCell = m_Cells[PAIR_ARROW].Base;
    // Set last, since it opens Tick and Draw, which rely on the cells and sprites above.
    m_Loaded = 1;
}

// The type indexes a table of 12 entries unchecked, so the caller must keep it within 0 to 11.
// Types 5 and 6 both lead to the grab pair. For TYPE_NONE the base cell keeps its old value, which
// is harmless because Draw looks at m_CurrentCell before drawing either.
void ZBWiiMotionCursor::ChooseCells(uint32_t type) {
    const int32_t pair = zbwiimotioncursor::kTypePairs[type];
    if (pair < 0) {
        m_CurrentCell = -1;
        return;
    }
    m_CurrentCell = m_Cells[pair].Player;
    m_CurrentBaseCell = m_Cells[pair].Base;
}

void ZBWiiMotionCursor::SetMotionCursorType(uint32_t type) {
    if (type == m_Type) return;
    m_Type = type;
    // The bound protects the table lookup in ChooseCells.
    if (type <= TYPE_PRECISE) ChooseCells(type);
}

void ZBWiiMotionCursor::Tick(float dt, uint32_t) {
    // A subscription requested before the load is done is not lost: its flag stays raised until
    // the first tick that gets past this line.
    if (!m_Loaded) return;
    if (m_Flags & FLAG_SUBSCRIBE) {
        // Out and in again: the cursor holds exactly one subscription.
        if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
            const FName name("CursorChange");
            const HANDLER handler = static_cast<HANDLER>(&ZBWiiMotionCursor::EventCursorChange);
            events->RemoveEventHandler(name, this, handler);
            events->AddEventHandler(name, this, handler);
        }
        m_Flags &= ~FLAG_SUBSCRIBE;
    }
    ZBWiiUserData* record = zbwiimotioncursor::RecordOf(m_pUser);
    // The bite shape lasts as long as the player's record is in the bitten state. Its two
    // animations advance here together, and the first tick in any other state brings the arrow
    // back.
    if (record && m_Type == TYPE_BITE) {
        if (record->GetUserState() == USER_STATE_BITTEN) {
            if (m_pBiteSprite) m_pBiteSprite->Tick(dt);
            if (m_pBiteShadowSprite) m_pBiteShadowSprite->Tick(dt);
        } else {
            SetMotionCursorType(TYPE_ARROW);
        }
    }
}

// Takes an event when its user owns this cursor's device, comparing device ids rather than user
// pointers. Position is in Vector[0] and Vector[1], rotation in Vector[2]. A refused value keeps
// the previous one and does not raise FLAG_MOVED.
void ZBWiiMotionCursor::EventCursorChange(FObject*, void* arguments) {
    if (!(m_Flags & FLAG_TAKES_POINTER) || !arguments || m_DeviceID < 0) return;
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    if (!args->User || !zbwiimotioncursor::IsPlayer(m_pUser)) return;
    const FTArray<int32_t>& ids = args->User->GetDeviceIds();
    bool ours = false;
    for (int i = 0; i < ids.GetCount() && !ours; i++) ours = ids[i] == m_DeviceID;
    if (!ours) return;
    if (args->Name == FName("IMMPointerPosition")) {
        const FVector2 position(args->Vector[0], args->Vector[1]);
        if (!zbwiimotioncursor::Finite(position)) {
            Refuse(zbwiimotioncursor::kRefusedValues,
                   L"ZBWiiMotionCursor: a pointer event without finite values is ignored.\n");
            return;
        }
        m_Position = position;
    } else if (args->Name == FName("IMMPointerRotation")) {
        if (!std::isfinite(args->Vector[2])) {
            Refuse(zbwiimotioncursor::kRefusedValues,
                   L"ZBWiiMotionCursor: a pointer event without finite values is ignored.\n");
            return;
        }
        m_Rotation = args->Vector[2];
    }
    // Reached for other event names from the same device too, so the flag tells of activity, not
    // necessarily of a new position.
    m_Flags |= FLAG_MOVED;
}

// No handler is added here; Tick does it, removing any earlier one first so that repeated sign-ins
// do not double the events.
void ZBWiiMotionCursor::OnUserSignedIn() { m_Flags |= FLAG_SUBSCRIBE; }

void ZBWiiMotionCursor::OnUserSignedOff() {
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveEventHandler(FName("CursorChange"), this,
                                   static_cast<HANDLER>(&ZBWiiMotionCursor::EventCursorChange));
    }
    // Clears a pending FLAG_SUBSCRIBE as well, so a sign-in followed by a sign-off before the next
    // tick leaves no subscription behind. The position of (-1, -1) below keeps Draw from showing
    // the pointer until a new one arrives.
    m_Flags = 0;
    SetMotionCursorType(TYPE_ARROW);
    m_Position = FVector2(-1.0f, -1.0f);
    m_Rotation = 0.0f;
}

bool ZBWiiMotionCursor::KeyboardOpen() const {
    ZBWiiSKManager* keyboard = m_pGame ? m_pGame->GetKeyboard() : nullptr;
    return keyboard && keyboard->IsKeyboardOpen();
}

// Scales a viewport point to the keyboard's virtual screen and returns it unchanged otherwise.
// With a 640 by 480 viewport in 4:3, (320, 240) becomes (320 * 608 / 640, 240 * 456 / 480) = (304,
// 228), again the centre.
FVector2 ZBWiiMotionCursor::ToScreen(const FVector2& point, bool keyboard) const {
    if (!keyboard) return point;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    const float width = viewport ? float(viewport->GetWidth()) : 0.0f;
    const float height = viewport ? float(viewport->GetHeight()) : 0.0f;
    // Without a viewport size there is nothing to scale from.
    if (width <= 0.0f || height <= 0.0f) return point;
    const float virtualWidth = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? KEYBOARD_WIDTH_16x9 : KEYBOARD_WIDTH_4x3;
    return FVector2(point.x * virtualWidth / width, point.y * KEYBOARD_HEIGHT / height);
}

// FLAG_DRAWN is not tested here; heeding it is up to the caller.
int ZBWiiMotionCursor::Draw(FGraphicsDevice* device) {
    if (!m_Loaded || !m_pSpriteSet || !device) return 1;
    // One coordinate of exactly -1 is enough to hide the cursor, and the no-placing icon with it.
    if (m_Position.x == -1.0f || m_Position.y == -1.0f || !zbwiimotioncursor::Finite(m_Position)) return 1;
    if (m_pUser && !zbwiimotioncursor::IsPlayer(m_pUser)) return 1;
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    if (!viewport) return 1;

    // Read once and passed on, so that projection, placement and icon agree on the same space
    // within a frame.
    const bool keyboard = KeyboardOpen();
    const zbwiimotioncursor::Screen screen = zbwiimotioncursor::ScreenSpace(viewport, keyboard);
    const FMatrix4 placement = zbwiimotioncursor::Placement(m_Scale, m_Rotation, ToScreen(m_Position, keyboard));
    FScene scene(device, screen.View, screen.Projection, screen.Width, screen.Height);

    // The pointer of a user whose remote is gone is not drawn; a remote that
    // is only connected draws it half transparent.
    bool drawn = true;
    if (m_pUser) {
        const uint32_t state = m_pUser->GetUserState();
        if (state == FUser::STATE_NO_REMOTE) {
            drawn = false;
        } else {
            // Overwrites the alpha of the player's colour on each draw with a remote, so an alpha
            // given through SetColor does not last. The base colour keeps its own alpha.
            m_Color.w = state == FUser::STATE_REMOTE ? 0.5f : 1.0f;
        }
    }
    // A cursor without a user has no player cells, so its current cell stays at -1 and the base is
    // not drawn either.
    if (drawn && m_CurrentCell >= 0) {
        // The colour operation is state of the sprite set, and the icon changes it, so it has to
        // be set again before the shapes are drawn.
        m_pSpriteSet->ColorOp = zbwiimotioncursor::kShapeColorOp;
        if (m_Type == TYPE_BITE) {
            // The shadow, like the base cell below, is drawn first so that the player's coloured
            // shape lies on top.
            if (m_pBiteShadowSprite) m_pBiteShadowSprite->Draw(&scene, placement, m_BaseColor, 0);
            if (m_pBiteSprite) m_pBiteSprite->Draw(&scene, placement, m_Color, 0);
        } else if (m_CurrentCell > 0) {
            m_pSpriteSet->DrawCell(&scene, m_CurrentBaseCell, placement, m_BaseColor, nullptr, 0);
            m_pSpriteSet->DrawCell(&scene, m_CurrentCell, placement, m_Color, nullptr, 0);
        }
    }
    // Outside the test on "drawn": the icon can still show when the remote is gone and the pointer
    // is hidden.
    DrawNoPlacingIcon(device, keyboard);
    return 1;
}

// Expects a loaded sprite set, which Draw has checked. An early return leaves the place error
// standing in the record, since its time is checked only after the icon has been drawn.
void ZBWiiMotionCursor::DrawNoPlacingIcon(FGraphicsDevice* device, bool keyboard) {
    ZBWiiUserData* record = zbwiimotioncursor::RecordOf(m_pUser);
    if (!record || !record->GetPlaceError() || !m_pGame) return;
    ZBWiiPart* part = record->GetPartCurrent();
    // A part destroyed meanwhile has no place to show the icon at.
    if (!part || (part->GetEntityFlags() & FEntity::FLAG_DESTROYED)) return;
    FViewport* viewport = m_pGame->GetMainViewport();
    const FVector3& position = part->GetPosition();
    const FVector3& offset = part->GetHighlight().Offset;
    // The highlight's offset shifts the icon in x and y; depth stays the part's own. The world
    // point is turned into a screen point first, then into the keyboard's space if that is open.
    const FVector2 screen =
        m_pGame->GetCursorFromWorldPos(FVector3(position.x + offset.x, position.y + offset.y, position.z));
    const zbwiimotioncursor::Screen space = zbwiimotioncursor::ScreenSpace(viewport, keyboard);
    FScene scene(device, space.View, space.Projection, space.Width, space.Height);
    // Unit scale and no rotation: the icon does not follow the size or turn of the pointer.
    const FMatrix4 placement = zbwiimotioncursor::Placement(FVector2(1.0f, 1.0f), 0.0f, ToScreen(screen, keyboard));
    m_pSpriteSet->ColorOp = zbwiimotioncursor::kIconColorOp;
    m_pSpriteSet->DrawCell(&scene, m_NoPlacingCell, placement, FVector4(1.0f, 1.0f, 1.0f, 0.75f), nullptr, 0);
    // By the run time, as the error's time: a replay shows the icon for the same frames.
    const uint64_t now = FApplication::StaticGetRunTime();
    // The times are unsigned, so a start later than now would wrap to a huge span and end the icon
    // at once; it counts as 0 instead.
    const uint64_t since = now >= record->GetPlaceErrorTime() ? now - record->GetPlaceErrorTime() : 0;
    // Times are in microseconds. An error set at 5000000 is kept at 5900000 (0.9 s) and cleared at
    // 6100000 (1.1 s). The icon has been drawn by then, so it shows for at least one frame even
    // when frames are long.
    if (double(since) * 0.000001 >= double(NO_PLACING_SECONDS)) record->ClearPlaceError();
}
