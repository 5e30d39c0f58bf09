/*
 * Runs the in-game menu from loading to the hand-over to the next screen. A background job fills
 * raw slots, EventJobDone turns them into a panel, a model and buttons, and Tick then moves State
 * from intro to shown, outro and outro done. Clicks, the back key and the answers to the save
 * question only write m_PendingTarget and start the outro; OutroDone acts on that value once the
 * animation has ended. Leaving the editor with a modified level first asks whether to save, and a
 * yes writes the level, builder progress and a thumbnail to the profile.
 */
#include "game/ui/zbwiiuicontextmenuingame.h"

#include <cmath>

#include "engine/app/application.h"
#include "engine/app/level.h"
#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/graphics/texture.h"
#include "engine/render/graphicsdevicewii.h"
#include "engine/render/texturefilter.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiieditormode.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimultiplayermode.h"
#include "game/app/zbwiisingleplayermode.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiawards.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/vuroravuvedezi.h"
#include "game/parts/zbwiicable.h"
#include "game/parts/zbwiipart.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/sc/sc.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMenuIngame, ZBWiiUIContext)

namespace zbwiiuicontextmenuingame {
constexpr const char* kStorage = "UIIngameMenu";
constexpr const char* kTextStorage = "Intro";
constexpr uint32_t kScreenId = 11;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenMessage = 54;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
// The play states a resume sets.
constexpr uint32_t kPlayBuilding = 2;
constexpr uint32_t kPlayResume = 5;
// Entities that count for the save: not destroyed.
constexpr uint32_t kEntityDestroyed = 0x20000;
// The level flags' player mask.
constexpr uint32_t kPlayerMask = 0xF;
constexpr float kTwoPi = 6.2831855f;
// The bounce: amplitude per second since the pointer entered, the share of
// it a fall takes, the dip's speed (radians a second).
constexpr float kMicros = 0.000001f;
constexpr float kFallShare = 0.05f;
constexpr float kBounceSpeed = 8.0f;

// These values index the first four rows of kNames, so both lists must keep the same order. The
// rows after them are buttons and fall into the default case of the check in EventJobDone.
enum NAME { NAME_MODEL, NAME_INTRO, NAME_OUTRO, NAME_PANEL };

using N = ZBWiiScreenName;
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "IngameMenuModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "IngameMenuIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "IngameMenuOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "IngameMenuCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "EncyclopediaButton", "FButton", "IngameMenuCanvasPanel"},
    {N::KIND_ELEMENT, "AwardButton", "FButton", "IngameMenuCanvasPanel"},
    {N::KIND_ELEMENT, "OptionsButton", "FButton", "IngameMenuCanvasPanel"},
    {N::KIND_ELEMENT, "ExitButton", "FButton", "IngameMenuCanvasPanel"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMenuIngame", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
// The save question, from the built-in storage.
const ZBWiiScreenName kTexts[] = {{N::KIND_TEXT, "UISaveText", "FText", nullptr}};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextMenuIngame", kTextStorage, kTexts, 1};

// Moves the slot's reference to the caller, who must release it. The slot is cleared first, so a
// member can be assigned the result of its own Take. An object of the wrong class is released here
// and the caller gets null, just as for an empty slot.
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

// No game, no current mode and a mode of another class all give null, so callers can chain these
// tests to find out which mode is running.
template <typename T>
T* ModeAs(ZBWiiGame* game) {
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    return mode && mode->IsKindOf(T::StaticGetClass()) ? static_cast<T*>(mode) : nullptr;
}

ZBWiiRenderer* RendererOf(ZBWiiGame* game) {
    FRenderer* renderer = game ? game->GetRenderer() : nullptr;
    return renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) ? static_cast<ZBWiiRenderer*>(renderer)
                                                                            : nullptr;
}

const wchar_t* StringOf(const FText* text) { return text ? static_cast<const wchar_t*>(*text) : L""; }
}  // namespace zbwiiuicontextmenuingame

// A click looks up the Index here, and OutroDone looks up the Screen. The 0 of Exit means that it
// has no screen of its own: ButtonClick handles it before searching the table, and the loops over
// the screens skip it.
const ZBWiiUIContextMenuIngame::Entry ZBWiiUIContextMenuIngame::kEntries[4] = {
    {"Encyclopedia", INDEX_ENCYCLOPEDIA, 53, 0},
    {"Award", INDEX_AWARD, 62, 11},
    {"Options", INDEX_OPTIONS, 20, 11},
    {"Exit", INDEX_EXIT, 0, 0},
};

