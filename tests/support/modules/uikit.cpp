/*
 * Drives UI elements with scripted input and records what they do as plain strings that a test can
 * compare. Rendering, brush and scissor entries go into the recording device's m_Calls, the
 * leaves' measuring and arranging into one shared list, and routed events into a UIRecorder's log.
 * Two fixtures start the engine, build users, devices and a context or window around it, and keep
 * the elements they hand out in an owned list. Their destructors take things down in a fixed
 * order: recorder and elements first, then contexts or window, then devices, with FtExit after the
 * releases and the kit's classes unregistered last.
 */
#include "support/modules/uikit.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/registration.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/system/str.h"
#include "engine/system/core.h"
#include "engine/system/strfn.h"
#include "engine/system/timerwii.h"
#include "engine/system/usermanager.h"
#include "platform/wpad/wpad.h"

FIMPLEMENT_CLASS(FTestUILeaf, FUIElement)
FIMPLEMENT_CLASS(FTestUIPanel, FUIElement)
FIMPLEMENT_CLASS(FTestUIHandler, FObject)
FIMPLEMENT_CLASS(FTestUIInputDevice, FInputDevice)
FIMPLEMENT_CLASS(FTestUIGraphicsDevice, FTestGraphicsDevice)
FIMPLEMENT_CLASS(FTestUIControl, FControl)
FIMPLEMENT_CLASS(FTestUIBrush, FBrush)

namespace uikit {
// A null object gives "null", so entries can be built without checking the sender. Longer names
// are cut at 255 characters, and the last byte is set by hand so the text ends even when the
// buffer is full.
std::string Name(FObject* object) {
    if (!object) return "null";
    char text[256];
    FtStrGenericToAnsi(text, static_cast<wchar_t*>(object->GetName().GetString()), 255);
    text[255] = 0;
    return text;
}

// Entries are dropped without a scene or when its device is not a recording one. The class check
// is what makes the cast below valid.
void Journal(FScene* scene, const std::string& entry) {
    if (!scene) return;
    FGraphicsDevice* device = scene->GetGraphicsDevice();
    if (device && device->IsKindOf(FTestGraphicsDevice::StaticGetClass())) {
        static_cast<FTestGraphicsDevice*>(device)->m_Calls.push_back(entry);
    }
}

// Has to list the same classes as the FIMPLEMENT_CLASS lines above; a class added there needs a
// line here. Both fixtures call it after FtExit, when their objects have been released.
void UnregisterKitClasses() {
    FTestUILeaf::StaticUnregisterClass();
    FTestUIPanel::StaticUnregisterClass();
    FTestUIHandler::StaticUnregisterClass();
    FTestUIInputDevice::StaticUnregisterClass();
    FTestUIGraphicsDevice::StaticUnregisterClass();
    FTestUIControl::StaticUnregisterClass();
    FTestUIBrush::StaticUnregisterClass();
}

std::string Number(float value) {
    char text[32];
    // %g drops trailing zeros, so 100.0f reads "100" and 0.5f reads "0.5". It keeps six
    // significant digits, so larger or finer values are rounded in the journal.
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}
}  // namespace uikit

// ---- elements ---------------------------------------------------------------

void FTestUILeaf::SetSize(float width, float height) {
    Width = FLength(FLength::TYPE_UNITS, width);
    Height = FLength(FLength::TYPE_UNITS, height);
    // Marks the old measurement as stale, so that the next layout pass takes up the new size.
    InvalidateMeasure();
}

void FTestUILeaf::Render(FScene* scene) {
    // The base class goes first, so anything it journals stands before this element's own entry.
    FUIElement::Render(scene);
    uikit::Journal(scene, "Render " + uikit::Name(this));
}

FSize FTestUILeaf::MeasureCore(const FSize& available) {
    Layout().push_back("Measure " + uikit::Name(this));
    return FUIElement::MeasureCore(available);
}

