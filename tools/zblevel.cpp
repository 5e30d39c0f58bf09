// zblevel: the project's levels tool. It shows a level file ("zbl") or the
// level image of a profile slot, takes it apart into a JSON description and
// makes a level from one. "zblevel --help" prints the commands. Exit status:
// 0 done, 1 failed (the reason is on stderr), 2 wrong arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/hostio/hostio.h"
#include "platform/os/os.h"
#include "tools/zblevelsession.h"

namespace {
// stdout belongs to the tool's listings: what the console's report channel
// says before main is dropped, and later reports go to stderr.
void DropReport(const char*, void*) {}
void ReportToStderr(const char* text, void*) { fputs(text, stderr); }
[[maybe_unused]] const int g_ReportSinkSet = (OSSetReportSink(DropReport, nullptr), 0);
}  // namespace

int main(int argc, char** argv) {
    OSSetReportSink(ReportToStderr, nullptr);
    HostCheckStandardOutput();
    int result = ZBLevelSession::RunCommand(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    std::string error;
    if (!HostFinishStandardOutput(&error)) {
        fprintf(stderr, "zblevel: %s\n", error.c_str());
        return 1;
    }
    return result;
}
