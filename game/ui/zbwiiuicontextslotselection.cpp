/*
 * Shows a shelf of ten level slots as animated clipboards, with a mailbox beside them and a detail
 * view for playing, editing, deleting or sending a level. A background job loads the models, clips
 * and panels once, while the levels are read from the active profile whenever the screen gets its
 * parameter. Clicks start clips on mixer channels, and the end of certain clips moves the display
 * state on, so input waits until an animation has finished. Leaving works the same way: the next
 * target and action are stored, the outro plays, and the tick then opens the chosen screen or
 * hands the level to the curtain. Questions go through the game's shared message box, with
 * handlers attached for one question at a time.
 */
#include "game/ui/zbwiiuicontextslotselection.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/model.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodel.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/app/viewport.h"
#include "engine/app/wiishaderinstance.h"
#include "engine/core/class.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/core/storage.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/animationmixer.h"
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/graphics/texture.h"
#include "engine/render/wiishader.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiiwindow.h"
#include "game/app/zbwiimotioncursor.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelbinoptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/parts/zbwiiuserdata.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextSlotSelection, ZBWiiUIContext)

namespace zbwiiuicontextslotselection {
using Screen = ZBWiiUIContextSlotSelection;
constexpr const char* kStorage = "UIEditor";
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenMain = 6;
constexpr uint32_t kScreenSelf = 7;
constexpr uint32_t kScreenInbox = 8;
constexpr uint32_t kScreenBuddyList = 9;
constexpr uint32_t kScreenLogin = 12;
constexpr uint32_t kScreenMessage = 54;
constexpr uint32_t kScreenToolTip = 59;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
constexpr int32_t kProfessorWalkIn = 5;
constexpr uint32_t kModeSinglePlayer = 4;
constexpr uint32_t kModeEditor = 6;
constexpr int kTipRoom = 128;
constexpr int kSlots = Screen::kSlotCount;

// Indexed by CLIP, with the slot number plus one put in: slot 0 and the first format give
// "MenuEditorCB01IntroAnimation". The order must match the clip rows of ZB_CLIPBOARD, because
// EventJobDone pairs the two by position.
const char* const kClipFormats[Screen::CLIP_COUNT] = {
    "MenuEditorCB%02dIntroAnimation", "MenuEditorCB%02dOutroAnimation", "MenuEditorCB%02dDetailInAnimation",
    "MenuEditorCB%02dDetailBackAnimation", "MenuEditorCB%02dDetailOutAnimation",
};
// The detail buttons with their element data and tab indices.
const struct {
    const char* Name;
    int32_t Index;
    int32_t Tab;
} kDetailButtons[4] = {
    {"MenuEditorDetailPlayButton", Screen::INDEX_PLAY, 1},
    {"MenuEditorDetailEditButton", Screen::INDEX_EDIT, 2},
    {"MenuEditorDetailDeleteButton", Screen::INDEX_DELETE, 3},
    {"MenuEditorDetailSendButton", Screen::INDEX_SEND, 4},
};

using N = ZBWiiScreenName;
// Six rows per clipboard: the model, then the clips in CLIP order. The number is only turned into
// text, so its leading zero is kept and 08 or 09 is not read as an octal number.
#define ZB_CLIPBOARD(n)                                                                                     \
    {N::KIND_OBJECT, "MenuEditorCB" #n "Model", "FSkeletalModel", nullptr},                                 \
        {N::KIND_OBJECT, "MenuEditorCB" #n "IntroAnimation", "FSkeletalAnimation", nullptr},                \
        {N::KIND_OBJECT, "MenuEditorCB" #n "OutroAnimation", "FSkeletalAnimation", nullptr},                \
        {N::KIND_OBJECT, "MenuEditorCB" #n "DetailInAnimation", "FSkeletalAnimation", nullptr},             \
        {N::KIND_OBJECT, "MenuEditorCB" #n "DetailBackAnimation", "FSkeletalAnimation", nullptr},           \
        {N::KIND_OBJECT, "MenuEditorCB" #n "DetailOutAnimation", "FSkeletalAnimation", nullptr}
// Read by position as well as by name. Rows 0 to 3 are the panels, normal before wide, rows 4 to 7
// the detail buttons, and the clipboard of slot i starts at row 8 + 6 * i, so slot 9 starts at 62.
// A row put in before the clipboards shifts those indices and calls for changes in Init and
// EventJobDone.
const ZBWiiScreenName kNames[] = {
    {N::KIND_OBJECT, "MenuEditorCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "MenuEditor169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "MenuEditorDetailCanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_OBJECT, "MenuEditorDetail169CanvasPanel", "FCanvasPanel", nullptr},
    {N::KIND_ELEMENT, "MenuEditorDetailPlayButton", "FButton", "MenuEditorDetailCanvasPanel"},
    {N::KIND_ELEMENT, "MenuEditorDetailEditButton", "FButton", "MenuEditorDetailCanvasPanel"},
    {N::KIND_ELEMENT, "MenuEditorDetailDeleteButton", "FButton", "MenuEditorDetailCanvasPanel"},
    {N::KIND_ELEMENT, "MenuEditorDetailSendButton", "FButton", "MenuEditorDetailCanvasPanel"},
    ZB_CLIPBOARD(01),
    ZB_CLIPBOARD(02),
    ZB_CLIPBOARD(03),
    ZB_CLIPBOARD(04),
    ZB_CLIPBOARD(05),
    ZB_CLIPBOARD(06),
    ZB_CLIPBOARD(07),
    ZB_CLIPBOARD(08),
    ZB_CLIPBOARD(09),
    ZB_CLIPBOARD(10),
    {N::KIND_OBJECT, "MenuEditorDetailModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "MenuEditorDetailIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "MenuEditorDetailOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "InboxModel", "FSkeletalModel", nullptr},
    {N::KIND_OBJECT, "InboxIntroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "InboxOutroAnimation", "FSkeletalAnimation", nullptr},
    {N::KIND_OBJECT, "_DummyTexture", "FTexture", nullptr},
};
#undef ZB_CLIPBOARD
const ZBWiiScreenNames kTable = {"ZBWiiUIContextSlotSelection", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};
// Init takes the first entry for the create question and the second for the delete question.
const ZBWiiScreenName kTexts[] = {
    {N::KIND_TEXT, "UISlotSelectionCreateLevelText", "FText", nullptr},
    {N::KIND_TEXT, "UISlotOptionsDeleteLevelText", "FText", nullptr},
};
const ZBWiiScreenNames kTextTable = {"ZBWiiUIContextSlotSelection", "Intro", kTexts,
                                     int32_t(sizeof(kTexts) / sizeof(kTexts[0]))};

ZBWiiToolTips* ToolTips(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

// Null also when the screen under this number is of another class, so callers test the result
// before asking anything.
ZBWiiUIContextMessage* MessageBox(ZBWiiGame* game) {
    return game ? FtCast<ZBWiiUIContextMessage>(game->GetUIContext(kScreenMessage)) : nullptr;
}

template <typename F>
void ForEachUser(F each) {
    // Without a user manager the loop does not run, and empty places in its list are skipped.
    FUserManager* users = FtGetUserManager();
    for (int i = 0; users && i < users->GetUserCount(); i++) {
        if (FUser* user = users->GetUser(i)) each(user);
    }
}

// Screens out -1, the "nothing selected" value, and any element index beyond the shelf before an
// array is read with it.
bool IsSlot(int slot) { return slot >= 0 && slot < kSlots; }

// The format with its first "%s" replaced by the name and "%%" by "%"; any
// other "%" stands as it is. At most room - 1 characters.
std::wstring FormatName(const wchar_t* format, const wchar_t* name, size_t room) {
    std::wstring out;
    bool used = false;
    // The name is added to the output and not scanned again, so a percent sign in a level's name
    // stays as typed. "50%% of %s" with the name "Bob" becomes "50% of Bob"; a second "%s" would
    // stay in the text. The extra step in both branches skips the second character of the pair.
    for (const wchar_t* c = format ? format : L""; *c; c++) {
        if (c[0] == L'%' && c[1] == L'%') {
            out.push_back(L'%');
            c++;
        } else if (!used && c[0] == L'%' && c[1] == L's') {
            out += name ? name : L"";
            used = true;
            c++;
        } else {
            out.push_back(*c);
        }
    }
    // Leaves space for a terminator: with room 128 at most 127 characters remain. The room must be
    // at least 1, or the subtraction wraps around.
    if (out.size() >= room) out.resize(room - 1);
    return out;
}
}  // namespace zbwiiuicontextslotselection

const ZBWiiScreenNames& ZBWiiUIContextSlotSelection::StaticGetNames() { return zbwiiuicontextslotselection::kTable; }
const ZBWiiScreenNames& ZBWiiUIContextSlotSelection::StaticGetTextNames() {
    return zbwiiuicontextslotselection::kTextTable;
}

ZBWiiUIContextSlotSelection::ZBWiiUIContextSlotSelection(FInputDevice* device)
    : ZBWiiUIContext(device, 640, 480),
      m_NextTarget(0),
      m_DetailOpen(0),
      m_pMainPanel(nullptr),
      m_pDetailPanel(nullptr),
      m_pMixer(nullptr),
      m_pClipboardModels{},
      m_pClipboardInstances{},
      m_pPaperShaders{},
      m_pClips{},
      m_pSlotInfos{},
      m_pDetailModel(nullptr),
      m_pDetailInstance(nullptr),
      m_pDetailIntro(nullptr),
      m_pDetailOutro(nullptr),
      m_pInboxModel(nullptr),
      m_pInboxInstance(nullptr),
      m_pInboxIntro(nullptr),
      m_pInboxOutro(nullptr),
      m_SelectedSlot(-1),
      m_PendingAction(0),
      m_SlotInfosLoaded(0),
      m_pCreateLevelText(nullptr),
      m_pDeleteLevelText(nullptr),
      m_pSlotTipTexts{} {}

ZBWiiUIContextSlotSelection::~ZBWiiUIContextSlotSelection() { ReleaseAll(); }

// Kept apart from ReleaseAll because the slot infos are read anew for each showing, while models
// and clips stay until Exit.
void ZBWiiUIContextSlotSelection::ReleaseSlotInfos() {
    for (ZBWiiLevelSlotInfo*& info : m_pSlotInfos) FtSafeRelease(info);
}

// Used by Exit and the destructor. Each clip is freed of this screen's handlers before its
// reference goes, since the mixer may still hold the clip and its end would otherwise call a
// screen that no longer exists.
void ZBWiiUIContextSlotSelection::ReleaseAll() {
    for (int c = 0; c < CLIP_COUNT; c++) {
        for (FSkeletalAnimation*& clip : m_pClips[c]) {
            if (clip) clip->RemoveAllEventHandlersWithReceiver(this);
            FtSafeRelease(clip);
        }
    }
    for (FSkeletalAnimation** clip : {&m_pDetailIntro, &m_pDetailOutro, &m_pInboxIntro, &m_pInboxOutro}) {
        if (*clip) (*clip)->RemoveAllEventHandlersWithReceiver(this);
        FtSafeRelease(*clip);
    }
    for (int i = 0; i < kSlotCount; i++) {
        FtSafeRelease(m_pClipboardModels[i]);
        FtSafeRelease(m_pClipboardInstances[i]);
        FtSafeRelease(m_pPaperShaders[i]);
        FtSafeRelease(m_pSlotTipTexts[i]);
    }
    ReleaseSlotInfos();
    FtSafeRelease(m_pDetailModel);
    FtSafeRelease(m_pDetailInstance);
    FtSafeRelease(m_pInboxModel);
    FtSafeRelease(m_pInboxInstance);
    FtSafeRelease(m_pMixer);
    FtSafeRelease(m_pCreateLevelText);
    FtSafeRelease(m_pDeleteLevelText);
    FtSafeRelease(m_pMainPanel);
    FtSafeRelease(m_pDetailPanel);
}

ZBWiiProfile* ZBWiiUIContextSlotSelection::ActiveProfile() const {
    return m_pGame ? m_pGame->GetActiveProfile() : nullptr;
}

// The getters here answer null for an index out of range, so callers may pass m_SelectedSlot while
// it is -1. The pointers are lent and no reference is added.
FSkeletalAnimation* ZBWiiUIContextSlotSelection::GetClip(int slot, CLIP clip) const {
    return zbwiiuicontextslotselection::IsSlot(slot) && clip >= 0 && clip < CLIP_COUNT ? m_pClips[clip][slot] : nullptr;
}
FSkeletalModelInstance* ZBWiiUIContextSlotSelection::GetClipboardInstance(int slot) const {
    return zbwiiuicontextslotselection::IsSlot(slot) ? m_pClipboardInstances[slot] : nullptr;
}
ZBWiiLevelSlotInfo* ZBWiiUIContextSlotSelection::GetSlotInfo(int slot) const {
    return zbwiiuicontextslotselection::IsSlot(slot) ? m_pSlotInfos[slot] : nullptr;
}
FWiiShaderInstance* ZBWiiUIContextSlotSelection::GetPaperShader(int slot) const {
    return zbwiiuicontextslotselection::IsSlot(slot) ? m_pPaperShaders[slot] : nullptr;
}

// Finds the sheet on a clipboard by name; slot 0 looks for "CBPaper01". A result of 0 or more also
// proves that the slot is valid and has both model and instance, which is why callers go on to use
// the instance without a test.
int ZBWiiUIContextSlotSelection::PaperPart(int slot) const {
    FModel* model = GetClipboardInstance(slot) ? m_pClipboardModels[slot] : nullptr;
    if (!model) return -1;
    char name[128];
    std::snprintf(name, sizeof(name), "CBPaper%02d", slot + 1);
    return model->FindPart(0, FName(name));
}

bool ZBWiiUIContextSlotSelection::IsPaperShown(int slot) const {
    const int paper = PaperPart(slot);
    FModelInstance::Part* part = paper >= 0 ? m_pClipboardInstances[slot]->GetPart(0, paper) : nullptr;
    return part && (part->GetPartFlags() & FModel::PART_VISIBLE) != 0;
}

FTexture* ZBWiiUIContextSlotSelection::GetPaperTexture(int slot) const {
    FWiiShaderInstance* shader = GetPaperShader(slot);
    return shader ? shader->Stages[0].Texture : nullptr;
}

// ---- loading and the build ------------------------------------------------------------------

int ZBWiiUIContextSlotSelection::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextslotselection;
    // Queues everything the screen shows as one job, so that EventJobDone runs once for the whole
    // set. The slots' levels are not part of it; InitParameter reads those.
    ZBWiiUIContext::Init(game);
    const bool wide = IsWideLayout();
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // With no job the callback is run by hand on empty members, so a missing loader goes through
    // the same completeness check as missing resources.
    if (!job) {
        EventJobDone(nullptr, nullptr);
        return 1;
    }
    job->SetOuter(this);
    // In the table the wide twin follows the normal panel: 0 and 1 for the shelf, 2 and 3 for the
    // detail view.
    job->LoadResource(kStorage, kNames[wide ? 1 : 0].Name, reinterpret_cast<FObject**>(&m_pMainPanel));
    job->LoadResource(kStorage, kNames[wide ? 3 : 2].Name, reinterpret_cast<FObject**>(&m_pDetailPanel));
    char name[128];
    for (int i = 0; i < kSlotCount; i++) {
        std::snprintf(name, sizeof(name), "MenuEditorCB%02dModel", i + 1);
        job->LoadResource(kStorage, name, reinterpret_cast<FObject**>(&m_pClipboardModels[i]));
        for (int c = 0; c < CLIP_COUNT; c++) {
            std::snprintf(name, sizeof(name), kClipFormats[c], i + 1);
            job->LoadResource(kStorage, name, reinterpret_cast<FObject**>(&m_pClips[c][i]));
        }
    }
    job->LoadResource(kStorage, "MenuEditorDetailModel", reinterpret_cast<FObject**>(&m_pDetailModel));
    job->LoadResource(kStorage, "MenuEditorDetailIntroAnimation", reinterpret_cast<FObject**>(&m_pDetailIntro));
    job->LoadResource(kStorage, "MenuEditorDetailOutroAnimation", reinterpret_cast<FObject**>(&m_pDetailOutro));
    job->LoadResource(kStorage, "InboxModel", reinterpret_cast<FObject**>(&m_pInboxModel));
    job->LoadResource(kStorage, "InboxIntroAnimation", reinterpret_cast<FObject**>(&m_pInboxIntro));
    job->LoadResource(kStorage, "InboxOutroAnimation", reinterpret_cast<FObject**>(&m_pInboxOutro));
    const FName intro("Intro");
    job->LoadText(intro, FName(kTexts[0].Name), reinterpret_cast<FObject**>(&m_pCreateLevelText));
    job->LoadText(intro, FName(kTexts[1].Name), reinterpret_cast<FObject**>(&m_pDeleteLevelText));
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::EventJobDone));
    loader->ProcessJob(job);
    // Drops this method's own reference once the loader has been given the job.
    job->Release();
    return 1;
}

// Checks what the job brought and then builds the screen in numbered steps. Nothing is bound
// unless the whole set is there, which lets the later steps use the panels, models and clips
// without further tests.
void ZBWiiUIContextSlotSelection::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextslotselection;
    // The loader filled these members through untyped slots, so an object of the wrong class is
    // dropped here and then counts as missing.
    FtKeepOfClass(m_pMainPanel);
    FtKeepOfClass(m_pDetailPanel);
    // The members are declared as plain models, but instances with a skeleton are made from them
    // below, so a model without one is refused.
    auto keepModel = [](FModel*& model) {
        if (model && !model->IsKindOf(FSkeletalModel::StaticGetClass())) FtSafeRelease(model);
    };
    for (int i = 0; i < kSlotCount; i++) {
        keepModel(m_pClipboardModels[i]);
        for (int c = 0; c < CLIP_COUNT; c++) FtKeepOfClass(m_pClips[c][i]);
    }
    keepModel(m_pDetailModel);
    keepModel(m_pInboxModel);
    for (FSkeletalAnimation** clip : {&m_pDetailIntro, &m_pDetailOutro, &m_pInboxIntro, &m_pInboxOutro}) {
        FtKeepOfClass(*clip);
    }
    FtKeepOfClass(m_pCreateLevelText);
    FtKeepOfClass(m_pDeleteLevelText);

    // The names of this aspect in the table's order, with what the job found.
    // The questions' texts may be missing (they ask with an empty text), and
    // "_DummyTexture" is loaded when a paper needs it.
    const bool wide = IsWideLayout();
    std::vector<const char*> names;
    // Runs parallel to the names: entry i of both belongs together, which is how the check below
    // asks for each result.
    std::vector<bool> found;
    auto need = [&](const char* entry, bool present) {
        names.push_back(entry);
        found.push_back(present);
    };
    need(kNames[wide ? 1 : 0].Name, m_pMainPanel != nullptr);
    need(kNames[wide ? 3 : 2].Name, m_pDetailPanel != nullptr);
    for (const auto& button : kDetailButtons) {
        // A missing detail panel makes its four buttons count as missing too, without a search in
        // a null panel.
        need(button.Name, m_pDetailPanel && FtCast<FButton>(m_pDetailPanel->FindChild(FName(button.Name))));
    }
    for (int i = 0; i < kSlotCount; i++) {
        // Slot 2 begins at row 20: the model there, its five clips at rows 21 to 25.
        const ZBWiiScreenName* clipboard = &kNames[8 + 6 * i];
        need(clipboard[0].Name, m_pClipboardModels[i] != nullptr);
        for (int c = 0; c < CLIP_COUNT; c++) need(clipboard[1 + c].Name, m_pClips[c][i] != nullptr);
    }
    need("MenuEditorDetailModel", m_pDetailModel != nullptr);
    need("MenuEditorDetailIntroAnimation", m_pDetailIntro != nullptr);
    need("MenuEditorDetailOutroAnimation", m_pDetailOutro != nullptr);
    need("InboxModel", m_pInboxModel != nullptr);
    need("InboxIntroAnimation", m_pInboxIntro != nullptr);
    need("InboxOutroAnimation", m_pInboxOutro != nullptr);
    if (!EndLoading(kStorage, names.data(), int(names.size()), [&](int i) { return bool(found[i]); })) return;

    // 1. The panels in the game's transform; the detail panel hidden.
    const FMatrix4 transform = m_pGame ? m_pGame->GetRenderTransform() : FMatrix4::IDENTITY;
    m_pMainPanel->RenderTransform = transform;
    m_pMainPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    m_pDetailPanel->RenderTransform = transform;
    m_pDetailPanel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    // The detail panel stays out of sight until EventDead sees the end of the backdrop's intro.
    m_pDetailPanel->SetVisibility(FUIElement::VISIBILITY_HIDDEN);
    ShowCanvasPanel(m_pMainPanel);
    // 2. The mixer.
    m_pMixer = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FAnimationMixer();
    const HANDLER dead = static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::EventDead);
    // Ties a clip to the skeleton of its instance, rewinds it and reports its end to EventDead.
    // All clips are bound alike; EventDead sorts out which ends matter.
    auto bindClip = [&](FSkeletalAnimation* clip, FSkeleton* skeleton) {
        clip->SetSkeleton(skeleton);
        clip->Reset();
        clip->AddEventHandler(FAnimation::EventIDDeadEvent, this, dead);
    };
    // 3. The clipboards, groups 0 to 9, each paper with a shader instance of its own.
    for (int i = 0; i < kSlotCount; i++) {
        m_pClipboardInstances[i] = FtMakeSkeletalInstance(this, m_pClipboardModels[i]);
        FSkeleton* skeleton = m_pClipboardInstances[i] ? m_pClipboardInstances[i]->GetSkeleton() : nullptr;
        const int paper = PaperPart(i);
        FModel::ModelPart* paperPart = paper >= 0 ? m_pClipboardModels[i]->GetPart(0, paper) : nullptr;
        // Each paper gets a shader instance of its own so that ten thumbnails can be shown side by
        // side. Without a paper part or a Wii shader the slot has none, and UpdateUI then leaves
        // the texture alone.
        if (FWiiShader* shader = paperPart ? FtCast<FWiiShader>(paperPart->GetShader()) : nullptr) {
            m_pPaperShaders[i] = new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FWiiShaderInstance();
            if (m_pPaperShaders[i]) m_pPaperShaders[i]->Init(shader);
        }
        for (int c = 0; c < CLIP_COUNT; c++) bindClip(m_pClips[c][i], skeleton);
        // A group is added even when no skeleton was made. Channels are numbered by the order of
        // these calls, so leaving one out would shift every later clipboard, the backdrop and the
        // mailbox.
        m_pMixer->AddGroup(skeleton);
    }
    // 4. The backdrop (group 10) and the mailbox (group 11) with its letters shown.
    m_pDetailInstance = FtMakeSkeletalInstance(this, m_pDetailModel);
    FSkeleton* detailSkeleton = m_pDetailInstance ? m_pDetailInstance->GetSkeleton() : nullptr;
    bindClip(m_pDetailIntro, detailSkeleton);
    bindClip(m_pDetailOutro, detailSkeleton);
    m_pMixer->AddGroup(detailSkeleton);
    m_pInboxInstance = FtMakeSkeletalInstance(this, m_pInboxModel);
    FSkeleton* inboxSkeleton = m_pInboxInstance ? m_pInboxInstance->GetSkeleton() : nullptr;
    bindClip(m_pInboxIntro, inboxSkeleton);
    bindClip(m_pInboxOutro, inboxSkeleton);
    m_pMixer->AddGroup(inboxSkeleton);
    for (const char* letter : {"Letter01", "Letter02", "Letter03"}) {
        // A letter the model does not have is skipped; the mailbox is then drawn without it.
        const int index = m_pInboxModel->FindPart(0, FName(letter));
        FModelInstance::Part* part = index >= 0 && m_pInboxInstance ? m_pInboxInstance->GetPart(0, index) : nullptr;
        if (part) part->RaisePartFlags(FModel::PART_VISIBLE);
    }
    // 5. The shelf's buttons: the slots 0 to 9, every further child the mailbox.
    const HANDLER click = static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::OnButtonClick);
    // The order of the children in the panel decides their meaning: child 3 is slot 3 and child 10
    // the mailbox. Rearranging the layout therefore changes which slot a button opens.
    for (int k = 0; k < m_pMainPanel->GetChildCount(); k++) {
        FUIElement* child = m_pMainPanel->GetChild(k);
        BindButtonEvents(child);
        child->AddEventHandler(FButtonBase::EventIDClick, this, click);
        ZBWiiUIElementData::StaticAttach(child, k < kSlotCount ? k : INDEX_MAILBOX);
    }
    // 6. The detail buttons with their tab order.
    for (const auto& entry : kDetailButtons) {
        // Not tested for null, because the completeness check has already found all four buttons
        // in this panel.
        FButton* button = FtCast<FButton>(m_pDetailPanel->FindChild(FName(entry.Name)));
        button->TabIndex = entry.Tab;
        BindButtonEvents(button);
        button->AddEventHandler(FButtonBase::EventIDClick, this, click);
        ZBWiiUIElementData::StaticAttach(button, entry.Index);
    }
    // 7.
    ShowCanvasPanel(m_pMainPanel);
    // Comes last, since PreDraw, Render and EventBack take the flag as proof that the build is
    // finished.
    SetJobDone(1);
}

// ---- the slots ------------------------------------------------------------------------------

void ZBWiiUIContextSlotSelection::InitParameter(int parameter) {
    using namespace zbwiiuicontextslotselection;
    ZBWiiUIContext::InitParameter(parameter);
    m_SlotInfosLoaded = 0;
    // The old infos must go before the job fills the same members again. DeleteLevelYes relies on
    // this when it calls the method to read the shelf a second time.
    ReleaseSlotInfos();
    ZBWiiProfile* profile = ActiveProfile();
    if (!profile) {
        FtLogf(FTextDevice::FORMAT_ERROR,
               L"ZBWiiUIContextSlotSelection: no profile is active; the shelf shows ten empty slots\n");
    }
    // The slots are read from copies taken under the profile's lock, by a
    // job that runs to its end here: a save on another thread may write
    // into the profile's archives meanwhile.
    FMemArchive* copies[kSlotCount] = {};
    // Both arrays belong to this call. An entry stays null for an empty slot, and the loops below
    // skip it.
    ZBWiiImportLevelBINOptions* options[kSlotCount] = {};
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader && profile ? loader->CreateJob(0) : nullptr;
    if (job) {
        job->SetOuter(this);
        // The lock covers only the copying: it ends with this block, so the slower import runs
        // without holding up a save.
        FLocked locked(profile->GetMutex());
        for (int i = 0; i < kSlotCount; i++) {
            FMemArchive* slot = profile->GetLevelArchive(i);
            const int size = slot ? slot->Size() : 0;
            // An archive without bytes gets no copy and hence no slot info, and a missing info is
            // how the rest of the screen recognizes an empty slot.
            if (size <= 0 || !slot->GetData()) continue;
            copies[i] = new FMemArchive();
            copies[i]->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
            copies[i]->Write(slot->GetData(), static_cast<unsigned int>(size));
            copies[i]->Close();
        }
    }
    for (int i = 0; job && i < kSlotCount; i++) {
        if (!copies[i]) continue;
        options[i] = static_cast<ZBWiiImportLevelBINOptions*>(FObject::StaticConstructObject(
            ZBWiiImportLevelBINOptions::StaticGetClass(), this, FName::NONE, FName::NONE, FLAG_ANONYMOUS));
        if (!options[i]) continue;
        // The options carry the bytes and the slot number to the importer. The file name given
        // below only selects that importer by its extension, so it is the same for all ten slots.
        options[i]->SetMemArchive(copies[i]);
        options[i]->SetSlot(i);
        job->LoadObject(reinterpret_cast<FObject**>(&m_pSlotInfos[i]), ZBWiiLevelSlotInfo::StaticGetClass(),
                        L"level.zbl", this, FName::NONE, FName::NONE, options[i]);
    }
    if (job) {
        loader->ProcessJob(job);
        job->Release();
    }
    // Waits until ProcessJob has returned, because the import reads from these copies. The options
    // hold a pointer to their copy and are released before it is deleted.
    for (int i = 0; i < kSlotCount; i++) {
        FtSafeRelease(options[i]);
        delete copies[i];
    }
    // Called directly rather than through the job, so the papers are also brought up to date when
    // there was no profile or no loader.
    EventLoadLevelInfosDone(nullptr, nullptr);
}

// Drops infos of a wrong class, reports slots whose bytes gave no level, and then shows the result
// on the papers.
void ZBWiiUIContextSlotSelection::EventLoadLevelInfosDone(FObject*, void*) {
    for (ZBWiiLevelSlotInfo*& info : m_pSlotInfos) FtKeepOfClass(info);
    // A slot whose bytes the importer refused shows as empty; its bytes stay.
    if (ZBWiiProfile* profile = ActiveProfile()) {
        // Sizes are read from the profile's own archives here, so the lock is needed again.
        FLocked locked(profile->GetMutex());
        for (int i = 0; i < kSlotCount; i++) {
            FMemArchive* slot = profile->GetLevelArchive(i);
            if (m_pSlotInfos[i] || !slot || slot->Size() <= 0) continue;
            FtLogf(FTextDevice::FORMAT_WARNING,
                   L"ZBWiiUIContextSlotSelection: slot %d holds %d bytes that are no level; it shows as empty\n", i,
                   slot->Size());
        }
    }
    m_SlotInfosLoaded = 1;
    UpdateUI();
}

// Returns a texture the caller must release: the decoded thumbnail if there is a usable one, else
// the common dummy texture. It can still be null when the dummy is missing too.
FTexture* ZBWiiUIContextSlotSelection::MakePaperTexture(int slot, const ZBWiiProfile* profile) {
    using namespace zbwiiuicontextslotselection;
    const std::vector<uint8_t>* thumbnail = profile ? profile->GetThumbnail(slot) : nullptr;
    const size_t size = thumbnail ? thumbnail->size() : 0;
    if (size == kThumbnailBytes) {
        FTexture* texture = new (nullptr, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FTexture();
        // The size of the pixel block is checked before the copy, since memcpy writes the full
        // thumbnail into it. A 256 x 256 DXT1 image has 64 x 64 blocks of 8 bytes, which makes
        // 32768 bytes.
        if (texture && texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_DXT1, kThumbnailSide, kThumbnailSide, 0, 1, 0) &&
            texture->GetBlockSize() == kThumbnailBytes) {
            std::memcpy(texture->GetPixelData(), thumbnail->data(), kThumbnailBytes);
            // Converts the compressed pixels in place; reading the format back is how a failed
            // conversion is noticed, and the dummy is then used.
            texture->SetFormat(FTexture::FORMAT_A8R8G8B8);
            if (texture->GetFormat() == FTexture::FORMAT_A8R8G8B8) return texture;
        }
        FtSafeRelease(texture);
        FtLogf(FTextDevice::FORMAT_WARNING, L"ZBWiiUIContextSlotSelection: the thumbnail of slot %d cannot be decoded\n",
               slot);
    } else if (size > 0) {
        // Only a whole 256 x 256 DXT1 image is read: a damaged profile or a
        // friend's level may carry any number of bytes.
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextSlotSelection: the thumbnail of slot %d has %u bytes, not %u; it shows the stand-in\n",
               slot, uint32_t(size), kThumbnailBytes);
    }
    FObject* dummy = FStorage::StaticLoadObject(kStorage, "_DummyTexture", uint32_t(-1), 0);
    FTexture* texture = FtCast<FTexture>(dummy);
    // An object that is not a texture was still loaded with a reference, which has to be given
    // back here.
    if (!texture && dummy) dummy->Release();
    return texture;
}

// Matches each clipboard to its slot info: a filled slot shows its paper with a thumbnail, an
// empty one hides it. It can run any number of times, as it replaces the textures it set before.
void ZBWiiUIContextSlotSelection::UpdateUI() {
    ZBWiiProfile* profile = ActiveProfile();
    for (int i = 0; i < kSlotCount; i++) {
        const int paper = PaperPart(i);
        FModelInstance::Part* part = paper >= 0 ? m_pClipboardInstances[i]->GetPart(0, paper) : nullptr;
        if (!part) continue;
        FWiiShaderInstance* shader = m_pPaperShaders[i];
        if (!m_pSlotInfos[i]) {
            part->ClearPartFlags(FModel::PART_VISIBLE);
            // Drops the old thumbnail as well, so a deleted level does not keep its texture alive
            // on a hidden sheet.
            if (shader) FtReplaceCounted(shader->Stages[0].Texture, static_cast<FTexture*>(nullptr));
            continue;
        }
        part->RaisePartFlags(FModel::PART_VISIBLE);
        if (!shader) continue;
        FTexture* texture = MakePaperTexture(i, profile);
        FtReplaceCounted(shader->Stages[0].Texture, texture);
        // The shader stage holds a reference of its own by now, so the one from MakePaperTexture
        // is given up.
        if (texture) texture->Release();
        part->SetShaderInstance(shader);
    }
}

// ---- showing and closing --------------------------------------------------------------------

void ZBWiiUIContextSlotSelection::StartClip(int channel, FSkeletalAnimation* clip) {
    // A null clip or a channel the mixer does not have is ignored, which lets callers pass the
    // result of GetClip without testing it.
    if (!m_pMixer || !clip || channel < 0 || channel >= m_pMixer->GetGroupCount()) return;
    // What played on the channel makes way.
    for (int i = 0; i < m_pMixer->GetClipCount(channel); i++) {
        FAnimation* other = m_pMixer->GetClip(channel, i);
        if (other != clip) m_pMixer->RemoveAnimationClip(channel, other, 0.0f);
    }
    // Playing starts from the beginning. If the clip is still on the channel it is faded in again
    // instead of being added a second time.
    clip->Reset();
    for (int i = 0; i < m_pMixer->GetClipCount(channel); i++) {
        if (m_pMixer->GetClip(channel, i) == clip) {
            clip->ClipState = FAnimation::CLIPSTATE_FADEIN;
            return;
        }
    }
    m_pMixer->AddAnimationClip(channel, clip);
}

void ZBWiiUIContextSlotSelection::PlayIntro() {
    using namespace zbwiiuicontextslotselection;
    ZBWiiUIContext::PlayIntro();
    // The professor is called in only when his state is 0; otherwise he is left with what he is
    // doing.
    if (m_pGame && ZBWiiProfessor::StaticGetState(m_pGame) == 0) {
        ZBWiiProfessor::StaticRequestState(m_pGame, kProfessorWalkIn);
    }
    ForEachUser([](FUser* user) {
        // Users below state 2 are passed over; for the others the motion cursor is switched to
        // drawn.
        if (user->GetUserState() < 2) return;
        FObject* data = user->GetUserData();
        if (!data || !data->IsKindOf(ZBWiiUserData::StaticGetClass())) return;
        if (ZBWiiMotionCursor* cursor = static_cast<ZBWiiUserData*>(data)->GetMotionCursor()) {
            cursor->RaiseFlags(ZBWiiMotionCursor::FLAG_DRAWN);
        }
    });
    // The channel number equals the slot number, as the groups were added in that order.
    for (int i = 0; i < kSlotCount; i++) StartClip(i, m_pClips[CLIP_INTRO][i]);
    StartClip(kInboxChannel, m_pInboxIntro);
    m_DetailOpen = 0;
    // Clears what an earlier visit left behind: an action still set to edit would make a click on
    // an empty slot do nothing.
    m_PendingAction = ACTION_NONE;
    ShowPanel(m_pMainPanel);
    SetState(DISPLAY_INTRO);
}

void ZBWiiUIContextSlotSelection::PlayOutro() {
    using namespace zbwiiuicontextslotselection;
    // From the shelf all ten clipboards leave with the same kind of clip. From the detail view the
    // selected one has a clip of its own, as it stands in front, and the backdrop leaves with it.
    if (!m_DetailOpen) {
        ZBWiiUIContext::PlayOutro();
        for (int i = 0; i < kSlotCount; i++) StartClip(i, m_pClips[CLIP_OUTRO][i]);
    } else {
        for (int i = 0; i < kSlotCount; i++) {
            StartClip(i, m_pClips[i == m_SelectedSlot ? CLIP_DETAIL_OUT : CLIP_OUTRO][i]);
        }
        StartClip(kDetailChannel, m_pDetailOutro);
    }
    StartClip(kInboxChannel, m_pInboxOutro);
    // On the way to a level the scroll and the wall have to leave too: OutroDone does not go on
    // while the wall is anything but hidden.
    if (m_NextTarget == TARGET_LEVEL && m_pGame) {
        for (uint32_t id : {kScreenScroll, kScreenWall}) {
            ZBWiiUIContext* screen = m_pGame->GetUIContext(id);
            if (screen && screen->GetState() == DISPLAY_SHOWN) screen->PlayOutro();
        }
    }
    SetState(DISPLAY_OUTRO);
}

// Moves the display state on when certain clips end. One clip speaks for a whole group: the intro
// of the last slot ends the opening and the outro of slot 0 the closing. The state is tested as
// well, so a second clip that ends after the state has moved on changes nothing.
void ZBWiiUIContextSlotSelection::EventDead(FObject* sender, void*) {
    for (int i = 0; i < kSlotCount; i++) {
        if (sender == m_pClips[CLIP_DETAIL_OUT][i] && State == DISPLAY_OUTRO) {
            SetState(DISPLAY_OUTRO_DONE);
            return;
        }
    }
    if (sender == m_pClips[CLIP_INTRO][kSlotCount - 1] && State == DISPLAY_INTRO) {
        SetState(DISPLAY_INTRO_DONE);
    } else if (sender == m_pClips[CLIP_OUTRO][0] && State == DISPLAY_OUTRO) {
        SetState(DISPLAY_OUTRO_DONE);
    } else if (sender == m_pDetailIntro) {
        // Only now, with the backdrop in place, do the detail buttons appear, and the shown state
        // lets clicks through again.
        ShowPanel(m_pDetailPanel);
        SetState(DISPLAY_SHOWN);
    } else if (State != DISPLAY_OUTRO_DONE && sender == m_pDetailOutro) {
        ShowPanel(m_pMainPanel);
        SetState(DISPLAY_SHOWN);
        // The selection and the open flag last until the backdrop has gone: DetailBack needs the
        // slot for its clip, and Render draws the backdrop only while the flag is set.
        m_SelectedSlot = -1;
        m_DetailOpen = 0;
    }
}

void ZBWiiUIContextSlotSelection::ShowPanel(FCanvasPanel* panel) {
    if (!panel) return;
    ShowCanvasPanel(panel);
    // Laid out afresh in the next layout pass: it was detached meanwhile.
    panel->InvalidateMeasure();
    panel->InvalidateArrange();
}

void ZBWiiUIContextSlotSelection::SetHints(uint32_t mask) {
    if (ZBWiiToolTips* tips = zbwiiuicontextslotselection::ToolTips(m_pGame)) tips->SetButtonHintMask(mask);
}

// False for a screen the game does not have, so a missing screen does not block input on the
// shelf.
bool ZBWiiUIContextSlotSelection::IsScreenStanding(uint32_t id) const {
    ZBWiiUIContext* screen = m_pGame ? m_pGame->GetUIContext(id) : nullptr;
    return screen && screen->IsInWindow();
}

void ZBWiiUIContextSlotSelection::Tick(float dt) {
    using namespace zbwiiuicontextslotselection;
    ZBWiiUIContext::Tick(dt);
    const uint32_t both = ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B;
    switch (State) {
        case DISPLAY_INTRO_DONE:
            SetHints(both);
            SetState(DISPLAY_SHOWN);
            break;
        case DISPLAY_SHOWN: {
            // The hints come back once a question or a screen over the shelf
            // that cleared them has gone.
            ZBWiiToolTips* tips = ToolTips(m_pGame);
            // Compares first, so the mask is set only when it differs. While one of these three
            // screens stands, the hints remain as they are.
            if (tips && tips->GetButtonHintMask() != both && !IsScreenStanding(kScreenMessage) &&
                !IsScreenStanding(kScreenInbox) && !IsScreenStanding(kScreenBuddyList)) {
                tips->SetButtonHintMask(both);
            }
            break;
        }
        // Called on each tick as long as the state lasts. OutroDone uses this to wait: if it
        // leaves the state unchanged, it is simply tried again.
        case DISPLAY_OUTRO_DONE: OutroDone(); break;
        default: break;
    }
    // The clips go on running after the outro as well; only a hidden shelf stands still. The state
    // is read after the switch, so a shelf hidden just now is no longer advanced.
    if (State != DISPLAY_HIDDEN && m_pMixer) m_pMixer->Tick(dt);
}

void ZBWiiUIContextSlotSelection::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsBuilt() || !IsJobDone() || !m_pMixer) return;
    // The mixer has to write the skeletons before the parts are posed from them, or the models
    // would show the pose of the frame before.
    m_pMixer->Update();
    for (int i = 0; i < kSlotCount; i++) FtPoseSkeletalParts(m_pClipboardModels[i], m_pClipboardInstances[i]);
    if (m_DetailOpen) FtPoseSkeletalParts(m_pDetailModel, m_pDetailInstance);
    FtPoseSkeletalParts(m_pInboxModel, m_pInboxInstance);
}

void ZBWiiUIContextSlotSelection::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    // The models get a scene of their own with the game's UI camera. If the device or the camera
    // is missing only the panels are drawn.
    if (IsBuilt() && IsJobDone() && device && camera) {
        FScene shelf(device, camera);
        const FShader::Light light = m_pGame->GetUILight();
        for (int i = 0; i < kSlotCount; i++) {
            if (m_pClipboardModels[i] && m_pClipboardInstances[i]) {
                m_pGame->DrawModelInstance(&shelf, m_pClipboardModels[i], m_pClipboardInstances[i],
                                           FMatrix4::IDENTITY, light);
            }
        }
        if (m_pInboxModel && m_pInboxInstance) {
            m_pGame->DrawModelInstance(&shelf, m_pInboxModel, m_pInboxInstance, FMatrix4::IDENTITY, light);
        }
        if (m_DetailOpen && m_pDetailModel && m_pDetailInstance) {
            m_pGame->DrawModelInstance(&shelf, m_pDetailModel, m_pDetailInstance, FMatrix4::IDENTITY, light);
        }
    }
    // The base draws after the models, so the panels and buttons lie over the clipboards.
    ZBWiiUIContext::Render(scene);
}

