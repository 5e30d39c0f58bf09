/*
 * Runs the main menu: a model with signs and a crank, under a panel of buttons. Init queues a
 * background job and EventJobDone builds the menu from what arrived. Tick then moves State from
 * intro to shown, outro and hidden, and opens the screen that EventBack or ButtonClick left in
 * m_NextUIContext. Grabbing the crank in EventSelect makes one user its holder, and until the
 * release the signs, tips and Back are out of use. m_AnimTime serves as the clock of whichever
 * clip is bound, so each change of clip sets it back to zero.
 */
#include "game/ui/zbwiiuicontextmain.h"

#include <cmath>
#include <cstring>

#include "engine/app/application.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputdevice.h"
#include "engine/render/wiishader.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextmessagecredits.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMain, ZBWiiUIContext)

namespace zbwiiuicontextmain {
constexpr const char* kStorage = "UIMainMenu";
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenSelectIconMii = 10;
// Must stay equal to the Credits row's screen in kEntries: Tick compares m_NextUIContext with it
// to set the credits' cancel flags.
constexpr uint32_t kScreenCredits = 58;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenProfessor = 69;
// The professor's request to leave.
constexpr int32_t kProfessorLeave = 6;
// The general lock that keeps the editor closed.
constexpr int32_t kEditorLock = 0;
// Angles of the crank run from 0 up to a full turn. The first and last quarters, below kHalfPi and
// above kThreeHalfPi, are where TurnCrank looks for a pass over zero.
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;
// A turn of less than this (2π / 100) in one tick makes no sound.
constexpr float kCrankSoundStep = 0.06283185f;
// The eased clock's share of the way to its target each tick.
constexpr float kCrankEase = 0.2f;
// The bone effects: growth per second of hovering, the share of it that
// shrinking takes, the bounce's speed (radians a second), the pulse's size.
constexpr float kHoverGrowth = 0.000001f;
// Multiplied with kHoverGrowth, so for the same elapsed time a sign shrinks twenty times slower
// than it grows.
constexpr float kHoverShrink = 0.05f;
constexpr float kBounceSpeed = 8.0f;
constexpr float kPulse = 0.25f;

// Positions in kNames, which must keep the same order: Init picks resource names by them and the
// check in EventJobDone switches on them. Rows after NAME_LOCKED_ICON are the panel's buttons and
// share that switch's default case.
enum NAME { NAME_PANEL, NAME_MODEL, NAME_INTRO, NAME_OUTRO, NAME_INTERACT, NAME_ICON, NAME_LOCKED_ICON };

using N = ZBWiiScreenName;
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "MainMenuCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "MainMenuModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MainMenuIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MainMenuOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MainMenuInteractAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "EditorIconShader", "FShader", nullptr},
    {N::KIND_OBJECT, "EditorLockedIconShader", "FShader", nullptr},
    {N::KIND_ELEMENT, "SinglePlayerButton", "FButton", "MainMenuCanvasPanel"},
    {N::KIND_ELEMENT, "MultiPlayerButton", "FButton", "MainMenuCanvasPanel"},
    {N::KIND_ELEMENT, "OptionsButton", "FButton", "MainMenuCanvasPanel"},
    {N::KIND_ELEMENT, "AwardButton", "FButton", "MainMenuCanvasPanel"},
    {N::KIND_ELEMENT, "CrankButton", "FButton", "MainMenuCanvasPanel"},
    {N::KIND_ELEMENT, "CreditsButton", "FButton", "MainMenuCanvasPanel"},
    {N::KIND_ELEMENT, "EditorButton", "FButton", "MainMenuCanvasPanel"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMain", kStorage, kNames, int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// Empties the slot and hands its reference to the caller, or releases the object and returns null
// when it is of another class. As the slot is cleared before the return, a member can be taken and
// assigned back to itself in one statement.
template <typename T, typename S>
T* Take(S*& slot) {
    FObject* object = slot;
    slot = nullptr;
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

FButton* ButtonOf(FUIElement* element) {
    return element && element->IsKindOf(FButton::StaticGetClass()) ? static_cast<FButton*>(element) : nullptr;
}

// Gives -1 for an element without menu data, a null focus element included, so callers have to be
// ready for an index that belongs to no sign.
int32_t IndexOf(const FUIElement* element) {
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(element);
    return data ? data->GetUIElementIndex() : -1;
}
}  // namespace zbwiiuicontextmain

// Each row holds a sign's name, its index, the screen it opens and the argument for that screen.
// Screen 0 marks a sign that opens nothing: the crank is turned, not clicked. The Options row, for
// example, ends in OpenScreen(20, 6).
const ZBWiiUIContextMain::Entry ZBWiiUIContextMain::kEntries[7] = {
    {"SinglePlayer", INDEX_SINGLE_PLAYER, 17, 0}, {"MultiPlayer", INDEX_MULTI_PLAYER, 12, -1},
    {"Options", INDEX_OPTIONS, 20, 6},            {"Award", INDEX_AWARD, 62, 6},
    {"Crank", INDEX_CRANK, 0, 0},                 {"Credits", INDEX_CREDITS, 58, 6},
    {"Editor", INDEX_EDITOR, 7, 0},
};

const ZBWiiScreenNames& ZBWiiUIContextMain::StaticGetNames() { return zbwiiuicontextmain::kTable; }

ZBWiiUIContextMain::ZBWiiUIContextMain(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    // Only a starting value: PlayIntro puts in the identity, and the end of the intro the crank
    // bone's real pose.
    std::memset(static_cast<void*>(&m_CrankRestMatrix), 0, sizeof m_CrankRestMatrix);
}

// Lets go of the same eight objects as Exit, for a menu that is destroyed with some of them still
// held.
ZBWiiUIContextMain::~ZBWiiUIContextMain() {
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pInteractAnimation);
    FtSafeRelease(m_pEditorIconShader);
    FtSafeRelease(m_pEditorLockedIconShader);
    FtSafeRelease(m_pCrankSample);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pLoadedModel);
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextMain::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmain;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Still reports 1 without a loader or job; in that case EventJobDone is never queued here and
    // the menu stays unbuilt.
    if (!job) return 1;
    job->SetOuter(this);
    const FName panel = GetLayoutPanelName("MainMenu");
    // The loader writes through these addresses after Init has returned, so they have to be
    // members and not locals. The casts hide the real class of what arrives, which is why
    // EventJobDone passes each one through Take.
    job->LoadResource(kStorage, panel, reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadResource(kStorage, kNames[NAME_MODEL].Name, &m_pLoadedModel);
    job->LoadResource(kStorage, kNames[NAME_INTRO].Name, reinterpret_cast<FObject**>(&m_pIntroAnimation));
    job->LoadResource(kStorage, kNames[NAME_OUTRO].Name, reinterpret_cast<FObject**>(&m_pOutroAnimation));
    job->LoadResource(kStorage, kNames[NAME_INTERACT].Name, reinterpret_cast<FObject**>(&m_pInteractAnimation));
    job->LoadResource(kStorage, kNames[NAME_ICON].Name, reinterpret_cast<FObject**>(&m_pEditorIconShader));
    job->LoadResource(kStorage, kNames[NAME_LOCKED_ICON].Name,
                      reinterpret_cast<FObject**>(&m_pEditorLockedIconShader));
    job->LoadResource("PartsCommon", "CrankSample", reinterpret_cast<FObject**>(&m_pCrankSample));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMain::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextMain::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmain;
    // What came in is kept only when it is of its class.
    FCanvasPanel* panel = Take<FCanvasPanel>(m_pLoadedPanel);
    FSkeletalModel* model = Take<FSkeletalModel>(m_pLoadedModel);
    // The clips, shaders and sample go back into the member they came from, null if of the wrong
    // class. The panel and the model are only held by locals until they have been handed on.
    m_pIntroAnimation = Take<FSkeletalAnimation>(m_pIntroAnimation);
    m_pOutroAnimation = Take<FSkeletalAnimation>(m_pOutroAnimation);
    m_pInteractAnimation = Take<FSkeletalAnimation>(m_pInteractAnimation);
    m_pEditorIconShader = Take<FShader>(m_pEditorIconShader);
    m_pEditorLockedIconShader = Take<FShader>(m_pEditorLockedIconShader);
    m_pCrankSample = Take<FSample>(m_pCrankSample);

    ShowMenuPanel(panel);
    if (panel) panel->Release();
    // This clip gets its reset and flags once, at the build, since TurnCrank only moves it to a
    // position. The intro and outro clips are reset each time they are played.
    if (m_pInteractAnimation) {
        m_pInteractAnimation->Reset();
        m_pInteractAnimation->ClipFlags = 3;
    }
    BuildMenuModel(model, {m_pIntroAnimation, m_pOutroAnimation, m_pInteractAnimation});
    if (model) model->Release();
    FSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
    for (const Entry& entry : kEntries) {
        AddMenuButton(entry.Name, uint32_t(entry.Index), static_cast<HANDLER>(&ZBWiiUIContextMain::ButtonClick), nullptr);
    }
    // The editor starts out disabled; UpdateUI, called from PlayIntro, decides by the active
    // profile.
    const int editor = FindMenuButton(INDEX_EDITOR);
    if (editor >= 0) m_MenuButtons[editor].Enabled = 0;

    // Remembers the first part with this name in the model's group 0, so UpdateUI can swap its
    // shader. -1 means there is none, and the icon is then left alone.
    m_EditorIconPart = -1;
    for (int i = 0; model && i < model->GetPartCount(0); i++) {
        const FModel::ModelPart* part = model->GetPart(0, i);
        if (part && part->GetName() == FName("EditorIcon")) {
            m_EditorIconPart = i;
            break;
        }
    }
    // Puts together "CrankBone", ten bytes with the terminator. When the skeleton lacks that bone
    // m_CrankBone is -1, CrankRecord finds nothing and no record gets the crank's special
    // treatment.
    char bone[128] = {};
    std::strcpy(bone, "Crank");
    std::strcat(bone, "Bone");
    m_CrankBone = skeleton ? skeleton->FindBone(FName(bone)) : -1;

    // A layout that lacks a sign, or an object of the table that did not
    // come, leaves the menu unbuilt: shown, it closes at once.
    const ZBWiiScreenName* names = kNames;
    // Filled in table order, so the index the check below receives can be compared with the NAME
    // values.
    const char* required[sizeof(kNames) / sizeof(kNames[0])];
    for (int i = 0; i < kTable.Count; i++) required[i] = names[i].Name;
    EndLoading(kStorage, required, kTable.Count, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_MODEL: return m_pMenuModel != nullptr && m_pModelInstance != nullptr;
            case NAME_INTRO: return m_pIntroAnimation != nullptr;
            case NAME_OUTRO: return m_pOutroAnimation != nullptr;
            case NAME_INTERACT: return m_pInteractAnimation != nullptr;
            case NAME_ICON: return m_pEditorIconShader != nullptr;
            case NAME_LOCKED_ICON: return m_pEditorLockedIconShader != nullptr;
            default: {
                // A sign counts only when it is a button and a direct child of the root panel,
                // because ShowButtons and SetButtonsHidden go through direct children alone. A
                // null element fails in ButtonOf, before its parent is asked for.
                FUIElement* element = m_pRootPanel ? m_pRootPanel->FindChild(FName(names[i].Name)) : nullptr;
                return ButtonOf(element) && element->GetParent() == m_pRootPanel;
            }
        }
    });
}