const ZBWiiScreenNames& ZBWiiUIContextMenuIngame::StaticGetNames() { return zbwiiuicontextmenuingame::kTable; }

const ZBWiiScreenNames& ZBWiiUIContextMenuIngame::StaticGetTextNames() { return zbwiiuicontextmenuingame::kTextTable; }

ZBWiiUIContextMenuIngame::ZBWiiUIContextMenuIngame(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

// Exit releases the same five members; this covers a menu that is destroyed while it still holds
// them.
ZBWiiUIContextMenuIngame::~ZBWiiUIContextMenuIngame() {
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pSaveText);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pLoadedModel);
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextMenuIngame::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmenuingame;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a job the slots stay as they are and no callback is registered, yet Init still
    // returns 1.
    if (!job) return 1;
    job->SetOuter(this);
    job->LoadResource(kStorage, kNames[NAME_MODEL].Name, &m_pLoadedModel);
    // The cast lets the loader write a plain object pointer into a typed slot, so the slot's type
    // proves nothing until Take has checked the class in EventJobDone.
    job->LoadResource(kStorage, kNames[NAME_INTRO].Name, reinterpret_cast<FObject**>(&m_pIntroAnimation));
    job->LoadResource(kStorage, kNames[NAME_OUTRO].Name, reinterpret_cast<FObject**>(&m_pOutroAnimation));
    job->LoadResource(kStorage, GetLayoutPanelName("IngameMenu"), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    job->LoadText(FName(kTextStorage), FName(kTexts[0].Name), reinterpret_cast<FObject**>(&m_pSaveText));
    // Registered before the job is handed to the loader, so the callback is in place whenever the
    // job finishes.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// Takes over what the job loaded, then builds the panel, the model and the buttons. EndLoading
// comes last because its check reads the panel and model members that this work is meant to fill.
void ZBWiiUIContextMenuIngame::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmenuingame;
    FCanvasPanel* panel = Take<FCanvasPanel>(m_pLoadedPanel);
    FSkeletalModel* model = Take<FSkeletalModel>(m_pLoadedModel);
    m_pIntroAnimation = Take<FSkeletalAnimation>(m_pIntroAnimation);
    m_pOutroAnimation = Take<FSkeletalAnimation>(m_pOutroAnimation);
    // A missing question asks with an empty text.
    m_pSaveText = Take<FText>(m_pSaveText);
    if (!m_pSaveText) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMenuIngame: \"%hs\" lacks \"%hs\"; the save question is empty\n",
               kTextStorage, kTexts[0].Name);
    }

    ShowMenuPanel(panel);
    // Take has already emptied m_pLoadedPanel, so this local holds the loaded reference and has to
    // give it back. The same goes for the model below.
    if (panel) panel->Release();
    BuildMenuModel(model, {m_pIntroAnimation, m_pOutroAnimation});
    if (model) model->Release();
    BindMenuInstance(m_pIntroAnimation);
    for (const Entry& entry : kEntries) {
        // All four buttons share one handler, which tells them apart by index. Exit removes them
        // with the same name, index and handler, so a change here must be made there too.
        AddMenuButton(entry.Name, uint32_t(entry.Index), static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::ButtonClick),
                      nullptr);
    }

    const char* required[sizeof(kNames) / sizeof(kNames[0])];
    for (int i = 0; i < kTable.Count; i++) required[i] = kNames[i].Name;
    // The lambda receives a row number of kNames and answers whether that row's object is present
    // and usable.
    EndLoading(kStorage, required, kTable.Count, [&](int i) -> bool {
        switch (i) {
            case NAME_MODEL: return m_pMenuModel != nullptr && m_pModelInstance != nullptr;
            case NAME_INTRO: return m_pIntroAnimation != nullptr;
            case NAME_OUTRO: return m_pOutroAnimation != nullptr;
            case NAME_PANEL: return m_pRootPanel != nullptr;
            default: {
                FUIElement* element = m_pRootPanel ? m_pRootPanel->FindChild(FName(kNames[i].Name)) : nullptr;
                // A button counts only if it has the right class and sits directly in the root
                // panel; one nested deeper is reported as missing.
                return ButtonOf(element) && element->GetParent() == m_pRootPanel;
            }
        }
    });
}

