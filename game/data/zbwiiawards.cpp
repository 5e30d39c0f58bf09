/*
 * Decides when an award is won, records it in the active profile and queues it for the pop-up.
 * Init must come first, as it creates the records that every lookup goes through; until then
 * GetAward returns null and checks do nothing. Game code calls CheckCondition, which tests the
 * profile, raises the award and writes it to the profile at once, while m_Pending holds its index
 * until Tick can show it. Acceleration events only set a flag, which Tick turns into shaking time
 * and clears.
 */
#include "game/data/zbwiiawards.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/class.h"
#include "engine/core/event.h"
#include "engine/core/refcount.h"
#include "engine/input/eventmanager.h"
#include "engine/input/inputmap.h"
#include "engine/system/configini.h"
#include "engine/system/core.h"
#include "engine/system/objectloader.h"
#include "engine/system/strfn.h"
#include "engine/system/text.h"
#include "engine/system/textdevice.h"
#include "game/app/zbwiigame.h"
#include "game/app/zbwiiwindow.h"
#include "game/data/zbwiiprofile.h"
#include "game/ui/zbwiiuicontext.h"

FIMPLEMENT_CLASS(ZBWiiAwards, FObject)

int32_t ZBWiiAwards::EventIDInitComplete = -1;

namespace zbwiiawards {
// The single-player pack: chapters 0 to 4 of levels 0 to 9.
constexpr int kPack = 0;
constexpr int kChapters = 5;
constexpr int kLevels = 10;

// Bits outside the mask are ignored: with mask 0x3FF, 0x7FF passes and 0x3FE fails.
bool AllBits(int32_t value, uint32_t mask) { return (uint32_t(value) & mask) == mask; }
}  // namespace zbwiiawards

ZBWiiAwards::ZBWiiAwards()
    : m_InitCompleteHandlers(FMEM_HEAP_DEFAULT),
      m_pGame(nullptr),
      m_Shaking(0),
      m_Ready(0),
      m_bSubscribed(false) {
    RegisterEventOnce(EventIDInitComplete, StaticGetClass(), "InitComplete", m_InitCompleteHandlers, ROUTING_BUBBLE);
}

ZBWiiAwards::~ZBWiiAwards() {
    // Exit needs the game pointer to take the input handler off, so it runs before the rest is
    // torn down.
    Exit();
    ReleaseResources();
    m_InitCompleteHandlers.Empty(0);
}

void ZBWiiAwards::ReleaseResources() {
    for (Award& award : m_Awards) {
        FtSafeRelease(award.Name);
        FtSafeRelease(award.Task);
        FtSafeRelease(award.Prize);
        FtSafeRelease(award.Model);
    }
}

// Returns 0 only when refused during loading; a null game or a missing loader still gives 1. Every
// record starts again with its flags at 0, so the won bits have to be read with ReadFromProfile
// afterwards.
int ZBWiiAwards::Init(ZBWiiGame* game) {
    // The loader fills the records in place: they stay until its job is done.
    if (GetFlags() & FLAG_JOB_PENDING) {
        FtLogf(FTextDevice::FORMAT_ERROR, L"ZBWiiAwards: Init while the awards are still loading.\n");
        return 0;
    }
    // Takes the handler off the previous game before m_pGame is overwritten; otherwise a second
    // Init would leave it registered there.
    Exit();
    m_pGame = game;
    if (FEventManager* events = game ? game->GetEventManager() : nullptr) {
        m_bSubscribed = events->AddEventHandler(FName("Acceleration"), this,
                                                static_cast<HANDLER>(&ZBWiiAwards::Acceleration));
    }
    FObjectLoader* loader = FtGetObjectLoader();
    // Without a job the records still get their points, but no texts or models, and m_Ready stays
    // 0 because EventJobDone is not called back.
    FObjectLoader::Job* job = loader ? loader->CreateJob(FObjectLoader::JOB_BACKGROUND) : nullptr;

    // The counted pointers must be released before assign overwrites them, or their references
    // would be lost.
    ReleaseResources();
    // The vector gets its full size before the job is given addresses inside it. It must not be
    // resized while the job runs.
    m_Awards.assign(AWARD_COUNT, Award());
    m_Pending.clear();
    m_Ready = 0;
    FConfigINI* config = game ? game->GetAwardsConfig() : nullptr;
    for (int i = 0; i < AWARD_COUNT; i++) {
        Award& award = m_Awards[size_t(i)];
        // Configuration keys are not padded but resource names are: award 7 reads "7" and loads
        // "Award07NameText".
        wchar_t key[16];
        FtStrPrintFW(key, 16, L"%d", i);
        int points = 0;
        // An award without a score entry keeps 0 points.
        if (config && config->GetInt(L"score", key, &points, nullptr)) award.Points = points;
        if (!job) continue;
        char name[32];
        std::snprintf(name, sizeof name, "Award%02dNameText", i);
        job->LoadText(FName("Intro"), FName(name), reinterpret_cast<FObject**>(&award.Name));
        std::snprintf(name, sizeof name, "Award%02dTaskText", i);
        job->LoadText(FName("Intro"), FName(name), reinterpret_cast<FObject**>(&award.Task));
        std::snprintf(name, sizeof name, "Award%02dPrizeText", i);
        job->LoadText(FName("Intro"), FName(name), reinterpret_cast<FObject**>(&award.Prize));
        std::snprintf(name, sizeof name, "Award%02dModel", i);
        job->LoadResource("Awards", name, &award.Model);
    }
    if (job) {
        job->SetOuter(this);
        // The callback is added before the job is processed, so completion cannot be missed.
        job->AddCallback(this, static_cast<HANDLER>(&ZBWiiAwards::EventJobDone));
        loader->ProcessJob(job);
        job->Release();
    }
    return 1;
}