void ZBWiiUIContextMain::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    if (m_pGame) m_pGame->DestroyIntro();
}

void ZBWiiUIContextMain::Exit() {
    // Handler and user data have to be the same as in the AddMenuButton calls of EventJobDone for
    // the pairs to match.
    for (const Entry& entry : kEntries) {
        RemoveMenuButton(entry.Name, uint32_t(entry.Index), static_cast<HANDLER>(&ZBWiiUIContextMain::ButtonClick),
                         nullptr);
    }
    // Records whose sign the layout lacked have no button to remove them by.
    m_MenuButtons.Empty(-1);
    // The menu can be left while the crank is still held; without this the event manager would
    // keep a handler to a screen that has shut down.
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveEventHandler(FName("GrabStop"), this, static_cast<HANDLER>(&ZBWiiUIContextMain::OnRelease));
    }
    m_pCrankUser = nullptr;
    FtSafeRelease(m_pEditorIconShader);
    FtSafeRelease(m_pEditorLockedIconShader);
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pInteractAnimation);
    FtSafeRelease(m_pCrankSample);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pLoadedModel);
    m_EditorIconPart = -1;
    m_CrankBone = -1;
    m_NextUIContext = 0;
    ZBWiiUIContext::Exit();
}

// ---- showing and closing ----------------------------------------------------------------