void ZBWiiUIContextSlotSelection::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextSlotSelection::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

void ZBWiiUIContextSlotSelection::Exit() {
    // The panel is taken off the screen before ReleaseAll gives up the references to it. The
    // base's Exit follows once nothing loaded is left.
    ShowCanvasPanel(nullptr);
    ReleaseAll();
    m_SelectedSlot = -1;
    m_PendingAction = ACTION_NONE;
    m_NextTarget = 0;
    m_DetailOpen = 0;
    m_SlotInfosLoaded = 0;
    ZBWiiUIContext::Exit();
}

// ---- input ----------------------------------------------------------------------------------

void ZBWiiUIContextSlotSelection::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextslotselection;
    // While something is being animated no tool tips come up.
    if (State != DISPLAY_SHOWN) return;
    FUser* user = arguments ? arguments->User : nullptr;
    FControl* control = FtCast<FControl>(sender);
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(control);
    const int32_t k = data ? data->GetUIElementIndex() : -1;
    ZBWiiToolTips* tips = ToolTips(m_pGame);
    // The detail buttons are neither slots nor the mailbox, so they end up here and get the base's
    // handling, as does an event without a user.
    if (!user || !control || !tips || (!IsSlot(k) && k != INDEX_MAILBOX)) {
        ZBWiiUIContext::ButtonMouseEnter(sender, arguments);
        return;
    }
    const int32_t player = user->GetUserIndex();
    if (k == INDEX_MAILBOX) {
        tips->SetToolTipText(control->ToolTipHead, control->ToolTipText, player);
    } else if (m_pSlotInfos[k]) {
        // For a filled slot the button's text is a pattern for the level's name: "Open %s" with
        // the name "Bridge" gives "Open Bridge". A missing name or pattern counts as empty text.
        FText* format = control->ToolTipText;
        FText* name = m_pSlotInfos[k]->GetLevelName();
        const std::wstring tip =
            FormatName(format ? static_cast<const wchar_t*>(*format) : L"", name ? static_cast<const wchar_t*>(*name) : L"",
                       size_t(kTipRoom));
        FText* text = new (nullptr, FName::NONE, FName::NONE, 0) FText();
        if (text) static_cast<FString&>(*text) = tip.c_str();
        // The screen keeps the built text in a place per slot, so it lasts beyond this call and
        // two players pointing at different slots do not replace each other's.
        FtReplaceCounted(m_pSlotTipTexts[k], text);
        if (text) text->Release();
        tips->SetToolTipText(nullptr, m_pSlotTipTexts[k], player);
    } else {
        // An empty slot has no name to fill in, so only the heading is given and the text stays
        // null.
        tips->SetToolTipText(control->ToolTipHead, nullptr, player);
    }
    tips->Enable(player, 1);
}

