// The level-slot shelf through the screens' kit on the built storages, with
// the real message box and a profile whose slots 0, 3 and 9 hold levels
// written by the level exporter (thumbnails of 32768, 0 and 40000 bytes)
// and whose slot 5 holds bytes that are no level: the papers and their
// pictures, the ends of intro and outro with clips of different lengths,
// the tool tips, each button's road (detail view, play, edit, create,
// delete, send, mailbox, back), clicks refused under the inbox and the
// friend list, the outro's wait for the wall and the screen group, and a
// shelf without an active profile. The wall, scroll, main menu, inbox,
// friend list, login, professor, tool tips and curtain are doubles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/level.h"
#include "engine/app/skeletalanimation.h"
#include "engine/app/skeletalmodelinstance.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/memarchive.h"
#include "engine/core/refcount.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/texture.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "engine/ui/button.h"
#include "engine/ui/canvaspanel.h"
#include "game/app/zbwiigame.h"
#include "game/data/zbwiiprofile.h"
#include "game/levels/zbwiiexportlevelbinoptions.h"
#include "game/levels/zbwiilevelslotinfo.h"
#include "game/ui/zbwiiuicontextcurtain.h"
#include "game/ui/zbwiiuicontextmessage.h"
#include "game/ui/zbwiiuicontextslotselection.h"
#include "game/ui/zbwiiuielementdata.h"
#include "platform/kpad/kpad.h"
#include "support/game/gameharness.h"
#include "support/game/screendoubles.h"
#include "support/game/screenkit.h"
#include "support/game/soundcalls.h"

