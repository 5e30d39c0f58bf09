// The overlays of a level with four players: the window's tick (its input
// dispatch for the four users and the screens' ticks) and its two drawing
// passes over the tool tip screen showing four players' boxes, the four
// players' parts menus of eight parts each (every remote pointing at its
// menu's first part) and the coin display, on a graphics device that draws
// nothing and counts the drawing calls; against the same element trees,
// copied from the screens once they stand, in plain UI contexts of a plain
// window holding the same users. The game is made as the program makes it
// (the start-up configuration, the built-in start-up files, this build's
// disc); the screens are switched in as the game switches them. A user has
// one hover element, so the screens' rounds come first and the copies'
// after; the best round of each (in the thread's processor time) counts.
// The goal: the screens take at most 1.25 times the plain contexts' time.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/nulldevice.h"
#include "bench/benchprogram.h"
#include "bench/threadtime.h"
#include "engine/app/level.h"
#include "engine/app/registration.h"
#include "engine/app/viewport.h"
#include "engine/core/storage.h"
#include "engine/graphics/scene.h"
#include "engine/input/inputdevice.h"
#include "engine/math/matrix4.h"
#include "engine/sound/sounddevice.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/objectloader.h"
#include "engine/system/textdevice.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/contentcontrol.h"
#include "engine/ui/control.h"
#include "engine/ui/panel.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "engine/ui/window.h"
#include "game/app/registration.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/parts/zbwiiinventory.h"
#include "game/parts/zbwiipart.h"
#include "game/parts/zbwiipartdescription.h"
#include "game/ui/zbwiiuicontextinventory.h"
#include "game/ui/zbwiiuicontextscore.h"
#include "game/ui/zbwiiuicontexttooltip.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gxhost.h"
#include "platform/kpad/kpad.h"
#include "platform/kpad/kpadscript.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/wpad/wpad.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kPlayers = 4;
constexpr int kFrames = 400;
constexpr int kRounds = 31;
constexpr double kGoal = 1.25;

const wchar_t* const kSearchPatterns[] = {
    L"Banner/*.ovs", L"Common/*.ovs", L"UI/*.ovs", L"Systems/*.ovs", L"Themes/*.ovs", L"Parts/*.ovs", L"Tools/*.ovs",
};

// The run clock of a run by steps: the steps run over the rate, 60 a second.
std::atomic<int64_t> g_Ticks{0};
OSTime StepClock() { return OSTime(g_Ticks.load()); }

// The device both windows draw on; it counts the drawing calls it is given.
int g_Draws = 0;
class CountingDevice : public NullGraphicsDevice {
public:
    int DrawMesh(FMesh*, uint32_t, uint32_t, int, int) override {
        g_Draws++;
        return 1;
    }
};

// The description a part holds (its resource job sets it in a run): never
// made, it only names the member.
class DescriptionAccess : public ZBWiiPart {
public:
    static FObject* ZBWiiPart::*Member() { return &DescriptionAccess::m_pDescription; }
};

int Fail(const char* what) {
    std::fprintf(stderr, "ui_overlays: %s\n", what);
    return 1;
}

struct Run {
    ZBWiiGame* game = nullptr;
    KPADHostScript script;
    int64_t step = 0;

    // The loader's queue and completions, run until it is idle; the run
    // clock moves on while it waits, as the loader's thread waits by it.
    static void FinishLoads() {
        BenchFinishLoads([] { g_Ticks += OSMicrosecondsToTicks(200); });
    }
    // A step as the program's loop takes one, users updated by the step.
    void Step() {
        if (FUserManager* users = FtGetUserManager()) users->DispatchEvents();
        FViewport* viewport = game->GetMainViewport();
        if (FInputDevice* input = viewport->GetInputDevice()) input->Tick(kDt);
        if (FSoundDevice* sound = viewport->GetSoundDevice()) sound->Tick(kDt);
        game->PreTick(kDt);
        game->Tick(kDt, uint32_t(step & 1));
        game->PostTick(kDt);
        // A frame every second step, drawn undrawn: the screens' intros end at a drawing.
        FCanvas* canvas = viewport->GetCanvas();
        if ((step & 1) && canvas && canvas->GraphicsDevice) game->Render(canvas);
        FinishLoads();
        FtUserUpdateAfterStep(step);
        step++;
        g_Ticks += OSMicrosecondsToTicks(1000000 / 60);
    }
    template <class F>
    bool StepUntil(F done, int limit) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // Remote chan's pointer at the pixel (x, y) from the next step on.
    void Point(int32_t chan, float x, float y) {
        FViewport* viewport = game->GetMainViewport();
        const float w2 = float(viewport->GetWidth() / 2), h2 = float(viewport->GetHeight() / 2);
        KPADHostScriptEntry entry{};
        entry.Step = KPADHostGetStep() + 1;
        entry.Remote = chan;
        entry.Sample.horizon.x = 1.0f;
        entry.Sample.pos.x = (x - w2) / w2;
        entry.Sample.pos.y = (y - h2) / h2;
        script.Entries.push_back(entry);
    }
    FUser* User(int32_t chan) const {
        FUserManager* users = FtGetUserManager();
        return users ? users->FindUser(chan) : nullptr;
    }
    // The game's screen of the id, made and initialised when it has none.
    ZBWiiUIContext* Screen(uint32_t id) {
        if (ZBWiiUIContext* screen = game->GetUIContext(id)) return screen;
        ZBWiiUIContext* screen = dynamic_cast<ZBWiiUIContext*>(game->CreateUIContext(id));
        if (!screen) return nullptr;
        game->SetUIContext(id, screen);
        screen->Release();
        screen->SetGlobalEventHandler(game);
        screen->Init(game);
        return screen;
    }
};