void ZBWiiUIContextSlotSelection::ButtonMouseLeave(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    ZBWiiUIContext::ButtonMouseLeave(sender, arguments);
}

void ZBWiiUIContextSlotSelection::OnButtonClick(FObject* sender, void* arguments) { ButtonClick(sender, arguments); }

void ZBWiiUIContextSlotSelection::ButtonClick(FObject* sender, void* arguments) {
    using namespace zbwiiuicontextslotselection;
    // The shelf remains visible behind these two screens, so clicks meant for them must not reach
    // its buttons.
    if (IsScreenStanding(kScreenInbox) || IsScreenStanding(kScreenBuddyList)) return;
    if (State != DISPLAY_SHOWN || !m_pGame) return;
    FButton* button = FtCast<FButton>(sender);
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = click ? click->User : nullptr;
    // A user this screen does not list is refused, while a click that carries no user at all is
    // let through.
    if (!button || (user && !Users.Find(user->GetUserIndex()).IsValid())) return;
    ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    if (!data) return;
    const int32_t k = data->GetUIElementIndex();
    if (IsSlot(k)) {
        // Remembered for the detail buttons, which carry only their own index and act on this
        // slot.
        m_SelectedSlot = k;
        if (m_pSlotInfos[k]) {
            m_pGame->SetCurrentLevelSlotInfo(m_pSlotInfos[k]);
            if (State == DISPLAY_WAITING) return;
            StartClip(k, m_pClips[CLIP_DETAIL_IN][k]);
            StartClip(kDetailChannel, m_pDetailIntro);
            m_DetailOpen = 1;
            // The waiting state refuses further clicks while clipboard and backdrop move in;
            // EventDead sets it back to shown when the backdrop's intro ends.
            SetState(DISPLAY_WAITING);
            return;
        }
        // The edit action also marks that the create question has been asked, so another click on
        // an empty slot does not ask again. CreateLevelNo and PlayIntro clear it.
        if (m_PendingAction == ACTION_EDIT) return;
        // A level is created only in a slot of the active profile.
        if (!ActiveProfile()) {
            FtLogf(FTextDevice::FORMAT_ERROR,
                   L"ZBWiiUIContextSlotSelection: no profile is active; no level is created in slot %d\n", k);
            m_SelectedSlot = -1;
            return;
        }
        // A new level starts with an info that has an empty name and description, both the same
        // text object. It becomes the game's current one but is not stored in m_pSlotInfos, so the
        // slot still counts as empty on the shelf.
        ZBWiiLevelSlotInfo* info = static_cast<ZBWiiLevelSlotInfo*>(FObject::StaticConstructObject(
            ZBWiiLevelSlotInfo::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
        if (info) {
            FText* empty = new (nullptr, FName::NONE, FName::NONE, 0) FText();
            if (empty) static_cast<FString&>(*empty) = L"";
            info->SetLevelName(empty);
            info->SetLevelDesc(empty);
            if (empty) empty->Release();
            m_pGame->SetCurrentLevelSlotInfo(info);
            // The reference from construction is given up after the game has been handed the info.
            info->Release();
        }
        Ask(m_pCreateLevelText, static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::CreateLevelYes),
            static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::CreateLevelNo));
        m_PendingAction = ACTION_EDIT;
        return;
    }
    // Null when nothing is selected or the slot is empty; play and edit then stop after passing
    // that null on as the current info.
    ZBWiiLevelSlotInfo* selected = GetSlotInfo(m_SelectedSlot);
    switch (k) {
        case INDEX_PLAY:
            m_pGame->SetCurrentLevelSlotInfo(selected);
            if (!selected) break;
            // Only the low four bits count: 0x10 gives 0 and goes straight to the level, 0x13
            // gives 3 and leads to the login screen first.
            m_NextTarget = (selected->header.levelFlags & 0xF) != 0 ? TARGET_LOGIN : TARGET_LEVEL;
            m_PendingAction = ACTION_PLAY;
            PlayOutro();
            break;
        case INDEX_EDIT:
            m_pGame->SetCurrentLevelSlotInfo(selected);
            if (!selected) break;
            // The action lasts through the outro, where OutroDone turns it into the mode: play
            // gives single player, edit the editor.
            m_PendingAction = ACTION_EDIT;
            m_NextTarget = TARGET_LEVEL;
            PlayOutro();
            break;
        case INDEX_DELETE:
            if (!ActiveProfile()) {
                FtLogf(FTextDevice::FORMAT_ERROR,
                       L"ZBWiiUIContextSlotSelection: no profile is active; slot %d is not deleted\n", m_SelectedSlot);
                break;
            }
            Ask(m_pDeleteLevelText, static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::DeleteLevelYes),
                static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::DeleteLevelNo));
            break;
        // The buddy list is told which slot to send; the mailbox gets -1, as it belongs to no
        // slot.
        case INDEX_SEND: OpenScreen(kScreenBuddyList, m_SelectedSlot); break;
        case INDEX_MAILBOX: OpenScreen(kScreenInbox, -1); break;
        default: break;
    }
}

