// ovstool: the project's storage tool. It writes storage files ("ovs") from a
// manifest (tools/ovsmanifest.h describes the form), lists, extracts and
// exports their objects, and turns a file into a C++ source so that a storage
// can be linked into a program. "ovstool --help" prints the commands. Exit
// status: 0 done, 1 failed (the reason is on stderr), 2 wrong arguments.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/hostio/hostio.h"
#include "platform/os/os.h"
#include "tools/ovssession.h"

namespace {
// The report channel is the console's output. stdout belongs to the tool's
// listings: what is reported before main (the greeting of the engine's
// built-in log device) is dropped, and later reports go to stderr.
void DropReport(const char*, void*) {}
void ReportToStderr(const char* text, void*) { fputs(text, stderr); }
[[maybe_unused]] const int g_ReportSinkSet = (OSSetReportSink(DropReport, nullptr), 0);
}  // namespace

int main(int argc, char** argv) {
    OSSetReportSink(ReportToStderr, nullptr);
    // A listing that cannot be written (a full disc) fails the
    // command with one line that says so.
    HostCheckStandardOutput();
    int result = FOvsSession::RunCommand(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    std::string error;
    if (!HostFinishStandardOutput(&error)) {
        fprintf(stderr, "ovstool: %s\n", error.c_str());
        return 1;
    }
    return result;
}
