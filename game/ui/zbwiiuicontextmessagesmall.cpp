/*
 * Shows a short message in a small speech balloon laid over the screen. Init starts a background
 * job for the layout and the sprite set, and EventJobDone adopts the panel, paints the frame and
 * reports what was not found. SetMessageText only stores the text and raises a flag; Tick hands it
 * to the text block once the job is done and the screen is built. The display state moves on in
 * PreDraw and Tick, so intro and outro last until the next drawing. The zbwiiballoon helpers
 * defined here make counted texts and take over a loaded root panel.
 */
#include "game/ui/zbwiiuicontextmessagesmall.h"

#include "engine/app/level.h"
#include "engine/core/class.h"
#include "engine/core/refcount.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/spritefont.h"
#include "engine/ui/spritebrush.h"
#include "engine/ui/spriteset.h"
#include "engine/ui/textblock.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiimode.h"
#include "game/app/zbwiisingleplayermode.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMessageSmall, ZBWiiUIContext)

namespace zbwiiuicontextmessagesmall {
constexpr const char* kStorage = "UI";
constexpr const char* kLayout = "ProfessorBalloonSmall";
constexpr const char* kFrameCell = "ProfessorBalloonSmall0";
constexpr int kSmallFont = 0;

// These are positions in kNames, so both must keep the same order.
enum NAME { NAME_PANEL, NAME_BALLOON, NAME_TEXT, NAME_SET, NAME_FRAME };

using N = ZBWiiScreenName;
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "ProfessorBalloonSmallCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "BalloonSmallCanvasPanel", "FCanvasPanel", "ProfessorBalloonSmallCanvasPanel"},
    {N::KIND_ELEMENT, "BalloonSmallTextBlock", "FTextBlock", "BalloonSmallCanvasPanel"},
    {N::KIND_OBJECT, "UISpriteSet", "FSpriteSet", nullptr},
    {N::KIND_CELL, kFrameCell, nullptr, "UISpriteSet"},
};
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMessageSmall", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};

using zbwiiballoon::Find;
}  // namespace zbwiiuicontextmessagesmall

// The caller owns the returned reference. The result is null if the allocation fails, while a null
// argument gives an empty text.
FText* zbwiiballoon::NewText(const wchar_t* text) {
    void* memory = FText::operator new(0, nullptr, FName::NONE, FName::NONE, 0);
    FText* made = memory ? ::new (memory) FText() : nullptr;
    if (made) *static_cast<FString*>(made) = text ? text : L"";
    return made;
}

// Empties the loader's slot and uses up its reference on every path, so the caller must not
// release the panel again.
void zbwiiballoon::AdoptRoot(ZBWiiUIContext* screen, FCanvasPanel*& loaded) {
    // Held as a plain object because the loader filled the slot through an FObject pointer; the
    // class is only known after the test below.
    FObject* taken = loaded;
    loaded = nullptr;
    if (screen && taken && taken->IsKindOf(FCanvasPanel::StaticGetClass())) {
        screen->ShowCanvasPanel(static_cast<FCanvasPanel*>(taken));
        FCanvasPanel* root = screen->GetCanvasPanel();
        root->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        if (ZBWiiGame* game = screen->GetGame()) root->RenderTransform = game->GetRenderTransform();
    }
    FtSafeRelease(taken);
}

const ZBWiiScreenNames& ZBWiiUIContextMessageSmall::StaticGetNames() { return zbwiiuicontextmessagesmall::kTable; }