// ---- questions ------------------------------------------------------------------------------

void ZBWiiUIContextSlotSelection::Ask(FText* text, HANDLER ok, HANDLER cancel) {
    using namespace zbwiiuicontextslotselection;
    // Sets up the shared message box for one yes or no question. Each call attaches its handlers
    // anew, so each answer must detach the same pair; otherwise an old answer would also run at
    // the next question.
    ZBWiiUIContextMessage* box = MessageBox(m_pGame);
    if (!box) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiUIContextSlotSelection: the game has no message box; nothing asked\n");
        return;
    }
    box->m_Parts.m_ButtonMask = ZBWiiUIContextMessageParts::BUTTON_OK | ZBWiiUIContextMessageParts::BUTTON_CANCEL;
    box->m_Parts.m_ChangeFlags |= ZBWiiUIContextMessageParts::CHANGE_BUTTONS;
    box->SetMessageText(text ? static_cast<const wchar_t*>(*text) : L"");
    // Events are looked up by name, and a negative result means that the box has no such event;
    // that answer then simply gets no handler.
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (okEvent >= 0) box->AddEventHandler(okEvent, this, ok);
    if (cancelEvent >= 0) box->AddEventHandler(cancelEvent, this, cancel);
    // Opened after the text, buttons and handlers are in place, so the box does not come up with
    // what the last question left in it.
    m_pGame->NextUIContext(0, kScreenMessage, 0);
    // The shelf's hints vanish while the question stands. The answers put them back, and so does
    // Tick once the box has gone.
    SetHints(0);
}

