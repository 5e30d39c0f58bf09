// uiview: shows a stored UI layout as the game shows its screens, on the
// Wii graphics device over the host graphics layer, with the remotes as the
// input device (scripted with --input); no display is needed. It starts the
// engine as zbwii does (the configuration "zb_wii" of the built-in storage,
// the disc folder, the console's settings, the frame loop), deep-copies the
// panel into a UI context of its own in a window with every signed-in user,
// and can write the frame on show as a PNG picture. "uiview --help" prints
// the usage. Exit status: 0 shown, 1 a storage or panel that cannot be
// loaded or a picture that cannot be written, 2 wrong switches.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/game.h"
#include "engine/app/registration.h"
#include "engine/app/viewport.h"
#include "engine/core/class.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "engine/ui/canvas.h"
#include "engine/render/graphicsdevice.h"
#include "engine/graphics/scene.h"
#include "engine/input/inputmapwiimotion.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector4.h"
#include "engine/physics/zbwiiphysicsdevicebox2d.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/filesystemwii.h"
#include "engine/system/text.h"
#include "engine/system/textdevicewii.h"
#include "engine/system/user.h"
#include "engine/system/usermanager.h"
#include "engine/ui/buttonbase.h"
#include "engine/ui/canvaspanel.h"
#include "engine/ui/checkbox.h"
#include "engine/ui/colorbrush.h"
#include "engine/ui/dragbutton.h"
#include "engine/ui/panel.h"
#include "engine/ui/radiobutton.h"
#include "engine/ui/slider.h"
#include "engine/ui/textbox.h"
#include "engine/ui/textscroller.h"
#include "engine/ui/uicontext.h"
#include "engine/ui/uielement.h"
#include "engine/ui/window.h"
#include "platform/dvd/dvd.h"
#include "platform/hostio/hostio.h"
#include "platform/kpad/kpad.h"
#include "platform/kpad/kpadscript.h"
#include "platform/mtx/mtx.h"
#include "platform/nand/nand.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "platform/vi/viframe.h"

// The built-in storage "Intro", made from content/ at build time.
extern const unsigned char g_IntroImage[];
extern const std::size_t g_IntroImageSize;