// A non-zero parameter becomes the place Exit leads to, while zero keeps the target from an
// earlier call. The pending target is reset each time, so a choice from the last showing cannot
// leak into this one.
void ZBWiiUIContextMenuIngame::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    if (parameter != 0) m_ExitTarget = parameter;
    m_PendingTarget = 0;
}

// The buttons are unhooked while their records still exist. CloseQuestion goes through m_pGame and
// takes this menu's handlers off the message box, so it runs before the base class shuts down.
void ZBWiiUIContextMenuIngame::Exit() {
    for (const Entry& entry : kEntries) {
        RemoveMenuButton(entry.Name, uint32_t(entry.Index),
                         static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::ButtonClick), nullptr);
    }
    m_MenuButtons.Empty(-1);
    CloseQuestion();
    FtSafeRelease(m_pIntroAnimation);
    FtSafeRelease(m_pOutroAnimation);
    FtSafeRelease(m_pSaveText);
    FtSafeRelease(m_pLoadedPanel);
    FtSafeRelease(m_pLoadedModel);
    m_PendingTarget = 0;
    ZBWiiUIContext::Exit();
}

// ---- showing and closing ----------------------------------------------------------------

void ZBWiiUIContextMenuIngame::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    if (m_pIntroAnimation) {
        m_pIntroAnimation->Reset();
        m_pIntroAnimation->ClipFlags = 1;
        BindMenuInstance(m_pIntroAnimation);
    }
    // Drops any bounce left from the last showing: state 0 with amplitude 0 is a sign at rest.
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        m_MenuButtons[i].State = 0;
        m_MenuButtons[i].AnimationValue = 0.0f;
        m_MenuButtons[i].FirstEntryTime = 0;
    }
    // Intro and outro share this clock, and Tick passes the accumulated time to the animation, so
    // each of them must start it at zero.
    m_AnimTime = 0.0f;
    SetState(DISPLAY_INTRO);
}

// Callers set m_PendingTarget before this call, since Tick and OutroDone read it later. If the
// outro animation is missing, Tick treats it as already finished.
void ZBWiiUIContextMenuIngame::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    if (m_pOutroAnimation) {
        m_pOutroAnimation->Reset();
        m_pOutroAnimation->ClipFlags = 1;
        BindMenuInstance(m_pOutroAnimation);
    }
    m_AnimTime = 0.0f;
    SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextMenuIngame::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    // Back counts only while the menu is fully shown, so a second press during the outro can
    // neither restart it nor replace the chosen target.
    if (!IsJobDone() || State != DISPLAY_SHOWN) return;
    // Zero stands for returning to play in OutroDone.
    m_PendingTarget = 0;
    if (m_pGame) m_pGame->PlayBackSample(arguments ? arguments->User : nullptr);
    PlayOutro();
}

void ZBWiiUIContextMenuIngame::ButtonClick(FObject*, void* arguments) {
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = ScreenUser(click ? click->User : nullptr);
    // The pressed button is taken from the clicking user's focus, not from the sender. If the
    // focus is not on a button with element data, the click is ignored.
    FButton* button = user ? zbwiiuicontextmenuingame::ButtonOf(GetFocusElement(user)) : nullptr;
    const ZBWiiUIElementData* data = button ? ZBWiiUIElementData::StaticOf(button) : nullptr;
    if (!data) return;
    const int32_t index = data->GetUIElementIndex();
    if (index == INDEX_EXIT) {
        ZBWiiEditorMode* editor = zbwiiuicontextmenuingame::ModeAs<ZBWiiEditorMode>(m_pGame);
        // Only the editor with a modified level asks. The menu stays shown with no target set; the
        // answer handlers set it and start the outro.
        if (editor && editor->GetLevelModified()) {
            AskSave();
            return;
        }
        m_PendingTarget = m_ExitTarget;
        PlayOutro();
        return;
    }
    for (const Entry& entry : kEntries) {
        // For Options the pending target becomes 20, and after the outro OutroDone finds the same
        // row again and calls NextUIContext(11, 20, 11).
        if (entry.Index != index || entry.Screen == 0) continue;
        m_PendingTarget = int32_t(entry.Screen);
        PlayOutro();
        return;
    }
}

// ---- the save question ----------------------------------------------------------------