void ZBWiiUIContextMain::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    // The clip is bound before it is reset, and its clock stands at zero until Tick finds the
    // scroll shown.
    BindMenuInstance(m_pIntroAnimation);
    if (m_pIntroAnimation) {
        m_pIntroAnimation->Reset();
        m_pIntroAnimation->ClipFlags = 1;
    }
    m_AnimTime = 0.0f;
    // Clears what hovering left from the last showing, so no sign starts the new one half grown.
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        m_MenuButtons[i].State = 0;
        m_MenuButtons[i].AnimationValue = 0.0f;
    }
    m_pCrankUser = nullptr;
    m_CrankCenterX = m_CrankCenterY = 0.0f;
    m_CrankAngle = m_CrankPhase = m_CrankTurn = 0.0f;
    // Holds until the intro ends, when Tick copies the crank bone's pose.
    m_CrankRestMatrix = FMatrix4::IDENTITY;
    // The lock is looked up at each showing, so a profile chosen or changed in between is taken
    // into account.
    UpdateUI();
    // A grab of the crank hides the buttons, and the menu may have closed before Tick could show
    // them again.
    ShowButtons();
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMain::PlayOutro() {
    using namespace zbwiiuicontextmain;
    ZBWiiUIContext::PlayOutro();
    if (m_pOutroAnimation) {
        m_pOutroAnimation->Reset();
        m_pOutroAnimation->ClipFlags = 1;
    }
    // Going back also sends the professor away. Tick stays in DISPLAY_OUTRO_DONE until his state
    // is 0 before it opens the back screen.
    if (m_NextUIContext == kBackScreen && m_pGame) {
        if (ZBWiiProfessorQueue* professor = ZBWiiProfessorQueue::StaticOf(m_pGame->GetUIContext(kScreenProfessor))) {
            professor->AppendRequest(kProfessorLeave);
        }
    }
    // EventBack and ButtonClick both refuse while the crank is held, so this matters when the
    // outro is started from elsewhere: the holder would otherwise keep the grabbing cursor.
    if (m_pCrankUser && m_pCrankUser->GetUserIndex() >= 0) SetCursorType(m_pCrankUser, kCursorPointer);
    m_AnimTime = 0.0f;
    BindMenuInstance(m_pOutroAnimation);
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMain::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    // Back is refused to nobody, but the crank's holder keeps the menu.
    if (m_pCrankUser) return;
    // Has to be set before PlayOutro, which reads it to decide on the professor's request.
    m_NextUIContext = kBackScreen;
    if (m_pGame) m_pGame->PlayBackSample(arguments ? arguments->User : nullptr);
    PlayOutro();
}