void ZBWiiAwards::EventJobDone(FObject*, void* arguments) {
    // The handlers run before m_Ready is set, so IsReady is still false while InitComplete is
    // being delivered.
    if (FObject* event = FObject::StaticGetObject(EventIDInitComplete)) {
        if (event->IsKindOf(FEvent::StaticGetClass())) HandleEvent(static_cast<FEvent*>(event), this, arguments);
    }
    m_Ready = 1;
}

// May be called repeatedly: the second call finds nothing subscribed. The records and the pending
// list are kept.
void ZBWiiAwards::Exit() {
    if (m_bSubscribed && m_pGame) {
        if (FEventManager* events = m_pGame->GetEventManager()) {
            events->RemoveEventHandler(FName("Acceleration"), this, static_cast<HANDLER>(&ZBWiiAwards::Acceleration));
        }
    }
    m_bSubscribed = false;
    m_pGame = nullptr;
}

void ZBWiiAwards::Acceleration(FObject*, void* arguments) {
    const FInputMap::EventArgs* args = static_cast<const FInputMap::EventArgs*>(arguments);
    if (!args) return;
    for (float value : args->Vector) {
        // A value that is not a number never counts as shaking.
        if (std::fabs(value) > SHAKE_LIMIT) m_Shaking = 1;
    }
}

ZBWiiAwards::Award* ZBWiiAwards::GetAward(int index) {
    return index >= 0 && size_t(index) < m_Awards.size() ? &m_Awards[size_t(index)] : nullptr;
}

const ZBWiiAwards::Award* ZBWiiAwards::GetAward(int index) const {
    return index >= 0 && size_t(index) < m_Awards.size() ? &m_Awards[size_t(index)] : nullptr;
}

bool ZBWiiAwards::IsAwardAchieved(int index) const {
    const Award* award = GetAward(index);
    return award && award->IsAchieved();
}

bool ZBWiiAwards::ConditionHolds(int index, const ZBWiiProfile& p) {
    using namespace zbwiiawards;
    switch (index) {
        case 0:
            return p.IsLevelSolved(kPack, 0, 0) && p.IsLevelSolved(kPack, 0, 1) && p.IsLevelSolved(kPack, 0, 2);
        // The 47 levels award 0 does not ask for: all 50 less the first three of chapter 0.
        case 1:
            for (int c = 0; c < kChapters; c++) {
                for (int l = 0; l < kLevels; l++) {
                    if (c == 0 && l < 3) continue;
                    if (!p.IsLevelSolved(kPack, c, l)) return false;
                }
            }
            return true;
        // Sums the bonus objects over all 50 levels, so no single level has to be complete.
        case 2: {
            int count = 0;
            for (int c = 0; c < kChapters; c++) {
                for (int l = 0; l < kLevels; l++) count += p.GetBonusCollectCount(kPack, c, l);
            }
            return count >= 60;
        }
        // Nothing in the profile is tested for these: the call to CheckCondition is itself the
        // condition, so callers must make it only when the award is earned.
        case 3:
        case 5:
        case 21:
            return true;
        case 4:
            return AllBits(p.GetVariousProgressValue(3), 0x3FF);
        case 6:
            return p.GetLockedMultiPlayerLevelCount() == 0;
        case 7: {
            // -1 is the streak's "no game yet": its count byte would read 255.
            const int32_t streak = p.GetVariousProgressValue(ZBWiiProfile::VP_WINNING_STREAK);
            // The count is in bits 16 to 23: 0x000A0003 gives 10 and holds, 0x00090003 gives 9 and
            // does not.
            return streak != -1 && ((streak >> 16) & 0xFF) >= 10;
        }
        case 8:
            return AllBits(p.GetVariousProgressValue(5), 0x7F);
        case 9:
            return AllBits(p.GetVariousProgressValue(6), 0xFF);
        case 10:
            return p.GetLockedPartCount() == 0;
        case 11:
            return p.GetLockedSinglePlayerLevelCount() == 0;
        case 12:
            return p.GetLockedThemeCount() == 0;
        case 13:
            return p.GetVariousProgressValue(7) >= 10;
        case 14:
            return p.GetVariousProgressValue(8) >= 20;
        case 15:
            return p.GetVariousProgressValue(9) >= 125000;
        case 16:
            return p.GetVariousProgressValue(10) >= 50;
        case 17:
            return p.GetVariousProgressValue(11) >= 62500;
        case 18:
            return p.GetVariousProgressValue(12) >= 200;
        case 19:
            return p.GetVariousProgressValue(13) >= 1;
        case 20:
            return p.GetVariousProgressValue(14) >= 62;
        case 22:
            return p.GetVariousProgressValue(15) >= 2500;
        // Tick tests this award right after adding shaking time to the profile.
        case 23:
            return p.GetVariousProgressValue(16) >= 120000;
        default:
            return false;
    }
}