void ZBWiiUIContextMenuIngame::AskSave() {
    using namespace zbwiiuicontextmenuingame;
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(kScreenMessage) : nullptr;
    auto* box = dynamic_cast<ZBWiiUIContextMessage*>(screen);
    if (!box) {
        // Without a box nobody can answer: the level is left unsaved.
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMenuIngame: the game has no message box; the level is left unsaved\n");
        m_PendingTarget = m_ExitTarget;
        PlayOutro();
        return;
    }
    const uint32_t busy = FUIContext::FLAG_VISIBLE | FUIContext::FLAG_ACTIVE;
    // Both flags together mean the box is already up. Returning here keeps the handlers from being
    // added a second time and leaves the text of the current question alone.
    if ((box->UIContextFlags & busy) == busy) return;
    box->m_Parts.m_ButtonMask = ZBWiiUIContextMessageParts::BUTTON_OK | ZBWiiUIContextMessageParts::BUTTON_CANCEL;
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    box->SetMessageText(StringOf(m_pSaveText));
    // Events are looked up by name, and a negative id means the box does not have that event, so
    // its handler is skipped. CloseQuestion repeats the lookup to remove the same pair.
    const int32_t ok = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancel = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok >= 0) box->AddEventHandler(ok, this, static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::SaveLevelYes));
    if (cancel >= 0) box->AddEventHandler(cancel, this, static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::SaveLevelNo));
    // Clears the A and B hints that Tick set when the menu became shown.
    if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) tips->SetButtonHintMask(0);
    m_pGame->NextUIContext(0, kScreenMessage, 0);
}

// Undoes AskSave. It also runs from Exit, when no question may be open, so a missing box is
// accepted and the box's outro plays only if it is shown. Removing the handlers keeps later uses
// of the same box from calling this menu.
void ZBWiiUIContextMenuIngame::CloseQuestion() {
    using namespace zbwiiuicontextmenuingame;
    ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(kScreenMessage) : nullptr;
    if (!box) return;
    const int32_t ok = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancel = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (ok >= 0) box->RemoveEventHandler(ok, this, static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::SaveLevelYes));
    if (cancel >= 0) {
        box->RemoveEventHandler(cancel, this, static_cast<HANDLER>(&ZBWiiUIContextMenuIngame::SaveLevelNo));
    }
    if (box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

void ZBWiiUIContextMenuIngame::SaveLevelNo(FObject*, void*) {
    // Closing the box first matters to the menu's own outro, which Tick holds back for as long as
    // the box is in the window.
    CloseQuestion();
    m_PendingTarget = m_ExitTarget;
    PlayOutro();
}

void ZBWiiUIContextMenuIngame::SaveLevelYes(FObject*, void*) {
    // Saves before the outro starts, while the renderer can still hold the frozen picture for the
    // thumbnail; OutroDone thaws it later. SaveLevel returns no result, so the menu leaves for the
    // exit target in either case.
    SaveLevel();
    CloseQuestion();
    m_PendingTarget = m_ExitTarget;
    PlayOutro();
}

void ZBWiiUIContextMenuIngame::SaveLevel() {
    using namespace zbwiiuicontextmenuingame;
    ZBWiiEditorMode* editor = ModeAs<ZBWiiEditorMode>(m_pGame);
    VURorAvuveDezi* info = editor ? editor->GetLevelInfo() : nullptr;
    if (!info) return;
    ZBWiiProfile* profile = m_pGame->GetActiveProfile();
    if (!profile) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMenuIngame: no profile is active; the level is not saved\n");
        return;
    }
    FLevel* level = info->GetLevel();
    // The level held by the level info has priority, and the game's current level is the fallback.
    if (!level) level = m_pGame->GetLevel();
    if (!level) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMenuIngame: no level to save\n");
        return;
    }
    // The players' mask of the first level info from the parts that count.
    uint32_t players = 0;
    int parts = 0;
    VURorAvuveDezi* first = nullptr;
    for (int i = 0; i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity || entity->GetEntityFlags() == 0 || (entity->GetEntityFlags() & kEntityDestroyed)) continue;
        // Remembers the first level info among the level's entities. This one receives the player
        // mask below; it is found independently of the editor's info.
        if (!first && entity->IsKindOf(VURorAvuveDezi::StaticGetClass())) first = static_cast<VURorAvuveDezi*>(entity);
        if (!entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        // Collects the low four bits over all parts. Parts with 0x1 and 0x4 give 0x5, and level
        // flags of 0x32 then become 0x35, since only the lowest four bits are replaced.
        players |= static_cast<ZBWiiPart*>(entity)->GetPartInteractiveFlags() & kPlayerMask;
        // Cables add their player bits above but do not count towards the builder threshold.
        if (!entity->IsKindOf(ZBWiiCable::StaticGetClass())) parts++;
    }
    if (first) first->SetLevelFlags((first->GetLevelFlags() & ~kPlayerMask) | players);

    const int slot = info->GetLevelSlot();
    if (slot < 0) {
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextMenuIngame: the level has no profile slot; it is not saved\n");
        return;
    }
    ZBWiiLevelSlotInfo* names = m_pGame->GetCurrentLevelSlotInfo();
    const wchar_t* name = StringOf(names ? names->GetLevelName() : nullptr);
    const wchar_t* description = StringOf(names ? names->GetLevelDesc() : nullptr);
    // A failed save stops here, so neither progress, awards nor thumbnail record a level that was
    // not written.
    if (!m_pGame->SavePlayerLevel(level, slot, name, description)) return;

    // Bit n of the builder value: slot n holds a level of ten or more parts.
    if (parts >= kBuilderParts) {
        // The lock spans both the read and the write of the value. For slot 3 the shift gives 8,
        // so a value of 5 becomes 13. The slot must stay below 32 for the shift to be defined, and
        // saving a smaller level later does not clear the bit.
        profile->LockProfile();
        profile->SetVariousProgressValue(kBuilderProgressValue,
                                         profile->GetVariousProgressValue(kBuilderProgressValue) | int32_t(1u << slot));
        profile->UnlockProfile();
        // Checked after the new bit is stored and the profile unlocked.
        if (ZBWiiAwards* awards = m_pGame->GetAwards()) {
            awards->CheckCondition(kAwardAllSlots);
            awards->CheckCondition(kAwardOneSlot);
        }
    }
    // The result is ignored on purpose of order only: without a new picture the slot keeps its old
    // thumbnail, and the profile is still saved. That save comes last so that it follows both the
    // progress and the thumbnail.
    StoreThumbnail(profile, slot);
    profile->Save(nullptr, nullptr);
}