namespace zbwiiuicontextslotselectiontest {

using Shelf = ZBWiiUIContextSlotSelection;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kWall = 2;
constexpr uint32_t kScroll = 5;
constexpr uint32_t kMain = 6;
constexpr uint32_t kShelf = 7;
constexpr uint32_t kInbox = 8;
constexpr uint32_t kFriends = 9;
constexpr uint32_t kLogin = 12;
constexpr uint32_t kMessage = 54;
constexpr uint32_t kToolTip = 59;
constexpr uint32_t kCurtain = 68;
constexpr uint32_t kProfessor = 69;
// The thumbnail's colour in slot 0.
constexpr uint8_t kRed = 40, kGreen = 90, kBlue = 220;

const std::vector<std::string> kDisc = {"UI/ui.ovs", "UI/uieditor.ovs", "UI/uisounds.ovs"};

// A recording screen whose outro, while stay is set, does not end.
class HeldScreen : public RecordingScreen {
public:
    void Tick(float dt) override {
        if (stay && State == DISPLAY_OUTRO) {
            ZBWiiUIContext::Tick(dt);
            return;
        }
        RecordingScreen::Tick(dt);
    }
    void PlayOutro() override {
        outros++;
        RecordingScreen::PlayOutro();
    }
    bool stay = false;
    int outros = 0;
};

// The curtain keeping the record it is handed; it loads nothing. Objects
// are made at the size of the curtain's class, so the double adds no member.
int g_CurtainShown = 0;
class CurtainDouble : public ZBWiiUIContextCurtain {
public:
    int Init(ZBWiiGame* game) override {
        ZBWiiUIContext::Init(game);
        SetJobDone(1);
        return 1;
    }
    void InitParameter(int) override {}
    void PlayIntro() override {
        g_CurtainShown++;
        SetState(DISPLAY_SHOWN);
    }
    void PlayOutro() override { SetState(DISPLAY_HIDDEN); }
    void Tick(float dt) override { ZBWiiUIContext::Tick(dt); }
    void Render(FScene*) override {}
};

// A 256 x 256 picture of one colour in DXT1, as a saved level keeps it.
Bytes OneColourThumbnail() {
    FTexture* texture = new (nullptr, FName::NONE, FName::NONE, 0) FTexture();
    EXPECT_TRUE(texture->Init(FTexture::TYPE_2D, FTexture::FORMAT_A8R8G8B8, 256, 256, 0, 1, 0));
    uint8_t* p = texture->GetPixelData();
    for (int i = 0; i < 256 * 256; i++) {
        // A8R8G8B8 in memory: A, R, G, B.
        p[4 * i] = 255;
        p[4 * i + 1] = kRed;
        p[4 * i + 2] = kGreen;
        p[4 * i + 3] = kBlue;
    }
    texture->SetFormat(FTexture::FORMAT_DXT1);
    Bytes bytes(texture->GetPixelData(), texture->GetPixelData() + texture->GetBlockSize());
    texture->Release();
    return bytes;
}

// An empty level as the level exporter writes it into a profile slot.
Bytes ExportedLevel(const wchar_t* name) {
    FLevel* level = static_cast<FLevel*>(
        FObject::StaticConstructObject(FLevel::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    FMemArchive image;
    auto* options = static_cast<ZBWiiExportLevelBINOptions*>(FObject::StaticConstructObject(
        ZBWiiExportLevelBINOptions::StaticGetClass(), nullptr, FName::NONE, FName::NONE, 0));
    options->targetArchive = &image;
    options->levelName = name;
    options->levelDesc = L"A level";
    EXPECT_EQ(FObject::StaticExportObject(level, L"level.zbl", nullptr, options), 1);
    options->Release();
    level->Release();
    return Bytes(image.GetData(), image.GetData() + image.Size());
}

std::string Narrow(const FObject* object) {
    const FText* text = object && object->IsKindOf(FText::StaticGetClass()) ? static_cast<const FText*>(object) : nullptr;
    std::string out;
    for (const wchar_t* c = text ? static_cast<const wchar_t*>(*text) : L""; c && *c; c++) out += char(*c);
    return out;
}

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

class SlotShelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.SignIn(1));
        kit.game->GetMainViewport()->SetupSoundDevice("FTestSoundDevice", 16, 2, 32000, 16);
        wall = kit.MakeDouble<HeldScreen>(kWall);
        scroll = kit.MakeDouble<HeldScreen>(kScroll);
        for (uint32_t id : {kMain, kInbox, kFriends, kLogin}) kit.MakeDouble<RecordingScreen>(id);
        tips = kit.MakeDouble<RecordingToolTips>(kToolTip);
        professor = kit.MakeDouble<RecordingProfessor>(kProfessor);
        // The curtain: an object of the curtain's class in the game's place.
        curtain = new (nullptr, FName::NONE, FName::NONE, 0) CurtainDouble();
        ASSERT_NE(curtain, nullptr);
        kit.game->SetUIContext(kCurtain, curtain);
        curtain->Release();
        curtain->SetGlobalEventHandler(kit.game);
        curtain->Init(kit.game);
        box = dynamic_cast<ZBWiiUIContextMessage*>(kit.Make(kMessage));
        ASSERT_NE(box, nullptr);
        kit.game->InitProfiles();
        ASSERT_TRUE(kit.StepUntil([&]() {
            for (int i = 0; i < kit.game->GetProfileCount(); i++) {
                if (kit.game->GetProfile(i)->IsSavePending()) return false;
            }
            return true;
        }, 300));
        kit.game->SetActiveProfile(0);
        profile = kit.game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        thumbnail = OneColourThumbnail();
        ASSERT_EQ(thumbnail.size(), size_t(Shelf::kThumbnailBytes));
        WriteLevel(0, L"Bridge", false);
        profile->SetThumbnail(0, thumbnail.data(), uint32_t(thumbnail.size()));
        WriteLevel(3, L"Login", true);
        profile->SetThumbnail(3, nullptr, 0);
        WriteLevel(9, L"Large", false);
        const Bytes large(40000, 0x5A);
        profile->SetThumbnail(9, large.data(), uint32_t(large.size()));
        const Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 'l', 'e', 'v', 'e', 'l', 0, 0, 0, 9};
        SetSlotBytes(5, junk);
        shelf = dynamic_cast<Shelf*>(kit.Make(kShelf));
        ASSERT_NE(shelf, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return shelf->IsJobDone() != 0 && box->IsJobDone() != 0; }, 300));
        ASSERT_TRUE(shelf->IsBuilt());
        kit.Show(kWall);
        kit.Show(kScroll);
        kit.Follow(kShelf);
    }

    Bytes SlotBytes(int slot) {
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(slot);
        return Bytes(archive->GetData(), archive->GetData() + archive->Size());
    }
    void SetSlotBytes(int slot, const Bytes& bytes) {
        profile->EmptyLevelArchive(slot);
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(slot);
        archive->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        archive->Write(bytes.data(), unsigned(bytes.size()));
        archive->Close();
    }
    // An empty level exported into the slot; flags: the header's lowest level
    // flag (bit 26 of the big-endian settings word) set, as a multiplayer level has it.
    void WriteLevel(int slot, const wchar_t* name, bool flags) {
        Bytes bytes = ExportedLevel(name);
        ASSERT_GT(bytes.size(), 12u);
        if (flags) bytes[8] |= 0x04;
        SetSlotBytes(slot, bytes);
    }

    // Shown from the main menu; steps until it takes input.
    void Open() {
        kit.Show(kShelf, 0, kMain);
        ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 240));
    }
    bool Active() const { return shelf->GetState() == ZBWiiUIContext::DISPLAY_SHOWN; }
    FUIElement* SlotButton(int slot) { return shelf->GetMainPanel()->GetChild(slot); }
    FUIElement* DetailButton(const char* name) {
        return shelf->GetDetailPanel()->FindChild(FName((std::string("MenuEditorDetail") + name + "Button").c_str()));
    }
    // The element's centre on the 640 x 456 picture (the layouts are 640 x 480).
    void PointAt(FUIElement* element) {
        ASSERT_NE(element, nullptr);
        const FRect r = element->GetRect();
        kit.Point(0, 0.5f * (r.l + r.r), 0.5f * (r.t + r.b) * 456.0f / 480.0f);
        kit.Step(3);
    }
    void Click(FUIElement* element) {
        PointAt(element);
        kit.Press(0, KPAD_BUTTON_A);
        kit.Step(3);
    }
    void Back() {
        kit.Press(0, KPAD_BUTTON_B);
        kit.Step(3);
    }
    void Answer(const char* event) {
        ASSERT_TRUE(box->IsInWindow());
        FEvent* found = box->GetClass()->FindEvent(FName(event));
        ASSERT_NE(found, nullptr);
        FUIElement::EventArgs args;
        box->HandleEvent(found, box, &args);
        kit.Step(3);
    }
    // A filled slot brought forward into the detail view.
    void OpenDetail(int slot) {
        Click(SlotButton(slot));
        ASSERT_TRUE(kit.StepUntil([&]() { return Active() && shelf->GetCanvasPanel() == shelf->GetDetailPanel(); }, 120));
        // Laid out at the next tick.
        kit.Step(2);
    }
    // Steps until the shelf has closed.
    void UntilClosed() {
        ASSERT_TRUE(kit.StepUntil([&]() { return shelf->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN; }, 240));
    }

    ScreenKit kit{kDisc};
    HeldScreen* wall = nullptr;
    HeldScreen* scroll = nullptr;
    RecordingToolTips* tips = nullptr;
    RecordingProfessor* professor = nullptr;
    CurtainDouble* curtain = nullptr;
    ZBWiiUIContextMessage* box = nullptr;
    ZBWiiProfile* profile = nullptr;
    Shelf* shelf = nullptr;
    Bytes thumbnail;
};