void FTestUILeaf::ArrangeCore(const FRect& rect) {
    Layout().push_back("Arrange " + uikit::Name(this));
    FUIElement::ArrangeCore(rect);
}

// Measuring and arranging get no scene, hence no device to journal into, so all leaves share this
// list. It outlives the fixtures, and each of them empties it on starting.
std::vector<std::string>& FTestUILeaf::Layout() {
    static std::vector<std::string> layout;
    return layout;
}

void FTestUIPanel::Serialize(FArchive& archive) {
    FUIElement::Serialize(archive);
    if (archive.IsFailed()) return;
    if (archive.IsLoading()) {
        int32_t count = 0;
        archive >> count;
        // The count comes from the record, so it is checked before the loop relies on it; a
        // refused count leaves the panel without loaded children.
        if (archive.IsFailed() || !archive.CheckCount(count, 4, L"panel children")) return;
        for (int32_t i = 0; i < count && !archive.IsFailed(); i++) {
            FUIElement* child = nullptr;
            archive >> child;
            // A null reference is skipped, so the panel may end up with fewer children than the
            // count said.
            if (!child) continue;
            FUIElement::AddChild(child);
            // Gives up the reference that came with reading, now that the child has been added to
            // the panel.
            child->Release();
        }
    } else if (archive.IsStoring()) {
        archive << static_cast<int32_t>(Children.GetCount());
        for (auto it = Children.Begin(); it.IsValid(); ++it) archive << static_cast<const FObject*>(*it);
    }
}

void FTestUIPanel::Render(FScene* scene) {
    FUIElement::Render(scene);
    uikit::Journal(scene, "Render " + uikit::Name(this));
}

// Ignores the rectangle it is given. With the default 2 columns and cells of 100 x 50, child 3
// lands in column 1, row 1, at (100, 50). Columns of 0 takes the other branch, which also keeps
// the division from being reached. Sizes come from DesiredSize, so the children must have been
// measured before.
void FTestUIPanel::ArrangeCore(const FRect&) {
    int index = 0;
    for (auto it = Children.Begin(); it.IsValid(); ++it, ++index) {
        FUIElement* child = *it;
        float x = Columns > 0 ? float(index % Columns) * CellWidth : child->Rect.l;
        float y = Columns > 0 ? float(index / Columns) * CellHeight : child->Rect.t;
        FtMatrixTranslation(&child->LayoutTransform, x, y, 0.0f);
        child->Arrange(FRect(x, y, x + child->DesiredSize.w, y + child->DesiredSize.h));
    }
}

void FTestUIControl::Render(FScene* scene) {
    FControl::Render(scene);
    uikit::Journal(scene, "Render " + uikit::Name(this));
}

// Journals the call and draws nothing. A brush "Back" asked for 100 x 50 under a translation by
// (10, 20) gives "Brush Back 100 50 10 20".
void FTestUIBrush::DrawRect(FScene* scene, float width, float height, const FMatrix4& transform) {
    uikit::Journal(scene, "Brush " + uikit::Name(this) + " " + uikit::Number(width) + " " + uikit::Number(height) +
                              " " + uikit::Number(transform.m[0][3]) + " " + uikit::Number(transform.m[1][3]));
}

// ---- events -----------------------------------------------------------------

void FTestUIHandler::Handle(FObject* sender, void* arguments) {
    // Logged before the callback runs, so events raised from inside the callback appear after this
    // one.
    if (m_pLog) m_pLog->push_back(m_Tag + ":" + uikit::Name(sender));
    // The cast does no checking: handlers belong on events whose arguments are an
    // FUIElement::EventArgs.
    if (m_OnCall) m_OnCall(sender, static_cast<FUIElement::EventArgs*>(arguments));
}

int32_t FtUIEventID(const char* name) {
    FEvent* event = FUIElement::StaticGetClass()->FindEvent(FName(name));
    return event ? event->GetIndex() : -1;
}