namespace uiview {
const char kUsage[] =
    "usage: uiview [SWITCH...]\n"
    "Shows a UI layout of a storage as the game shows its screens, headless, on the\n"
    "Wii graphics device with the remotes; the log goes to stdout. Exit status: 0\n"
    "after a normal run; 1 for a storage or panel that cannot be loaded or a picture\n"
    "that cannot be written (named on stderr); 2, before anything starts, for a wrong\n"
    "switch, an input script that cannot be read or is wrong, or a picture refused\n"
    "(the script itself, or an existing file that is no regular file).\n"
    "  --disc DIR                 the disc folder (default: \"disc\" beside the program)\n"
    "  --save DIR                 the save folder, an existing one (default: a scratch folder\n"
    "                             removed at the end)\n"
    "  --storage PATH             the storage, below the disc folder (default:\n"
    "                             UI/uitest.ovs)\n"
    "  --panel NAME               the panel shown (default: UITestCanvasPanel; at 16:9\n"
    "                             its twin, \"169\" before \"CanvasPanel\")\n"
    "  --frames N                 end after N steps, 1 to 2147483647 (default: run until\n"
    "                             interrupted)\n"
    "  --fast                     one step per pass of the loop, without waiting for the clock\n"
    "  --aspect 4:3|16:9          the console's aspect setting (default: 4:3)\n"
    "  --tv ntsc|pal|mpal|eurgb60 the television format (default: ntsc)\n"
    "  --input SCRIPT             the four remotes, scripted (zbwii's form; default: none\n"
    "                             connected)\n"
    "  --screenshot FILE          write the frame on show after the last step as a PNG picture\n"
    "                             (default: none)\n"
    "  --log-events               print \"uiview: STEP EVENT NAME user N\" for each Click,\n"
    "                             CheckStateChanged, Drag, TextChanged and Enter of the\n"
    "                             panel's elements\n"
    "  --help                     print this help and exit (also -h)\n";

// What the report channel carries before main (the greeting of the engine's
// built-in log device) is held back: a run writes it first, while the help
// text stands alone on stdout.
std::string g_EarlyReports;
void HoldReport(const char* text, void*) { g_EarlyReports += text; }
[[maybe_unused]] const int g_HoldReportsSet = (OSSetReportSink(HoldReport, nullptr), 0);

// Layouts are made for 480 lines.
const float kDesignHeight = 480.0f;
// The user state of a player taking part (the window serves users above a
// remote's mere presence).
const uint32_t kTakingPart = 3;

struct Options {
    const char* disc = nullptr;
    const char* save = nullptr;
    std::string storage = "UI/uitest.ovs";
    std::string panel = "UITestCanvasPanel";
    bool panelGiven = false;
    int64_t frames = -1;  // no end
    bool fast = false;
    uint8_t aspect = SC_ASPECT_RATIO_4x3;
    VITVFormat tv = VI_NTSC;
    uint8_t euRgb60 = 0;
    const char* input = nullptr;
    const char* screenshot = nullptr;
    bool logEvents = false;
};

// A whole number of steps from 1 to 2^31 - 1, digits only.
bool ParseFrames(const char* text, int64_t* frames) {
    int64_t value = 0;
    if (!KPADHostWholeNumber(text, &value) || value < 1) return false;
    *frames = value;
    return true;
}

bool SetOption(const std::string& name, const char* value, Options* options) {
    if (name == "--disc" || name == "--save" || name == "--input" || name == "--screenshot") {
        if (!*value) return false;  // an empty text names no file or folder
        const char** option = name == "--disc"    ? &options->disc
                              : name == "--save"  ? &options->save
                              : name == "--input" ? &options->input
                                                  : &options->screenshot;
        *option = value;
        return true;
    }
    if (name == "--storage") {
        // A path below the disc folder, which never leaves it.
        std::string path = value;
        if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
        for (const auto& part : std::filesystem::path(path)) {
            if (part == "..") return false;
        }
        options->storage = path;
        return true;
    }
    if (name == "--panel") {
        std::string panel = value;
        if (panel.empty() || panel.size() > 63 || panel.find_first_of(". \t") != std::string::npos) return false;
        options->panel = panel;
        options->panelGiven = true;
        return true;
    }
    if (name == "--frames") return ParseFrames(value, &options->frames);
    if (name == "--aspect") return SCHostParseAspect(value, &options->aspect);
    // --tv
    return VIHostParseTvFormat(value, &options->tv, &options->euRgb60);
}

enum class Parsed { Run, Help, Wrong };

Parsed ParseOptions(int argc, char** argv, Options* options) {
    const struct {
        const char* name;
        const char* value;
    } kValued[] = {{"--disc", "DIR"},      {"--save", "DIR"},  {"--storage", "PATH"},
                   {"--panel", "NAME"},    {"--frames", "N"},  {"--aspect", "4:3|16:9"},
                   {"--tv", "ntsc|pal|mpal|eurgb60"}, {"--input", "SCRIPT"}, {"--screenshot", "FILE"}};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) return Parsed::Help;
        if (!strcmp(arg, "--fast")) {
            options->fast = true;
            continue;
        }
        if (!strcmp(arg, "--log-events")) {
            options->logEvents = true;
            continue;
        }
        const char* wanted = nullptr;
        for (const auto& valued : kValued) {
            if (!strcmp(arg, valued.name)) wanted = valued.value;
        }
        if (!wanted) {
            fprintf(stderr, "uiview: unknown option \"%s\"\n", arg);
            return Parsed::Wrong;
        }
        // A switch in the value's place means the value was left out.
        if (i + 1 >= argc || !strncmp(argv[i + 1], "--", 2)) {
            fprintf(stderr, "uiview: \"%s\" needs a value (%s)\n", arg, wanted);
            return Parsed::Wrong;
        }
        const char* value = argv[++i];
        if (!SetOption(arg, value, options)) {
            fprintf(stderr, "uiview: bad value \"%s\" for \"%s\" (%s)\n", value, arg, wanted);
            return Parsed::Wrong;
        }
    }
    return Parsed::Run;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A folder named on the command line as a whole path, without a trailing "/".
