/*
 * Shows the level choice for one multiplayer game type: a skeletal paper that opens, a panel of
 * level buttons over it, and a close that leads either back or into a level. InitParameter takes
 * the box code and starts loading the slot infos, PlayIntro opens the paper, and Tick then moves
 * the state from intro to shown to outro while PreDraw runs the clip and poses the paper. A click
 * and the back event both end in PlayOutro, and m_NextUIContext, set just before, tells Tick which
 * way to leave. When a level starts, OutroDone is tried on each tick until the other screens are
 * out of the way. The group and box select the panel, paper and clips everywhere, while the game
 * type index selects names, folders and progress.
 */
#include "game/ui/zbwiiuicontextmplevelselect.h"

#include <cstdio>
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
#include "engine/graphics/scene.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/control.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiimportlevelslotinfooptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/ui/zbwiiloaderslots.h"
#include "game/ui/zbwiiprofessor.h"
#include "game/ui/zbwiitooltips.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmpgametype.h"
#include "game/ui/zbwiiuicontextmplogin.h"
#include "game/ui/zbwiiuicontextsplevelselect.h"
#include "game/ui/zbwiiuielementdata.h"

FIMPLEMENT_CLASS(ZBWiiUIContextMPLevelSelect, ZBWiiUIContext)

namespace zbwiiuicontextmplevelselect {
using Screen = ZBWiiUIContextMPLevelSelect;
constexpr const char* kStorage = "UIMultiplayer";
constexpr uint32_t kScreenWall = 2;
constexpr uint32_t kScreenScroll = 5;
constexpr uint32_t kScreenLogin = 12;
constexpr uint32_t kScreenGameType = 13;
constexpr uint32_t kScreenCurtain = 68;
constexpr uint32_t kScreenProfessor = 69;
constexpr uint32_t kScreenToolTip = 59;
// The professor walking in.
constexpr int32_t kProfessorWalkIn = 5;
// A part instance's visibility.
constexpr uint32_t kPartShown = FModel::PART_VISIBLE;
// The multiplayer progress in the profile.
constexpr int kMultiPlayerPack = 1;

// Per game type: its group and box, level set, prefix, resource stem.
struct GameType {
    // Group and Box together are the box code the game type screen hands over, 10 x Group + Box,
    // so {1, 1} is code 11.
    int Group;
    int Box;
    // This number goes into the level path, the text keys, the locked-level test and the load
    // record. It is not the game type index: the third row has index 2 and folder 21.
    int32_t Folder;
    const char* Prefix;
    const char* Stem;
};
// A row's position is the game type index. The loader slots and the blocks of kNames follow the
// same order, and the profile's progress is looked up by it, so reordering the rows would attach
// stored scores to other game types.
const GameType kTypes[Screen::kGameTypes] = {
    {0, 0, 41, "MPX1", "MPXBox1"}, {0, 1, 42, "MPX2", "MPXBox2"}, {1, 0, 21, "MP21", "MP2Box1"},
    {1, 1, 22, "MP22", "MP2Box2"}, {2, 0, 3, "MP31", "MP3Box1"},
};

using N = ZBWiiScreenName;
// Ten rows for one panel, numbered from 1. kPerGameType counts kLevels rows per panel, so the
// number of rows here and kLevels must stay equal, or the name lookups below land on wrong rows.
#define ZBWII_LEVEL_BUTTONS(p, panel)                                                                         \
    {N::KIND_ELEMENT, p "L1Button", "FButton", panel}, {N::KIND_ELEMENT, p "L2Button", "FButton", panel},     \
        {N::KIND_ELEMENT, p "L3Button", "FButton", panel}, {N::KIND_ELEMENT, p "L4Button", "FButton", panel}, \
        {N::KIND_ELEMENT, p "L5Button", "FButton", panel}, {N::KIND_ELEMENT, p "L6Button", "FButton", panel}, \
        {N::KIND_ELEMENT, p "L7Button", "FButton", panel}, {N::KIND_ELEMENT, p "L8Button", "FButton", panel}, \
        {N::KIND_ELEMENT, p "L9Button", "FButton", panel}, {N::KIND_ELEMENT, p "L10Button", "FButton", panel}
// Per game type: the panels of both aspects, the paper, its two clips, the
// level buttons of both panels.
#define ZBWII_GAME_TYPE(p, stem)                                                                \
    {N::KIND_OBJECT, p "CanvasPanel", "FCanvasPanel", nullptr},                                 \
        {N::KIND_OBJECT, p "169CanvasPanel", "FCanvasPanel", nullptr},                          \
        {N::KIND_OBJECT, stem "PaperModel", "FSkeletalModel", nullptr},                         \
        {N::KIND_OBJECT, stem "OpenPaperAnimation", "FSkeletalAnimation", nullptr},             \
        {N::KIND_OBJECT, stem "ClosePaperAnimation", "FSkeletalAnimation", nullptr},            \
        ZBWII_LEVEL_BUTTONS(p, p "CanvasPanel"), ZBWII_LEVEL_BUTTONS(p, p "169CanvasPanel")
// One block of rows per game type, in the order of kTypes, with the score text after the last
// block. Rows put between the blocks or at the front would shift what PanelName, ModelName,
// OpenName and CloseName return.
const ZBWiiScreenName kNames[] = {
    ZBWII_GAME_TYPE("MPX1", "MPXBox1"), ZBWII_GAME_TYPE("MPX2", "MPXBox2"), ZBWII_GAME_TYPE("MP21", "MP2Box1"),
    ZBWII_GAME_TYPE("MP22", "MP2Box2"), ZBWII_GAME_TYPE("MP31", "MP3Box1"),
    {N::KIND_TEXT, "MPLevelScoreText", "FText", nullptr},
};
#undef ZBWII_GAME_TYPE
#undef ZBWII_LEVEL_BUTTONS
const ZBWiiScreenNames kTable = {"ZBWiiUIContextMPLevelSelect", kStorage, kNames,
                                 int32_t(sizeof(kNames) / sizeof(kNames[0]))};

// Entries of the name table per game type: panel (4:3, 16:9), paper, open, close.
constexpr int kPerGameType = 5 + 2 * Screen::kLevels;
// The index is block start plus offset. With ten levels a block has 5 + 2 x 10 = 25 rows, so the
// wide panel of type 1 is row 25 + 1 = 26, "MPX2169CanvasPanel".
const char* PanelName(int type, bool wide) { return kNames[type * kPerGameType + (wide ? 1 : 0)].Name; }
const char* ModelName(int type) { return kNames[type * kPerGameType + 2].Name; }
const char* OpenName(int type) { return kNames[type * kPerGameType + 3].Name; }
const char* CloseName(int type) { return kNames[type * kPerGameType + 4].Name; }

using ZBWiiLoaderSlots::Take;

ZBWiiToolTips* ToolTipsOf(ZBWiiGame* game) {
    return game ? ZBWiiToolTips::StaticOf(game->GetUIContext(kScreenToolTip)) : nullptr;
}

bool IsLevel(int level) { return level >= 0 && level < Screen::kLevels; }

// A missing clip counts as finished, so Tick passes straight through the opening or closing of a
// paper that has no clip instead of waiting for it.
bool IsFinished(const FSkeletalAnimation* clip) { return !clip || clip->ClipState == FAnimation::CLIPSTATE_DEAD; }

// A screen the level start waits for has left: absent, or closed.
bool HasLeft(ZBWiiGame* game, uint32_t id) {
    ZBWiiUIContext* screen = game->GetUIContext(id);
    return !screen || screen->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN;
}

// The clip poses the instance's skeleton, reset to play once.
void BindClip(FSkeletalAnimation* clip, FSkeletalModelInstance* instance) {
    if (!clip) return;
    // The clip writes into whatever skeleton the instance has at this moment, so a skeleton of its
    // own must be set on the instance before the clip is bound. Binding again at each start keeps
    // the two in step.
    if (instance && instance->GetSkeleton()) clip->SetSkeleton(instance->GetSkeleton());
    clip->Reset();
    clip->ClipFlags = 1;
}
}  // namespace zbwiiuicontextmplevelselect