// The event name is looked up in FUIElement's class, whatever class the object has. The handler
// keeps a pointer to this recorder's log, so the recorder must outlive any event that can still
// reach it. The list of handlers holds the creating reference until Clear.
FTestUIHandler* UIRecorder::Subscribe(FObject* object, const char* event, const std::string& tag,
                                      std::function<void(FObject*, FUIElement::EventArgs*)> onCall) {
    FTestUIHandler* handler = new (nullptr, FName::NONE, FName::NONE, 0) FTestUIHandler();
    handler->m_pLog = &log;
    handler->m_Tag = tag;
    handler->m_OnCall = std::move(onCall);
    object->AddEventHandler(FtUIEventID(event), handler, static_cast<FObject::HANDLER>(&FTestUIHandler::Handle));
    handlers.push_back(handler);
    return handler;
}

// Returns the last handler made, or null for an empty event list. Watching event "E" of an element
// "Ok" gives the handler the tag "Ok:E", and a call sent by that element is logged as "Ok:E:Ok".
FTestUIHandler* UIRecorder::Watch(FUIElement* element, const std::vector<std::string>& events,
                                  const std::string& tag) {
    FTestUIHandler* last = nullptr;
    std::string name = tag.empty() ? uikit::Name(element) : tag;
    for (const std::string& event : events) last = Subscribe(element, event.c_str(), name + ":" + event);
    return last;
}

// Handlers returned earlier must not be used after this. A second call finds both lists empty, so
// the destructor can follow a fixture's own call.
void UIRecorder::Clear() {
    for (FTestUIHandler* handler : handlers) handler->Release();
    handlers.clear();
    log.clear();
}

// ---- devices ----------------------------------------------------------------

int FTestUIInputDevice::GetDeviceType(int id) const {
    if (id >= 0 && id <= 3) return TYPE_CONTROLLER;
    if (id >= 4 && id <= 7) return TYPE_POINTER;
    if (id == DEVICE_SYSKEYBOARD) return TYPE_KEYBOARD;
    return TYPE_NONE;
}

bool FTestUIInputDevice::IsKeyPressed(int id, KEY key) {
    if (id != DEVICE_SYSKEYBOARD) return false;
    return std::find(m_KeysDown.begin(), m_KeysDown.end(), int(key)) != m_KeysDown.end();
}

FVector2 FTestUIInputDevice::GetMousePosition(int id) {
    // Pointer ids 4 to 7 map to slots 0 to 3, so id 6 reads m_Pointer[2]. Other ids read as (0,
    // 0), and SetPointer ignores them.
    if (id < 4 || id > 7) return FVector2(0.0f, 0.0f);
    return m_Pointer[id - 4];
}

void FTestUIInputDevice::SetPointer(int id, float x, float y) {
    if (id >= 4 && id <= 7) m_Pointer[id - 4] = FVector2(x, y);
}

void FTestUIInputDevice::Push(int32_t type, int32_t device, int32_t value, int32_t index, int32_t first) {
    // Starts zeroed, so fields not set below hold no leftovers. Note that first is stored in
    // Reserved[0].
    Event event{};
    event.DeviceID = device;
    event.Type = type;
    event.Reserved[0] = first;
    event.Index = index;
    event.Value = value;
    AppendEvent(event);
}

void FTestUIGraphicsDevice::SetScissorRect(const PixelRect& rect) {
    FTestGraphicsDevice::SetScissorRect(rect);
    m_Calls.push_back("Scissor " + std::to_string(rect.Left) + " " + std::to_string(rect.Top) + " " +
                      std::to_string(rect.Right) + " " + std::to_string(rect.Bottom));
}

// ---- the object-system kit --------------------------------------------------