// ---- the thumbnail ----------------------------------------------------------------------

uint32_t ZBWiiUIContextMenuIngame::StaticCaptureWidth(uint32_t width, uint32_t height, bool wide) {
    // Narrows the capture on wide screens to the share that 640 units take of a 16:9 picture of
    // this height. For 640 x 456 the wide picture is 810, the share 505, and rounding up to a
    // multiple of four gives 508. For 640 x 480 it is 853 and then 480.
    if (!wide) return width;
    const uint32_t widePicture = uint32_t(float(height) * 16.0f / 9.0f);
    // A height of zero would make the next line divide by zero.
    if (widePicture == 0) return width;
    const uint32_t part = uint32_t(float(width) * 640.0f / float(widePicture));
    const uint32_t rounded = (part + 3u) & ~3u;
    // A low picture can ask for more than there is: 640 x 240 gives 964, which is cut back to 640.
    return rounded < width ? rounded : width;
}

// Copies the source into a capture texture, scales that to a square and compresses it. The output
// vector is changed only on success; a failure leaves it as it was and returns false.
bool ZBWiiUIContextMenuIngame::StaticMakeThumbnail(FGraphicsDeviceWii* device, FTexture* source, bool wide,
                                                   std::vector<uint8_t>* out) {
    if (!device || !source || !out || source->GetWidth() == 0 || source->GetHeight() == 0) return false;
    const uint32_t width = StaticCaptureWidth(source->GetWidth(), source->GetHeight(), wide);
    const uint32_t height = source->GetHeight();
    FTexture* capture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    FTexture* thumbnail = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    // The chain stops at the first failure, and its order matters: each texture must be
    // initialised before it is copied into or its pixels are requested.
    bool made = capture && thumbnail &&
                capture->Init(source->GetType(), FTexture::FORMAT_A8R8G8B8, width, height, 0, 1, 0) &&
                device->CopyEFB(source, capture) &&
                thumbnail->Init(source->GetType(), FTexture::FORMAT_A8R8G8B8, kThumbnailSide, kThumbnailSide, 0, 1, 0) &&
                FTextureFilter::StaticConvert(thumbnail->GetPixels(0, 0), 0, FTexture::FORMAT_A8R8G8B8, kThumbnailSide,
                                              kThumbnailSide, capture->GetPixels(0, 0), 0, FTexture::FORMAT_A8R8G8B8,
                                              width, height, FTextureFilter::FILTER_BSPLINE);
    if (made) {
        // Compression waits until after scaling, because the filter is given A8R8G8B8 pixels on
        // both sides.
        thumbnail->SetFormat(FTexture::FORMAT_DXT1);
        // The size is checked because the copy below reads exactly kThumbnailBytes from the
        // texture.
        made = thumbnail->GetFormat() == FTexture::FORMAT_DXT1 && thumbnail->GetBlockSize() == kThumbnailBytes;
    }
    if (made) {
        const uint8_t* pixels = thumbnail->GetPixelData();
        out->assign(pixels, pixels + kThumbnailBytes);
    } else {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextMenuIngame: the thumbnail of a %u x %u picture could not be made\n",
               source->GetWidth(), source->GetHeight());
    }
    // Both paths end here. The bytes have already been copied to the caller's vector, so the
    // textures are no longer needed.
    FtSafeRelease(capture);
    FtSafeRelease(thumbnail);
    return made;
}

