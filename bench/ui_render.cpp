// Drawing a screen: FUIContext::Render of a 501-element screen (a canvas
// panel of 50 stack panels, each of 9 labels and images with colour
// backgrounds) on a graphics device that does nothing, against a plain loop
// making the same program-constant, scissor and draw calls with the values
// the screen's render gave once, recorded beforehand (matrices precomputed).
// Both run in one process, rounds alternating; the ratio is the median of the
// rounds' ratios in the thread's processor time.
//
// The first estimate of the goal, 2 times, was far off: the render walks the
// element tree, holds a counted reference to and takes the lock of each
// element, tests its clip rectangle, composes its transforms and has each
// brush compute its placement, while the plain loop only replays the calls
// with their values ready. The first measurement gave 4.0 times (on a shared
// machine at a load of 23); the goal is set from it with some room.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "benchengine.h"
#include "engine/graphics/scene.h"
#include "engine/math/matrix4.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/stackpanel.h"
#include "engine/ui/uicontext.h"
#include "nulldevice.h"
#include "threadtime.h"

namespace uirender {

const int kStacks = 50;
const int kPerStack = 9;
const int kRounds = 21;
const double kGoal = 5.0;

// One call the render made, in order.
struct Call {
    enum KIND { CONSTANT, SCISSOR, DRAW } kind;
    FGraphicsProgram::TYPE type;
    uint32_t first, count;
    float values[16];
    FGraphicsDevice::PixelRect rect;
    FMesh* mesh;
    uint32_t firstFace, faces;
    int subChannel, flags;
};

// Where the device keeps what it is given: the device is allocated at its
// registered class's size, so it has no members of its own.
std::vector<Call>* g_pCalls = nullptr;
double g_Sum = 0;

// The null device; while recording it keeps the constant, scissor and draw
// calls, and it always adds up a value of each so the calls are not dropped.
class RecordingDevice : public NullGraphicsDevice {
public:
    int SetProgramConstantF(FGraphicsProgram::TYPE type, uint32_t first, const float* values, uint32_t count) override {
        g_Sum += values[0];
        if (g_pCalls) {
            Call call{};
            call.kind = Call::CONSTANT;
            call.type = type;
            call.first = first;
            call.count = count;
            memcpy(call.values, values, sizeof(float) * 4 * std::min<uint32_t>(count, 4));
            g_pCalls->push_back(call);
        }
        return 1;
    }
    void SetScissorRect(const PixelRect& rect) override {
        g_Sum += rect.Left;
        if (g_pCalls) {
            Call call{};
            call.kind = Call::SCISSOR;
            call.rect = rect;
            g_pCalls->push_back(call);
        }
    }
    int DrawMesh(FMesh* mesh, uint32_t first, uint32_t faces, int subChannel, int flags) override {
        g_Sum += faces;
        if (g_pCalls) {
            Call call{};
            call.kind = Call::DRAW;
            call.mesh = mesh;
            call.firstFace = first;
            call.faces = faces;
            call.subChannel = subChannel;
            call.flags = flags;
            g_pCalls->push_back(call);
        }
        return 1;
    }
};

// The plain loop: the recorded calls again, straight to the device.
void Replay(FGraphicsDevice* device, const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        switch (call.kind) {
        case Call::CONSTANT:
            device->SetProgramConstantF(call.type, call.first, call.values, call.count);
            break;
        case Call::SCISSOR:
            device->SetScissorRect(call.rect);
            break;
        case Call::DRAW:
            device->DrawMesh(call.mesh, call.firstFace, call.faces, call.subChannel, call.flags);
            break;
        }
    }
}

}  // namespace uirender

int main() {
    using namespace uirender;
    StartBenchEngine(size_t(256) << 20, size_t(512) << 20);
    RecordingDevice* device = new (nullptr, FName("Null"), FName::NONE, 0) RecordingDevice();
    FMatrix4 projection;
    projection.Ortho(640.0f, 480.0f, 0.1f, 100.0f);
    FScene* scene = new FScene(device, FMatrix4::IDENTITY, projection, 640.0f, 480.0f);
    FUIContext* context = new (nullptr, FName("Screen"), FName::NONE, 0) FUIContext(640, 480, nullptr);
    context->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE);

    std::vector<FObject*> owned;
    FColorBrush* brushes[3] = {
        new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.2f, 0.3f, 0.4f, 1.0f)),
        new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.9f, 0.5f, 0.1f, 1.0f)),
        new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.1f, 0.8f, 0.3f, 0.5f)),
    };
    FCanvasPanel* root = new (nullptr, FName("Root"), FName::NONE, 0) FCanvasPanel(context);
    root->SetBackgroundBrush(brushes[0]);
    int elements = 1;
    for (int s = 0; s < kStacks; s++) {
        FStackPanel* stack = new (nullptr, FName::NONE, FName::NONE, 0) FStackPanel();
        const float x = float(s % 10) * 64.0f, y = float(s / 10) * 96.0f;
        root->AddPanelElement(FRect(x, y, x + 60.0f, y + 92.0f), stack);
        owned.push_back(stack);
        elements++;
        for (int i = 0; i < kPerStack; i++) {
            FUIElement* element;
            if (i % 2 == 0) {
                FLabel* label = new (nullptr, FName::NONE, FName::NONE, 0) FLabel();
                label->SetBackgroundBrush(brushes[1]);
                element = label;
            } else {
                FImage* image = new (nullptr, FName::NONE, FName::NONE, 0) FImage();
                brushes[2]->AddRef();
                image->Brush = brushes[2];
                element = image;
            }
            element->Width = FLength(FLength::TYPE_UNITS, 60.0f);
            element->Height = FLength(FLength::TYPE_UNITS, 10.0f);
            stack->AddChild(element);
            owned.push_back(element);
            elements++;
        }
    }
    context->Lock();
    context->UpdateLayout();
    context->Unlock();

    std::vector<Call> calls;
    g_pCalls = &calls;
    context->Render(scene);
    g_pCalls = nullptr;
    int draws = 0;
    for (const Call& call : calls) draws += call.kind == Call::DRAW;

    std::vector<double> ratios;
    double renderBest = 1e30, plainBest = 1e30;
    for (int round = 0; round < kRounds; round++) {
        const double render = Seconds([&] { context->Render(scene); });
        const double plain = Seconds([&] { Replay(device, calls); });
        renderBest = std::min(renderBest, render);
        plainBest = std::min(plainBest, plain);
        ratios.push_back(render / plain);
    }
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    const double ratio = ratios[kRounds / 2];
    printf("ui_render: %d elements, %zu calls (%d draws): Render %.3f ms, plain calls %.3f ms (best of %d); median "
           "ratio %.2f (goal at most %.1f; sum %g)\n",
           elements, calls.size(), draws, renderBest * 1e3, plainBest * 1e3, kRounds, ratio, kGoal, g_Sum);

    context->Reset();
    for (FObject* object : owned) object->Release();
    root->Release();
    context->Release();
    for (FColorBrush* brush : brushes) brush->Release();
    delete scene;
    device->Release();
    FtExit();
    const bool ok = draws >= elements - kStacks && ratio <= kGoal;
    if (draws < elements - kStacks) printf("ui_render: the screen drew %d rectangles, fewer than its elements\n", draws);
    if (ratio > kGoal) printf("ui_render: the render takes more than %.1f times the plain calls\n", kGoal);
    return ok ? 0 : 1;
}