TEST_F(SlotShelfTest, PapersShowTheSlotsPicturesAndRefusedBytesShowAsEmpty) {
    const Bytes junk = SlotBytes(5);
    Open();
    EXPECT_EQ(kit.States(kShelf), (std::vector<uint32_t>{0, 1, 3, 5}));
    EXPECT_EQ(tips->hints, 3u);
    EXPECT_EQ(professor->state, 5);
    for (int i = 0; i < Shelf::kSlotCount; i++) {
        SCOPED_TRACE(i);
        const bool filled = i == 0 || i == 3 || i == 9;
        EXPECT_EQ(shelf->GetSlotInfo(i) != nullptr, filled);
        EXPECT_EQ(shelf->IsPaperShown(i), filled);
        EXPECT_EQ(ZBWiiUIElementData::StaticOf(SlotButton(i))->GetUIElementIndex(), i);
        if (!filled) {
            EXPECT_EQ(shelf->GetPaperTexture(i), nullptr);
        }
    }
    EXPECT_EQ(ZBWiiUIElementData::StaticOf(shelf->GetMainPanel()->GetChild(10))->GetUIElementIndex(), 50);
    EXPECT_EQ(Narrow(shelf->GetSlotInfo(0)->GetLevelName()), "Bridge");
    // Slot 0: its thumbnail decoded into a 256 x 256 picture of its colour.
    FTexture* picture = shelf->GetPaperTexture(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 256u);
    EXPECT_EQ(picture->GetHeight(), 256u);
    EXPECT_EQ(picture->GetFormat(), uint32_t(FTexture::FORMAT_A8R8G8B8));
    const uint8_t* texel = picture->GetPixelData() + 4 * (128 * 256 + 77);
    EXPECT_TRUE(Near(texel[1], kRed, 8) && Near(texel[2], kGreen, 8) && Near(texel[3], kBlue, 8))
        << int(texel[1]) << " " << int(texel[2]) << " " << int(texel[3]);
    // Slot 3 without a thumbnail, slot 9 with one of the wrong size: the stand-in.
    for (int slot : {3, 9}) {
        ASSERT_NE(shelf->GetPaperTexture(slot), nullptr) << slot;
        EXPECT_EQ(std::string(static_cast<const char*>(shelf->GetPaperTexture(slot)->GetName())), "_DummyTexture");
    }
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"the thumbnail of slot 9 has 40000 bytes"), 1);
    EXPECT_EQ(kit.harness.log.CountUpTo(FTextDevice::FORMAT_WARNING, L"thumbnail of slot 3"), 0);
    // Slot 5's bytes are no level: empty, said once, its bytes kept.
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_WARNING, L"slot 5 holds 15 bytes that are no level"), 1);
    EXPECT_EQ(SlotBytes(5), junk);
    // The mailbox's letters are shown.
    FSkeletalModelInstance* inbox = shelf->GetInboxInstance();
    ASSERT_NE(inbox, nullptr);
    int letters = 0;
    for (int i = 0; i < inbox->GetPartCount(0); i++) {
        if (inbox->GetPart(0, i)->GetPartFlags() & 0x20) letters++;
    }
    EXPECT_GE(letters, 3);

    // Tool tips: a filled slot's level name in the format, an empty slot's
    // first text, the mailbox's two; a format with other placeholders is
    // taken as text.
    struct Case {
        FUIElement* Element;
        bool Heading;
        std::string Text;
    };
    FControl* first = static_cast<FControl*>(SlotButton(0));
    static_cast<FString&>(*first->ToolTipText) = L"%d: \"%s\" %s 100%%";
    FControl* mailbox = static_cast<FControl*>(shelf->GetMainPanel()->GetChild(10));
    for (const Case& c : {Case{SlotButton(0), false, "%d: \"Bridge\" %s 100%"}, Case{SlotButton(1), true, ""},
                          Case{mailbox, true, Narrow(mailbox->ToolTipText)}}) {
        PointAt(c.Element);
        EXPECT_EQ(tips->shown[0], 1);
        const FControl* control = static_cast<FControl*>(c.Element);
        EXPECT_EQ(tips->headings[0], c.Heading ? control->ToolTipHead : nullptr);
        if (c.Element == SlotButton(1)) {
            EXPECT_EQ(tips->texts[0], nullptr);
        } else {
            EXPECT_EQ(Narrow(tips->texts[0]), c.Text);
        }
        kit.Point(0, 5.0f, 470.0f);
        kit.Step(3);
    }
}

