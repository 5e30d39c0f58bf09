// Fixture for the button suites: the window kit (engine, scripted pointer,
// four users, fake clock) with a storage "Intro" holding the two shared
// button samples (either can be left out), and a sound device on the main
// viewport that journals what the buttons ask of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/storage.h"
#include "engine/sound/sample.h"
#include "engine/sound/sounddevice.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "support/memoryfiles.h"
#include "support/modules/bytearchive.h"
#include "support/modules/uikit.h"
#include "support/storagebuilder.h"

// Journals "IsPlaying <sample>", "PlaySound <sample> <flags> <channel>
// <remote>" and "SetVolume <channel> <volume>"; the samples named in
// Playing() are playing, and PlaySound answers Channel().
class FTestUISoundDevice : public FSoundDevice {
    FDECLARE_CLASS(FTestUISoundDevice, FSoundDevice)

public:
    FTestUISoundDevice() {}
    int Init(FViewport*, uint32_t, uint32_t, uint32_t, uint32_t) override { return 1; }
    bool IsPlaying(FSample* sample) override;
    int PlaySound(FSample* sample, uint32_t flags, int channel, int remote) override;
    int SetVolume(int channel, float volume) override;

    static std::vector<std::string>& Calls();
    static std::set<std::string>& Playing();
    static int& Channel();
};

class ButtonKit {
public:
    // Which shared samples "Intro" holds.
    explicit ButtonKit(bool click = true, bool hover = true);
    ~ButtonKit();
    ButtonKit(const ButtonKit&) = delete;
    ButtonKit& operator=(const ButtonKit&) = delete;

    // A context of user 0 with a root placing its children at their Rect.
    FUIContext* Screen();
    // An element of the class T attached to the root at (x, y), 100 x 100.
    template <typename T>
    T* Add(const char* name, float x, float y) {
        T* element = new (nullptr, FName(name), FName::NONE, 0) T(nullptr);
        Place(element, x, y);
        return element;
    }
    void Place(FUIElement* element, float x, float y);
    void Layout();
    void Point(float x, float y);
    // Queues a device event of user 0 (the pointer 4 unless said).
    void Push(int32_t type, int32_t value, int32_t device = 4);
    void Tick() { window->Tick(); }
    // Journals each named event of the object (its own class's events
    // included) as "<tag>:<event>:<sender>" into the window kit's log.
    void Watch(FObject* object, const std::vector<std::string>& events, const std::string& tag);
    // Subscribes a journaling handler ("<tag>:<sender>") to one event of the object's class.
    FTestUIHandler* Subscribe(FObject* object, const char* event, const std::string& tag,
                              std::function<void(FObject*, FUIElement::EventArgs*)> onCall = nullptr);
    std::vector<std::string>& Log() { return window->recorder.log; }
    // The sound journal since the last call, then forgets it.
    std::vector<std::string> Sounds();

    std::unique_ptr<UIWindowKit> window;
    std::unique_ptr<MemoryFiles> files;
    FUIContext* context = nullptr;
    FTestUIPanel* root = nullptr;
};

inline ButtonKit::ButtonKit(bool click, bool hover) {
    FTestUISoundDevice::Calls().clear();
    FTestUISoundDevice::Playing().clear();
    FTestUISoundDevice::Channel() = 3;
    window = std::make_unique<UIWindowKit>();
    files = std::make_unique<MemoryFiles>();
    {
        StorageBuilder intro("Intro");
        const uint8_t pcm[8] = {0, 1, 0, 2, 0, 3, 0, 4};
        if (click) intro.Add<FSample>("UIClickSample")->Init(FSample::FORMAT_PCM, 1, 16, 22050, 8, 8, pcm);
        if (hover) intro.Add<FSample>("UIHoverSample")->Init(FSample::FORMAT_PCM, 1, 16, 32000, 8, 8, pcm);
        intro.Add<FSample>("Other")->Init(FSample::FORMAT_PCM, 1, 16, 32000, 8, 8, pcm);
        files->Add(L"intro.ovs", intro.Build());
    }
    EXPECT_NE(FStorage::StaticLoadStorage(L"intro.ovs", 0, 0), nullptr);
    FTestUISoundDevice::StaticGetClass();
    EXPECT_EQ(window->viewport->SetupSoundDevice("FTestUISoundDevice", 8, 2, 32000, 16), 1);
}

inline ButtonKit::~ButtonKit() {
    window.reset();
    files.reset();
    FTestUISoundDevice::StaticUnregisterClass();
}

inline FUIContext* ButtonKit::Screen() {
    context = window->Context(0, {0});
    root = window->Root(context);
    root->RaiseUIElementFlags(FUIElement::FLAG_IGNORE_HIT_TEST);
    return context;
}

inline void ButtonKit::Place(FUIElement* element, float x, float y) {
    element->Width = FLength(FLength::TYPE_UNITS, 100.0f);
    element->Height = FLength(FLength::TYPE_UNITS, 100.0f);
    element->Rect = FRect(x, y, x + 100.0f, y + 100.0f);
    root->AddChild(element);
    window->owned.push_back(element);
}

inline void ButtonKit::Layout() {
    context->Lock();
    context->UpdateLayout();
    context->Unlock();
}

inline void ButtonKit::Point(float x, float y) { window->scripted->SetPointer(4, x, y); }

inline void ButtonKit::Push(int32_t type, int32_t value, int32_t device) { window->scripted->Push(type, device, value); }

inline FTestUIHandler* ButtonKit::Subscribe(FObject* object, const char* event, const std::string& tag,
                                           std::function<void(FObject*, FUIElement::EventArgs*)> onCall) {
    FEvent* found = object->GetClass()->FindEvent(FName(event));
    EXPECT_NE(found, nullptr) << event;
    if (!found) return nullptr;
    FTestUIHandler* handler = new (nullptr, FName::NONE, FName::NONE, 0) FTestUIHandler();
    handler->m_pLog = &window->recorder.log;
    handler->m_Tag = tag;
    handler->m_OnCall = std::move(onCall);
    object->AddEventHandler(found->GetIndex(), handler, static_cast<FObject::HANDLER>(&FTestUIHandler::Handle));
    window->recorder.handlers.push_back(handler);
    return handler;
}

inline void ButtonKit::Watch(FObject* object, const std::vector<std::string>& events, const std::string& tag) {
    for (const std::string& name : events) Subscribe(object, name.c_str(), tag + ":" + name);
}

inline std::vector<std::string> ButtonKit::Sounds() {
    std::vector<std::string> calls = FTestUISoundDevice::Calls();
    FTestUISoundDevice::Calls().clear();
    return calls;
}

// Saves an object into a byte archive of the order.
inline std::vector<uint8_t> SaveRecord(FObject* object, bool little) {
    ByteArchive out(little);
    out.OpenForSaving();
    object->Serialize(out);
    return out.bytes;
}

// The last count 32-bit words of a record, in the record's order.
inline std::vector<uint32_t> TailWords(const std::vector<uint8_t>& bytes, bool little, int count) {
    std::vector<uint32_t> words;
    for (size_t at = bytes.size() - size_t(count) * 4; at < bytes.size(); at += 4) {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++) w |= uint32_t(bytes[at + size_t(i)]) << (little ? 8 * i : 24 - 8 * i);
        words.push_back(w);
    }
    return words;
}