std::string WholeFolderPath(const char* given) {
    std::error_code ec;
    std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
    if (ec) path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The disc folder given, else "disc" beside the program itself.
std::string DiscFolder(const char* given) {
    if (given) return WholeFolderPath(given);
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("disc") : (program.parent_path() / "disc").string();
}

// The viewer's run: the game's frame loop around one UI context.
class FUIViewGame : public FGame {
    FDECLARE_CLASS(FUIViewGame, FGame)

public:
    FUIViewGame() {}

    int Init() override {
        if (!FGame::Init() || !m_pMainViewport || !m_pMainViewport->GetGraphicsDevice()) {
            failed = true;
            return 0;
        }
        if (!Show()) {
            failed = true;
            return 0;
        }
        return 1;
    }

    void Exit() override {
        // The picture is taken after the last step, while the device still holds the frame on show.
        if (screenshot && !failed) VIHostWritePNG(screenshot, &screenshotError);
        if (m_pWindow) {
            m_pWindow->Exit();
            m_pWindow->Release();
            m_pWindow = nullptr;
        }
        if (m_pContext) {
            m_pContext->Reset();
            m_pContext->RemoveAllUsers();
            m_pContext->Release();
            m_pContext = nullptr;
        }
        if (m_pRoot) {
            m_pRoot->RemoveAllChildren();
            m_pRoot->Release();
            m_pRoot = nullptr;
        }
        FtSafeRelease(m_pMark);
        FtSafeRelease(m_pThumb);
        delete m_pScene;
        m_pScene = nullptr;
        FGame::Exit();
    }

    void Tick(float dt, uint32_t renderStep) override {
        FGame::Tick(dt, renderStep);
        if (m_pWindow) m_pWindow->Tick(dt, renderStep);
    }

    int Render(FCanvas* canvas) override {
        FGame::Render(canvas);
        FGraphicsDevice* graphics = canvas ? canvas->GraphicsDevice : nullptr;
        if (!graphics || !m_pScene) return 1;
        graphics->BeginScene();
        graphics->Clear(7, FVector4(0.0f, 0.0f, 0.0f, 1.0f));
        // What a screen sets before drawing its brushes.
        graphics->SetCullMode(FGraphicsDevice::CULL_NONE);
        graphics->Enable(FGraphicsDevice::STATE_DEPTHTEST, 0);
        graphics->Enable(FGraphicsDevice::STATE_LIGHTING, 0);
        if (m_pWindow) m_pWindow->Render(m_pScene);
        DrawMarks(m_pRoot);
        graphics->Clear(2, FVector4(0.0f, 0.0f, 0.0f, 0.0f));
        if (m_pWindow) m_pWindow->PostRender(m_pScene);
        graphics->Enable(FGraphicsDevice::STATE_ALPHABLEND, 0);
        graphics->EndScene();
        graphics->Present();
        return 1;
    }

    void OnUserAdded(FUser* user) override {
        FGame::OnUserAdded(user);
        if (m_pContext) m_pContext->AddUser(user);
    }
    // A user whose remote comes (back) is added again, so that the context
    // learns its pointer, which the input device knows only once the remote answers.
    void UserStateChanged(FObject* sender, void* arguments) override {
        FGame::UserStateChanged(sender, arguments);
        const auto* change = static_cast<const FUserManager::StateChange*>(arguments);
        if (!change || !change->User || !m_pContext) return;
        if (change->NewState == FUser::STATE_REMOTE) {
            // Every user whose remote answers takes part, as a signed-in player.
            change->User->SetUserState(kTakingPart);
            m_pContext->RemoveUser(change->User);
            m_pContext->AddUser(change->User);
        }
    }
    void OnUserRemoved(FUser* user) override {
        if (m_pContext) m_pContext->RemoveUser(user);
        FGame::OnUserRemoved(user);
    }

    // One line per event of the panel's elements.
    void LogEvent(const char* event, void* arguments) {
        const auto* args = static_cast<const FUIElement::EventArgs*>(arguments);
        FUIElement* source = args ? args->Source : nullptr;
        const char* name = source ? static_cast<const char*>(source->GetName()) : "?";
        int user = args && args->User ? args->User->GetUserIndex() : -1;
        printf("uiview: %lld %s %s user %d\n", static_cast<long long>(KPADHostGetStep()), event, name, user);
        fflush(stdout);
    }
    void Click(FObject*, void* arguments) { LogEvent("Click", arguments); }
    void CheckStateChanged(FObject*, void* arguments) { LogEvent("CheckStateChanged", arguments); }
    void Drag(FObject*, void* arguments) { LogEvent("Drag", arguments); }
    void TextChanged(FObject*, void* arguments) { LogEvent("TextChanged", arguments); }
    void Enter(FObject*, void* arguments) { LogEvent("Enter", arguments); }

    std::string storagePath;
    std::string panelName;
    const char* screenshot = nullptr;
    std::string screenshotError;  // empty unless the picture could not be written
    bool logEvents = false;
    bool failed = false;

private:
    // Loads the storage and the panel, and puts a deep copy of the panel in
    // a context of the output's width (in 480-line units) in the window.
    bool Show() {
        FString path = Wide(storagePath).c_str();
        FStorage* storage = FStorage::StaticLoadStorage(path, 0, FStorage::LOAD_CACHE);
        if (!storage) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"uiview: the storage \"%ls\" cannot be loaded from the disc folder.\n",
                   Wide(storagePath).c_str());
            return false;
        }
        const std::string storageName = static_cast<const char*>(storage->GetName());
        FObject* loaded = FStorage::StaticLoadObject(storageName.c_str(), panelName.c_str(), 0xFFFFFFFFu, 0);
        if (!loaded || !loaded->IsKindOf(FUIElement::StaticGetClass())) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"uiview: the storage \"%ls\" holds no UI element \"%ls\".\n",
                   Wide(storagePath).c_str(), Wide(panelName).c_str());
            FtSafeRelease(loaded);
            return false;
        }
        FObject* copy = loaded->Clone(FName::NONE, FName::NONE, nullptr, 0, 1);
        loaded->Release();
        if (!copy) {
            FtLogf(FTextDevice::FORMAT_ERROR, L"uiview: the panel \"%ls\" cannot be copied.\n", Wide(panelName).c_str());
            return false;
        }
        m_pRoot = static_cast<FUIElement*>(copy);

        const float width = float(m_pMainViewport->GetOutputWidth());
        const float height = float(m_pMainViewport->GetOutputHeight());
        const uint32_t contextWidth = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 853u : 640u;
        FInputDevice* input = m_pMainViewport->GetInputDevice();
        m_pContext = new (nullptr, FName("UIViewContext"), FName::NONE, 0)
            FUIContext(contextWidth, uint32_t(kDesignHeight), input);
        if (!m_pContext) return false;
        m_pContext->RaiseUIContextFlags(FUIContext::FLAG_ACTIVE | FUIContext::FLAG_VISIBLE);
        m_pContext->SetState(FUIContext::STATE_DISPLAYED);
        // The screens' transform: laid out for 480 lines, drawn on the output's.
        FtMatrixScaling(&m_pRoot->RenderTransform, 1.0f, height / kDesignHeight, 1.0f);
        m_pRoot->SetContext(m_pContext);
        Prepare(m_pRoot);

        m_pWindow = new (this, FName::NONE, FName::NONE, 0) FWindow();
        if (!m_pWindow) return false;
        m_pWindow->Init(this);
        std::vector<FUser*> users;
        if (FUserManager* manager = FtGetUserManager()) {
            for (int i = 0; i < manager->GetUserCount(); i++) {
                if (manager->GetUser(i)) users.push_back(manager->GetUser(i));
            }
        }
        m_pWindow->AddUIContext(m_pContext, users.data(), int(users.size()), 0);

        // Identity view; (0, 0)-(width, height) of the output onto the frame, top left at the origin.
        FMatrix4 projection;
        C_MTXOrtho(projection.m, 0.0f, height, 0.0f, width, -10.0f, 10.0f);
        m_pScene = new FScene(m_pMainViewport->GetGraphicsDevice(), FMatrix4::IDENTITY, projection, width, height);
        FtLogf(FTextDevice::FORMAT_DEFAULT, L"uiview: showing \"%ls\" of \"%ls\" at %u x %u units on %u x %u.\n",
               Wide(panelName).c_str(), Wide(storagePath).c_str(), contextWidth, uint32_t(kDesignHeight),
               uint32_t(width), uint32_t(height));
        return true;
    }

    // What a screen gives the elements when it shows them: a scroller its
    // text (stored as its tag), a slider's thumb a brush; and the event log.
    void Prepare(FUIElement* element) {
        if (element->IsKindOf(FTextScroller::StaticGetClass()) && element->Tag &&
            element->Tag->IsKindOf(FText::StaticGetClass())) {
            auto* scroller = static_cast<FTextScroller*>(element);
            scroller->SetText(static_cast<FText*>(element->Tag));
            scroller->ScrollerFlags |= FTextScroller::FLAG_RELAYOUT;
        }
        if (element->IsKindOf(FSlider::StaticGetClass())) {
            if (FDragButton* thumb = static_cast<FSlider*>(element)->GetDragButton()) {
                thumb->SetBackgroundBrush(ThumbBrush());
            }
        }
        if (logEvents) Subscribe(element);
        // The elements of the layout are the panels' children; a control's own
        // parts (a slider's thumb, a text box's block) are not.
        if (!element->IsKindOf(FPanel::StaticGetClass())) return;
        for (auto it = element->Children.Begin(); it.IsValid(); ++it) Prepare(*it);
    }

    void Subscribe(FUIElement* element) {
        if (element->IsKindOf(FButtonBase::StaticGetClass())) {
            element->AddEventHandler(FButtonBase::EventIDClick, this, static_cast<HANDLER>(&FUIViewGame::Click));
        }
        if (element->IsKindOf(FCheckBox::StaticGetClass())) {
            element->AddEventHandler(FCheckBox::EventIDCheckStateChanged, this,
                                     static_cast<HANDLER>(&FUIViewGame::CheckStateChanged));
        }
        if (element->IsKindOf(FRadioButton::StaticGetClass())) {
            element->AddEventHandler(FRadioButton::EventIDCheckStateChanged, this,
                                     static_cast<HANDLER>(&FUIViewGame::CheckStateChanged));
        }
        if (element->IsKindOf(FSlider::StaticGetClass())) {
            element->AddEventHandler(FSlider::EventIDDrag, this, static_cast<HANDLER>(&FUIViewGame::Drag));
        }
        if (element->IsKindOf(FTextBox::StaticGetClass())) {
            element->AddEventHandler(FTextBox::EventIDTextChanged, this, static_cast<HANDLER>(&FUIViewGame::TextChanged));
            element->AddEventHandler(FTextBox::EventIDEnter, this, static_cast<HANDLER>(&FUIViewGame::Enter));
        }
    }

    FColorBrush* ThumbBrush() {
        if (!m_pThumb) m_pThumb = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.95f, 0.95f, 1.0f, 1.0f));
        return m_pThumb;
    }

    // The check of each checked box and radio button of the panel: a dark
    // square in its middle half (the game's screens draw their own).
    void DrawMarks(FUIElement* element) {
        if (!element || !element->IsVisible()) return;
        int32_t checked = 0;
        if (element->IsKindOf(FCheckBox::StaticGetClass())) checked = static_cast<FCheckBox*>(element)->CheckState;
        if (element->IsKindOf(FRadioButton::StaticGetClass())) checked = static_cast<FRadioButton*>(element)->CheckState;
        if (checked) {
            if (!m_pMark) m_pMark = new (nullptr, FName::NONE, FName::NONE, 0) FColorBrush(FVector4(0.1f, 0.1f, 0.1f, 1.0f));
            const float w = element->ArrangedSize.w, h = element->ArrangedSize.h;
            FMatrix4 inset, place;
            FtMatrixTranslation(&inset, w * 0.25f, h * 0.25f, 0.0f);
            FMatrix4 visual = element->GetVisualTransform();
            FtMatrixMultiply(&place, &inset, &visual);
            m_pMark->DrawRect(m_pScene, w * 0.5f, h * 0.5f, place);
        }
        if (!element->IsKindOf(FPanel::StaticGetClass())) return;
        for (auto it = element->Children.Begin(); it.IsValid(); ++it) DrawMarks(*it);
    }

    FUIElement* m_pRoot = nullptr;      // the copy shown
    FUIContext* m_pContext = nullptr;
    FWindow* m_pWindow = nullptr;
    FScene* m_pScene = nullptr;
    FColorBrush* m_pMark = nullptr;
    FColorBrush* m_pThumb = nullptr;
};
FIMPLEMENT_CLASS(FUIViewGame, FGame)