const ZBWiiScreenNames& ZBWiiUIContextMPLevelSelect::StaticGetNames() { return zbwiiuicontextmplevelselect::kTable; }

int ZBWiiUIContextMPLevelSelect::StaticBoxCount(int group) {
    switch (group) {
        case 0:
        case 1: return 2;
        case 2: return 1;
        default: return 0;
    }
}

// Searches the table instead of computing an index, so a pair with no row, such as group 2 box 1,
// gives -1. Callers use that -1 as the sign for no game type.
int ZBWiiUIContextMPLevelSelect::StaticGameTypeOf(int group, int box) {
    for (int i = 0; i < kGameTypes; i++) {
        if (zbwiiuicontextmplevelselect::kTypes[i].Group == group &&
            zbwiiuicontextmplevelselect::kTypes[i].Box == box) {
            return i;
        }
    }
    return -1;
}

int ZBWiiUIContextMPLevelSelect::StaticGameTypeOfCode(int code) {
    // Negative codes are turned away before the split, because division and remainder of a
    // negative number would yield negative parts. Code 20 splits into group 2, box 0 and gives
    // type 4; code 12 splits into 1 and 2 and gives -1.
    if (code < 0) return -1;
    return StaticGameTypeOf(code / 10, code % 10);
}

int32_t ZBWiiUIContextMPLevelSelect::StaticFolderNumber(int gameType) {
    return gameType >= 0 && gameType < kGameTypes ? zbwiiuicontextmplevelselect::kTypes[gameType].Folder : -1;
}

void ZBWiiUIContextMPLevelSelect::StaticPrefix(int gameType, char* out, int size) {
    const bool known = gameType >= 0 && gameType < kGameTypes;
    // An unknown type gives an empty string, so the names built on the prefix stay terminated.
    std::snprintf(out, size_t(size), "%s", known ? zbwiiuicontextmplevelselect::kTypes[gameType].Prefix : "");
}

// Levels count from 0 in the code and from 1 in the names: type 0, level 0 gives "MPX1L1". With
// "Button" added this is the name of the level's button, and by itself it is what UpdateUI
// registers as the menu button.
void ZBWiiUIContextMPLevelSelect::StaticMenuName(int gameType, int level, char* out, int size) {
    char prefix[16];
    StaticPrefix(gameType, prefix, sizeof(prefix));
    std::snprintf(out, size_t(size), "%sL%d", prefix, level + 1);
}

// Type 0, level 0 gives "MPX1L1OPaper", the part of the paper model that UpdateUI shows while the
// level is locked.
void ZBWiiUIContextMPLevelSelect::StaticCoverPart(int gameType, int level, char* out, int size) {
    char prefix[16];
    StaticPrefix(gameType, prefix, sizeof(prefix));
    std::snprintf(out, size_t(size), "%sL%dOPaper", prefix, level + 1);
}

// Here the level stays zero-based and is padded to two digits: type 2, level 0 gives
// "Levels/mp/21/00.zbl". The text keys below count from 1, so the same level has the key
// "MP21PlayerLevelName01Text".
void ZBWiiUIContextMPLevelSelect::StaticLevelPath(int gameType, int level, wchar_t* out, int size) {
    FtStrPrintFW(out, (unsigned long)size, L"Levels/mp/%d/%02d.zbl", int(StaticFolderNumber(gameType)), level);
}

void ZBWiiUIContextMPLevelSelect::StaticNameKey(int gameType, int level, wchar_t* out, int size) {
    FtStrPrintFW(out, (unsigned long)size, L"MP%dPlayerLevelName%02dText", int(StaticFolderNumber(gameType)),
                 level + 1);
}

void ZBWiiUIContextMPLevelSelect::StaticDescKey(int gameType, int level, wchar_t* out, int size) {
    FtStrPrintFW(out, (unsigned long)size, L"MP%dPlayerLevelDesc%02dText", int(StaticFolderNumber(gameType)),
                 level + 1);
}