bool ZBWiiUIContextMenuIngame::StoreThumbnail(ZBWiiProfile* profile, int slot) {
    using namespace zbwiiuicontextmenuingame;
    ZBWiiRenderer* renderer = RendererOf(m_pGame);
    ZBWiiRendererQuery::Picture* picture = renderer ? renderer->GetScreenPicture() : nullptr;
    FTexture* source = picture ? picture->GetTexture() : nullptr;
    FViewport* viewport = m_pGame->GetMainViewport();
    auto* device = dynamic_cast<FGraphicsDeviceWii*>(viewport ? viewport->GetGraphicsDevice() : nullptr);
    // The picture holds the level only once the frame the menu froze was drawn into it.
    const bool captured = source && device && (renderer->GetFlags() & ZBWiiRenderer::FrozenBits) &&
                          !(renderer->GetFlags() & ZBWiiRenderer::CaptureFrame);
    std::vector<uint8_t> bytes;
    // The captured test goes first and guarantees that device and source are not null. An aspect
    // ratio setting of 1 means 16:9 and selects the narrowed capture.
    if (!captured || !StaticMakeThumbnail(device, source, SCGetAspectRatio() == 1, &bytes)) {
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextMenuIngame: no captured picture; slot %d keeps its old thumbnail\n", slot);
        return false;
    }
    profile->SetThumbnail(slot, bytes.data(), uint32_t(bytes.size()));
    return true;
}

// ---- frames ---------------------------------------------------------------------------------

void ZBWiiUIContextMenuIngame::Tick(float dt) {
    using namespace zbwiiuicontextmenuingame;
    ZBWiiUIContext::Tick(dt);
    ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
    switch (State) {
        case DISPLAY_INTRO: {
            // A scroll the game has not got counts as closed: the menu waits.
            if (!scroll || scroll->GetState() != DISPLAY_SHOWN || !IsJobDone()) break;
            // The clock runs only once the scroll is shown and loading is done, so the intro
            // starts from its beginning however long the wait was.
            m_AnimTime += dt;
            if (m_pIntroAnimation) m_pIntroAnimation->Update(m_AnimTime);
            // A missing animation counts as finished; otherwise the menu waits until the clip is
            // dead.
            if (m_pIntroAnimation && m_pIntroAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            FSkeleton* skeleton = GetMenuSkeleton();
            // Saves each sign's bone transform as the intro leaves it. StepBones applies the
            // bounce to this saved pose on every frame, so the offsets do not add up.
            for (int i = 0; skeleton && i < m_MenuButtons.GetCount(); i++) {
                const int bone = skeleton->FindBone(m_MenuButtons[i].BoneName);
                if (bone >= 0) m_MenuButtons[i].BoneMatrix = skeleton->GetBone(bone)->Transform;
            }
            if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
                tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
            }
            SetState(DISPLAY_SHOWN);
            break;
        }
        case DISPLAY_OUTRO: {
            // The outro holds while the save question stands.
            ZBWiiUIContext* box = m_pGame ? m_pGame->GetUIContext(kScreenMessage) : nullptr;
            if (box && box->IsInWindow()) break;
            m_AnimTime += dt;
            if (m_pOutroAnimation) m_pOutroAnimation->Update(m_AnimTime);
            if (m_pOutroAnimation && m_pOutroAnimation->ClipState != FAnimation::CLIPSTATE_DEAD) break;
            // The scroll closes for these targets only. The screens in kEntries, 53, 62 and 20,
            // are not among them, so the scroll stays open behind those.
            const bool closesScroll = m_PendingTarget == 0 || m_PendingTarget == 7 || m_PendingTarget == 12 ||
                                      m_PendingTarget == 13 || m_PendingTarget == 17;
            if (closesScroll && scroll && scroll->GetState() == DISPLAY_SHOWN) scroll->PlayOutro();
            SetState(DISPLAY_OUTRO_DONE);
            break;
        }
        // Called on each tick while this state lasts, because OutroDone may return early to wait
        // for the scroll. The hand-over therefore happens a tick after the outro ends at the
        // earliest.
        case DISPLAY_OUTRO_DONE: OutroDone(); break;
        default: break;
    }
    // Tested after the switch, so the tick that enters the shown state already steps the signs
    // from the poses just saved.
    if (State == DISPLAY_SHOWN || State == DISPLAY_OUTRO) StepBones();
}