// Must be given the same two handlers as Ask. It hands back the box so that the caller can close
// it, or null if there is none.
ZBWiiUIContextMessage* ZBWiiUIContextSlotSelection::Unsubscribe(HANDLER ok, HANDLER cancel) {
    ZBWiiUIContextMessage* box = zbwiiuicontextslotselection::MessageBox(m_pGame);
    if (!box) return nullptr;
    const int32_t okEvent = ZBWiiGame::StaticFindEventID(box, "OkButtonPressed");
    const int32_t cancelEvent = ZBWiiGame::StaticFindEventID(box, "CancelButtonPressed");
    if (okEvent >= 0) box->RemoveEventHandler(okEvent, this, ok);
    if (cancelEvent >= 0) box->RemoveEventHandler(cancelEvent, this, cancel);
    return box;
}

void ZBWiiUIContextSlotSelection::CloseBox(HANDLER ok, HANDLER cancel) {
    ZBWiiUIContextMessage* box = Unsubscribe(ok, cancel);
    // Only a fully shown box is sent away, so one that is already closing does not start its outro
    // twice.
    if (box && box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

void ZBWiiUIContextSlotSelection::CreateLevelYes(FObject*, void*) {
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::CreateLevelYes),
             static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::CreateLevelNo));
    // The action is still set to edit from the click and the slot is still selected, so after the
    // outro the editor opens for that slot.
    m_NextTarget = TARGET_LEVEL;
    PlayOutro();
}

