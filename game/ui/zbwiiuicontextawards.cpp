/*
 * Runs the awards display from loading to closing. Init queues the resources, EventJobDone checks
 * and wires them, and SetJobDone(1) at its end lets PreDraw, Render and the back button work.
 * InitParameter then sorts the won awards into places shown at once and a queue of new ones. Tick
 * moves State and m_AnimTime on, PreDraw turns that time into the display's pose and the awards'
 * matrices, and Render draws with them. The intro, the outro and a flight share the one clock
 * m_AnimTime, so whichever begins sets it back to zero.
 */
#include "game/ui/zbwiiuicontextawards.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/shader.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiawards.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextAwards, ZBWiiUIContext)

namespace zbwiiuicontextawards {
constexpr const char* kStorage = "Awards";
constexpr uint32_t kScreenId = 62;
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenMain = 6;
constexpr uint32_t kScreenPause = 11;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenProfessor = 69;
constexpr int kSlots = ZBWiiUIContextAwards::kSlotCount;

using N = ZBWiiScreenName;
// These index kNames, so both must keep the same order. The row of award n is NAME_BUTTON0 + n:
// award 7 is row 4 + 7 = 11, "Award07Button".
enum NAME { NAME_MODEL, NAME_INTRO, NAME_OUTRO, NAME_PANEL, NAME_BUTTON0 };
// The number is only turned into text, so its leading zero survives in the name, and 08 and 09 are
// not read as octal numbers, which would not compile.
#define ZBWII_AWARD_BUTTON(n) {N::KIND_ELEMENT, "Award" #n "Button", "FButton", "AwardsCanvasPanel"}
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "AwardsModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "AwardsIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "AwardsOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "AwardsCanvasPanel", "FCanvasPanel", nullptr},
    ZBWII_AWARD_BUTTON(00), ZBWII_AWARD_BUTTON(01), ZBWII_AWARD_BUTTON(02), ZBWII_AWARD_BUTTON(03),
    ZBWII_AWARD_BUTTON(04), ZBWII_AWARD_BUTTON(05), ZBWII_AWARD_BUTTON(06), ZBWII_AWARD_BUTTON(07),
    ZBWII_AWARD_BUTTON(08), ZBWII_AWARD_BUTTON(09), ZBWII_AWARD_BUTTON(10), ZBWII_AWARD_BUTTON(11),
    ZBWII_AWARD_BUTTON(12), ZBWII_AWARD_BUTTON(13), ZBWII_AWARD_BUTTON(14), ZBWII_AWARD_BUTTON(15),
    ZBWII_AWARD_BUTTON(16), ZBWII_AWARD_BUTTON(17), ZBWII_AWARD_BUTTON(18), ZBWII_AWARD_BUTTON(19),
    ZBWII_AWARD_BUTTON(20), ZBWII_AWARD_BUTTON(21), ZBWII_AWARD_BUTTON(22), ZBWII_AWARD_BUTTON(23),
};
#undef ZBWII_AWARD_BUTTON
// 4 resources and 24 buttons, 28 rows; the check in EventJobDone counts the tags on from here.
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
const ZBWiiScreenNames kTable = {"ZBWiiUIContextAwards", kStorage, kNames, kCount};

#define ZBWII_AWARD_MODEL(n) {N::KIND_OBJECT, "Award" #n "Model", "FModel", nullptr}
const ZBWiiScreenName kModels[] = {
    ZBWII_AWARD_MODEL(00), ZBWII_AWARD_MODEL(01), ZBWII_AWARD_MODEL(02), ZBWII_AWARD_MODEL(03),
    ZBWII_AWARD_MODEL(04), ZBWII_AWARD_MODEL(05), ZBWII_AWARD_MODEL(06), ZBWII_AWARD_MODEL(07),
    ZBWII_AWARD_MODEL(08), ZBWII_AWARD_MODEL(09), ZBWII_AWARD_MODEL(10), ZBWII_AWARD_MODEL(11),
    ZBWII_AWARD_MODEL(12), ZBWII_AWARD_MODEL(13), ZBWII_AWARD_MODEL(14), ZBWII_AWARD_MODEL(15),
    ZBWII_AWARD_MODEL(16), ZBWII_AWARD_MODEL(17), ZBWII_AWARD_MODEL(18), ZBWII_AWARD_MODEL(19),
    ZBWII_AWARD_MODEL(20), ZBWII_AWARD_MODEL(21), ZBWII_AWARD_MODEL(22), ZBWII_AWARD_MODEL(23),
};
#undef ZBWII_AWARD_MODEL
const ZBWiiScreenNames kModelTable = {"ZBWiiUIContextAwards", kStorage, kModels, kSlots};

