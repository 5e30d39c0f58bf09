/*
 * Shows the help box that accompanies the demonstration of a part and takes the player back when
 * it is cancelled. Two independent jobs feed it: Init loads the layout and sprites, and Tick
 * requests the text once the help level is loaded. Either may finish first, so both completion
 * handlers join the text to the text block. PlayIntro and PlayOutro steer the professor and the
 * play mode, while Tick advances the display state and, once the outro is over, calls Close until
 * the play mode allows the return.
 */
#include "game/ui/zbwiiuicontextparthelp.h"

#include <cstdio>
#include <cstring>

#include "engine/app/entity.h"
#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/render/zbwiirenderer.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/textblock.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiplaymode.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/tutorials/zbwiimodecontroller.h"
#include "game/ui/zbwiifirsttutorial.h"
#include "game/ui/zbwiiprofessorqueue.h"
#include "game/ui/zbwiiuicontextmessagesmall.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextPartHelp, ZBWiiUIContext)

namespace zbwiiuicontextparthelp {
constexpr const char* kStorage = "UI";
constexpr const char* kLayout = "TestMode";
constexpr const char* kPrefix = "ZBWii";
constexpr size_t kPrefixLength = 5;
constexpr uint32_t kScreenPartHelp = 60;
constexpr uint32_t kScreenProfessor = 69;
constexpr int kSmallFont = 0;
// The text: left, top, broken into lines at words.
constexpr uint32_t kTextFormat = 0x288;
constexpr const char* kBoxCell = "TestBox0";
constexpr const char* kCancelPanelCell = "DialogButton0";
constexpr const char* kCancelButtonCell = "DialogButton2";

// Indexes the first rows of kNames. The cell rows have no enumerator, since the drawing code uses
// their name constants directly.
enum NAME {
    NAME_PANEL,
    NAME_BOX,
    NAME_TEXT,
    NAME_CANCEL_PANEL,
    NAME_CANCEL,
    NAME_SET,
};

using N = ZBWiiScreenName;
// The sprite set must stay the last row before the cells: kRequired is NAME_SET + 1, here 6, and
// takes exactly the rows ahead of them.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "TestModeCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "TestBoxCanvasPanel", "FCanvasPanel", "TestModeCanvasPanel"},
    {N::KIND_ELEMENT, "TestBoxTextBlock", "FTextBlock", "TestBoxCanvasPanel"},
    {N::KIND_ELEMENT, "TestBoxCancelCanvasPanel", "FCanvasPanel", "TestBoxCanvasPanel"},
    {N::KIND_ELEMENT, "TestBoxCancelButton", "FButton", "TestBoxCancelCanvasPanel"},
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, kBoxCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, kCancelPanelCell, nullptr, "UISpriteSet"},
    {N::KIND_CELL, kCancelButtonCell, nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextPartHelp", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
// The loading needs the names up to the sprite set; the cells draw what they find.
constexpr int kRequired = NAME_SET + 1;

using zbwiiballoon::Find;

// The cell as the background brush of a panel or a button.
void SetBrush(FSpriteSet* set, FUIElement* element, const char* cell) {
    if (!set || !element) return;
    FSpriteBrush* brush =
        new (element, FName::NONE, FName::NONE, 0) FSpriteBrush(set, FName(cell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
    if (!brush) return;
    // The background setter is called through the concrete class, so the element's kind picks the
    // cast. An element of neither kind gets no brush, and the Release below then frees the unused
    // one.
    if (element->IsKindOf(FCanvasPanel::StaticGetClass())) {
        static_cast<FCanvasPanel*>(element)->SetBackgroundBrush(brush);
    } else if (element->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(element)->SetBackgroundBrush(brush);
    }
    brush->Release();
}

// Accepting null matters because InitParameter can run before the layout has arrived, when there
// is no cancel button yet.
void Show(FUIElement* element, bool shown) {
    if (element) element->SetVisibility(shown ? FUIElement::VISIBILITY_VISIBLE : FUIElement::VISIBILITY_HIDDEN);
}

ZBWiiProfessorQueue* ProfessorOf(ZBWiiGame* game) {
    return game ? ZBWiiProfessorQueue::StaticOf(game->GetUIContext(kScreenProfessor)) : nullptr;
}

// Null while another mode is current. PlayOutro then leaves the play state alone, and Close does
// nothing.
ZBWiiPlayMode* PlayModeOf(ZBWiiGame* game) {
    ZBWiiMode* mode = game ? game->GetCurrentMode() : nullptr;
    return mode && mode->IsKindOf(ZBWiiPlayMode::StaticGetClass()) ? static_cast<ZBWiiPlayMode*>(mode) : nullptr;
}

ZBWiiRenderer* RendererOf(ZBWiiGame* game) {
    FRenderer* renderer = game ? game->GetRenderer() : nullptr;
    return renderer && renderer->IsKindOf(ZBWiiRenderer::StaticGetClass()) ? static_cast<ZBWiiRenderer*>(renderer)
                                                                            : nullptr;
}
}  // namespace zbwiiuicontextparthelp

int32_t ZBWiiUIContextPartHelp::EventIDCancelButtonPressed = -1;

const ZBWiiScreenNames& ZBWiiUIContextPartHelp::StaticGetNames() { return zbwiiuicontextparthelp::kTable; }

// Swaps the class prefix for "UI" and appends "HelpText": "ZBWiiFan" becomes "UIFanHelpText". The
// prefix is skipped by its length of 5, not compared.
bool ZBWiiUIContextPartHelp::StaticHelpTextName(const char* className, char* out, size_t room) {
    using namespace zbwiiuicontextparthelp;
    if (!out || room == 0) return false;
    // Emptied before the class name is tested, so a caller that gets false still holds a
    // terminated string.
    out[0] = '\0';
    // A name of exactly five characters is refused too, because nothing would remain to tell one
    // part's text from another's.
    if (!className || std::strlen(className) <= kPrefixLength) return false;
    // snprintf cuts a longer name at room - 1 characters.
    std::snprintf(out, room, "UI%sHelpText", className + kPrefixLength);
    return true;
}

ZBWiiUIContextPartHelp::ZBWiiUIContextPartHelp(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    m_CancelHandlers.SetGrow(8);
    RegisterEventOnce(EventIDCancelButtonPressed, StaticGetClass(), "CancelButtonPressed", m_CancelHandlers,
                      ROUTING_BUBBLE);
}

ZBWiiUIContextPartHelp::~ZBWiiUIContextPartHelp() {
    FtSafeRelease(m_pHelpText);
    FtSafeRelease(m_pTextBlock);
    FtSafeRelease(m_pCancelPanel);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
    m_CancelHandlers.Empty(0);
}

int ZBWiiUIContextPartHelp::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextparthelp;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return 1;
    job->SetOuter(this);
    // The loader writes into this slot, so an older reference has to go first; overwriting it
    // would leak the object. The same holds for the sprite set below.
    FtSafeRelease(m_pLoadedPanel);
    job->LoadResource(kStorage, GetLayoutPanelName(kLayout), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    FtSafeRelease(m_pSpriteSet);
    job->LoadResource(kStorage, "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextPartHelp::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextPartHelp::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextparthelp;
    // Must come first: the searches below start at m_pRootPanel. If the panel is missing, the
    // nulls run down the chain from box to text and cancel button, and the check at the end
    // reports them.
    zbwiiballoon::AdoptRoot(this, m_pLoadedPanel);
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);

    FCanvasPanel* box = Find<FCanvasPanel>(m_pRootPanel, kNames[NAME_BOX].Name);
    SetBrush(m_pSpriteSet, box, kBoxCell);
    FTextBlock* text = Find<FTextBlock>(box, kNames[NAME_TEXT].Name);
    if (text) {
        text->TextFormat = kTextFormat;
        text->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        if (m_pGame) FtReplaceCounted(text->Font, static_cast<FFont*>(m_pGame->GetFont(kSmallFont)));
        // The text block's fields are assigned directly, so this flag is what tells it to lay the
        // text out again.
        text->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
        // A text that arrived before the layout.
        FtReplaceCounted(text->Text, m_pHelpText);
    }
    // Also runs when nothing was found, so that references from an earlier layout do not linger.
    FtReplaceCounted(m_pTextBlock, text);
    FtReplaceCounted(m_pCancelPanel, Find<FCanvasPanel>(box, kNames[NAME_CANCEL_PANEL].Name));
    SetBrush(m_pSpriteSet, m_pCancelPanel, kCancelPanelCell);
    FButton* cancel = Find<FButton>(m_pCancelPanel, kNames[NAME_CANCEL].Name);
    if (cancel) {
        SetBrush(m_pSpriteSet, cancel, kCancelButtonCell);
        ZBWiiUIElementData::StaticAttach(cancel, kCancelIndex);
        BindButtonEvents(cancel);
        cancel->AddEventHandler(FButtonBase::EventIDClick, this,
                                static_cast<HANDLER>(&ZBWiiUIContextPartHelp::ButtonClick));
    }
    const char* required[kRequired];
    for (int i = 0; i < kRequired; i++) required[i] = kNames[i].Name;
    // The wide layout has a different root name. Only the name handed to EndLoading changes; the
    // callback tests pointers and works for both layouts.
    if (IsWideLayout()) required[NAME_PANEL] = "TestMode169CanvasPanel";
    // The result is not used here, because Tick asks IsBuilt afterwards and closes the box if
    // something was missing.
    EndLoading(kStorage, required, kRequired, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BOX: return box != nullptr;
            case NAME_TEXT: return m_pTextBlock != nullptr;
            case NAME_CANCEL_PANEL: return m_pCancelPanel != nullptr;
            case NAME_CANCEL: return cancel != nullptr;
            default: return m_pSpriteSet != nullptr;
        }
    });
}