UIKit::UIKit() {
    int count = 0;
    const FClassFamily* families = FtGetTestClassFamilies(&count);
    // Has to come before the objects below, whose names and classes rely on the running object
    // system.
    FtInit(L"", nullptr, &log, nullptr, nullptr, families, count);
    FTestUILeaf::Layout().clear();
    input = new (nullptr, FName("Input"), FName::NONE, 0) FTestUIInputDevice();
    context = new (nullptr, FName("Screen"), FName::NONE, 0) FUIContext(640, 480, input);
    for (int i = 0; i < 4; i++) {
        users[i] = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
        users[i]->Init(i);
        users[i]->SetUserState(3);
        // User 1, for example, gets controller 1, pointer 5 and the keyboard -2, which all four
        // users share.
        users[i]->GetDeviceIds().PushBack(i);
        users[i]->GetDeviceIds().PushBack(i + 4);
        users[i]->GetDeviceIds().PushBack(-2);
        context->AddUser(users[i]);
    }
    device = new (nullptr, FName("Device"), FName::NONE, 0) FTestUIGraphicsDevice();
    FMatrix4 identity;
    identity.Identity();
    scene = new FScene(device, identity, identity, 640.0f, 480.0f);
}

UIKit::~UIKit() {
    // Done by hand because the recorder's own destructor would run after FtExit, too late to
    // release handlers.
    recorder.Clear();
    delete scene;
    // The elements go before the context they may be attached to, and the scene above goes before
    // its device.
    for (FObject* object : owned) object->Release();
    owned.clear();
    context->Reset();
    context->Release();
    for (FUser* user : users) {
        user->Exit();
        user->Release();
    }
    device->Release();
    input->Release();
    FtExit();
    uikit::UnregisterKitClasses();
}

FTestUILeaf* UIKit::Leaf(const char* name, float width, float height) { return Leaf(name, width, height, context); }

FTestUIPanel* UIKit::Panel(const char* name) { return Panel(name, context); }

FTestUILeaf* UIKit::Leaf(const char* name, float width, float height, FUIContext* where) {
    FTestUILeaf* leaf = new (nullptr, FName(name), FName::NONE, 0) FTestUILeaf(where);
    leaf->SetSize(width, height);
    // The list holds the creating reference, so the returned pointer stays valid until the fixture
    // ends, even if the element is taken out of a parent.
    owned.push_back(leaf);
    return leaf;
}

FTestUIPanel* UIKit::Panel(const char* name, FUIContext* where) {
    FTestUIPanel* panel = new (nullptr, FName(name), FName::NONE, 0) FTestUIPanel(where);
    owned.push_back(panel);
    return panel;
}

void UIKit::Layout(FUIContext* where) {
    FUIContext* c = where ? where : context;
    c->Lock();
    c->UpdateLayout();
    c->Unlock();
}

std::vector<std::string> UIKit::Take() {
    std::vector<std::string> calls = device->m_Calls;
    device->m_Calls.clear();
    return calls;
}

// ---- the engine kit ---------------------------------------------------------

UIWindowKit::UIWindowKit(bool remotes) : clock(1000000, 0) {
    // Comes first, so the reset cannot undo anything set up for the feed or the input device
    // afterwards.
    WPADResetSettings();
    if (remotes) feed = new RemoteFeed();
    int count = 0;
    const FClassFamily* families = FtGetTestClassFamilies(&count);
    FtInit(L"", nullptr, &log, nullptr, nullptr, families, count);
    FTestUILeaf::Layout().clear();
    viewport = new (nullptr, FName("Main"), FName::NONE, 0) FTestViewport();
    viewport->Init(L"", 0, 0, 0, 640, 480, nullptr);
    if (remotes) {
        viewport->SetupInputDevice("FInputDeviceWii");
    } else {
        // Called for its effect, not its result: the class must be known before the next line asks
        // for it by name.
        FTestUIInputDevice::StaticGetClass();
        viewport->SetupInputDevice("FTestUIInputDevice");
        scripted = static_cast<FTestUIInputDevice*>(viewport->GetInputDevice());
    }
    input = viewport->GetInputDevice();
    game = new (nullptr, FName("Game"), FName::NONE, 0) FTestLevelGame();
    game->SetMainViewport(viewport);
    window = new (nullptr, FName("Window"), FName::NONE, 0) FWindow();
    window->Init(game);

    FUserManager* manager = FtGetUserManager();
    manager->Lock();
    // Users are made just when the manager has none. They belong to the manager, so the creating
    // reference is released here and the destructor calls Exit on them without a Release.
    if (manager->GetUserCount() == 0) {
        for (int i = 0; i < 4; i++) {
            FUser* user = new (nullptr, FName::NONE, FName::NONE, 0) FUser();
            user->Init(i);
            manager->AddUser(user);
            user->Release();
        }
    }
    for (int i = 0; i < 4; i++) {
        users[i] = manager->FindUser(i);
        users[i]->SetUserState(3);
        // Added uniquely because these users come from the manager and may already hold the ids;
        // UIKit's freshly made users need no such check.
        users[i]->GetDeviceIds().PushBackUnique(i);
        users[i]->GetDeviceIds().PushBackUnique(i + 4);
        users[i]->GetDeviceIds().PushBackUnique(-2);
    }
    manager->Unlock();
}