TEST_F(SlotShelfTest, TheIntroEndsWithTheTenthClipboardAndTheOutroWithTheFirst) {
    // The third clipboard's intro outlasts the tenth's; the second's outro
    // outlasts the first's.
    shelf->GetClip(2, Shelf::CLIP_INTRO)->Duration = 4.0f;
    shelf->GetClip(9, Shelf::CLIP_INTRO)->Duration = 0.3f;
    shelf->GetClip(1, Shelf::CLIP_OUTRO)->Duration = 4.0f;
    shelf->GetClip(0, Shelf::CLIP_OUTRO)->Duration = 0.2f;
    kit.Show(kShelf, 0, kMain);
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 120));
    EXPECT_LT(kit.GetStep(), 200);
    EXPECT_NE(shelf->GetClip(2, Shelf::CLIP_INTRO)->ClipState, FAnimation::CLIPSTATE_DEAD);
    kit.changes.clear();
    TestJournal::Get().calls.clear();
    Back();
    EXPECT_EQ(shelf->GetNextTarget(), uint32_t(Shelf::TARGET_MAIN));
    EXPECT_EQ(Plays("BackSample"), 1);
    UntilClosed();
    EXPECT_NE(shelf->GetClip(1, Shelf::CLIP_OUTRO)->ClipState, FAnimation::CLIPSTATE_DEAD);
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kShelf, kMain, 0}}));
    const std::vector<uint32_t>& states = kit.States(kShelf);
    EXPECT_EQ(std::vector<uint32_t>(states.end() - 3, states.end()), (std::vector<uint32_t>{2, 4, 0}));
    // Going to the main menu, the wall and the scroll stay.
    EXPECT_EQ(wall->outros + scroll->outros, 0);
    for (int i = 0; i < Shelf::kSlotCount; i++) EXPECT_EQ(shelf->GetSlotInfo(i), nullptr) << i;
}