// The first count descriptions of the parts' storage.
std::vector<FObject*> Descriptions(int count) {
    std::vector<FObject*> found;
    FStorage* storage = FStorage::StaticLoadStorage(L"Parts/partdesc.ovs", 0, 0);
    for (int i = 0; storage && i < storage->GetObjectCount() && int(found.size()) < count; i++) {
        const FStorage::ObjectInfo& info = storage->GetObjectInfo(i);
        if (std::strcmp(storage->GetNameText(int(info.ClassIndex)), "ZBWiiPartDescription") != 0) continue;
        FObject* object = FStorage::StaticLoadObject("PartDescriptions", storage->GetPath(int(info.PathIndex)),
                                                     0xFFFFFFFFu, 0);
        if (object && object->IsKindOf(ZBWiiPartDescription::StaticGetClass())) {
            found.push_back(object);
        } else if (object) {
            object->Release();
        }
    }
    return found;
}

// The copy made like its source where the copy of the stored properties
// falls short: the same brushes (the cells the screens found), contents,
// visibility and transform, down the tree.
void Match(FUIElement* source, FUIElement* copy) {
    if (copy->Visibility != source->Visibility) copy->SetVisibility(source->Visibility);
    copy->RenderTransform = source->RenderTransform;
    if (source->IsKindOf(FControl::StaticGetClass())) {
        static_cast<FControl*>(copy)->SetBackgroundBrush(static_cast<FControl*>(source)->BackgroundBrush);
    } else if (source->IsKindOf(FPanel::StaticGetClass())) {
        static_cast<FPanel*>(copy)->SetBackgroundBrush(static_cast<FPanel*>(source)->BackgroundBrush);
    }
    if (source->IsKindOf(FContentControl::StaticGetClass())) {
        FObject* content = static_cast<FContentControl*>(source)->Content;
        if (!content || !content->IsKindOf(FUIElement::StaticGetClass())) {
            static_cast<FContentControl*>(copy)->SetContent(content);
        }
    }
    for (int i = 0; i < source->GetChildCount() && i < copy->GetChildCount(); i++) {
        Match(source->GetChild(i), copy->GetChild(i));
    }
}

// A plain context holding a copy of each top element of the screen; users
// holds the screen's users.
FUIContext* PlainCopy(ZBWiiUIContext* screen, std::vector<FUser*>* users) {
    FUIContext* plain = new (nullptr, FName::NONE, FName::NONE, 0)
        FUIContext(screen->Width, screen->Height, screen->InputDevice);
    std::vector<FUIElement*> tops;
    for (int i = 0; i < screen->Elements.GetCount(); i++) {
        if (!screen->Elements[i]->GetParent()) tops.push_back(screen->Elements[i]);
    }
    for (FUIElement* top : tops) {
        FObject* copy = top->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
        if (!copy || !copy->IsKindOf(FUIElement::StaticGetClass())) continue;
        Match(top, static_cast<FUIElement*>(copy));
        static_cast<FUIElement*>(copy)->SetContext(plain);
        copy->Release();
    }
    users->clear();
    for (auto it = screen->Users.Begin(); it.IsValid(); ++it) users->push_back(it->Value);
    plain->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE);
    plain->SetState(FUIContext::STATE_DISPLAYED);
    return plain;
}