int Run(int argc, char** argv) {
    // From here on reports go to stdout; the held ones follow once the run starts.
    OSSetReportSink(nullptr, nullptr);
    Options options;
    switch (ParseOptions(argc, argv, &options)) {
        case Parsed::Help: fputs(kUsage, stdout); return 0;
        case Parsed::Wrong: fputs(kUsage, stderr); return 2;
        case Parsed::Run: break;
    }
    // The script is read whole and the picture checked before anything starts.
    KPADHostScript script;
    if (options.input && !KPADHostReadScript(options.input, "uiview", stderr, &script)) return 2;
    if (options.screenshot) {
        std::string refusal = HostOutputRefusal(options.screenshot, HOST_TARGET_REGULAR);
        if (!refusal.empty()) {
            fprintf(stderr, "uiview: --screenshot \"%s\" cannot be written: %s\n", options.screenshot, refusal.c_str());
            return 2;
        }
        if (options.input && HostSameFile(options.input, options.screenshot)) {
            fprintf(stderr, "uiview: --input \"%s\" and --screenshot \"%s\" are the same file\n", options.input,
                    options.screenshot);
            return 2;
        }
    }
    // The twin of the panel at 16:9, unless a panel was named.
    if (options.aspect == SC_ASPECT_RATIO_16x9 && !options.panelGiven) options.panel = "UITest169CanvasPanel";

    OSReport("%s", g_EarlyReports.c_str());
    if (options.input) KPADHostSetStepHook(KPADHostApplyScript, &script);
    std::string disc = DiscFolder(options.disc);
    DVDSetRootDir(disc.c_str());
    // The save memory: the folder given, else a scratch folder of the run's
    // own, removed at the end (the viewer keeps no saves).
    std::string save, scratch;
    if (options.save) {
        save = WholeFolderPath(options.save);
        struct stat info;
        if (stat(save.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            fprintf(stderr, "uiview: --save \"%s\" is no folder\n", options.save);
            KPADHostSetStepHook(nullptr, nullptr);
            return 2;
        }
    } else {
        std::error_code ec;
        scratch = (std::filesystem::temp_directory_path(ec) / "uiview-save-XXXXXX").string();
        if (ec || !mkdtemp(scratch.data())) {
            fprintf(stderr, "uiview: no scratch save folder can be made (%s); give one with --save DIR\n",
                    ec ? ec.message().c_str() : strerror(errno));
            KPADHostSetStepHook(nullptr, nullptr);
            return 1;
        }
        save = scratch;
    }
    NANDSetRootDir(save.c_str());
    SCSetAspectRatio(options.aspect);
    SCSetEuRgb60Mode(options.euRgb60);
    VISetTvFormat(options.tv);
    FFileSystemWii::SetBuiltInImage(g_IntroImage, g_IntroImageSize);

    int exitCode = 0;
    {
        FConfigINI config(L"zb_wii");
        FTextDeviceWii textDevice;
        textDevice.SetErrorStream(stderr);
        int familyCount = 0;
        const FClassFamily* families = FtGetEngineClassFamilies(&familyCount);
        FtInit(L"uiview", nullptr, &textDevice, nullptr, &config, families, familyCount);
        SCInit();
        FObject::StaticSetLanguage(9);  // English
        std::wstring discText = Wide(disc);
        FtLogf(FTextDevice::FORMAT_DEFAULT, L"Disc folder: \"%ls\"\n", discText.c_str());
        // The built-in storage: the configuration's texts and the interface's sounds.
        FStorage::StaticLoadStorage(L"UI\\intro.ovs", 0, FStorage::LOAD_CACHE);
        // The classes of the engine's own the configuration names for the
        // game, which the game registers with its own classes.
        _FtRegisterPhysicsDeviceBox2D();
        _FtRegisterInputMapWiiMotion();

        // How long the log device waits for the report channel at shut-down.
        float exitWait = float(textDevice.GetExitWait());
        if (config.GetFloat(L"FTextDeviceWii", L"ExitWait", &exitWait, nullptr)) textDevice.SetExitWait(exitWait);

        FUIViewGame* game = new (nullptr, FName("uiview"), FName::NONE, 0) FUIViewGame();
        if (game) {
            game->storagePath = options.storage;
            game->panelName = options.panel;
            game->screenshot = options.screenshot;
            game->logEvents = options.logEvents;
            game->SetOneStepPerPass(options.fast ? 1 : 0);
            game->QuitAfterSteps(options.frames);
            exitCode = game->Run();
            if (game->failed && exitCode == 0) exitCode = 1;
            if (!game->screenshotError.empty()) {
                fprintf(stderr, "uiview: %s\n", game->screenshotError.c_str());
                if (exitCode == 0) exitCode = 1;
            }
            game->Release();
        } else {
            exitCode = 1;
        }
        FUIViewGame::StaticUnregisterClass();
        _FtUnregisterInputMapWiiMotion();
        _FtUnregisterPhysicsDeviceBox2D();
        FtExit();
        textDevice.SetErrorStream(nullptr);
    }
    KPADHostSetStepHook(nullptr, nullptr);
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    return exitCode;
}
}  // namespace uiview

int main(int argc, char** argv) {
    HostCheckStandardOutput();
    int exitCode = uiview::Run(argc, argv);
    std::string error;
    if (!HostFinishStandardOutput(&error)) {
        fprintf(stderr, "uiview: %s\n", error.c_str());
        if (exitCode == 0) exitCode = 1;
    }
    return exitCode;
}