// Looks for an entry with the folder number as chapter and the zero-based level, so chapter 42
// with level 3 locks the fourth level of type 1. Without a profile nothing is locked.
bool ZBWiiUIContextMPLevelSelect::StaticIsLocked(const ZBWiiProfile* profile, int gameType, int level) {
    if (!profile) return false;
    const int32_t folder = StaticFolderNumber(gameType);
    for (const ZBWiiProfile::LockedLevel& entry : profile->GetData().LockedMultiLevels) {
        // Both sides are narrowed to eight bits, so the comparison does not depend on how wide or
        // how signed the stored fields are. The folder numbers in the table, 42 at most, fit that
        // range.
        if (int8_t(entry.Chapter) == int8_t(folder) && int8_t(entry.Level) == int8_t(level)) return true;
    }
    return false;
}

// Progress is keyed by the game type index, unlike the locked levels, which are keyed by the
// folder number. The result is -1 when there is no profile, no such type or no progress record.
int32_t ZBWiiUIContextMPLevelSelect::StaticStoredScore(ZBWiiProfile* profile, int gameType, int level) {
    if (!profile || gameType < 0 || gameType >= kGameTypes) return -1;
    const ZBWiiProfile::LevelProgress* progress =
        profile->GetLevelProgress(zbwiiuicontextmplevelselect::kMultiPlayerPack, gameType, level);
    return progress ? int32_t(progress->Score) : -1;
}

// Copies the text and puts the score in place of the first "%d" or "%i": "Best: %d" with 120
// becomes "Best: 120". A later conversion, or one with a width such as "%5d", is copied as plain
// characters. Output that does not fit is cut at size - 1 characters and still terminated, and a
// null text gives an empty string.
void ZBWiiUIContextMPLevelSelect::StaticFormatScoreHint(const wchar_t* format, int32_t score, wchar_t* out,
                                                        int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!format) return;
    // The text is content: only its first integer conversion takes the
    // score, so no other conversion can read an argument that is not there.
    wchar_t number[16];
    FtStrPrintFW(number, 16, L"%d", int(score));
    int at = 0;
    bool replaced = false;
    for (const wchar_t* c = format; *c && at < size - 1; c++) {
        // Looking at c[1] stays inside the string, because c[0] is a percent sign here and so at
        // least the terminator follows it.
        if (!replaced && c[0] == L'%' && (c[1] == L'd' || c[1] == L'i')) {
            for (const wchar_t* n = number; *n && at < size - 1; n++) out[at++] = *n;
            replaced = true;
            // Skips the conversion letter; the loop's own step then moves past it, so neither
            // character reaches the output.
            c++;
            continue;
        }
        out[at++] = *c;
    }
    out[at] = 0;
}

ZBWiiUIContextMPLevelSelect::ZBWiiUIContextMPLevelSelect(FInputDevice* device) : ZBWiiUIContext(device, 640, 480) {}

ZBWiiUIContextMPLevelSelect::~ZBWiiUIContextMPLevelSelect() {
    ReleaseResources();
    ReleaseSlotInfos();
}

// Gives up both the built resources and whatever still sits in the loader slots, which covers a
// screen that goes away before EventJobDone has taken them over. The loops also pass slots that no
// game type fills, such as group 2 box 1, which stay null.
void ZBWiiUIContextMPLevelSelect::ReleaseResources() {
    for (int g = 0; g < kGroups; g++) {
        for (int b = 0; b < kMaxBoxes; b++) {
            FtSafeRelease(m_PaperInstances[g][b]);
            FtSafeRelease(m_PaperModels[g][b]);
            FtSafeRelease(m_OpenAnimations[g][b]);
            FtSafeRelease(m_CloseAnimations[g][b]);
            FtSafeRelease(m_Panels[g][b]);
        }
    }
    for (int i = 0; i < kGameTypes; i++) {
        FtSafeRelease(m_LoadedPanels[i]);
        FtSafeRelease(m_LoadedModels[i]);
        FtSafeRelease(m_LoadedOpen[i]);
        FtSafeRelease(m_LoadedClose[i]);
    }
}

// Accepts any number, so callers can pass the -1 of a button without element data. Null means the
// level is out of range or its info is not there, and such a level cannot be started.
ZBWiiLevelSlotInfo* ZBWiiUIContextMPLevelSelect::GetLevelSlotInfo(int level) const {
    return zbwiiuicontextmplevelselect::IsLevel(level) ? m_SlotInfos[level] : nullptr;
}

FSkeletalModel* ZBWiiUIContextMPLevelSelect::GetPaperModel(int group, int box) const {
    return IsBox(group, box) ? m_PaperModels[group][box] : nullptr;
}

FSkeletalModelInstance* ZBWiiUIContextMPLevelSelect::GetPaperInstance(int group, int box) const {
    return IsBox(group, box) ? m_PaperInstances[group][box] : nullptr;
}

FCanvasPanel* ZBWiiUIContextMPLevelSelect::GetBoxPanel(int group, int box) const {
    return IsBox(group, box) ? m_Panels[group][box] : nullptr;
}

FSkeletalAnimation* ZBWiiUIContextMPLevelSelect::GetOpenClip(int group, int box) const {
    return IsBox(group, box) ? m_OpenAnimations[group][box] : nullptr;
}

FSkeletalAnimation* ZBWiiUIContextMPLevelSelect::GetCloseClip(int group, int box) const {
    return IsBox(group, box) ? m_CloseAnimations[group][box] : nullptr;
}

// Searches the skeleton that the chosen paper's instance is posed by, so a transform written to
// the bone found here shows on that paper and no other. Without a paper, a skeleton or a bone of
// that name the result is null.
FBone* ZBWiiUIContextMPLevelSelect::FindPaperBone(const FName& name) const {
    FSkeletalModelInstance* instance = GetPaperInstance(m_Group, m_Box);
    FSkeleton* skeleton = instance ? instance->GetSkeleton() : nullptr;
    const int bone = skeleton ? skeleton->FindBone(name) : -1;
    return bone >= 0 ? skeleton->GetBone(bone) : nullptr;
}

// ---- loading -------------------------------------------------------------------------