FUIElement* ZBWiiUIContextPartHelp::GetCancelButton() const {
    using namespace zbwiiuicontextparthelp;
    // Searched afresh on each call instead of being cached, so it gives null before the build and
    // again after Exit has released the panel.
    return Find<FButton>(m_pCancelPanel, kNames[NAME_CANCEL].Name);
}

// The help text and the sprite set survive this call. Reset or the next LoadHelpText drops the
// text; the next Init or the destructor drops the sprite set.
void ZBWiiUIContextPartHelp::Exit() {
    ZBWiiUIContext::Exit();
    FtSafeRelease(m_pTextBlock);
    FtSafeRelease(m_pCancelPanel);
    FtSafeRelease(m_pLoadedPanel);
}

void ZBWiiUIContextPartHelp::InitParameter(int parameter) {
    using namespace zbwiiuicontextparthelp;
    ZBWiiUIContext::InitParameter(parameter);
    // ButtonClick hides the button when the box is cancelled, so each new opening has to bring it
    // back.
    Show(GetCancelButton(), true);
    m_ReturnArgument = parameter;
    // Makes Tick request the text again, since the next opening may demonstrate a different part.
    m_HelpTextRequested = 0;
}

void ZBWiiUIContextPartHelp::SetClickable(int clickable) {
    if (FUIElement* cancel = GetCancelButton()) cancel->Enable(clickable ? 1 : 0);
}