void ZBWiiUIContextSlotSelection::CreateLevelNo(FObject*, void*) {
    // Gives up both the selection and the edit action, which makes empty slots clickable again.
    m_SelectedSlot = -1;
    m_PendingAction = ACTION_NONE;
    ZBWiiUIContextMessage* box = Unsubscribe(static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::CreateLevelYes),
                                             static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::CreateLevelNo));
    SetHints(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
    if (box && box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
}

// Sends the clipboard and the backdrop back. The detail view is not closed here but in EventDead,
// when the backdrop's outro has ended, so both are still drawn on their way out.
void ZBWiiUIContextSlotSelection::DetailBack() {
    StartClip(m_SelectedSlot, GetClip(m_SelectedSlot, CLIP_DETAIL_BACK));
    StartClip(kDetailChannel, m_pDetailOutro);
}

void ZBWiiUIContextSlotSelection::DeleteLevelYes(FObject*, void*) {
    // Without a profile or a selected slot nothing is erased, but the box still closes and the
    // view still returns to the shelf.
    if (ZBWiiProfile* profile = ActiveProfile(); profile && zbwiiuicontextslotselection::IsSlot(m_SelectedSlot)) {
        profile->EmptyLevelArchive(m_SelectedSlot);
        profile->Save(nullptr, nullptr);
    }
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::DeleteLevelYes),
             static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::DeleteLevelNo));
    // Reads the shelf again after the archive has been emptied, so the slot loses its info and its
    // paper before the clipboard is back in its place. The selection is untouched by this and
    // still serves DetailBack.
    InitParameter(0);
    DetailBack();
    SetHints(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
    ShowPanel(m_pMainPanel);
}