int ZBWiiUIContextMPLevelSelect::Init(ZBWiiGame* game) {
    using namespace zbwiiuicontextmplevelselect;
    ZBWiiUIContext::Init(game);
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    // Without a loader or a job no callback will come from here, and the screen stays without its
    // panels and papers.
    if (!job) return 1;
    job->SetOuter(this);
    // The aspect is chosen once, here.
    const bool wide = IsWideLayout();
    for (int i = 0; i < kGameTypes; i++) {
        // The job writes straight into the m_Loaded slots. They are kept apart from the members in
        // use until EventJobDone moves them over in one go.
        job->LoadResource(kStorage, PanelName(i, wide), reinterpret_cast<FObject**>(&m_LoadedPanels[i]));
    }
    for (int i = 0; i < kGameTypes; i++) {
        job->LoadResource(kStorage, ModelName(i), reinterpret_cast<FObject**>(&m_LoadedModels[i]));
        job->LoadResource(kStorage, OpenName(i), reinterpret_cast<FObject**>(&m_LoadedOpen[i]));
        job->LoadResource(kStorage, CloseName(i), reinterpret_cast<FObject**>(&m_LoadedClose[i]));
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::EventJobDone));
    loader->ProcessJob(job);
    job->Release();
    return 1;
}

// Builds the screen from the loaded resources in three passes: taking them over, wiring the level
// buttons, and making the paper instances. It then reports what is missing through EndLoading. The
// takeover releases the earlier resources first, so a second run replaces them.
void ZBWiiUIContextMPLevelSelect::EventJobDone(FObject*, void*) {
    using namespace zbwiiuicontextmplevelselect;
    for (int i = 0; i < kGameTypes; i++) {
        const int g = kTypes[i].Group;
        const int b = kTypes[i].Box;
        FtSafeRelease(m_Panels[g][b]);
        FtSafeRelease(m_PaperModels[g][b]);
        FtSafeRelease(m_OpenAnimations[g][b]);
        FtSafeRelease(m_CloseAnimations[g][b]);
        FtSafeRelease(m_PaperInstances[g][b]);
        m_Panels[g][b] = Take(m_LoadedPanels[i]);
        m_PaperModels[g][b] = Take(m_LoadedModels[i]);
        m_OpenAnimations[g][b] = Take(m_LoadedOpen[i]);
        m_CloseAnimations[g][b] = Take(m_LoadedClose[i]);
    }

    for (int i = 0; i < kGameTypes; i++) {
        const int g = kTypes[i].Group;
        const int b = kTypes[i].Box;
        FCanvasPanel* panel = m_Panels[g][b];
        if (!panel) continue;
        panel->RaiseUIElementFlags(FUIElement::FLAG_FOCUSABLE);
        panel->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
        if (m_pGame) panel->RenderTransform = m_pGame->GetRenderTransform();
        for (int l = 0; l < kLevels; l++) {
            char name[40];
            StaticMenuName(i, l, name, sizeof(name));
            std::snprintf(name + std::strlen(name), sizeof(name) - std::strlen(name), "Button");
            FUIElement* button = panel->FindChild(FName(name));
            // Only direct children of the panel are wired. Exit removes the handlers by walking
            // the direct children, so a button nested deeper would keep a handler to this screen
            // after it has gone.
            if (!button || button->GetParent() != panel) continue;
            // The level index travels with the button: ButtonClick and ButtonMouseEnter read it
            // back from the element data instead of parsing the name.
            ZBWiiUIElementData::StaticAttach(button, l);
            button->AddEventHandler(FUIElement::EventIDMouseEnter, this,
                                    static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::OnLevelMouseEnter));
            button->AddEventHandler(FUIElement::EventIDMouseLeave, this,
                                    static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::OnLevelMouseLeave));
        }
    }

    for (int i = 0; i < kGameTypes; i++) {
        const int g = kTypes[i].Group;
        const int b = kTypes[i].Box;
        FSkeletalModel* model = m_PaperModels[g][b];
        FSkeletalModelInstance* instance =
            model ? new (this, FName::NONE, FName::NONE, FLAG_ANONYMOUS) FSkeletalModelInstance() : nullptr;
        // A paper that did not load leaves its instance null, and the required list at the end
        // tests the instance, so this case is reported there.
        if (!instance) continue;
        instance->Init(model);
        m_PaperInstances[g][b] = instance;
        // The paper is posed by a skeleton of its own, so the model's stays at rest.
        if (FSkeleton* shared = instance->GetSkeleton()) {
            if (FObject* copy = shared->Clone(FName::NONE, FName::NONE, this, 1, 1)) {
                instance->SetSkeleton(static_cast<FSkeleton*>(copy));
                // The clone came with a count of its own for this method. Dropping it after
                // SetSkeleton leaves the instance as the holder, so the order of the two calls
                // matters.
                copy->Release();
            }
        }
        // Binding comes after the swap of skeletons; done earlier, the clips would pose the
        // model's shared skeleton while the instance drew the copy.
        BindClip(m_OpenAnimations[g][b], instance);
        BindClip(m_CloseAnimations[g][b], instance);
        if (FSkeleton* skeleton = model->GetSkeleton()) {
            FtSizeSkinPalettes(instance, uint32_t(skeleton->GetBoneCount()));
        }
    }

    // A missing panel or paper leaves the screen unbuilt: shown, it closes
    // at once. Clips and buttons it can do without.
    const bool wide = IsWideLayout();
    const char* required[2 * kGameTypes];
    for (int i = 0; i < kGameTypes; i++) {
        // Even entries are panels and odd entries are papers, and the test below undoes this
        // numbering: n = 5 gives type 5 / 2 = 2 and, being odd, its paper.
        required[2 * i] = PanelName(i, wide);
        required[2 * i + 1] = ModelName(i);
    }
    EndLoading(kStorage, required, 2 * kGameTypes, [&](int n) -> bool {
        const GameType& type = kTypes[n / 2];
        return (n % 2 == 0) ? m_Panels[type.Group][type.Box] != nullptr
                            : m_PaperInstances[type.Group][type.Box] != nullptr;
    });
}