// Ignores the sender and goes by the button the clicking user has in focus: its index leads to the
// menu record, and the record's index to the row in kEntries. The screen is only noted here; Tick
// opens it once the outro is over.
void ZBWiiUIContextMain::ButtonClick(FObject*, void* arguments) {
    using namespace zbwiiuicontextmain;
    if (m_pCrankUser || State != DISPLAY_SHOWN) return;
    FUser* user = ScreenUser(static_cast<FUIElement::EventArgs*>(arguments));
    FButton* button = user ? ButtonOf(GetFocusElement(user)) : nullptr;
    if (!button) return;
    const int position = FindMenuButton(IndexOf(button));
    // A locked editor ends here, as UpdateUI has cleared its Enabled flag.
    if (position < 0 || !m_MenuButtons[position].Enabled) return;
    const int32_t index = m_MenuButtons[position].Index;
    for (const Entry& entry : kEntries) {
        // The crank's row has screen 0 and is passed over, so clicking the crank leaves the menu
        // open.
        if (entry.Index != index || entry.Screen == 0) continue;
        // A sign whose screen the game has not got is ignored like the locked editor's.
        if (!CanOpenScreen(entry.Screen)) return;
        m_NextUIContext = entry.Screen;
        PlayOutro();
        return;
    }
}

void ZBWiiUIContextMain::ShowButtons() {
    for (int i = 0; m_pRootPanel && i < m_pRootPanel->GetChildCount(); i++) {
        FUIElement* child = m_pRootPanel->GetChild(i);
        // Tick comes here on each shown tick without a holder, so buttons that are already visible
        // are not set again.
        if (zbwiiuicontextmain::ButtonOf(child) && !child->IsVisible()) child->SetVisibility(FUIElement::VISIBILITY_VISIBLE);
    }
}

// Needs no counterpart at the release: once m_pCrankUser is null the next shown tick calls
// ShowButtons.
void ZBWiiUIContextMain::SetButtonsHidden() {
    for (int i = 0; m_pRootPanel && i < m_pRootPanel->GetChildCount(); i++) {
        FUIElement* child = m_pRootPanel->GetChild(i);
        if (zbwiiuicontextmain::ButtonOf(child)) child->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    }
}

// ---- frames ---------------------------------------------------------------------------------