// Each road from the detail view and the shelf, in turn: where the shelf
// goes, with which record for the curtain.
TEST_F(SlotShelfTest, EachActionTakesItsRoad) {
    struct Road {
        int Slot;
        const char* Button;      // in the detail view; null: the slot's own click
        const char* Answer;      // the question's answer, if one is asked
        uint32_t To;             // the screen opened after the outro
        int32_t Argument;
        uint32_t Mode;           // the curtain's record: mode
    } const roads[] = {
        {0, "Play", nullptr, kCurtain, 0, 4},
        {3, "Play", nullptr, kLogin, 3, 0},
        {9, "Edit", nullptr, kCurtain, 0, 6},
        {4, nullptr, "OkButtonPressed", kCurtain, 0, 6},
    };
    kit.game->RaiseDoneFlags(ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.Slot);
        curtain->SetLoadLevelInfo(nullptr);
        const int shownBefore = g_CurtainShown;
        Open();
        kit.changes.clear();
        if (road.Button) {
            OpenDetail(road.Slot);
            EXPECT_EQ(shelf->IsDetailOpen(), 1u);
            EXPECT_EQ(shelf->GetSelectedSlot(), road.Slot);
            EXPECT_EQ(kit.game->GetCurrentLevelSlotInfo(), shelf->GetSlotInfo(road.Slot));
            Click(DetailButton(road.Button));
        } else {
            Click(SlotButton(road.Slot));
            ASSERT_TRUE(box->IsInWindow());
            EXPECT_EQ(shelf->GetPendingAction(), uint32_t(Shelf::ACTION_EDIT));
            EXPECT_EQ(tips->hints, 0u);
            ZBWiiLevelSlotInfo* info = kit.game->GetCurrentLevelSlotInfo();
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(Narrow(info->GetLevelName()), "");
            EXPECT_EQ(Narrow(info->GetLevelDesc()), "");
            Answer(road.Answer);
        }
        EXPECT_EQ(shelf->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO));
        UntilClosed();
        kit.Step(2);
        ASSERT_FALSE(kit.changes.empty());
        EXPECT_EQ(kit.changes.back(), (ScreenKit::Change{kShelf, road.To, road.To == kLogin ? road.Argument : 0}));
        if (road.To == kCurtain) {
            EXPECT_EQ(g_CurtainShown, shownBefore + 1);
            // Into a level the wall and the scroll close.
            EXPECT_GT(wall->outros, 0);
            const ZBWiiGame::LoadLevelInfo* record = curtain->GetLoadLevelInfo();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->Group, -1);
            EXPECT_EQ(record->Level, road.Slot);
            EXPECT_EQ(record->ModeId, road.Mode);
            EXPECT_EQ(record->LastContextId, kShelf);
            EXPECT_EQ(record->PlayerCount, -1);
            EXPECT_EQ(record->Tutorial, 0u);
            curtain->PlayOutro();
        }
        // The menus back for the next road.
        kit.Show(kWall);
        kit.Show(kScroll);
        kit.Step(3);
    }
}