// Loads the infos of all levels of one game type in a background job. The flag goes down before
// the old infos are released, and clicks and tool tips test it, so neither works until the new set
// is complete. If no job can be made the flag stays down and no level can be chosen.
void ZBWiiUIContextMPLevelSelect::LoadLevelSlotInfos(int group, int box) {
    m_LevelInfosLoaded = 0;
    ReleaseSlotInfos();
    const int type = StaticGameTypeOf(group, box);
    if (type < 0) return;
    FObjectLoader* loader = FtGetObjectLoader();
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;
    if (!job) return;
    job->SetOuter(this);
    for (int l = 0; l < kLevels; l++) {
        wchar_t name[128];
        wchar_t desc[128];
        wchar_t path[256];
        StaticNameKey(type, l, name, 128);
        StaticDescKey(type, l, desc, 128);
        StaticLevelPath(type, l, path, 256);
        auto* options = new (nullptr, FName::NONE, FName::NONE, FLAG_ANONYMOUS) ZBWiiImportLevelSlotInfoOptions();
        options->nameTextId = name;
        options->descTextId = desc;
        job->LoadObject(reinterpret_cast<FObject**>(&m_SlotInfos[l]), ZBWiiLevelSlotInfo::StaticGetClass(), path,
                        nullptr, FName::NONE, FName::NONE, options);
        options->Release();
    }
    job->AddCallback(this, static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::EventLevelInfoJobDone));
    // Counted before the job is handed over, because a job that finishes inside ProcessJob calls
    // EventLevelInfoJobDone at once and that method counts it down again.
    m_PendingInfoJobs++;
    loader->ProcessJob(job);
    job->Release();
}

// Counts down one job per call and raises the loaded flag at zero. With two jobs under way the
// first call goes from 2 to 1 and returns, and the second reaches 0 and completes the load.
void ZBWiiUIContextMPLevelSelect::EventLevelInfoJobDone(FObject*, void*) {
    if (m_PendingInfoJobs > 0) m_PendingInfoJobs--;
    // An earlier game type's job finishing while a newer one runs is not the end.
    if (m_PendingInfoJobs > 0) return;
    for (ZBWiiLevelSlotInfo*& info : m_SlotInfos) FtKeepOfClass(info);
    m_LevelInfosLoaded = 1;
}

void ZBWiiUIContextMPLevelSelect::ReleaseSlotInfos() {
    for (ZBWiiLevelSlotInfo*& info : m_SlotInfos) FtSafeRelease(info);
}

// Takes the screen apart in the reverse order of its building: the panel is detached and the menu
// buttons go first, then the handlers that point to this object, and only then the panels
// themselves. Releasing first would leave no panel to walk.
void ZBWiiUIContextMPLevelSelect::Exit() {
    using namespace zbwiiuicontextmplevelselect;
    DetachPanel();
    RemoveAllMenuButtons();
    for (int i = 0; i < kGameTypes; i++) {
        FCanvasPanel* panel = m_Panels[kTypes[i].Group][kTypes[i].Box];
        for (int c = 0; panel && c < panel->GetChildCount(); c++) {
            FUIElement* child = panel->GetChild(c);
            if (!child) continue;
            child->RemoveEventHandler(FUIElement::EventIDMouseEnter, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::OnLevelMouseEnter));
            child->RemoveEventHandler(FUIElement::EventIDMouseLeave, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::OnLevelMouseLeave));
            // The click handler is removed from every child, though UpdateUI puts it on unlocked
            // levels only, so Exit need not know which levels were open.
            child->RemoveEventHandler(FButtonBase::EventIDClick, this,
                                      static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::ButtonClick));
        }
    }
    ReleaseSlotInfos();
    m_LevelInfosLoaded = 0;
    ReleaseResources();
    ZBWiiUIContext::Exit();
}

void ZBWiiUIContextMPLevelSelect::Reset() { ZBWiiUIContext::Reset(); }

void ZBWiiUIContextMPLevelSelect::PreCacheUIContext() { ZBWiiUIContext::PreCacheUIContext(); }

// ---- the paper's clips -----------------------------------------------------------------------

void ZBWiiUIContextMPLevelSelect::StartClip(FSkeletalAnimation* clip) {
    if (m_pGame) m_pGame->SetRunningTime(0.0f);
    zbwiiuicontextmplevelselect::BindClip(clip, GetPaperInstance(m_Group, m_Box));
}

// Disables the panel and takes its context away, so its buttons get no input while the paper
// moves. The pointer and its count stay, and Tick attaches the same panel again after the intro.
void ZBWiiUIContextMPLevelSelect::DetachPanel() {
    if (!m_pRootPanel) return;
    m_pRootPanel->Enable(0);
    m_pRootPanel->SetContext(nullptr);
}

// Remembers each menu button's bone as it stands now; the pulse is built on this matrix and ends
// by restoring it. It must therefore run while the bones are at rest, not in the middle of a
// pulse.
void ZBWiiUIContextMPLevelSelect::SaveBoneMatrices() {
    for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
        if (FBone* bone = FindPaperBone(m_MenuButtons[i].BoneName)) m_MenuButtons[i].BoneMatrix = bone->Transform;
    }
}

// ---- showing and closing --------------------------------------------------------------------

void ZBWiiUIContextMPLevelSelect::InitParameter(int parameter) {
    ZBWiiUIContext::InitParameter(parameter);
    if (StaticGameTypeOfCode(parameter) < 0) {
        // No box of the game type screen has this code: nothing to show.
        FtLogf(FTextDevice::FORMAT_WARNING,
               L"ZBWiiUIContextMPLevelSelect: %d is no game type's box code; the level choice closes\n",
               int(parameter));
        // With no group and box the game type is unknown, which PlayIntro tests to close the
        // screen as soon as it is shown.
        m_Group = -1;
        m_Box = -1;
        m_LevelInfosLoaded = 0;
        ReleaseSlotInfos();
        return;
    }
    // StaticGameTypeOfCode has accepted the code by now, so both digits name an existing box: 21
    // would have been turned away, while 11 gives group 1, box 1.
    m_Group = parameter / 10;
    m_Box = parameter % 10;
    // Clears the choice of an earlier visit, so that the screen counts as going back until a level
    // is clicked.
    m_NextUIContext = 0;
    // Clears the loaded flag first: a job the loader finishes at once has
    // set it again by the time this returns.
    LoadLevelSlotInfos(m_Group, m_Box);
}