// The selection and the detail view stay as they are, so the player is back in front of the same
// level.
void ZBWiiUIContextSlotSelection::DeleteLevelNo(FObject*, void*) {
    SetHints(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
    CloseBox(static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::DeleteLevelYes),
             static_cast<HANDLER>(&ZBWiiUIContextSlotSelection::DeleteLevelNo));
}

void ZBWiiUIContextSlotSelection::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    using namespace zbwiiuicontextslotselection;
    if (State != DISPLAY_SHOWN || !IsJobDone() || !IsBuilt()) return;
    // Back is left to the message box or the inbox while one of them stands; otherwise the same
    // press would also close the shelf behind it.
    if (IsScreenStanding(kScreenMessage) || IsScreenStanding(kScreenInbox)) return;
    FUser* user = arguments ? arguments->User : nullptr;
    if (user && !Users.Find(user->GetUserIndex()).IsValid()) return;
    // On the shelf Back leaves for the main screen. In the detail view it only returns to the
    // shelf, so no target is set there.
    if (!m_DetailOpen) {
        m_NextTarget = TARGET_MAIN;
        PlayOutro();
        if (m_pGame) m_pGame->PlayBackSample(user);
        return;
    }
    // Blocks clicks and another Back until EventDead reports the end of the backdrop's outro and
    // sets the state to shown.
    SetState(DISPLAY_WAITING);
    DetailBack();
}

