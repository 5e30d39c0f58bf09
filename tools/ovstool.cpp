// ovstool: the project's storage tool. It writes storage files ("ovs") from a
// manifest (tools/ovsmanifest.h describes the form), lists, extracts and
// exports their objects, and turns a file into a C++ source so that a storage can be linked
// into a program. Exit status: 0 done, 1 failed (the reason is on stderr),
// 2 wrong arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "tools/ovsembed.h"
#include "tools/ovsfile.h"
#include "tools/ovssession.h"

namespace {
// The report channel is the console's output. stdout belongs to the tool's
// listings: what is reported before main (the greeting of the engine's
// built-in log device) is dropped, and later reports go to stderr.
void DropReport(const char*, void*) {}
void ReportToStderr(const char* text, void*) { fputs(text, stderr); }
[[maybe_unused]] const int g_ReportSinkSet = (OSSetReportSink(DropReport, nullptr), 0);

void Usage() {
    fputs("usage: ovstool build MANIFEST OUT        write the storage the manifest describes\n"
          "       ovstool list FILE                 print the storage's objects\n"
          "       ovstool extract FILE PATH OUT [LANGUAGE]\n"
          "                                         write an object's bytes (blob) or text (UTF-16LE)\n"
          "       ovstool export FILE PATH OUT      write an object with the exporter for OUT's extension\n"
          "       ovstool embed IN OUT.cpp SYMBOL   write IN's bytes as a C++ array SYMBOL and SYMBOLSize\n",
          stderr);
}

int Embed(const std::string& in, const std::string& out, const std::string& symbol) {
    if (!FOvsEmbed::IsSymbol(symbol)) {
        fprintf(stderr, "ovstool: \"%s\" is not a C++ identifier\n", symbol.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!FOvsFile::ReadHostFile(in, bytes, error)) {
        fprintf(stderr, "ovstool: %s\n", error.c_str());
        return 1;
    }
    size_t slash = in.rfind('/');
    std::string source = FOvsEmbed::MakeSource(bytes, symbol, slash == std::string::npos ? in : in.substr(slash + 1));
    if (!FOvsFile::WriteHostFile(out, source.data(), source.size(), error)) {
        fprintf(stderr, "ovstool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    OSSetReportSink(ReportToStderr, nullptr);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage();
        return 2;
    }
    const std::string& command = args[0];
    size_t count = args.size() - 1;
    if (command == "embed" && count == 3) return Embed(args[1], args[2], args[3]);
    if (command == "build" && count == 2) {
        FOvsSession session(stderr);
        return session.Build(args[1], args[2]);
    }
    if (command == "list" && count == 1) {
        FOvsSession session(stderr);
        int result = session.List(args[1], stdout);
        fflush(stdout);
        return result;
    }
    if (command == "extract" && (count == 3 || count == 4)) {
        FOvsSession session(stderr);
        return session.Extract(args[1], args[2], count == 4 ? args[4] : std::string(), args[3]);
    }
    if (command == "export" && count == 3) {
        FOvsSession session(stderr);
        return session.Export(args[1], args[2], args[3]);
    }
    if (command != "build" && command != "list" && command != "extract" && command != "embed" &&
        command != "export") {
        fprintf(stderr, "ovstool: unknown command \"%s\"\n", command.c_str());
    } else {
        fprintf(stderr, "ovstool: wrong number of arguments for \"%s\"\n", command.c_str());
    }
    Usage();
    return 2;
}