void ZBWiiUIContextMPLevelSelect::PlayIntro() {
    using namespace zbwiiuicontextmplevelselect;
    ZBWiiUIContext::PlayIntro();
    DetachPanel();
    if (GetGameType() < 0) {
        // The game is told that this screen opens no other, and the state goes to hidden without
        // any intro, so Tick does nothing further for it.
        if (m_pGame) m_pGame->NextUIContext(kScreenId, 0, 0);
        SetState(DISPLAY_HIDDEN);
        return;
    }
    // The professor is asked in only from state 0; in any other state he is left as he is.
    if (m_pGame && ZBWiiProfessor::StaticGetState(m_pGame) == 0) {
        ZBWiiProfessor::StaticRequestState(m_pGame, kProfessorWalkIn);
    }
    FCanvasPanel* panel = GetBoxPanel(m_Group, m_Box);
    if (panel != m_pRootPanel) {
        // The new panel's count is taken before the old one is given up, and m_pRootPanel holds a
        // count of its own beside the one in m_Panels. A box without a panel leaves the root panel
        // null, which the other methods test for.
        if (panel) panel->AddRef();
        FtSafeRelease(m_pRootPanel);
        m_pRootPanel = panel;
    }
    StartClip(GetOpenClip(m_Group, m_Box));
    // Must come before SetState, because UpdateUI returns at once in the intro state, and the
    // covers and buttons would then keep what an earlier game type or profile left.
    UpdateUI();
    SetState(DISPLAY_INTRO);
}

// The way out for both a click and the back event. m_NextUIContext has to be set before the call,
// as Tick reads it once the close clip has ended.
void ZBWiiUIContextMPLevelSelect::PlayOutro() {
    ZBWiiUIContext::PlayOutro();
    StartClip(GetCloseClip(m_Group, m_Box));
    DetachPanel();
    SetState(DISPLAY_OUTRO);
}

// Brings the covers, click handlers and menu buttons in line with the profile's locked levels. It
// acts only while the screen is hidden or shown, since rebuilding the menu buttons while a clip
// moves the paper would record bones in mid-movement.
void ZBWiiUIContextMPLevelSelect::UpdateUI() {
    using namespace zbwiiuicontextmplevelselect;
    if (State != DISPLAY_HIDDEN && State != DISPLAY_SHOWN) return;
    const int type = GetGameType();
    if (type < 0) return;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    FSkeletalModel* model = GetPaperModel(m_Group, m_Box);
    FSkeletalModelInstance* instance = GetPaperInstance(m_Group, m_Box);
    for (int l = 0; l < kLevels && model && instance; l++) {
        char name[40];
        StaticCoverPart(type, l, name, sizeof(name));
        const int index = model->FindPart(0, FName(name));
        FModelInstance::Part* part = index >= 0 ? instance->GetPart(0, index) : nullptr;
        if (!part) continue;
        // The cover is hidden first and shown again only for a locked level, so a level unlocked
        // since the last visit loses it.
        part->ClearPartFlags(kPartShown);
        if (StaticIsLocked(profile, type, l)) part->RaisePartFlags(kPartShown);
    }

    RemoveAllMenuButtons();
    for (int l = 0; l < kLevels && m_pRootPanel; l++) {
        char menu[40];
        char name[48];
        StaticMenuName(type, l, menu, sizeof(menu));
        std::snprintf(name, sizeof(name), "%sButton", menu);
        FUIElement* button = m_pRootPanel->FindChild(FName(name));
        if (!button || button->GetParent() != m_pRootPanel) continue;
        // Removed before it may be added again, so repeated calls leave one click handler and one
        // click starts one action. For a locked level the removal stands, and the level gets no
        // menu button either.
        button->RemoveEventHandler(FButtonBase::EventIDClick, this,
                                   static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::ButtonClick));
        if (StaticIsLocked(profile, type, l)) continue;
        if (button->IsKindOf(FButtonBase::StaticGetClass())) {
            button->AddEventHandler(FButtonBase::EventIDClick, this,
                                    static_cast<HANDLER>(&ZBWiiUIContextMPLevelSelect::ButtonClick));
        }
        AddMenuButton(menu, unsigned(l), nullptr, nullptr);
    }
    // The records were just made anew and have no bone matrices yet. Tick takes them again after
    // the open clip, when the bones have reached their final place.
    SaveBoneMatrices();
}

// ---- frames ---------------------------------------------------------------------------------

void ZBWiiUIContextMPLevelSelect::PreDraw() {
    ZBWiiUIContext::PreDraw();
    if (!IsJobDone()) return;
    const float clock = m_pGame ? m_pGame->GetRunningTime() : 0.0f;
    FSkeletalAnimation* clip = nullptr;
    // A clip is updated during the intro and the outro only. While the screen is shown no clip
    // writes to the skeleton, so the pulse that Tick puts on the bones survives until the parts
    // are posed below.
    if (State == DISPLAY_INTRO) clip = GetOpenClip(m_Group, m_Box);
    if (State == DISPLAY_OUTRO) clip = GetCloseClip(m_Group, m_Box);
    if (clip) clip->Update(clock);
    if (FSkeletalModelInstance* instance = GetPaperInstance(m_Group, m_Box)) {
        FtPoseSkeletalParts(GetPaperModel(m_Group, m_Box), instance);
    }
}