ZBWiiUIContextMessageSmall::ZBWiiUIContextMessageSmall(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {
    RaiseUIContextFlags(FLAG_OVERLAY);
}

ZBWiiUIContextMessageSmall::~ZBWiiUIContextMessageSmall() {
    FtSafeRelease(m_pMessage);
    FtSafeRelease(m_pSpriteSet);
    FtSafeRelease(m_pLoadedPanel);
}

int ZBWiiUIContextMessageSmall::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmessagesmall;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Reports 1 here as well, although no loading has been started and EventJobDone will not be
    // called by a job.
    if (!job) return 1;
    job->SetOuter(this);
    // The job writes to the member itself, so an earlier panel has to be released before its
    // pointer is overwritten. The same holds for the sprite set.
    FtSafeRelease(m_pLoadedPanel);
    job->LoadResource(kStorage, GetLayoutPanelName(kLayout), reinterpret_cast<FObject**>(&m_pLoadedPanel));
    FtSafeRelease(m_pSpriteSet);
    job->LoadResource(kStorage, "UISpriteSet", reinterpret_cast<FObject**>(&m_pSpriteSet));
    // Registered before ProcessJob, so the job cannot finish without the callback.
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMessageSmall::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

void ZBWiiUIContextMessageSmall::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmessagesmall;
    zbwiiballoon::AdoptRoot(this, m_pLoadedPanel);
    if (m_pSpriteSet && !m_pSpriteSet->IsKindOf(FSpriteSet::StaticGetClass())) FtSafeRelease(m_pSpriteSet);
    // Used only for the report at the end; the brush below is made whether or not the cell exists.
    const bool frame = m_pSpriteSet && m_pSpriteSet->FindCell(FName(kFrameCell)) >= 0;

    FCanvasPanel* balloon = Find<FCanvasPanel>(m_pRootPanel, kNames[NAME_BALLOON].Name);
    if (balloon && m_pSpriteSet) {
        FSpriteBrush* brush = new (balloon, FName::NONE, FName::NONE, 0)
            FSpriteBrush(m_pSpriteSet, FName(kFrameCell), FVector4(1.0f, 1.0f, 1.0f, 1.0f));
        if (brush) {
            balloon->SetBackgroundBrush(brush);
            brush->Release();
        }
    }
    FTextBlock* text = Find<FTextBlock>(balloon, kNames[NAME_TEXT].Name);
    if (text) {
        text->TextFormat = kTextFormat;
        text->TextColor = FColorVec4(0.0f, 0.0f, 0.0f, 0.8f);
        if (m_pGame) FtReplaceCounted(text->Font, static_cast<FFont*>(m_pGame->GetFont(kSmallFont)));
        text->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
    }
    const char* required[sizeof(kNames) / sizeof(kNames[0])];
    for (int i = 0; i < kTable.Count; i++) required[i] = kNames[i].Name;
    // The table holds the 4:3 name only. On a wide layout the report has to name the wide panel
    // instead.
    if (IsWideLayout()) required[NAME_PANEL] = "ProfessorBalloonSmall169CanvasPanel";
    EndLoading(kStorage, required, kTable.Count, [&](int i) -> bool {
        switch (i) {
            case NAME_PANEL: return m_pRootPanel != nullptr;
            case NAME_BALLOON: return balloon != nullptr;
            case NAME_TEXT: return text != nullptr;
            case NAME_SET: return m_pSpriteSet != nullptr;
            // Stands for NAME_FRAME. A name added to the table needs its own case, or it would be
            // reported by the frame's result.
            default: return frame;
        }
    });
}

void ZBWiiUIContextMessageSmall::Exit() {
    ZBWiiUIContext::Exit();
    // EventJobDone leaves this slot null, so there is something to drop only if a panel arrived
    // and was not adopted. The message and the sprite set stay until the destructor or a new Init.
    FtSafeRelease(m_pLoadedPanel);
}

// May be called before the loading is done: the raised flag waits for Tick, and of several texts
// set meanwhile only the last is shown.
void ZBWiiUIContextMessageSmall::SetMessageText(const wchar_t* text) {
    FtSafeRelease(m_pMessage);
    m_pMessage = zbwiiballoon::NewText(text);
    m_ChangeFlags |= CHANGE_TEXT;
}

void ZBWiiUIContextMessageSmall::PlayIntro() {
    ZBWiiUIContext::PlayIntro();
    // The base call may already have set this state; the test avoids entering it twice.
    if (State != DISPLAY_INTRO) SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextMessageSmall::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    if (State != DISPLAY_OUTRO) SetState(DISPLAY_OUTRO);
}

// Takes one step per drawing: intro becomes shown, or outro becomes outro done. The last step to
// hidden is left to Tick.
void ZBWiiUIContextMessageSmall::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (State == DISPLAY_INTRO) {
        SetState(DISPLAY_SHOWN);
    } else if (State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    }
}

void ZBWiiUIContextMessageSmall::Tick(float dt) {
    using namespace zbwiiuicontextmessagesmall;
    ZBWiiUIContext::Tick(dt);
    // Until both conditions hold the flags stay raised, so an early text is not lost.
    if (m_ChangeFlags && IsJobDone() && IsBuilt()) {
        // The elements are not kept as members and are looked up again for each change.
        FCanvasPanel* balloon = Find<FCanvasPanel>(m_pRootPanel, kNames[NAME_BALLOON].Name);
        FTextBlock* text = Find<FTextBlock>(balloon, kNames[NAME_TEXT].Name);
        if ((m_ChangeFlags & CHANGE_TEXT) && text) {
            FtReplaceCounted(text->Text, m_pMessage);
            text->TextBlockFlags |= FTextBlock::FLAG_REBUILD;
        }
        m_ChangeFlags = 0;
    }
    if (State == DISPLAY_OUTRO_DONE) SetState(DISPLAY_HIDDEN);
}

// Skips the drawing only when all of this holds: single player mode, a mode controller, and a
// level that is paused. In other modes the balloon is still drawn during a pause. The state and
// pending text are not touched here.
void ZBWiiUIContextMessageSmall::Render(FScene* scene) {
    ZBWiiMode* mode = m_pGame ? m_pGame->GetCurrentMode() : nullptr;
    FLevel* level = m_pGame ? m_pGame->GetLevel() : nullptr;
    if (mode && mode->IsKindOf(ZBWiiSinglePlayerMode::StaticGetClass()) && mode->GetModeController() && level &&
        level->IsPaused()) {
        return;
    }
    ZBWiiUIContext::Render(scene);
}
