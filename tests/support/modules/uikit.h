// The UI test kit: a leaf of settable size, a panel placing its children on
// a grid, an event recorder, an input device the test scripts event by event,
// a graphics device that also journals scissor rectangles, and two fixtures:
// UIKit (the object system only, a 640 x 480 context with four users) and
// UIWindowKit (the whole engine started, a game whose main viewport's input
// device the test scripts or a Wii device on scripted remotes, the user
// manager's four users signed in, a window, the fake clock).
//
// Elements journal their Render calls into the recording device's list as
// "Render <name>"; UIRecorder journals "<element>:<event>" per handler call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/scene.h"
#include "engine/input/inputdevice.h"
#include "engine/system/user.h"
#include "engine/ui/brush.h"
#include "engine/ui/control.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "engine/ui/window.h"
#include "support/fakeclock.h"
#include "support/logcapture.h"
#include "support/modules/remotefeed.h"
#include "support/modules/testdevices.h"

// A leaf whose size the test sets; it journals its Render calls.
class FTestUILeaf : public FUIElement {
    FDECLARE_CLASS(FTestUILeaf, FUIElement)

public:
    FTestUILeaf() : FUIElement(nullptr) {}
    explicit FTestUILeaf(FUIContext* context) : FUIElement(context) {}
    void SetSize(float width, float height);
    void Render(FScene* scene) override;
    // Measures and arranges, as "Measure <name>" and "Arrange <name>".
    FSize MeasureCore(const FSize& available) override;
    void ArrangeCore(const FRect& rect) override;

    static std::vector<std::string>& Layout();
};

// A panel placing its children on a grid of Columns columns, each child at
// its cell's top-left corner with its desired size; with Columns 0 each child
// sits at the top-left corner of its own Rect. Like the engine's panels
// it stores its children in its record (count, then references).
class FTestUIPanel : public FUIElement {
    FDECLARE_CLASS(FTestUIPanel, FUIElement)

public:
    FTestUIPanel() : FUIElement(nullptr) {}
    explicit FTestUIPanel(FUIContext* context) : FUIElement(context) {}
    void Serialize(FArchive& archive) override;
    void Render(FScene* scene) override;
    void ArrangeCore(const FRect& rect) override;

    int32_t Columns = 2;
    float CellWidth = 100.0f;
    float CellHeight = 50.0f;
};

// A concrete control for the control and panel suites.
class FTestUIControl : public FControl {
    FDECLARE_CLASS(FTestUIControl, FControl)

public:
    FTestUIControl() : FControl(nullptr) {}
    explicit FTestUIControl(FUIContext* context) : FControl(context) {}
    void Render(FScene* scene) override;
};

// A brush that journals "Brush <name> <w> <h> <x> <y>" into the recording
// device's list: the size asked for and where the transform puts (0, 0).
class FTestUIBrush : public FBrush {
    FDECLARE_CLASS(FTestUIBrush, FBrush)

public:
    FTestUIBrush() {}
    void DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) override;
};

// Receives routed events and journals "<tag>:<sender>" per call; OnCall may
// change the record (clear Handled, accept a drag, ...).
class FTestUIHandler : public FObject {
    FDECLARE_CLASS(FTestUIHandler, FObject)

public:
    FTestUIHandler() {}
    void Handle(FObject* sender, void* arguments);

    std::vector<std::string>* m_pLog = nullptr;
    std::string m_Tag;
    std::function<void(FObject* sender, FUIElement::EventArgs* args)> m_OnCall;
};

// An input device the test scripts: device ids 0-3 are controllers, 4-7
// pointers, -2 the keyboard; positions and held keys are set by the test and
// the events queued with Push (Tick leaves the list alone).
class FTestUIInputDevice : public FInputDevice {
    FDECLARE_CLASS(FTestUIInputDevice, FInputDevice)

public:
    FTestUIInputDevice() {}
    void Tick(float) override {}
    int GetDeviceType(int id) const override;
    bool IsKeyPressed(int id, KEY key) override;
    FVector2 GetMousePosition(int id) override;

    void SetPointer(int id, float x, float y);
    // Queues one event: type, device, value (button, key or coordinate),
    // index (axis) and first value.
    void Push(int32_t type, int32_t device, int32_t value, int32_t index = 0, int32_t first = 0);
    void Clear() { m_Events.Empty(0); }