TEST_F(SlotShelfTest, QuestionsBackSendAndTheMailbox) {
    Open();
    // The create question: a second click waits for the answer; Cancel
    // leaves the shelf with nothing selected.
    const std::string asked = Narrow(box->m_Parts.GetText());
    Click(SlotButton(4));
    ASSERT_TRUE(box->IsInWindow());
    EXPECT_NE(Narrow(box->m_Parts.GetText()), asked);
    EXPECT_EQ(box->m_Parts.m_ButtonMask, 3u);
    EXPECT_EQ(shelf->GetSelectedSlot(), 4);
    Click(SlotButton(6));
    EXPECT_EQ(shelf->GetSelectedSlot(), 4);
    Answer("CancelButtonPressed");
    kit.Step(10);
    EXPECT_FALSE(box->IsInWindow());
    EXPECT_TRUE(Active());
    EXPECT_EQ(shelf->GetSelectedSlot(), -1);
    EXPECT_EQ(shelf->GetPendingAction(), 0u);
    EXPECT_EQ(tips->hints, 3u);

    // Back in the detail view returns to the shelf.
    OpenDetail(0);
    Back();
    EXPECT_EQ(shelf->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_WAITING));
    ASSERT_TRUE(kit.StepUntil([&]() { return Active(); }, 120));
    EXPECT_EQ(shelf->GetCanvasPanel(), shelf->GetMainPanel());
    EXPECT_EQ(shelf->GetSelectedSlot(), -1);
    EXPECT_EQ(shelf->IsDetailOpen(), 0u);

    // Delete, No: the detail view stays; Yes: the slot is emptied and saved,
    // the shelf reloaded and shown again.
    OpenDetail(3);
    Click(DetailButton("Delete"));
    Answer("CancelButtonPressed");
    kit.Step(10);
    EXPECT_EQ(shelf->GetCanvasPanel(), shelf->GetDetailPanel());
    EXPECT_GT(SlotBytes(3).size(), 0u);
    Click(DetailButton("Delete"));
    FUIElement::EventArgs args;
    box->HandleEvent(box->GetClass()->FindEvent(FName("OkButtonPressed")), box, &args);
    EXPECT_TRUE(SlotBytes(3).empty());
    EXPECT_TRUE(profile->IsSavePending());
    kit.Step(3);
    EXPECT_EQ(shelf->GetSlotInfo(3), nullptr);
    EXPECT_FALSE(shelf->IsPaperShown(3));
    EXPECT_NE(shelf->GetSlotInfo(0), nullptr);
    ASSERT_TRUE(kit.StepUntil([&]() { return Active() && shelf->IsDetailOpen() == 0; }, 120));
    EXPECT_EQ(shelf->GetCanvasPanel(), shelf->GetMainPanel());

    // Send and the mailbox open their screens over the shelf, which then
    // takes no clicks while they stand.
    kit.changes.clear();
    OpenDetail(9);
    Click(DetailButton("Send"));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kShelf, kFriends, 9}}));
    Click(DetailButton("Play"));
    EXPECT_TRUE(Active());
    kit.game->GetUIContext(kFriends)->PlayOutro();
    kit.Step(4);
    Back();
    ASSERT_TRUE(kit.StepUntil([&]() { return Active() && shelf->IsDetailOpen() == 0; }, 120));
    kit.changes.clear();
    Click(shelf->GetMainPanel()->GetChild(10));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kShelf, kInbox, -1}}));
    Click(SlotButton(0));
    Back();
    EXPECT_TRUE(Active());
    EXPECT_EQ(shelf->IsDetailOpen(), 0u);
    EXPECT_EQ(kit.changes.size(), 1u);
}