int Measure(Run& run) {
    ZBWiiGame* game = run.game;
    for (int chan = 0; chan < kPlayers; chan++) {
        KPADHostScriptEntry connect{};
        connect.Step = 1;
        connect.Remote = chan;
        connect.Connect = true;
        connect.Device = WPAD_DEV_CORE;
        run.script.Entries.push_back(connect);
    }
    const bool started = run.StepUntil(
        [&] {
            for (int chan = 0; chan < kPlayers; chan++) {
                if (!run.User(chan) || run.User(chan)->GetUserState() < 2) return false;
            }
            return (game->GetDoneFlags() & ZBWiiGame::DONE_UI_SETTINGS) && game->GetStartUpQueueLength() == 0;
        },
        1200);
    if (!started) return Fail("the start-up steps do not end or the four remotes are not heard");
    for (int chan = 0; chan < kPlayers; chan++) run.User(chan)->SetUserState(3);
    // Only the overlays stand in the window.
    game->GetWindow()->ResetUIContext();
    run.Step();

    // The bin: eight parts of the disc's descriptions, loose, out of sight.
    std::vector<FObject*> descriptions = Descriptions(ZBWiiUIContextInventory::kSlots);
    if (int(descriptions.size()) < ZBWiiUIContextInventory::kSlots) return Fail("the disc has fewer than eight parts");
    FLevel* level = new (nullptr, FName::NONE, FName::NONE, 0) FLevel();
    for (FObject* description : descriptions) {
        ZBWiiPart* part = static_cast<ZBWiiPart*>(
            FObject::StaticConstructObject(ZBWiiPart::StaticGetClass(), level, FName::NONE, FName::NONE, 0));
        part->*DescriptionAccess::Member() = description;  // the reference moves into the part
        part->RaisePartFlags(ZBWiiPart::PART_LOOSE);
        level->SpawnEntity(part, nullptr, FVector3(0, 0, 0), FQuaternion(0, 0, 0, 1), -1);
        part->Release();
    }
    ZBWiiInventory* bin = new (nullptr, FName::NONE, FName::NONE, 0) ZBWiiInventory();
    bin->Init();
    bin->Activate(level);

    // The screens, switched in as the game switches them.
    ZBWiiUIContextToolTip* tip = dynamic_cast<ZBWiiUIContextToolTip*>(run.Screen(ZBWiiUIContextToolTip::kScreenId));
    ZBWiiUIContextScore* coins = dynamic_cast<ZBWiiUIContextScore*>(run.Screen(ZBWiiUIContextScore::kScreenId));
    ZBWiiUIContextInventory* menus[kPlayers] = {};
    for (int p = 0; p < kPlayers; p++) {
        menus[p] = dynamic_cast<ZBWiiUIContextInventory*>(run.Screen(ZBWiiUIContextInventory::kFirstScreen + p));
        if (!menus[p]) return Fail("a parts menu cannot be made");
        menus[p]->SetInventory(bin);
        menus[p]->InitPartMenu(p);
    }
    if (!tip || !coins) return Fail("the tool tip or the coin display cannot be made");
    run.StepUntil([&] { return bin->IsInitComplete() && tip->IsJobDone() && coins->IsJobDone(); }, 600);
    for (ZBWiiUIContextInventory* menu : menus) {
        if (!menu->IsJobDone() || !menu->GetColumn()) return Fail("a parts menu's tree did not load");
    }
    ZBWiiUIContextToolTip::StaticEnterWindow(game);
    game->NextUIContext(0, ZBWiiUIContextScore::kScreenId, 0);
    for (int p = 0; p < kPlayers; p++) {
        menus[p]->SetMenuPosition(p);
        game->NextUIContext(0, ZBWiiUIContextInventory::kFirstScreen + uint32_t(p), p);
    }
    run.StepUntil(
        [&] {
            for (ZBWiiUIContextInventory* menu : menus) {
                if (menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return false;
            }
            return true;
        },
        60);
    // Each remote at its menu's first part: the part's name in its tool tip.
    for (int p = 0; p < kPlayers; p++) {
        FCanvasPanel* slot = static_cast<FCanvasPanel*>(menus[p]->GetColumn()->FindChild(FName("Part1CanvasPanel")));
        const FRect rect = slot->GetChild(0)->GetRect();
        run.Point(p, 0.5f * (rect.l + rect.r), 0.5f * (rect.t + rect.b));
    }
    const bool shown = run.StepUntil(
        [&] {
            for (int p = 0; p < kPlayers; p++) {
                if (tip->GetRecord(p).State != ZBWiiUIContextToolTip::RECORD_SHOWN) return false;
            }
            return true;
        },
        240);
    if (!shown) return Fail("the four tool tips do not show");
    for (ZBWiiUIContextInventory* menu : menus) {
        if (menu->GetState() != ZBWiiUIContext::DISPLAY_SHOWN) return Fail("a parts menu is not shown");
    }

    // The same trees in plain contexts of a plain window.
    FWindow* plain = new (nullptr, FName::NONE, FName::NONE, 0) FWindow();
    plain->Init(game);
    std::vector<FUIContext*> copies;
    ZBWiiUIContext* screens[] = {tip, coins, menus[0], menus[1], menus[2], menus[3]};
    std::vector<std::vector<FUser*>> users(std::size(screens));
    for (size_t k = 0; k < std::size(screens); k++) copies.push_back(PlainCopy(screens[k], &users[k]));

    CountingDevice* device = new (nullptr, FName("Null"), FName::NONE, 0) CountingDevice();
    FMatrix4 projection;
    projection.Ortho(640.0f, 480.0f, 0.1f, 100.0f);
    FScene* scene = new FScene(device, FMatrix4::IDENTITY, projection, 640.0f, 480.0f);
    FWindow* window = game->GetWindow();
    uint32_t frame = 0;
    auto frames = [&](FWindow* which, int count) {
        for (int i = 0; i < count; i++) {
            which->Tick(kDt, frame++ & 1);
            which->Render(scene);
            which->PostRender(scene);
        }
    };
    // The screens' rounds, then the copies' (a user has one hover element:
    // once the plain window has dispatched the users' input, their pointers
    // hover over the copies). A frame of each first, untimed: their drawing
    // calls.
    double screensBest = 1e30, plainBest = 1e30, inputBest = 1e30;
    g_Draws = 0;
    frames(window, 1);
    const int screenDraws = g_Draws;
    for (int round = 0; round < kRounds; round++) {
        const double t = Seconds([&] { frames(window, kFrames); });
        if (t < screensBest) screensBest = t;
    }
    // Of the screens' frame, the window's input dispatch: the four users' hit tests and hover.
    for (int round = 0; round < kRounds; round++) {
        const double t = Seconds([&] {
            for (int i = 0; i < kFrames; i++) window->HandleUIInputs();
        });
        if (t < inputBest) inputBest = t;
    }
    int stillShown = 0;
    for (int p = 0; p < kPlayers; p++) stillShown += tip->GetRecord(p).State == ZBWiiUIContextToolTip::RECORD_SHOWN;
    for (size_t k = 0; k < copies.size(); k++) {
        plain->AddUIContext(copies[k], users[k].data(), int(users[k].size()), 0);
    }
    g_Draws = 0;
    frames(plain, 1);
    const int plainDraws = g_Draws;
    for (int round = 0; round < kRounds; round++) {
        const double t = Seconds([&] { frames(plain, kFrames); });
        if (t < plainBest) plainBest = t;
    }
    const double ratio = screensBest / plainBest;
    std::printf(
        "ui_overlays: %d tool tips, %d parts menus of %d parts, the coin display: %d draws a frame (plain %d); "
        "%d frames, best of %d rounds: screens %.1f us (of which the input dispatch %.1f us), plain contexts "
        "%.1f us a frame; ratio %.2f (goal at most %.2f)\n",
        stillShown, kPlayers, ZBWiiUIContextInventory::kSlots, screenDraws, plainDraws, kFrames, kRounds,
        screensBest / kFrames * 1e6, inputBest / kFrames * 1e6, plainBest / kFrames * 1e6, ratio, kGoal);

    for (FUIContext* copy : copies) plain->RemoveUIContext(copy);
    for (FUIContext* copy : copies) {
        copy->Reset();
        copy->Release();
    }
    plain->Exit();
    plain->Release();
    delete scene;
    device->Release();
    for (ZBWiiUIContextInventory* menu : menus) menu->ExitPartMenu(0);
    bin->Deactivate();
    bin->Release();
    level->Empty();
    level->Release();
    int result = 0;
    if (stillShown != kPlayers) result = Fail("the tool tips did not stay shown while timed");
    if (screenDraws != plainDraws) result = Fail("the plain contexts draw another number of rectangles");
    if (ratio > kGoal) {
        std::printf("ui_overlays: the screens take more than %.2f times the plain contexts\n", kGoal);
        result = 1;
    }
    return result;
}

}  // namespace

int main() {
    GXHostSetDrawing(false);
    OSSetTimeSource(StepClock);
    int result = 0;
    {
        Run run;
        KPADHostSetStepHook(KPADHostApplyScript, &run.script);
        BenchProgramEngine engine(kSearchPatterns, true);
        run.game = BenchProgramEngine::MakeGame();
        if (!run.game || !run.game->Init() || !run.game->GetMainViewport()) {
            result = Fail("the game cannot be made as the program makes it");
        } else {
            result = Measure(run);
        }
        if (run.game) {
            run.game->Exit();
            run.game->Release();
        }
        KPADHostSetStepHook(nullptr, nullptr);
    }
    FtSetUserUpdatesBySteps(0);
    OSSetTimeSource(nullptr);
    return result;
}