void ZBWiiUIContextMenuIngame::OutroDone() {
    using namespace zbwiiuicontextmenuingame;
    if (!m_pGame || State != DISPLAY_OUTRO_DONE) return;
    for (const Entry& entry : kEntries) {
        if (entry.Screen == 0 || int32_t(entry.Screen) != m_PendingTarget) continue;
        // Going to one of the menu's own screens neither resumes play nor thaws the renderer,
        // unlike the two ways out below.
        m_pGame->NextUIContext(kScreenId, entry.Screen, entry.Argument);
        SetState(DISPLAY_HIDDEN);
        return;
    }
    if (m_PendingTarget == 0) {
        m_pGame->NextUIContext(kScreenId, 0, 0);
        ResumePlay();
        ThawRenderer();
        SetState(DISPLAY_HIDDEN);
        return;
    }
    // May run on several ticks while the scroll closes. Repeats do nothing, as the first call
    // clears the flag that ThawRenderer tests.
    ThawRenderer();
    // A scroll the game has not got counts as closed.
    ZBWiiUIContext* scroll = m_pGame->GetUIContext(kScreenScroll);
    // State is left unchanged here, so the next tick tries again until the scroll is hidden.
    if (scroll && scroll->GetState() != DISPLAY_HIDDEN) return;
    if (auto* curtain = dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame->GetUIContext(kScreenCurtain))) {
        curtain->SetLoadLevelInfo(nullptr);
    }
    m_pGame->NextUIContext(kScreenId, kScreenCurtain, m_PendingTarget);
    ZBWiiUIContext* professor = m_pGame->GetUIContext(kScreenProfessor);
    // Raised after the curtain has been requested, to bring this screen to the top of the window.
    if (professor && m_pGame->GetWindow()) m_pGame->GetWindow()->ToTop(professor);
    SetState(DISPLAY_HIDDEN);
}

// Picks the play state by mode: multiplayer gets 5 and the editor 2. Single player gets 5 only if
// it has a mode controller and the level is paused, otherwise 2. Any other mode is left alone.
void ZBWiiUIContextMenuIngame::ResumePlay() {
    using namespace zbwiiuicontextmenuingame;
    if (auto* multi = ModeAs<ZBWiiMultiPlayerMode>(m_pGame)) {
        multi->SetPlayMode(kPlayResume);
    } else if (auto* single = ModeAs<ZBWiiSinglePlayerMode>(m_pGame)) {
        FLevel* level = m_pGame->GetLevel();
        const bool paused = single->GetModeController() && level && level->IsPaused();
        single->SetPlayMode(paused ? kPlayResume : kPlayBuilding);
    } else if (auto* editor = ModeAs<ZBWiiEditorMode>(m_pGame)) {
        editor->SetPlayMode(kPlayBuilding);
    }
}

// Swaps the dimmed flag for the restoring one. Without the dimmed flag nothing changes, which
// makes repeated calls harmless.
void ZBWiiUIContextMenuIngame::ThawRenderer() {
    ZBWiiRenderer* renderer = zbwiiuicontextmenuingame::RendererOf(m_pGame);
    if (!renderer || !(renderer->GetFlags() & ZBWiiRenderer::FrozenDimmed)) return;
    renderer->ClearFlags(ZBWiiRenderer::FrozenDimmed);
    renderer->RaiseFlags(ZBWiiRenderer::FrozenRestoring);
}