void ZBWiiUIContextMain::Tick(float dt) {
    using namespace zbwiiuicontextmain;
    ZBWiiUIContext::Tick(dt);
    ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
    switch (State) {
        case DISPLAY_INTRO: {
            // Time does not run until the scroll is shown and the job is done. A game without the
            // scroll screen keeps the menu in this state.
            if (!scroll || scroll->GetState() != DISPLAY_SHOWN || !IsJobDone()) break;
            m_AnimTime += dt;
            // PreDraw moves the intro clip to m_AnimTime, so the state tested here is the one left
            // by the last draw. Without a clip the intro counts as ended.
            if (m_pIntroAnimation && m_pIntroAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            // Fetched before the interact clip is bound, because GetSkeleton may give another
            // skeleton afterwards and the intro's final pose is still needed below.
            FSkeleton* skeleton = GetSkeleton();
            for (int i = 0; skeleton && i < m_MenuButtons.GetCount(); i++) {
                const int bone = skeleton->FindBone(m_MenuButtons[i].BoneName);
                if (bone >= 0) m_MenuButtons[i].BoneMatrix = skeleton->GetBone(bone)->Transform;
            }
            // Saved apart from the button records: StoreRestMatrices uses this pose for the crank
            // in place of the bone's current one.
            if (skeleton && m_CrankBone >= 0 && m_CrankBone < skeleton->GetBoneCount()) {
                m_CrankRestMatrix = skeleton->GetBone(m_CrankBone)->Transform;
            }
            // The clock now becomes the position in the interact clip, which starts at 0 to agree
            // with a crank angle and phase of 0.
            m_AnimTime = 0.0f;
            SetState(DISPLAY_INTRO_DONE);
            BindMenuInstance(m_pInteractAnimation);
            // The interact clip poses the menu as the intro left it.
            if (FSkeleton* interact = GetSkeleton(); interact && skeleton && interact != skeleton) {
                for (int b = 0; b < interact->GetBoneCount() && b < skeleton->GetBoneCount(); b++) {
                    interact->GetBone(b)->Transform = skeleton->GetBone(b)->Transform;
                }
            }
            break;
        }
        case DISPLAY_INTRO_DONE:
            if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
            SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_SHOWN:
            // The order matters: the clip is moved first, the rest poses are read from the bones
            // next, and StepBones adds the hover effects last. Read after StepBones, a rest pose
            // would already hold an effect, which would then build up from tick to tick.
            TurnCrank(dt);
            StoreRestMatrices();
            if (!m_pCrankUser) ShowButtons();
            break;
        case DISPLAY_OUTRO:
            m_AnimTime += dt;
            // Updated here as well as in PreDraw, so the test on the next line sees the clip's
            // state at the present time.
            if (m_pOutroAnimation) m_pOutroAnimation->Update(m_AnimTime);
            if (m_pOutroAnimation && m_pOutroAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            // Only going back closes the scroll as well; for the other screens it is left as it
            // is.
            if (m_NextUIContext == kBackScreen && scroll && scroll->GetState() == DISPLAY_SHOWN) scroll->PlayOutro();
            SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE: {
            if (m_NextUIContext == kBackScreen) {
                // Without a professor he counts as gone.
                if (ZBWiiProfessorQueue::StaticStateOf(m_pGame ? m_pGame->GetUIContext(kScreenProfessor) : nullptr) != 0) {
                    // Leaves the state unchanged, so the professor is asked again on the next
                    // tick.
                    break;
                }
                if (ZBWiiUIContext* icons = m_pGame ? m_pGame->GetUIContext(kScreenSelectIconMii) : nullptr) {
                    icons->UserMask = 1;
                }
                OpenScreen(kBackScreen, -1);
            } else {
                // The loop runs on after a match, which is harmless only while no two rows share a
                // screen other than 0.
                for (const Entry& entry : kEntries) {
                    if (entry.Screen == 0 || entry.Screen != m_NextUIContext) continue;
                    OpenScreen(entry.Screen, entry.Argument);
                }
                if (m_NextUIContext == kScreenCredits) {
                    // The cast gives null when the context is missing or of another class, and the
                    // flags are then skipped.
                    auto* credits = dynamic_cast<ZBWiiUIContextMessageCredits*>(
                        m_pGame ? m_pGame->GetUIContext(kScreenCredits) : nullptr);
                    if (credits) {
                        credits->m_ShowFlags |= ZBWiiUIContextMessageCredits::SHOW_CANCEL;
                        credits->m_PendingFlags |= ZBWiiUIContextMessageCredits::SHOW_CANCEL;
                    }
                }
            }
            SetState(DISPLAY_HIDDEN);
            break;
        }
        default: break;
    }
    // Tests the state after the switch. The tick that turns to shown therefore steps the bones
    // before StoreRestMatrices has run once, using the poses copied at the end of the intro.
    if (State == DISPLAY_SHOWN || State == DISPLAY_OUTRO) StepBones();
}

void ZBWiiUIContextMain::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    if (State == DISPLAY_INTRO && m_pIntroAnimation) m_pIntroAnimation->Update(m_AnimTime);
    if (State == DISPLAY_OUTRO && m_pOutroAnimation) m_pOutroAnimation->Update(m_AnimTime);
    PoseMenuModel();
}

void ZBWiiUIContextMain::Render(FScene* scene) {
    DrawMenuModel();
    ZBWiiUIContext::Render(scene);
}

// ---- the editor's lock and the tool tips -------------------------------------------------------

void ZBWiiUIContextMain::UpdateUI() {
    using namespace zbwiiuicontextmain;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    // Without an active profile the editor counts as locked.
    bool locked = profile == nullptr;
    if (profile) {
        // The list of locks is read with the profile locked. One matching entry is enough,
        // whatever its place in the list.
        profile->LockProfile();
        for (const ZBWiiProfile::LockGeneral& lock : profile->GetData().LockedFeatures) locked |= lock.Feature == kEditorLock;
        profile->UnlockProfile();
    }
    if (m_EditorIconPart >= 0 && m_pModelInstance) {
        if (FModelInstance::Part* part = m_pModelInstance->GetPart(0, m_EditorIconPart)) {
            part->SetShader(locked ? m_pEditorLockedIconShader : m_pEditorIconShader);
        }
    }
    const int editor = FindMenuButton(INDEX_EDITOR);
    // The lock is kept in two places: the record's flag stops ButtonClick and the hover effect,
    // while the panel's button is disabled separately below.
    if (editor >= 0) m_MenuButtons[editor].Enabled = locked ? 0 : 1;
    m_EditorLocked = locked ? 1 : 0;
    if (FUIElement* button = m_pRootPanel ? m_pRootPanel->FindChild(FName("EditorButton")) : nullptr) {
        button->Enable(locked ? 0 : 1);
    }
}

void ZBWiiUIContextMain::MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextmain;
    // While the crank is held the records keep the states EventSelect gave them; a pointer passing
    // over a sign must not start its growth.
    if (m_pCrankUser || State != DISPLAY_SHOWN) return;
    ZBWiiUIContext::MenuButtonMouseEnter(sender, arguments);
    FUser* user = ScreenUser(arguments);
    FButton* button = user ? ButtonOf(GetHoverElement(user)) : nullptr;
    // The crank is the one sign without a tip.
    if (button && IndexOf(button) != INDEX_CRANK) ShowMenuButtonTip(user, true);
}

void ZBWiiUIContextMain::MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextmain;
    // Unlike entering, leaving is not bound to the shown state, so a tip can still be taken away
    // during the outro.
    if (m_pCrankUser) return;
    ZBWiiUIContext::MenuButtonMouseLeave(sender, arguments);
    ShowMenuButtonTip(ScreenUser(arguments), false);
}

// ---- the crank ------------------------------------------------------------------------------