// The display's tags, one per place.
const char* const kTagFormat = "AwardTag%02d";

// Moves the counted reference out of the slot, which is null afterwards in either case. The caller
// then owns the result; an object of another class is released and gives null, the same as one
// that did not load.
template <typename T>
T* Take(FObject*& slot) {
    FObject* object = slot;
    slot = nullptr;
    if (object && object->IsKindOf(T::StaticGetClass())) return static_cast<T*>(object);
    if (object) object->Release();
    return nullptr;
}

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

ZBWiiProfessorQueue* ProfessorOf(ZBWiiGame* game) {
    return game ? ZBWiiProfessorQueue::StaticOf(game->GetUIContext(kScreenProfessor)) : nullptr;
}
}  // namespace zbwiiuicontextawards

const ZBWiiScreenNames& ZBWiiUIContextAwards::StaticGetNames() { return zbwiiuicontextawards::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextAwards::StaticGetModelNames() { return zbwiiuicontextawards::kModelTable; }

ZBWiiUIContextAwards::ZBWiiUIContextAwards(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    // Room to start with, not a limit: up to 24 awards can wait, and the vector grows when a ninth
    // is queued.
    m_PendingAwards.reserve(8);
}

// The loaded model and panel are still set here only if the loader filled them and EventJobDone
// has not taken them since.
ZBWiiUIContextAwards::~ZBWiiUIContextAwards() {
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pLoadedModel);
    FtSafeRelease(m_pLoadedPanel);
}

ZBWiiAwards* ZBWiiUIContextAwards::Awards() const { return m_pGame ? m_pGame->GetAwards() : nullptr; }

// Without an awards object the count is 0. InitParameter, Render and MouseEnter rely on that: they
// use the awards pointer untested once an index is below this count. With 30 awards the result is
// 24, with 20 it is 20.
int ZBWiiUIContextAwards::GetAwardSlotCount() const {
    const ZBWiiAwards* awards = Awards();
    return awards ? std::min(kSlotCount, awards->GetAwardCount()) : 0;
}

// Looks the button up by name on each call, and gives null until the panel has been built in.
FButton* ZBWiiUIContextAwards::GetAwardButton(int index) const {
    if (!m_pRootPanel || index < 0 || index >= kSlotCount) return nullptr;
    return FtCast<FButton>(m_pRootPanel->FindChild(FName(zbwiiuicontextawards::kNames[zbwiiuicontextawards::NAME_BUTTON0 + index].Name)));
}

FSkeleton* ZBWiiUIContextAwards::GetSkeleton() const {
    auto* instance = FtCast<FSkeletalModelInstance>(m_pModelInstance);
    return instance ? instance->GetSkeleton() : nullptr;
}

FMatrix4 ZBWiiUIContextAwards::GetFlyStartTransform() const {
    FMatrix4 start;
    FtMatrixTranslation(&start, m_FlyStart[0], m_FlyStart[1], m_FlyStart[2]);
    return start;
}