UIWindowKit::~UIWindowKit() {
    recorder.Clear();
    // The window lets go of its contexts before the owned contexts and elements are released.
    window->ResetUIContext();
    for (FObject* object : owned) object->Release();
    owned.clear();
    window->Exit();
    window->Release();
    // Detaches the viewport from the game before either of them is released.
    game->SetMainViewport(nullptr);
    game->Release();
    viewport->Exit();
    viewport->Release();
    for (FUser* user : users) {
        if (user) user->Exit();
    }
    FtExit();
    // The feed stays until the engine has ended, since the Wii device runs over it. Without
    // remotes the pointer is null and the delete does nothing.
    delete feed;
    uikit::UnregisterKitClasses();
}

FUIContext* UIWindowKit::Context(uint32_t extraFlags, std::vector<int> userIndices, bool add) {
    FUIContext* context = new (nullptr, FName::NONE, FName::NONE, 0) FUIContext(640, 480, input);
    context->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE | extraFlags);
    context->SetState(FUIContext::STATE_DISPLAYED);
    if (userIndices.empty()) userIndices = {0, 1, 2, 3};
    std::vector<FUser*> chosen;
    // Indices must lie in 0 to 3, the range of the users array.
    for (int index : userIndices) chosen.push_back(users[index]);
    if (add) {
        window->AddUIContext(context, chosen.data(), int(chosen.size()), 0);
    } else {
        // The window does not learn of this context, so a test that passes false has to drive it
        // itself.
        for (FUser* user : chosen) context->AddUser(user);
    }
    owned.push_back(context);
    return context;
}

FTestUIPanel* UIWindowKit::Root(FUIContext* context) {
    FTestUIPanel* root = new (nullptr, FName("Root"), FName::NONE, 0) FTestUIPanel(context);
    // Makes ArrangeCore place children by their own Rect, which is what Leaf below fills in.
    root->Columns = 0;
    owned.push_back(root);
    return root;
}

FTestUILeaf* UIWindowKit::Leaf(FUIElement* parent, const char* name, float x, float y, float width, float height) {
    // Made without a context and joined to the tree through its parent. At (10, 20) with size 100
    // x 50 its Rect becomes (10, 20, 110, 70); the position counts under a panel whose Columns is
    // 0, such as Root's.
    FTestUILeaf* leaf = new (nullptr, FName(name), FName::NONE, 0) FTestUILeaf(nullptr);
    leaf->SetSize(width, height);
    leaf->Rect = FRect(x, y, x + width, y + height);
    parent->AddChild(leaf);
    owned.push_back(leaf);
    return leaf;
}

void UIWindowKit::Tick() {
    // The Wii device has to be ticked before the window so that its input is ready. The scripted
    // device needs none: its events were pushed by the test, and its own Tick is empty.
    if (!scripted) input->Tick(1.0f / 60.0f);
    window->Tick(1.0f / 60.0f, 0);
    // Without this the same events would still be queued at the next tick and be seen again.
    if (scripted) scripted->Clear();
}