// Cleans up and opens what comes next. Since Tick calls it again for as long as the outro counts
// as done, the clean-up must stand being repeated, and a case that only breaks means "not yet".
void ZBWiiUIContextSlotSelection::OutroDone() {
    using namespace zbwiiuicontextslotselection;
    // Papers, textures and infos are dropped before the next screen opens, and InitParameter
    // builds them again. The selected slot stays, because the login screen and the level record
    // below still need its number.
    for (int i = 0; i < kSlotCount; i++) {
        const int paper = PaperPart(i);
        if (FModelInstance::Part* part = paper >= 0 ? m_pClipboardInstances[i]->GetPart(0, paper) : nullptr) {
            part->ClearPartFlags(FModel::PART_VISIBLE);
            if (m_pPaperShaders[i]) FtReplaceCounted(m_pPaperShaders[i]->Stages[0].Texture, static_cast<FTexture*>(nullptr));
        }
        FtSafeRelease(m_pSlotInfos[i]);
    }
    m_SlotInfosLoaded = 0;
    if (!m_pGame) {
        SetState(DISPLAY_HIDDEN);
        return;
    }
    switch (m_NextTarget) {
        case TARGET_MAIN:
            m_pGame->NextUIContext(kScreenSelf, kScreenMain, 0);
            SetState(DISPLAY_HIDDEN);
            break;
        case TARGET_LOGIN:
            // The login screen receives the slot as its parameter, so it knows which level was
            // chosen.
            m_pGame->NextUIContext(kScreenSelf, kScreenLogin, m_SelectedSlot);
            SetState(DISPLAY_HIDDEN);
            break;
        case TARGET_LEVEL: {
            // A wall the game has not got counts as closed.
            ZBWiiUIContext* wall = m_pGame->GetUIContext(kScreenWall);
            // Loading waits until the wall is hidden and the third group of screens has been
            // reported as done. The state is left as it is, so the next tick asks again.
            if ((wall && wall->GetState() != DISPLAY_HIDDEN) ||
                (m_pGame->GetDoneFlags() & ZBWiiGame::DONE_THIRD_SCREEN_GROUP) == 0) {
                break;
            }
            ZBWiiUIContext* scroll = m_pGame->GetUIContext(kScreenScroll);
            if (scroll && scroll->GetState() == DISPLAY_SHOWN) scroll->PlayOutro();
            ZBWiiGame::LoadLevelInfo record;
            // The importer is chosen by the path's extension; a slot's level
            // is read from the profile.
            record.Path = L"level.zbl";
            // Slot 3 chosen for play gives level 3 with mode 4; chosen for edit, or for a new
            // level, it gives mode 6. The number is read as a place in the profile, counted from
            // 0.
            record.Group = -1;
            record.Level = m_SelectedSlot;
            record.PlayerCount = -1;
            record.HelpClass = nullptr;
            record.ModeId = m_PendingAction == ACTION_PLAY ? kModeSinglePlayer : kModeEditor;
            record.LastContextId = kScreenSelf;
            record.Tutorial = 0;
            if (auto* curtain = FtCast<ZBWiiUIContextCurtain>(m_pGame->GetUIContext(kScreenCurtain))) {
                // The curtain must have the record before it is opened below.
                curtain->SetLoadLevelInfo(&record);
            }
            ZBWiiUIContextMessage* box = MessageBox(m_pGame);
            if (box && box->GetState() == DISPLAY_SHOWN) box->PlayOutro();
            m_pGame->NextUIContext(kScreenSelf, kScreenCurtain, 0);
            ZBWiiUIContext* professor = m_pGame->GetUIContext(kScreenProfessor);
            // Done after the curtain has been opened, so that the professor is moved in front of
            // it and not covered.
            if (FWindow* window = m_pGame->GetWindow(); window && professor) window->ToTop(professor);
            SetState(DISPLAY_HIDDEN);
            break;
        }
        // Without a known target the shelf is only hidden and no other screen is opened.
        default: SetState(DISPLAY_HIDDEN); break;
    }
}