// Reads the skeleton the instance is bound to at the moment, so the result follows whichever clip
// BindInstance chose last.
FMatrix4 ZBWiiUIContextAwards::RootBoneTransform() const {
    FSkeleton* skeleton = GetSkeleton();
    return skeleton && skeleton->GetBoneCount() > 0 ? skeleton->GetBoneTransform(0) : FMatrix4::IDENTITY;
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextAwards::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextawards;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) {
        // Without a job the callback is run by hand with empty slots, so the missing resources
        // take the same failing path through EndLoading as a load that found nothing.
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    job->SetOuter(this);
    job->LoadResource(kStorage, kNames[NAME_MODEL].Name, &m_pLoadedModel);
    job->LoadResource(kStorage, kNames[NAME_INTRO].Name, reinterpret_cast<FObject**>(&m_pIntroAnimation));
    job->LoadResource(kStorage, kNames[NAME_OUTRO].Name, reinterpret_cast<FObject**>(&m_pOutroAnimation));
    // The name depends on the layout and can differ from the row in kNames, which is why the check
    // later tests m_pRootPanel and not the name.
    job->LoadResource(kStorage, GetLayoutPanelName("Awards"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextAwards::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// Builds in two steps: first the ownership of what was loaded is settled and the whole list of
// names checked, then the parts are joined. Nothing after the check runs with a resource, button
// or tag missing, so the later code uses them without null tests.
void ZBWiiUIContextAwards::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextawards;
    FSkeletalModel* model = Take<FSkeletalModel>(m_pLoadedModel);
    // Take needs an FObject pointer, so the typed fields pass through locals. It clears just the
    // local, hence the panel's field is cleared by hand; the clips' fields are overwritten with
    // the checked result.
    FObject* loadedPanel = m_pLoadedPanel;
    m_pLoadedPanel = nullptr;
    FCanvasPanel* panel = Take<FCanvasPanel>(loadedPanel);
    FObject* intro = m_pIntroAnimation;
    m_pIntroAnimation = Take<FSkeletalAnimation>(intro);
    FObject* outro = m_pOutroAnimation;
    m_pOutroAnimation = Take<FSkeletalAnimation>(outro);

    // Must come before EndLoading, whose check looks for the buttons under m_pRootPanel. The
    // reference from the loader is dropped once the panel is handed over.
    if (panel) {
        ShowCanvasPanel(panel);
        panel->Release();
    }
    FSkeleton* modelSkeleton = model ? model->GetSkeleton() : nullptr;
    // The table's names, then the display's tags.
    std::vector<std::string> tags(kSlots);
    for (int n = 0; n < kSlots; n++) {
        char tag[32];
        std::snprintf(tag, sizeof tag, kTagFormat, n);
        tags[size_t(n)] = tag;
    }
    // 28 + 24 = 52 entries. The last 24 point into the strings of tags, which has its full size
    // from the start and must stay unchanged while names is in use.
    const char* names[kCount + kSlots];
    for (int i = 0; i < kCount; i++) names[i] = kNames[i].Name;
    for (int n = 0; n < kSlots; n++) names[kCount + n] = tags[size_t(n)].c_str();
    // Entries 0 to 3 are the resources, 4 to 27 the buttons and 28 to 51 the tags. Entry 11 asks
    // for button 11 - 4 = 7, entry 30 for "AwardTag02".
    const bool built = EndLoading(kStorage, names, kCount + kSlots, [&](int i) -> bool {
        switch (i) {
            case NAME_MODEL: return model != nullptr;
            case NAME_INTRO: return m_pIntroAnimation != nullptr;
            case NAME_OUTRO: return m_pOutroAnimation != nullptr;
            case NAME_PANEL: return m_pRootPanel != nullptr;
            default:
                if (i < kCount) return GetAwardButton(i - NAME_BUTTON0) != nullptr;
                return model && model->FindTag(FName(names[i])) >= 0;
        }
    });
    if (!built) {
        // The model is held by a local alone at this point, so it has to be released here; the
        // clips stay in their fields until Exit or the destructor.
        if (model) model->Release();
        return;
    }

    // The panel itself takes neither focus nor pointer hits, which leaves both to the buttons on
    // it.
    m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
    m_pRootPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    if (m_pGame) m_pRootPanel->RenderTransform = m_pGame->GetRenderTransform();
    for (int n = 0; n < kSlots; n++) {
        FButton* button = GetAwardButton(n);
        button->AddEventHandler(FUIElement::EventIDMouseEnter, this, static_cast<HANDLER>(&ZBWiiUIContextAwards::MouseEnter));
        button->AddEventHandler(FUIElement::EventIDMouseLeave, this, static_cast<HANDLER>(&ZBWiiUIContextAwards::MouseLeave));
        // MouseEnter reads this number back to find the award that belongs to the button.
        ZBWiiUIElementData::StaticAttach(button, n);
    }

    SetMenuModel(model);
    // model and, further down, instance are used after their local references are released, so
    // this code depends on SetMenuModel and SetModelInstance holding references of their own.
    model->Release();
    FSkeletalModelInstance* instance = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance();
    if (instance) {
        instance->Init(model);
        SetModelInstance(instance);
        instance->Release();
    }
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    // Both clips drive the instance's own skeleton, so changing from intro to outro keeps working
    // on the same bones.
    m_pIntroAnimation->SetSkeleton(skeleton);
    m_pIntroAnimation->Reset();
    m_pIntroAnimation->ClipFlags = 1;
    m_pOutroAnimation->SetSkeleton(skeleton);
    if (modelSkeleton) FtSizeSkinPalettes(instance, uint32_t(modelSkeleton->GetBoneCount()));
    for (int n = 0; n < kSlots; n++) {
        Slot& slot = m_Slots[n];
        slot.TagIndex = model->FindTag(FName(tags[size_t(n)].c_str()));
        // Read once, as the model stores it. The matrix does not follow the animation; PreDraw
        // multiplies it by bone 0 to get the award's present place.
        slot.TagTransform = modelSkeleton ? modelSkeleton->GetBoneTagTransform(slot.TagIndex) : FMatrix4::IDENTITY;
    }
    // Done before SetJobDone, because PreDraw and Render use the instance as soon as the job
    // counts as done.
    BindInstance(m_pIntroAnimation);
    SetJobDone(1);
}

void ZBWiiUIContextAwards::Exit() {
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pLoadedModel);
    FtSafeRelease(m_pLoadedPanel);
    ZBWiiUIContext::Exit();
}

// If the instance, the clip or the clip's skeleton is missing, the instance keeps the skeleton it
// had.
void ZBWiiUIContextAwards::BindInstance(FSkeletalAnimation* clip) {
    auto* instance = FtCast<FSkeletalModelInstance>(m_pModelInstance);
    if (instance && clip && clip->GetSkeleton()) instance->SetSkeleton(clip->GetSkeleton());
}

// ---- showing and closing ----------------------------------------------------------------

void ZBWiiUIContextAwards::InitParameter(int parameter) {
    // Kept for EventBack, which returns to this screen if it is 6 or 11.
    m_CallerUIContext = parameter;
    ZBWiiAwards* awards = Awards();
    const int count = GetAwardSlotCount();
    for (int i = 0; i < count; i++) {
        Slot& slot = m_Slots[i];
        // Cleared first, so a reopened screen starts from the award flags. A new award stays at 0
        // until Tick starts its flight. For example, if award 3 is new, 4 won earlier and 5 not
        // won, then 3 is queued, 4 gets Shown = 1, and 5 stays undrawn with its button disabled.
        slot.Shown = 0;
        FButton* button = GetAwardButton(i);
        const ZBWiiAwards::Award* award = awards->GetAward(i);
        if (award && award->IsAchieved()) {
            if (award->IsBrandNew()) {
                const FMatrix4 start = GetFlyStartTransform();
                // Keeps the award away from its place until PreDraw writes the first matrix of its
                // flight.
                FtMatrixMultiply(&slot.DrawTransform, &start, &slot.TagTransform);
                // Left waiting from an earlier showing, it keeps its place in the queue.
                if (std::find(m_PendingAwards.begin(), m_PendingAwards.end(), i) == m_PendingAwards.end()) {
                    m_PendingAwards.push_back(i);
                }
            } else {
                slot.Shown = 1;
            }
            // New awards get their button at once, so the tool tip works before the model has
            // landed.
            if (button) button->Enable(1);
        } else if (button) {
            button->Enable(0);
        }
    }
}

void ZBWiiUIContextAwards::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pIntroAnimation) {
        m_pIntroAnimation->Reset();
        m_pIntroAnimation->ClipFlags = 1;
    }
    m_AnimTime = 0.0f;
    BindInstance(m_pIntroAnimation);
    SetState(DISPLAY_INTRO);
    if (ZBWiiProfessorQueue* professor = zbwiiuicontextawards::ProfessorOf(m_pGame)) {
        // Opening appends 7 and then 11; PlayOutro counts on this order when it names the run 7,
        // 11, 8.
        professor->AppendRequest(kProfessorEnter);
        professor->AppendRequest(kProfessorPresent);
    }
}