FUser* ZBWiiUIContextMain::ScreenUser(const FUIElement::EventArgs* arguments) {
    return ZBWiiUIContext::ScreenUser(arguments ? arguments->User : nullptr);
}

FUser* ZBWiiUIContextMain::ScreenUser(const FInputMap::EventArgs* arguments) {
    return ZBWiiUIContext::ScreenUser(arguments ? arguments->User : nullptr);
}

void ZBWiiUIContextMain::SetCursorType(FUser* user, uint32_t type) {
    FObject* data = user ? user->GetUserData() : nullptr;
    if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
    ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor();
    if (!cursor) return;
    FUserManager* users = FtGetUserManager();
    // EventSelect calls this with the same lock already held, so the lock must allow its owner to
    // take it again.
    FLocked locked(users);
    cursor->SetMotionCursorType(type);
}

// Finds the crank by its bone's name, not by its index. The pointer goes into m_MenuButtons and is
// good only until that array changes; callers compare it with their records, and null matches
// none.
ZBWiiUIContext::MenuButton* ZBWiiUIContextMain::CrankRecord() {
    FSkeleton* skeleton = GetSkeleton();
    if (!skeleton || m_CrankBone < 0 || m_CrankBone >= skeleton->GetBoneCount()) return nullptr;
    const FName bone = skeleton->GetBone(m_CrankBone)->GetName();
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        if (m_MenuButtons[i].BoneName == bone) return &m_MenuButtons[i];
    }
    return nullptr;
}

// Gives the angle from 0 up to 2π, with zero a quarter turn on from the x axis. A pointer straight
// towards larger y has atan2 π/2 and gives 0; one straight towards larger x has 0, becomes -π/2
// and wraps to 3π/2.
float ZBWiiUIContextMain::StaticCrankAngle(float x, float y, float centreX, float centreY) {
    using namespace zbwiiuicontextmain;
    float a = std::atan2(y - centreY, x - centreX);
    if (a < 0.0f) a += kTwoPi;
    a -= kHalfPi;
    if (a < 0.0f) a += kTwoPi;
    return a;
}

void ZBWiiUIContextMain::EventSelect(FObject* sender, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextmain;
    ZBWiiUIContext::EventSelect(sender, arguments);
    if (State != DISPLAY_SHOWN) return;
    FUser* user = ScreenUser(arguments);
    FButton* button = user ? ButtonOf(GetFocusElement(user)) : nullptr;
    // The first to grab the crank keeps it; a second user's press changes nothing until the
    // release.
    if (!button || IndexOf(button) != INDEX_CRANK || m_pCrankUser) return;
    const FRect rect = button->GetRect();
    m_CrankCenterX = (rect.l + rect.r) * 0.5f;
    m_CrankCenterY = (rect.t + rect.b) * 0.5f;
    m_pCrankUser = user;
    // The crank starts where the pointer grabs it: the first turn counts
    // from there, not from where the last holder let go.
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
    if (input) {
        // TurnCrank reads the same pointer, user index plus 4. Both must agree, or the first turn
        // would be measured between two different positions.
        const FVector2 at = input->GetMousePosition(user->GetUserIndex() + 4);
        if (std::isfinite(at.x) && std::isfinite(at.y)) {
            m_CrankAngle = StaticCrankAngle(at.x, at.y, m_CrankCenterX, m_CrankCenterY);
        }
    }
    // The handler exists only while the crank is held: EventRelease, UserStateChanged and Exit
    // each take it out again.
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->AddEventHandler(FName("GrabStop"), this, static_cast<HANDLER>(&ZBWiiUIContextMain::OnRelease));
    }
    MenuButton* crank = CrankRecord();
    // Starts the crank's growth (1) and lets the other signs shrink back (4); StepBones carries
    // both on.
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) m_MenuButtons[i].State = &m_MenuButtons[i] == crank ? 1 : 4;
    if (FUserManager* users = FtGetUserManager()) {
        FLocked locked(users);
        SetCursorType(user, kCursorGrab);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* other = users->GetUser(i);
            if (other && other != user && other->GetUserIndex() >= 0) SetCursorType(other, kCursorPointer);
        }
        if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
            // Tips go off for all users, the holder included, since the signs they belong to are
            // about to be hidden.
            for (int i = 0; i < users->GetUserCount(); i++) {
                if (FUser* any = users->GetUser(i)) tips->Enable(any->GetUserIndex(), 0);
            }
        }
    }
    SetButtonsHidden();
}

void ZBWiiUIContextMain::OnRelease(FObject* sender, void* arguments) {
    EventRelease(sender, static_cast<FInputMap::EventArgs*>(arguments));
}

void ZBWiiUIContextMain::EventRelease(FObject*, FInputMap::EventArgs* arguments) {
    FUser* user = arguments ? arguments->User : nullptr;
    // Letting go counts only from the holder, told by user index; the other players' releases
    // arrive here too.
    if (!m_pCrankUser || !user || user->GetUserIndex() != m_pCrankUser->GetUserIndex()) return;
    ReleaseCrank();
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveEventHandler(FName("GrabStop"), this, static_cast<HANDLER>(&ZBWiiUIContextMain::OnRelease));
    }
}