void ZBWiiUIContextMPLevelSelect::Render(FScene* scene) {
    FViewport* viewport = m_pGame ? m_pGame->GetMainViewport() : nullptr;
    FGraphicsDevice* device = viewport ? viewport->GetGraphicsDevice() : nullptr;
    FCamera* camera = m_pGame ? m_pGame->GetUICamera() : nullptr;
    FSkeletalModel* model = GetPaperModel(m_Group, m_Box);
    FSkeletalModelInstance* instance = GetPaperInstance(m_Group, m_Box);
    if (device && camera && IsJobDone() && model && instance) {
        // The paper is drawn through a scene of its own with the UI camera and ahead of the base
        // class; the scene passed in is used by the base class alone.
        FScene paper(device, camera);
        m_pGame->DrawModelInstance(&paper, model, instance, FMatrix4::IDENTITY, m_pGame->GetUILight());
    }
    ZBWiiUIContext::Render(scene);
}

// Runs the state machine, at most one state per tick. Waiting states simply break and are tested
// again on the next tick.
void ZBWiiUIContextMPLevelSelect::Tick(float dt) {
    using namespace zbwiiuicontextmplevelselect;
    ZBWiiUIContext::Tick(dt);
    switch (State) {
        case DISPLAY_INTRO: {
            ZBWiiUIContext* scroll = m_pGame ? m_pGame->GetUIContext(kScreenScroll) : nullptr;
            // The paper may have finished opening earlier, but the buttons wait until the scroll
            // is fully shown as well.
            if (!scroll || scroll->GetState() != DISPLAY_SHOWN || !IsJobDone()) break;
            if (!IsFinished(GetOpenClip(m_Group, m_Box))) break;
            // Replaces the matrices that UpdateUI saved before the clip ran; a pulse based on
            // those would throw the bones back to where they stood then.
            SaveBoneMatrices();
            SetState(DISPLAY_INTRO_DONE);
            break;
        }
        case DISPLAY_INTRO_DONE:
            if (m_pRootPanel) {
                // Attached only now, so no level can be pointed at or clicked while the paper
                // opens. This also clears the flag that EventJobDone raised on the panel.
                m_pRootPanel->SetContext(this);
                m_pRootPanel->ClearUIElementFlags(FUIElement::FLAG_FOCUSABLE);
                m_pRootPanel->Enable(1);
            }
            SetState(DISPLAY_SHOWN);
            if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
                tips->SetButtonHintMask(ZBWiiToolTips::HINT_A | ZBWiiToolTips::HINT_B);
            }
            break;
        case DISPLAY_SHOWN: {
            // The application's run time is in microseconds and is a different clock from the
            // game's running time, so the pulse goes on evenly when StartClip sets the latter to
            // 0.
            const float seconds = float(FApplication::StaticGetRunTime()) * 0.000001f;
            for (int i = 0; i < m_MenuButtons.GetCount(); i++) {
                MenuButton& record = m_MenuButtons[i];
                FBone* bone = FindPaperBone(record.BoneName);
                if (!bone) continue;
                // States 1 and 3 pulse the bone, 1 turning into 3 on the first tick. State 4 puts
                // the saved matrix back once and goes to 0, after which the bone is left alone.
                if (record.State == 1) record.State = 3;
                if (record.State == 3) {
                    const float s = ZBWiiUIContextSPLevelSelect::StaticPulseScale(seconds);
                    FtMatrixScaling(&record.Matrices[1], s, s, 1.0f);
                    // Each tick starts from the saved matrix and not from the bone's current one,
                    // so the scale does not build up: 1.1 is followed by 1.05, not by 1.1 x 1.05.
                    // The third axis keeps its size.
                    FtMatrixMultiply(&bone->Transform, &record.Matrices[1], &record.BoneMatrix);
                } else if (record.State == 4) {
                    bone->Transform = record.BoneMatrix;
                    record.State = 0;
                }
            }
            break;
        }
        case DISPLAY_OUTRO:
            if (!IsFinished(GetCloseClip(m_Group, m_Box))) break;
            // Only on the way to a level are the game type's box, the scroll and the wall sent
            // off. On the way back they stay, because the game type screen is still in use under
            // this one.
            if (m_NextUIContext != 0 && m_pGame) {
                if (auto* type = dynamic_cast<ZBWiiUIContextMPGameType*>(m_pGame->GetUIContext(kScreenGameType))) {
                    type->PlayClose();
                }
                if (ZBWiiUIContext* scroll = m_pGame->GetUIContext(kScreenScroll)) scroll->PlayOutro();
                if (ZBWiiUIContext* wall = m_pGame->GetUIContext(kScreenWall)) wall->PlayOutro();
            }
            SetState(DISPLAY_OUTRO_DONE);
            break;
        case DISPLAY_OUTRO_DONE:
            if (m_NextUIContext == 0 || !m_pGame) {
                // Back: the game type stays shown underneath.
                if (m_pGame) m_pGame->NextUIContext(kScreenId, 0, 0);
                SetState(DISPLAY_HIDDEN);
                break;
            }
            OutroDone();
            break;
        default: break;
    }
}