void ZBWiiUIContextAwards::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    if (m_pOutroAnimation) {
        m_pOutroAnimation->Reset();
        m_pOutroAnimation->ClipFlags = 1;
    }
    m_AnimTime = 0.0f;
    BindInstance(m_pOutroAnimation);
    if (ZBWiiProfessorQueue* professor = zbwiiuicontextawards::ProfessorOf(m_pGame)) {
        professor->AppendRequest(kProfessorLeave);
        const int32_t run[3] = {kProfessorEnter, kProfessorPresent, kProfessorLeave};
        // Comes after the leave request is appended, so that a queue still holding the two opening
        // requests contains the complete run by now.
        professor->CheckQuequeSequence(run, 3);
    }
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextAwards::ShowHints() {
    // The back hint shown, the A hint hidden.
    if (ZBWiiToolTips* tips = zbwiiuicontextawards::ToolTipsOf(m_pGame)) tips->SetButtonHintMask(ZBWiiToolTips::HINT_B);
}

// One state is handled per call, so a change made here takes effect on the next Tick. The path is
// intro, shown, outro, outro done, hidden; the step from shown to outro is made by PlayOutro, not
// here.
void ZBWiiUIContextAwards::Tick(float dt) {
    using namespace zbwiiuicontextawards;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            ZBWiiUIContext* wall = m_pGame ? m_pGame->GetUIContext(kScreenWall) : nullptr;
            // The intro waits for the build and for screen 2, which must exist and be either shown
            // or out of the window. m_AnimTime stands still meanwhile, so the clip starts from its
            // beginning and skips nothing.
            if (!wall || !IsJobDone() || (wall->GetState() != DISPLAY_SHOWN && wall->IsInWindow())) break;
            m_AnimTime += dt;
            // The clip gets its time in PreDraw, so its end is noticed on a later Tick. A missing
            // clip counts as finished.
            if (m_pIntroAnimation && m_pIntroAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            ShowHints();
            SetState(DISPLAY_SHOWN);
            break;
        }
        case DISPLAY_SHOWN: {
            // The clamp makes the flight end exactly at its duration: 0.49 + 0.02 gives 0.5, not
            // 0.51, so the blend in PreDraw does not go past 1.
            if (m_FlyingAward >= 0) m_AnimTime = std::clamp(m_AnimTime + dt, 0.0f, m_FlyDuration);
            // One flight at a time: the next award has to wait until PreDraw sets m_FlyingAward
            // back to -1.
            if (m_PendingAwards.empty() || m_FlyingAward != -1) break;
            m_FlyingAward = m_PendingAwards.front();
            m_PendingAwards.erase(m_PendingAwards.begin());
            m_AnimTime = 0.0f;
            if (ZBWiiAwards::Award* award = Awards() ? Awards()->GetAward(m_FlyingAward) : nullptr) {
                // Cleared at the start of the flight. If the screen is closed before the award
                // lands, the next InitParameter finds it won but no longer new and puts it
                // straight in its place.
                award->Flags &= ~uint32_t(ZBWiiAwards::Award::FLAG_BRAND_NEW);
            }
            if (m_FlyingAward < kSlots) m_Slots[m_FlyingAward].Shown = 1;
            break;
        }
        case DISPLAY_OUTRO:
            m_AnimTime += dt;
            if (m_pOutroAnimation && m_pOutroAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE: {
            // Takes the focus from this screen's elements for the users present before another
            // screen opens.
            if (FUserManager* users = FtGetUserManager()) {
                for (int i = 0; i < users->GetUserCount(); i++) {
                    if (FUser* user = users->GetUser(i)) SetFocusElement(user, nullptr);
                }
            }
            // EventBack has set this during the shown state, well before the outro ends. With any
            // other number the screen just hides.
            if (m_NextUIContext == int32_t(kScreenMain) || m_NextUIContext == int32_t(kScreenPause)) {
                OpenScreen(uint32_t(m_NextUIContext), 0);
            }
            SetState(DISPLAY_HIDDEN);
            break;
        }
        default: break;
    }
}