// The cursor is changed while the holder is still known. Angle and phase stay, so the menu keeps
// the position it was turned to. The "GrabStop" handler is left for the caller to remove.
void ZBWiiUIContextMain::ReleaseCrank() {
    SetCursorType(m_pCrankUser, kCursorPointer);
    if (MenuButton* crank = CrankRecord()) crank->State = 4;
    m_pCrankUser = nullptr;
}

void ZBWiiUIContextMain::UserStateChanged(FObject* sender, void* arguments) {
    ZBWiiUIContext::UserStateChanged(sender, arguments);
    const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
    // Acts only when a user newly enters state 1 while the crank is held; a repeated report of
    // that state is ignored.
    if (!change || change->NewState != 1 || change->OldState == 1 || !m_pCrankUser) return;
    // An event without a user object still names its channel, which is then compared with the
    // holder's index.
    const int32_t index = change->User ? change->User->GetUserIndex() : int32_t(change->Channel);
    if (index != m_pCrankUser->GetUserIndex()) return;
    ReleaseCrank();
    if (FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr) {
        events->RemoveEventHandler(FName("GrabStop"), this, static_cast<HANDLER>(&ZBWiiUIContextMain::OnRelease));
    }
}

void ZBWiiUIContextMain::TurnCrank(float dt) {
    using namespace zbwiiuicontextmain;
    if (m_pCrankUser) {
        FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
        FInputDevice* input = viewport ? viewport->GetInputDevice() : nullptr;
        const FVector2 at = input ? input->GetMousePosition(m_pCrankUser->GetUserIndex() + 4) : FVector2(0.0f, 0.0f);
        // A pointer that is nowhere turns nothing.
        if (input && std::isfinite(at.x) && std::isfinite(at.y)) {
            const float a = StaticCrankAngle(at.x, at.y, m_CrankCenterX, m_CrankCenterY);
            float d = m_CrankAngle - a;
            // The angle rose past 2π and began again at 0. From 6.2 to 0.1 the plain difference is
            // 6.1; less 2π it is about -0.18, the real step.
            if (m_CrankAngle >= a && a < kHalfPi && m_CrankAngle > kThreeHalfPi) {
                // Leaving the second half drops the target from about 1 to about 0. Taking 1 off
                // the clock too lets it ease on over the short way rather than run back through
                // the whole clip. The test has to come before the phase changes.
                if (m_CrankPhase == 0.5f) m_AnimTime -= 1.0f;
                d -= kTwoPi;
                m_CrankPhase = m_CrankPhase == 0.0f ? 0.5f : 0.0f;
            } else if (m_CrankAngle < a && m_CrankAngle < kHalfPi && a > kThreeHalfPi) {
                if (m_CrankPhase == 0.0f) m_AnimTime += 1.0f;
                d += kTwoPi;
                m_CrankPhase = m_CrankPhase == 0.0f ? 0.5f : 0.0f;
            }
            // A change of direction starts the count anew, and the reversing step itself is not
            // counted. Rocking the crank to and fro never adds up to a turn.
            if (m_CrankTurn * d < 0.0f) {
                m_CrankTurn = 0.0f;
            } else {
                m_CrankTurn += d;
            }
            if (std::fabs(d) > kCrankSoundStep) {
                // The delay runs down only on ticks with enough movement, so a crank at rest does
                // not use it up.
                m_CrankSoundDelay -= dt;
                if (m_CrankSoundDelay <= 0.0f) {
                    m_CrankSoundDelay = kCrankSoundInterval;
                    PlayCrankSound();
                }
            }
            // Full turns count in both directions.
            if (std::fabs(m_CrankTurn) >= kTwoPi) {
                if (ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr) {
                    profile->LockProfile();
                    // Reading and writing the count stay under one lock, so no other change can
                    // fall between them. The award is checked afterwards, against the new value.
                    profile->SetVariousProgressValue(kCrankTurnsValue,
                                                     profile->GetVariousProgressValue(kCrankTurnsValue) + 1);
                    profile->UnlockProfile();
                }
                if (ZBWiiAwards* awards = m_pGame ? m_pGame->GetAwards() : nullptr) {
                    awards->CheckCondition(kCrankAwardCondition);
                }
                // The excess goes into the next turn with its sign: 6.4 leaves about 0.12, -6.4
                // about -0.12.
                m_CrankTurn = std::fmod(m_CrankTurn, kTwoPi);
            }
            // Not reached for a pointer that is nowhere, so the next step is measured from the
            // last known angle.
            m_CrankAngle = a;
        }
    }
    const float target = m_CrankPhase + 0.5f * m_CrankAngle / kTwoPi;
    // Runs without a holder too, so the clip still settles after the release. The share is taken
    // per tick and does not depend on dt: a gap of 1 becomes 0.8, then 0.64.
    m_AnimTime = m_AnimTime + kCrankEase * (target - m_AnimTime);
    if (m_pInteractAnimation) m_pInteractAnimation->Update(m_AnimTime);
}