void ZBWiiUIContextMenuIngame::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    // Evaluates the running animation again at the current time before the model is posed; only
    // Tick advances the clock.
    if (State == DISPLAY_INTRO && m_pIntroAnimation) m_pIntroAnimation->Update(m_AnimTime);
    if (State == DISPLAY_OUTRO && m_pOutroAnimation) m_pOutroAnimation->Update(m_AnimTime);
    PoseMenuModel();
}

void ZBWiiUIContextMenuIngame::Render(FScene* scene) {
    // The model is drawn before the base class renders, so what the base class draws comes on top
    // of it.
    DrawMenuModel();
    ZBWiiUIContext::Render(scene);
}

// ---- the signs' hover ---------------------------------------------------------------------

void ZBWiiUIContextMenuIngame::MenuButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::MenuButtonMouseEnter(sender, arguments);
    if (State == DISPLAY_SHOWN) ShowMenuButtonTip(ScreenUser(arguments ? arguments->User : nullptr), true);
}

void ZBWiiUIContextMenuIngame::MenuButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::MenuButtonMouseLeave(sender, arguments);
    // Showing a tip needs the shown state, but hiding does not, so a tip can still be removed once
    // the outro has begun.
    ShowMenuButtonTip(ScreenUser(arguments ? arguments->User : nullptr), false);
}

// Steps each sign's bounce. State 1 rises, 2 is passed for one frame at full height, 3 holds, 4
// falls, 5 is passed for one frame and 0 is rest. This method makes the steps 1 to 2 to 3 and 4 to
// 5 to 0; it does not start a rise or a fall itself.
void ZBWiiUIContextMenuIngame::StepBones() {
    using namespace zbwiiuicontextmenuingame;
    FSkeleton* skeleton = GetMenuSkeleton();
    const uint64_t now = FApplication::StaticGetRunTime();
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        MenuButton& record = m_MenuButtons[i];
        // Run time is in microseconds and unsigned. The signed cast turns an entry time later than
        // now into a small negative number instead of a huge one.
        const float sinceEnter = float(int64_t(now - record.LastEntryTime)) * kMicros;
        const float sinceStart = float(int64_t(now - record.FirstEntryTime)) * kMicros;
        float& amplitude = record.AnimationValue;
        if (record.State == 1) {
            // Adds the whole time since entry on each frame, not the frame's length, so the rise
            // speeds up. At 60 frames a second the sums are 1/60, 3/60, 6/60 and so on, and the
            // limit of 1 is reached on the eleventh frame.
            amplitude = std::fmin(1.0f, std::fmax(0.0f, amplitude + sinceEnter));
            if (amplitude >= 1.0f) record.State = 2;
        } else if (record.State == 2) {
            record.State = 3;
        } else if (record.State == 4) {
            // Falls by the same scheme at a twentieth of the rate: two seconds after
            // LastEntryTime, one frame takes off 0.1.
            amplitude = std::fmin(1.0f, std::fmax(0.0f, amplitude - kFallShare * sinceEnter));
            if (amplitude <= 0.0f) record.State = 5;
        } else if (record.State == 5) {
            record.State = 0;
            record.FirstEntryTime = 0;
        }
        float phase = kBounceSpeed * sinceStart;
        // Brings the phase into one turn. One second after the start it is 8, which wraps to about
        // 1.717; at full amplitude the sign is then displaced by about -0.989.
        if (phase < -kTwoPi || phase > kTwoPi) phase = std::fmod(phase, kTwoPi);
        if (phase < 0.0f) phase += kTwoPi;
        // A sign without its bone in the model has no bounce.
        const int bone = skeleton ? skeleton->FindBone(record.BoneName) : -1;
        // Skipped only after the state was stepped, so a sign without a bone still runs through
        // its states.
        if (bone < 0) continue;
        // The absolute value folds both half waves to the negative side, so the sign dips and
        // returns about every 0.39 seconds and does not rise above its saved pose.
        FtMatrixTranslation(&record.Matrices[1], 0.0f, 0.0f, -amplitude * std::fabs(std::sin(phase)));
        FMatrix4 posed;
        FtMatrixMultiply(&posed, &record.Matrices[1], &record.BoneMatrix);
        skeleton->GetBone(bone)->Transform = posed;
    }
}