// Called on every tick of the last state and returns without effect until all conditions hold, so
// nothing before the last test may change anything. Once they hold it fills the load record, opens
// the curtain and hides this screen.
void ZBWiiUIContextMPLevelSelect::OutroDone() {
    using namespace zbwiiuicontextmplevelselect;
    if (!m_pGame) return;
    // The level starts once the game type's box has closed, the wall and
    // the scroll have left and the in-game screens are loaded; a screen the
    // game lacks counts as done.
    ZBWiiUIContext* typeScreen = m_pGame->GetUIContext(kScreenGameType);
    auto* gameType = dynamic_cast<ZBWiiUIContextMPGameType*>(typeScreen);
    if (typeScreen && !gameType) return;
    // Only 0, PAPER_NONE, lets the start go on; a box that is closing (4) or closed (5) still
    // holds it back.
    if (gameType && gameType->GetPaperState() != 0) return;
    if (!HasLeft(m_pGame, kScreenWall) || !HasLeft(m_pGame, kScreenScroll)) return;
    if (!(m_pGame->GetDoneFlags() & ZBWiiGame::DONE_THIRD_SCREEN_GROUP)) return;
    // Comes after the wait for the box, so the reset does not cut its closing short.
    if (gameType) gameType->Reset();

    const int type = GetGameType();
    ZBWiiGame::LoadLevelInfo record;
    wchar_t path[256];
    StaticLevelPath(type, m_ChosenLevel, path, 256);
    record.Path = path;
    // The record takes the folder number, so type 2 is passed as 21, matching the folder in the
    // path. The index itself goes only into the slot info's chapterIndex below.
    record.Group = StaticFolderNumber(type);
    record.Level = m_ChosenLevel;
    auto* login = dynamic_cast<ZBWiiUIContextMPLogin*>(m_pGame->GetUIContext(kScreenLogin));
    // The login knows how many players joined; without that screen the count is -1.
    record.PlayerCount = login ? login->GetPlayerCount() : -1;
    record.HelpClass = nullptr;
    record.ModeId = ZBWiiGame::MODE_MULTI_PLAYER;
    record.LastContextId = kScreenGameType;
    record.Tutorial = 0;

    // The chosen level's info gets its place in the game written in before it becomes the game's
    // current one. ButtonClick has already made sure that an info exists for the level.
    if (ZBWiiLevelSlotInfo* info = GetLevelSlotInfo(m_ChosenLevel)) {
        info->category = StaticFolderNumber(type);
        info->levelIndex = m_ChosenLevel;
        info->chapterIndex = type;
        m_pGame->SetCurrentLevelSlotInfo(info);
    }
    if (auto* curtain = dynamic_cast<ZBWiiUIContextCurtain*>(m_pGame->GetUIContext(kScreenCurtain))) {
        curtain->SetLoadLevelInfo(&record);
    }
    FtLogf(FTextDevice::FORMAT_DEFAULT, L"ZBWiiUIContextMPLevelSelect: starting \"%s\" for %d players\n", path,
           int(record.PlayerCount));
    OpenScreen(kScreenCurtain, -1);
    ZBWiiUIContext* professor = m_pGame->GetUIContext(kScreenProfessor);
    // Raised after the curtain has been opened, so the professor stands in front of it.
    if (professor && m_pGame->GetWindow()) m_pGame->GetWindow()->ToTop(professor);
    // Leaves the state that calls this method, so the level is started once and not again on the
    // next tick.
    SetState(DISPLAY_HIDDEN);
}

// ---- input ----------------------------------------------------------------------------------

void ZBWiiUIContextMPLevelSelect::EventSelect(FObject*, FInputMap::EventArgs*) {}

// Finds the level through the element the clicking user has in focus, not through the sender. The
// click counts only when the screen is shown, the infos are loaded and the level has one;
// otherwise nothing changes and the screen stays open.
void ZBWiiUIContextMPLevelSelect::ButtonClick(FObject*, void* arguments) {
    if (State != DISPLAY_SHOWN) return;
    const auto* click = static_cast<const FUIElement::EventArgs*>(arguments);
    FUser* user = ScreenUser(click ? click->User : nullptr);
    FButton* button = user ? FtCast<FButton>(GetFocusElement(user)) : nullptr;
    if (!button || !m_LevelInfosLoaded) return;
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(button);
    const int32_t level = data ? data->GetUIElementIndex() : -1;
    if (!GetLevelSlotInfo(level)) return;
    m_ChosenLevel = level;
    // Tick takes 0 as going back, so kStartLevel has to be different from 0.
    m_NextUIContext = kStartLevel;
    PlayOutro();
}

void ZBWiiUIContextMPLevelSelect::EventBack(FObject*, FInputMap::EventArgs* arguments) {
    // The state test also stops a second press: the first one has moved the screen to the outro,
    // and another would start the close clip over again.
    if (State != DISPLAY_SHOWN || !IsJobDone()) return;
    m_NextUIContext = 0;
    if (m_pGame) m_pGame->PlayBackSample(arguments ? arguments->User : nullptr);
    PlayOutro();
}

void ZBWiiUIContextMPLevelSelect::OnLevelMouseEnter(FObject* sender, void* arguments) {
    ButtonMouseEnter(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

void ZBWiiUIContextMPLevelSelect::OnLevelMouseLeave(FObject* sender, void* arguments) {
    ButtonMouseLeave(sender, static_cast<FUIElement::MouseEventArgs*>(arguments));
}

// Shows the level's name to the pointing player, with the stored score as a hint if there is one.
// The score is worked out for the active profile, while the tip goes to the user who points.
void ZBWiiUIContextMPLevelSelect::ButtonMouseEnter(FObject* sender, FUIElement::MouseEventArgs* arguments) {
    using namespace zbwiiuicontextmplevelselect;
    if (!sender || !sender->IsKindOf(FControl::StaticGetClass()) || !m_LevelInfosLoaded) return;
    auto* control = static_cast<FControl*>(sender);
    const ZBWiiUIElementData* data = ZBWiiUIElementData::StaticOf(control);
    const int level = data ? data->GetUIElementIndex() : -1;
    ZBWiiLevelSlotInfo* info = GetLevelSlotInfo(level);
    // A level without its slot info cannot be chosen and has no name to show.
    if (!info) return;
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    FText* hint = nullptr;
    const int32_t score = StaticStoredScore(profile, GetGameType(), level);
    // A score of 0 is treated like the -1 of a missing record: the name is shown without a hint.
    // The control's own tool tip text serves as the pattern for the score.
    if (score > 0 && control->ToolTipText) {
        wchar_t text[kHintSize];
        StaticFormatScoreHint(static_cast<const wchar_t*>(*control->ToolTipText), score, text, kHintSize);
        hint = new (nullptr, FName::NONE, FName::NONE, 0) FText();
        if (hint) static_cast<FString&>(*hint) = text;
    }
    FUser* user = arguments ? arguments->User : nullptr;
    // Pointing at a button while the paper opens or closes gives no tip, and neither does an event
    // without a user, as the tips are kept per user index.
    if (State == DISPLAY_SHOWN && user) {
        if (ZBWiiToolTips* tips = ToolTipsOf(m_pGame)) {
            tips->SetToolTipText(info->GetLevelName(), hint, user->GetUserIndex());
            tips->Enable(user->GetUserIndex(), 1);
        }
    }
    // Gives up the count from creating the hint, on every path that gets here, whether or not the
    // tip was shown.
    FtSafeRelease(hint);
}