void ZBWiiUIContextMain::PlayCrankSound() {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FSoundDevice* sound = viewport ? viewport->GetSoundDevice() : nullptr;
    if (!sound || !m_pCrankUser) return;
    if (m_CrankVoice >= 0 && !sound->IsPlaying(m_CrankVoice)) m_CrankVoice = -1;
    // The last crank sound on the holder's remote still plays.
    if (m_CrankVoice >= 0) return;
    // The sample is played twice, with -1 and with the holder's index. Only the second voice is
    // remembered, so that one alone holds back the next sound; if it fails to start, the next call
    // plays both again.
    const int television = sound->PlaySound(m_pCrankSample, m_CrankSoundFlags, FSoundDevice::CHANNEL_ANY, -1);
    if (television >= 0) sound->SetVolume(television, m_CrankVolume);
    m_CrankVoice = sound->PlaySound(m_pCrankSample, m_CrankSoundFlags, FSoundDevice::CHANNEL_ANY,
                                    m_pCrankUser->GetUserIndex());
    if (m_CrankVoice >= 0) sound->SetVolume(m_CrankVoice, m_CrankVolume);
}

void ZBWiiUIContextMain::StoreRestMatrices() {
    FSkeleton* skeleton = GetSkeleton();
    if (!skeleton) return;
    const MenuButton* crank = CrankRecord();
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        MenuButton& record = m_MenuButtons[i];
        if (&record == crank) {
            // The crank's bone may stand turned by the interact clip, so its rest pose is the one
            // saved when the intro ended.
            record.BoneMatrix = m_CrankRestMatrix;
            continue;
        }
        const int bone = skeleton->FindBone(record.BoneName);
        // A record whose bone is missing keeps the matrix it had.
        if (bone >= 0) record.BoneMatrix = skeleton->GetBone(bone)->Transform;
    }
}

void ZBWiiUIContextMain::StepBones() {
    using namespace zbwiiuicontextmain;
    FSkeleton* skeleton = GetSkeleton();
    if (!skeleton) return;
    const uint64_t now = FApplication::StaticGetRunTime();
    const MenuButton* crank = CrankRecord();
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        MenuButton& record = m_MenuButtons[i];
        // The unsigned difference is made signed first. An entry time later than now then gives a
        // small negative number instead of a huge one, and the limits below deal with that.
        const float e1 = float(int64_t(now - record.LastEntryTime));
        const float e2 = float(int64_t(now - record.FirstEntryTime));
        const int bone = skeleton->FindBone(record.BoneName);
        if (State == DISPLAY_OUTRO && bone >= 0) {
            // In the outro the signs follow the clip in x and y only; rotation, scale and depth
            // stay as they were last stored.
            const FMatrix4 current = skeleton->GetBone(bone)->Transform;
            record.BoneMatrix.m[0][3] = current.m[0][3];
            record.BoneMatrix.m[1][3] = current.m[1][3];
        }
        // A locked editor gets no effect, and its bone stays as the clip posed it.
        if (!record.Enabled) continue;
        // Growing (1) goes through 2 to 3 at full size and stays there; shrinking (4) goes through
        // 5 back to 0.
        switch (record.State) {
            case 1:
                record.AnimationValue += e1 * kHoverGrowth;
                if (record.AnimationValue > 1.0f) record.AnimationValue = 1.0f;
                if (record.AnimationValue < 0.0f) record.AnimationValue = 0.0f;
                if (record.AnimationValue >= 1.0f) record.State = 2;
                break;
            case 2: record.State = 3; break;
            case 4:
                record.AnimationValue -= kHoverShrink * e1 * kHoverGrowth;
                if (record.AnimationValue > 1.0f) record.AnimationValue = 1.0f;
                if (record.AnimationValue < 0.0f) record.AnimationValue = 0.0f;
                if (record.AnimationValue <= 0.0f) record.State = 5;
                break;
            case 5:
                record.State = 0;
                record.FirstEntryTime = 0;
                break;
            default: break;
        }
        // With e2 at 1,000,000 t is 8, which fmod brings to about 1.72. fmod keeps the sign, so a
        // negative rest is lifted by a full turn.
        float t = e2 * kHoverGrowth * kBounceSpeed;
        if (t < -kTwoPi || t > kTwoPi) t = std::fmod(t, kTwoPi);
        if (t < 0.0f) t += kTwoPi;
        const float s = std::fabs(std::sin(t));
        FMatrix4& effect = record.Matrices[1];
        // The signs bounce along negative z by up to AnimationValue, while the crank pulses in x
        // and y: full value and a sine of 1 give a scale of 1.25. At value 0 both effects are the
        // identity.
        if (&record != crank) {
            FtMatrixTranslation(&effect, 0.0f, 0.0f, -record.AnimationValue * s);
        } else {
            const float grow = 1.0f + kPulse * record.AnimationValue * s;
            FtMatrixScaling(&effect, grow, grow, 1.0f);
        }
        if (bone < 0) continue;
        FMatrix4 posed;
        // Built from the stored rest pose and not from the bone's own matrix, so an effect
        // replaces the last tick's instead of adding to it.
        FtMatrixMultiply(&posed, &effect, &record.BoneMatrix);
        skeleton->GetBone(bone)->Transform = posed;
    }
}