    std::vector<int> m_KeysDown;  // held scan codes of the keyboard -2
    FVector2 m_Pointer[4] = {FVector2(0, 0), FVector2(0, 0), FVector2(0, 0), FVector2(0, 0)};
};

// The recording device, which also journals "Scissor l t r b" into m_Calls.
class FTestUIGraphicsDevice : public FTestGraphicsDevice {
    FDECLARE_CLASS(FTestUIGraphicsDevice, FTestGraphicsDevice)

public:
    FTestUIGraphicsDevice() {}
    void SetScissorRect(const PixelRect& rect) override;
};

// Subscribes a recorder to events of an element by name; owns the recorders.
class UIRecorder {
public:
    UIRecorder() = default;
    ~UIRecorder() { Clear(); }
    UIRecorder(const UIRecorder&) = delete;
    UIRecorder& operator=(const UIRecorder&) = delete;

    // Journals each named event of the element as "<tag>:<event>:<sender>"
    // (tag: the element's name unless given).
    FTestUIHandler* Watch(FUIElement* element, const std::vector<std::string>& events, const std::string& tag = "");
    // Subscribes a handler to one event of any object.
    FTestUIHandler* Subscribe(FObject* object, const char* event, const std::string& tag,
                              std::function<void(FObject*, FUIElement::EventArgs*)> onCall = nullptr);
    void Clear();

    std::vector<std::string> log;
    std::vector<FTestUIHandler*> handlers;
};

// The id of a routed event of FUIElement by name (-1 when unknown).
int32_t FtUIEventID(const char* name);

// The engine started with the test families and its log captured, a
// 640 x 480 context on the scriptable device holding four users of its own
// (device ids i, i + 4 and -2 each, state 3) and a recording device with a
// scene; the end releases it all and unregisters the kit's classes.
class UIKit {
public:
    UIKit();
    ~UIKit();
    UIKit(const UIKit&) = delete;
    UIKit& operator=(const UIKit&) = delete;

    // Elements attached to the kit's context, or to the one given (null: detached).
    FTestUILeaf* Leaf(const char* name, float width = 100.0f, float height = 50.0f);
    FTestUILeaf* Leaf(const char* name, float width, float height, FUIContext* where);
    FTestUIPanel* Panel(const char* name);
    FTestUIPanel* Panel(const char* name, FUIContext* where);
    // Lays the context out (a tick of an active context's layout pass).
    void Layout(FUIContext* context = nullptr);
    // The device's calls since the last Take, then forgets them.
    std::vector<std::string> Take();

    LogCapture log;
    FTestUIInputDevice* input = nullptr;
    FUIContext* context = nullptr;
    FUser* users[4] = {};
    FTestUIGraphicsDevice* device = nullptr;
    FScene* scene = nullptr;
    UIRecorder recorder;
    std::vector<FObject*> owned;  // released at the end
};

// The engine started with the test families; a game whose main viewport has
// the scriptable device (or, with remotes, the Wii device over a RemoteFeed);
// the user manager's four users in state 3 with their device ids; a window
// initialised with the game; a fake clock standing still at 1 s.
class UIWindowKit {
public:
    explicit UIWindowKit(bool remotes = false);
    ~UIWindowKit();
    UIWindowKit(const UIWindowKit&) = delete;
    UIWindowKit& operator=(const UIWindowKit&) = delete;

    // A context of 640 x 480 on the main input device, Active and Visible
    // with state 5, holding the given users (all four when empty), added to
    // the window unless add is false.
    FUIContext* Context(uint32_t extraFlags = 0, std::vector<int> userIndices = {}, bool add = true);
    // A root panel placing its children at their Rect (no grid).
    FTestUIPanel* Root(FUIContext* context);
    // A leaf of that size at (x, y) of the parent (its Rect says where).
    FTestUILeaf* Leaf(FUIElement* parent, const char* name, float x, float y, float width, float height);
    // One window tick (input dispatch, then the contexts); the scripted
    // device's queue is emptied afterwards.
    void Tick();

    FakeClock clock;
    LogCapture log;
    RemoteFeed* feed = nullptr;
    FTestViewport* viewport = nullptr;
    FInputDevice* input = nullptr;
    FTestUIInputDevice* scripted = nullptr;  // null on remotes
    FTestLevelGame* game = nullptr;
    FWindow* window = nullptr;
    FUser* users[4] = {};
    UIRecorder recorder;
    std::vector<FObject*> owned;
};