TEST_F(SlotShelfTest, IntoALevelTheShelfWaitsForTheWallToClose) {
    kit.game->RaiseDoneFlags(ZBWiiGame::DONE_THIRD_SCREEN_GROUP);
    Open();
    wall->stay = true;
    OpenDetail(0);
    kit.changes.clear();
    Click(DetailButton("Edit"));
    EXPECT_EQ(wall->outros, 1);
    EXPECT_EQ(scroll->outros, 1);
    ASSERT_TRUE(kit.StepUntil([&]() { return shelf->GetState() == ZBWiiUIContext::DISPLAY_OUTRO_DONE; }, 120));
    kit.Step(30);
    EXPECT_EQ(shelf->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_OUTRO_DONE));
    EXPECT_TRUE(kit.changes.empty());
    EXPECT_TRUE(wall->IsInWindow());
    wall->stay = false;
    ASSERT_TRUE(kit.StepUntil([&]() { return !kit.changes.empty(); }, 30));
    EXPECT_EQ(wall->GetState(), uint32_t(ZBWiiUIContext::DISPLAY_HIDDEN));
    EXPECT_EQ(kit.changes, (std::vector<ScreenKit::Change>{{kShelf, kCurtain, 0}}));
    ASSERT_NE(curtain->GetLoadLevelInfo(), nullptr);
    EXPECT_EQ(curtain->GetLoadLevelInfo()->ModeId, 6u);
    EXPECT_EQ(curtain->GetLoadLevelInfo()->Level, 0);
}

TEST_F(SlotShelfTest, WithoutAnActiveProfileTheSlotsAreEmptyAndNothingIsCreated) {
    kit.game->SetActiveProfile(-1);
    Open();
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"no profile is active; the shelf shows ten empty"), 1);
    for (int i = 0; i < Shelf::kSlotCount; i++) {
        EXPECT_EQ(shelf->GetSlotInfo(i), nullptr) << i;
        EXPECT_FALSE(shelf->IsPaperShown(i)) << i;
    }
    Click(SlotButton(0));
    EXPECT_FALSE(box->IsInWindow());
    EXPECT_EQ(shelf->GetPendingAction(), 0u);
    EXPECT_EQ(kit.harness.log.Count(FTextDevice::FORMAT_ERROR, L"no level is created in slot 0"), 1);
    EXPECT_TRUE(Active());
}

// The panels by the UI camera's aspect: exactly 16:9 takes the "169" twins,
// any other aspect the 4:3 ones; both hold the ten slots, the mailbox and
// the four detail buttons.
TEST(SlotShelfLayoutTest, TheWideTwinsOnlyForAnExactSixteenByNine) {
    struct Case {
        float Aspect;
        const char* Main;
        const char* Detail;
    };
    for (const Case& c : {Case{16.0f / 9.0f, "MenuEditor169CanvasPanel", "MenuEditorDetail169CanvasPanel"},
                          Case{1.7777f, "MenuEditorCanvasPanel", "MenuEditorDetailCanvasPanel"}}) {
        SCOPED_TRACE(c.Main);
        ScreenKit kit{kDisc};
        kit.game->GetUICamera()->SetAspect(c.Aspect);
        auto* shelf = dynamic_cast<Shelf*>(kit.Make(kShelf));
        ASSERT_NE(shelf, nullptr);
        ASSERT_TRUE(kit.StepUntil([&]() { return shelf->IsJobDone() != 0; }, 120));
        ASSERT_TRUE(shelf->IsBuilt());
        EXPECT_EQ(std::string(static_cast<const char*>(shelf->GetMainPanel()->GetName())), c.Main);
        EXPECT_EQ(std::string(static_cast<const char*>(shelf->GetDetailPanel()->GetName())), c.Detail);
        EXPECT_EQ(shelf->GetMainPanel()->GetChildCount(), 11);
        EXPECT_EQ(ZBWiiUIElementData::StaticOf(shelf->GetDetailPanel()->FindChild(FName("MenuEditorDetailSendButton")))
                      ->GetUIElementIndex(),
                  int32_t(Shelf::INDEX_SEND));
    }
}

}  // namespace zbwiiuicontextslotselectiontest