// Asks the game's backup mode controller, not the current one. The answer decides where the
// professor goes in PlayOutro and whether Tick waits for him.
bool ZBWiiUIContextPartHelp::OpenedInTutorial() const {
    return m_pGame && ZBWiiTutorialController::StaticIsTutorial(m_pGame->GetBackupModeController());
}

void ZBWiiUIContextPartHelp::PlayIntro() {
    using namespace zbwiiuicontextparthelp;
    ZBWiiUIContext::PlayIntro();
    SetClickable(1);
    if (ZBWiiProfessorQueue* professor = ProfessorOf(m_pGame)) {
        const int32_t state = professor->GetProfessorState();
        // Only a hidden professor is switched at once. One who is walking out gets his
        // reappearance queued behind that walk, and one already present is sent to the field. The
        // watch request is queued last in all three cases, so it follows the arrival.
        if (state == kProfessorHidden) {
            professor->SetProfessorState(kProfessorAppear);
        } else if (state == kProfessorWalkingOut) {
            professor->AppendRequest(kProfessorAppear);
        } else {
            professor->AppendRequest(kProfessorToField);
        }
        professor->AppendRequest(kProfessorWatch);
    }
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextPartHelp::PlayOutro() {
    using namespace zbwiiuicontextparthelp;
    ZBWiiUIContext::PlayOutro();
    if (ZBWiiProfessorQueue* professor = ProfessorOf(m_pGame)) {
        professor->AppendRequest(OpenedInTutorial() ? kProfessorToRest : kProfessorLeaveField);
    }
    if (m_pGame) m_pGame->SetShowRemoteModel(0);
    if (ZBWiiPlayMode* mode = PlayModeOf(m_pGame)) {
        // The guard avoids entering PLAY_HELP_END a second time if the mode is already there.
        if (mode->GetPlayState() != ZBWiiPlayMode::PLAY_HELP_END) mode->SetPlayMode(ZBWiiPlayMode::PLAY_HELP_END);
    }
    // The demonstration's parts stop hearing the players' input.
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    FEventManager* events = m_pGame ? m_pGame->GetEventManager() : nullptr;
    for (int i = 0; level && events && i < level->GetEntityCount(); i++) {
        FEntity* entity = level->GetEntity(i);
        if (!entity) continue;
        const uint32_t flags = entity->GetEntityFlags();
        // Entities with no flags or already marked destroyed are passed over, as is everything
        // that is not a part. The removal goes by receiver, so it takes out all handlers
        // registered for that part.
        if (!flags || (flags & FEntity::FLAG_DESTROYED) || !entity->IsKindOf(ZBWiiPart::StaticGetClass())) continue;
        events->RemoveAllEventHandlerWithReceiver(entity);
    }
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

void ZBWiiUIContextPartHelp::Close() {
    using namespace zbwiiuicontextparthelp;
    ZBWiiPlayMode* mode = PlayModeOf(m_pGame);
    // Not a failure but a wait: Tick calls Close on every pass in DISPLAY_OUTRO_DONE, so the
    // return simply happens on a later tick, once the play mode is back at PLAY_BUILDING.
    if (!mode || mode->GetPlayState() != ZBWiiPlayMode::PLAY_BUILDING) return;
    // The cancel event runs foreign handlers that might release this screen or the mode; both are
    // still used afterwards.
    FHold hold(this);
    FHold holdMode(mode);
    FObject* found = FObject::StaticGetObject(EventIDCancelButtonPressed);
    if (found && found->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(found), this, nullptr);
    if (m_PendingTarget == kReturnEncyclopedia) {
        // m_pGame needs no test here, because PlayModeOf could only find a mode through it.
        m_pGame->NextUIContext(kScreenPartHelp, uint32_t(kReturnEncyclopedia), 0);
        mode->SetPlayMode(ZBWiiPlayMode::PLAY_INGAME_MENU);
    } else {
        if (ZBWiiRenderer* renderer = RendererOf(m_pGame)) {
            renderer->ClearFlags(ZBWiiPlayMode::RENDER_DARK);
            renderer->RaiseFlags(ZBWiiPlayMode::RENDER_BRIGHTENING);
        }
        mode->SetPlayMode(ZBWiiPlayMode::PLAY_BUILDING);
    }
    if (FUserManager* users = FtGetUserManager()) {
        // The user manager stays locked for the whole loop so that the count and the entries agree
        // while the user states are set back to 0.
        FLocked locked(users);
        for (int i = 0; i < users->GetUserCount(); i++) {
            FUser* user = users->GetUser(i);
            FObject* data = user ? user->GetUserData() : nullptr;
            if (data && data->IsKindOf(ZBWiiUserData::StaticGetClass())) {
                static_cast<ZBWiiUserData*>(data)->SetUserState(0);
            }
        }
    }
    // Ends the repeated calls from Tick, so the event and the mode change happen once per closing.
    SetState(DISPLAY_HIDDEN);
}

void ZBWiiUIContextPartHelp::Tick(float dt) {
    using namespace zbwiiuicontextparthelp;
    // A box without its layout leaves the demonstration as if cancelled;
    // the base would close it and leave the player in the demonstration.
    const bool unbuilt = IsJobDone() && !IsBuilt();
    if (unbuilt) {
        // Skips the direct base class and calls its ancestor. The outro starts only from the intro
        // or shown state, so this branch triggers it once although it runs on every tick.
        FUIContext::Tick(dt);
        if (State == DISPLAY_INTRO || State == DISPLAY_SHOWN) {
            PlayOutro();
            m_PendingTarget = m_ReturnArgument;
        }
    } else {
        ZBWiiUIContext::Tick(dt);
    }
    // The part class comes from the help level, so the request waits for it. The flag is set even
    // if no text could be requested, which prevents a new attempt and a new log line on every
    // tick.
    if (!m_HelpTextRequested && m_pGame && m_pGame->IsHelpLevelLoaded()) {
        LoadHelpText(m_pGame->GetHelpClass());
        m_HelpTextRequested = 1;
    }
    switch (State) {
        case DISPLAY_INTRO:
            // The intro lasts as long as the layout is loading; the remote model appears together
            // with the finished box, and PlayOutro hides it again.
            if (IsJobDone()) {
                if (m_pGame) m_pGame->SetShowRemoteModel(1);
                SetState(DISPLAY_SHOWN);
            }
            break;
        case DISPLAY_OUTRO:
            // In a tutorial the professor stays on screen, so waiting for him to vanish would
            // never end. Otherwise the box stays in its outro until he is hidden.
            if (OpenedInTutorial() || ZBWiiProfessorQueue::StaticStateOf(
                                          m_pGame ? m_pGame->GetUIContext(kScreenProfessor) : nullptr) ==
                                          kProfessorHidden) {
                SetState(DISPLAY_OUTRO_DONE);
            }
            break;
        case DISPLAY_OUTRO_DONE: Close(); break;
        default: break;
    }
}

void ZBWiiUIContextPartHelp::Reset() {
    ZBWiiUIContext::Reset();
    FtSafeRelease(m_pHelpText);
    if (m_pTextBlock) {
        // The text block holds its own reference to the text, so releasing m_pHelpText alone would
        // leave the old words in the box.
        FtSafeRelease(m_pTextBlock->Text);
        m_pTextBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
}

void ZBWiiUIContextPartHelp::LoadHelpText(FClass* partClass) {
    // Dropped before the name is checked, so a class without help text cannot keep showing the
    // previous part's text.
    FtSafeRelease(m_pHelpText);
    const char* className = partClass ? static_cast<const char*>(partClass->GetName()) : nullptr;
    if (!StaticHelpTextName(className, m_TextName, sizeof(m_TextName))) {
        FtLogf(FTextDevice::FORMAT_DEV, L"Part help: the class \"%hs\" has no help text.\n",
               className ? className : "");
        return;
    }
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    job->SetOuter(this);
    job->LoadText(FName("Intro"), FName(m_TextName), reinterpret_cast<FObject**>(&m_pHelpText));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextPartHelp::EventTextJobDone));
    loader->ProcessJob(job);
    job->Release();
}

void ZBWiiUIContextPartHelp::EventTextJobDone(FObject*, void*) {
    // A text the storage does not hold comes as a transient stand-in: the box stays empty.
    FObject* loaded = m_pHelpText;
    if (loaded && (!loaded->IsKindOf(FText::StaticGetClass()) || (loaded->GetFlags() & FObject::FLAG_TRANSIENT))) {
        FtSafeRelease(m_pHelpText);
    }
    // If the layout is still loading, the text just waits in m_pHelpText and EventJobDone puts it
    // into the block. Otherwise it is set here, and a null clears what was shown before.
    if (!m_pTextBlock) return;
    FtReplaceCounted(m_pTextBlock->Text, m_pHelpText);
    m_pTextBlock->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
}

void ZBWiiUIContextPartHelp::ButtonClick(FObject*, void* arguments) {
    // A click during loading or during the outro is ignored; without the state test a second click
    // could start the outro again.
    if (!m_pGame || !m_pGame->IsHelpLevelLoaded() || !m_pGame->GetThemeLoaded() || State != DISPLAY_SHOWN) return;
    FUser* user = ZBWiiUIContextMessageParts::StaticClickUser(this, arguments);
    FUIElement* focus = user ? GetFocusElement(user) : nullptr;
    if (!focus) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(focus);
    // Focus on some other element, or on one without element data, does not cancel the
    // demonstration.
    if (!data || data->GetUIElementIndex() != kCancelIndex) return;
    zbwiiuicontextparthelp::Show(focus, false);
    PlayOutro();
    // Close reads this only on a later Tick, after the outro, to choose between the encyclopedia
    // and the building screen.
    m_PendingTarget = m_ReturnArgument;
}