// The order matters: the clip poses the skeleton, the model's parts follow it, and only then is
// bone 0 read. Read earlier, it would leave the awards a frame behind the display.
void ZBWiiUIContextAwards::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    if (State == DISPLAY_INTRO && m_pIntroAnimation) m_pIntroAnimation->Update(m_AnimTime);
    if (State == DISPLAY_OUTRO && m_pOutroAnimation) m_pOutroAnimation->Update(m_AnimTime);
    auto* instance = FtCast<FSkeletalModelInstance>(m_pModelInstance);
    if (instance && m_pMenuModel) FtPoseSkeletalParts(m_pMenuModel, instance);
    const FMatrix4 root = RootBoneTransform();
    if (State == DISPLAY_INTRO || State == DISPLAY_OUTRO) {
        // The won awards ride along with the display.
        for (Slot& slot : m_Slots) {
            // Tag first, then bone. Once the screen is shown these matrices are no longer
            // recomputed and keep their last intro value. An award still flying when back is
            // pressed has Shown set too, so it takes its place at once.
            if (slot.Shown) FtMatrixMultiply(&slot.DrawTransform, &slot.TagTransform, &root);
        }
    }
    if (State == DISPLAY_SHOWN && m_FlyingAward >= 0 && m_FlyingAward < kSlotCount) {
        Slot& slot = m_Slots[m_FlyingAward];
        const FMatrix4 start = GetFlyStartTransform();
        FMatrix4 place;
        FtMatrixMultiply(&place, &slot.TagTransform, &root);
        // The weight runs from 0 at the start point to 1 at the tag's place; 0.25 seconds into the
        // flight it is 0.25 / 0.5 = 0.5.
        slot.DrawTransform.BlendParameter(start, place, m_AnimTime / m_FlyDuration, 1);
        // Tested after the blend, so the award gets its final matrix before the flight is closed
        // and Tick may start the next.
        if (m_AnimTime >= m_FlyDuration) {
            m_FlyingAward = -1;
            m_AnimTime = 0.0f;
        }
    }
}