namespace zbwiiuicontextslotselectiontest {

// Profile 0 given 50 points (a solved level's score), which opens the
// editor, and a level with a one-colour thumbnail in slot 0, saved and read
// back from the save folder. With ZBWII_SHELF_SAVE
// naming a save folder that zbwii made with --profile 0, that folder's
// profiles are the ones changed and written back: the shelf's user test
// starts from it.
TEST(EditorSaveTest, FiftyPointsOpenTheEditorAndStayOpenInTheSaveFolder) {
    namespace fs = std::filesystem;
    ScreenKit kit{kDisc};
    const char* folder = std::getenv("ZBWII_SHELF_SAVE");
    const fs::path ours = kit.harness.roots.Save() / "title";
    if (folder) {
        ASSERT_TRUE(fs::exists(fs::path(folder) / "title")) << folder;
        fs::copy(fs::path(folder) / "title", ours, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    auto settle = [&]() {
        return kit.StepUntil([&]() {
            for (int i = 0; i < kit.game->GetProfileCount(); i++) {
                if (kit.game->GetProfile(i)->IsSavePending()) return false;
            }
            return true;
        }, 600);
    };
    auto editorLocked = [](const ZBWiiProfile* profile) {
        for (const ZBWiiProfile::LockGeneral& lock : profile->GetData().LockedFeatures) {
            if (lock.Feature == 0) return true;
        }
        return false;
    };
    kit.game->InitProfiles();
    ASSERT_TRUE(settle());
    ZBWiiProfile* profile = kit.game->GetProfile(0);
    ASSERT_NE(profile, nullptr);
    if (!profile->HasMii()) {
        const uint8_t icon[8] = {0, 0, 0, 0, 0, 0, 0, 1};
        profile->SetMiiID(icon);
    }
    EXPECT_TRUE(editorLocked(profile));
    {
        FLocked locked(profile->GetMutex());
        ZBWiiProfile::LevelProgress* level = profile->GetLevelProgress(0, 0, 0);
        ASSERT_NE(level, nullptr);
        level->Score = 50;
    }
    profile->CheckUnlock();
    EXPECT_FALSE(editorLocked(profile));
    // Slot 0 holds a level with a one-colour thumbnail.
    const Bytes level = ExportedLevel(L"Bridge");
    const Bytes picture = OneColourThumbnail();
    {
        profile->EmptyLevelArchive(0);
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(0);
        archive->Open(FArchive::FLAG_SAVING, 0, FName::NONE);
        archive->Write(level.data(), unsigned(level.size()));
        archive->Close();
    }
    profile->SetThumbnail(0, picture.data(), uint32_t(picture.size()));
    profile->Save(nullptr, nullptr);
    ASSERT_TRUE(settle());
    // Read back from the files.
    kit.game->InitProfiles();
    ASSERT_TRUE(settle());
    profile = kit.game->GetProfile(0);
    EXPECT_GE(profile->GetTotalScore(), 50);
    EXPECT_FALSE(editorLocked(profile));
    {
        FLocked locked(profile->GetMutex());
        FMemArchive* archive = profile->GetLevelArchive(0);
        EXPECT_EQ(Bytes(archive->GetData(), archive->GetData() + archive->Size()), level);
    }
    ASSERT_NE(profile->GetThumbnail(0), nullptr);
    EXPECT_EQ(*profile->GetThumbnail(0), picture);
    if (folder) fs::copy(ours, fs::path(folder) / "title", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace zbwiiuicontextslotselectiontest
