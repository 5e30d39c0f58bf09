#include "support/modules/steppedrun.h"

#include "engine/app/application.h"
#include "engine/core/class.h"
#include "engine/core/name.h"
#include "engine/system/core.h"
#include "engine/system/usermanager.h"

namespace steppedrun {

class FSteppedRunApplication : public FApplication {
    FDECLARE_CLASS(FSteppedRunApplication, FApplication)

public:
    FSteppedRunApplication() {}
    void Tick(float, uint32_t) override {
        if (atStep) atStep(GetStepsRun());
    }

    std::function<void(int64_t)> atStep;
};
FIMPLEMENT_CLASS(FSteppedRunApplication, FApplication)

}  // namespace steppedrun

void RunBySteps(int64_t steps, const std::function<void(int64_t step)>& atStep) {
    using steppedrun::FSteppedRunApplication;
    FSteppedRunApplication* app =
        new (nullptr, FName("SteppedRun"), FName::NONE, 0) FSteppedRunApplication();
    app->atStep = atStep;
    app->SetTickRate(60.0f);
    app->SetOneStepPerPass(1);
    app->QuitAfterSteps(steps);
    app->Run();
    app->Release();
    FSteppedRunApplication::StaticUnregisterClass();
}

void HearUsersNow() {
    // While updates go by steps the update thread leaves the manager alone;
    // the end of step 2 passes a 25th of a second: one update.
    FtSetUserUpdatesBySteps(1);
    FtUserUpdateAfterStep(2);
    FtSetUserUpdatesBySteps(0);
    if (FUserManager* users = FtGetUserManager()) users->DispatchEvents();
}