void ZBWiiUIContextAwards::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    if (device && camera && IsJobDone() && m_pMenuModel && m_pModelInstance) {
        // A scene of its own with the UI camera, gone before the base class draws into the
        // caller's scene. This puts the display beneath the panel. If a part is missing, the
        // display is left out but the base class still draws.
        FScene display(device, camera);
        const FShader::Light light = m_pGame->GetUILight();
        m_pGame->DrawModelInstance(&display, m_pMenuModel, m_pModelInstance, FMatrix4::IDENTITY, light);
        ZBWiiAwards* awards = Awards();
        const int count = GetAwardSlotCount();
        for (int i = 0; i < count; i++) {
            const ZBWiiAwards::Award* award = awards->GetAward(i);
            FModel* model = award ? FtCast<FModel>(award->Model) : nullptr;
            // A missing model, or one of another class, drops that award alone; the rest are still
            // drawn.
            if (!m_Slots[i].Shown || !model) continue;
            m_pGame->DrawModel(&display, model, m_Slots[i].DrawTransform, light, nullptr, 0, nullptr, 0);
        }
    }
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextAwards::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextAwards::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

// ---- input ------------------------------------------------------------------------------

void ZBWiiUIContextAwards::EventSelect(FObject*, FInputMap::EventArgs*) {}

void ZBWiiUIContextAwards::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextawards;
    // PlayOutro changes the state, so a second press during the outro is ignored and neither
    // restarts the clip nor repeats the sound.
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    PlayOutro();
    if (m_CallerUIContext == int32_t(kScreenMain) || m_CallerUIContext == int32_t(kScreenPause)) {
        m_NextUIContext = m_CallerUIContext;
    }
    if (m_pGame) m_pGame->PlayBackSample(arguments ? arguments->User : nullptr);
}

void ZBWiiUIContextAwards::MouseEnter(FObject*, void* arguments) {
    using namespace zbwiiuicontextawards;
    const auto* mouse = static_cast<const FUIElement::MouseEventArgs*>(arguments);
    FUser* pointer = mouse ? mouse->User : nullptr;
    if (!pointer) return;
    // Goes on only for a user this screen has in Users; the pointer's index is the key.
    auto found = Users.Find(pointer->GetUserIndex());
    FUser* user = found.IsValid() ? found->Value : nullptr;
    if (!user) return;
    // The button comes from what this user hovers over, not from the sender, so with several
    // pointers each gets the tip for its own target.
    FButton* button = FtCast<FButton>(GetHoverElement(user));
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    if (!data) return;
    // A button whose index names no award of the awards object shows nothing.
    const int32_t index = data->GetUIElementIndex();
    ZBWiiAwards* awards = Awards();
    if (index < 0 || index >= GetAwardSlotCount() || !awards->GetAward(index)) return;
    ZBWiiToolTips* tips = ToolTipsOf(m_pGame);
    if (!tips) return;
    const ZBWiiAwards::Award* award = awards->GetAward(index);
    // The text is set before the tip is enabled, so it does not appear with the previous award's
    // words.
    tips->SetToolTipText(award->Name, award->Task, user->GetUserIndex());
    tips->Enable(user->GetUserIndex(), 1);
}

void ZBWiiUIContextAwards::MouseLeave(FObject*, void* arguments) {
    const auto* mouse = static_cast<const FUIElement::MouseEventArgs*>(arguments);
    FUser* user = mouse ? mouse->User : nullptr;
    if (!user) return;
    // Switches off the tip of the leaving pointer's user alone; tips of other players stay up.
    if (ZBWiiToolTips* tips = zbwiiuicontextawards::ToolTipsOf(m_pGame)) tips->Enable(user->GetUserIndex(), 0);
}