void ZBWiiAwards::CheckCondition(int index) {
    ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr;
    if (!profile) return;
    Award* award = GetAward(index);
    // An award already won or still marked brand new is not queued again.
    if (!award || award->IsAchieved() || award->IsBrandNew()) return;
    if (!ConditionHolds(index, *profile)) return;
    RaiseAward(index);
    WriteToProfile(profile);
}

// Does not look at the flags and does not touch the profile: a second call queues the award twice,
// and the caller has to write it to the profile.
void ZBWiiAwards::RaiseAward(int index) {
    Award* award = GetAward(index);
    if (!award) return;
    award->Flags |= Award::FLAG_ACHIEVED | Award::FLAG_BRAND_NEW;
    m_Pending.push_back(index);
}

void ZBWiiAwards::ReadFromProfile(ZBWiiProfile* profile) {
    // Cleared before the null test, so without a profile no award counts as won.
    for (Award& award : m_Awards) award.Flags = 0;
    if (!profile) return;
    for (int32_t index : profile->GetAwards()) {
        if (Award* award = GetAward(index)) award->Flags |= Award::FLAG_ACHIEVED;
    }
}

void ZBWiiAwards::WriteToProfile(ZBWiiProfile* profile) {
    if (!profile) return;
    for (int i = 0; i < int(m_Awards.size()); i++) {
        // Only adds what is missing, so repeated calls leave no duplicates; awards in the profile
        // are not removed.
        if (m_Awards[size_t(i)].IsAchieved() && !profile->FindAward(i)) profile->AddAward(i);
    }
}

void ZBWiiAwards::Tick(float dt) {
    if (!m_Pending.empty() && m_pGame) {
        ZBWiiUIContext* popup = m_pGame->GetUIContext(SCREEN_AWARD_POPUP);
        // One award at a time: the next waits until the pop-up has closed.
        if (popup && popup->GetState() == ZBWiiUIContext::DISPLAY_HIDDEN && !popup->IsInWindow()) {
            const int32_t index = m_Pending.front();
            m_Pending.erase(m_Pending.begin());
            // The award's index travels as the screen's parameter, which tells the pop-up what to
            // show.
            if (ZBWiiWindow* window = m_pGame->GetWindow()) window->AddUIContext(popup, nullptr, 0, index);
            popup->RaiseUIContextFlags(POPUP_FLAGS);
        }
    }
    if (m_Shaking) {
        if (ZBWiiProfile* profile = m_pGame ? m_pGame->GetActiveProfile() : nullptr) {
            {
                // Held over the read, the addition and the write, so the counter cannot change in
                // between; it is released before the award is tested.
                FLocked locked(profile->GetMutex());
                // Whole milliseconds, truncated; the counter stops at its largest value.
                const float ms = 1000.0f * dt;
                // A tick of 0.0167 s adds 16 ms, the fraction being dropped. A negative or
                // non-finite time adds 0, and the cap keeps the conversion in range.
                const int64_t add = std::isfinite(ms) && ms > 0.0f ? int64_t(std::fmin(ms, 2.0e9f)) : 0;
                // Added in 64 bits so the sum cannot overflow: 2147483640 + 16 is brought back to
                // 2147483647.
                int64_t value = int64_t(profile->GetVariousProgressValue(ZBWiiProfile::VP_SHAKING)) + add;
                if (value > INT32_MAX) value = INT32_MAX;
                profile->SetVariousProgressValue(ZBWiiProfile::VP_SHAKING, int32_t(value));
            }
            CheckCondition(23);
        }
    }
    // Cleared even without a profile, so shaking is not credited later to a profile that becomes
    // active.
    m_Shaking = 0;
}
