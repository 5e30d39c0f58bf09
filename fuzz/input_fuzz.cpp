// Fuzz target for the remote script of "--input". Each input is written to a
// scratch file and read as a script. A refused script must give exactly one
// error line; a script read must hold what the reader promises (no 0 byte
// anywhere, steps that never decrease, remotes 0 to 3, known devices, finite
// values, at most 16 samples of a remote in one step, pressed and released
// buttons that follow from the held ones); read again into the packed form a
// run holds, it must give the same message or the same entries, bit for bit,
// and, packed, is then applied step by step to the remote layer, whose
// samples of each step are read back.
//
// Built only with -DORVIX_FUZZ=ON and clang (see fuzz/README.md).
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kpad/kpad.h"
#include "platform/kpad/kpadscript.h"
#include "platform/wpad/wpad.h"

namespace inputfuzz {

// The scratch file, made once per process and rewritten for each input.
std::string g_Path;

void Check(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "input_fuzz: %s\n", what);
    abort();
}

bool Finite(const KPADStatus& s) {
    const float values[] = {s.pos.x, s.pos.y,      s.horizon.x,  s.horizon.y, s.acc.x,    s.acc.y,
                            s.acc.z, s.fs.stick.x, s.fs.stick.y, s.fs.acc.x,  s.fs.acc.y, s.fs.acc.z};
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Reads the scratch file as a script, into its entries or packed; what the
// reader wrote as its errors in message.
bool Read(bool packedForm, KPADHostScript* script, std::string* message) {
    FILE* errors = tmpfile();
    if (!errors) abort();
    bool ok = packedForm ? KPADHostReadScriptPacked(g_Path.c_str(), "input_fuzz", errors, script)
                         : KPADHostReadScript(g_Path.c_str(), "input_fuzz", errors, script);
    rewind(errors);
    message->clear();
    for (int c; (c = fgetc(errors)) != EOF;) *message += char(c);
    fclose(errors);
    return ok;
}

bool KnownDevice(int32_t device) {
    return device == WPAD_ERR_NO_CONTROLLER || device == WPAD_ERR_BUSY || device == WPAD_DEV_CORE ||
           device == WPAD_DEV_FREESTYLE || device == WPAD_DEV_OTHER;
}

}  // namespace inputfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/input_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    inputfuzz::g_Path = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using inputfuzz::Check;
    FILE* file = fopen(inputfuzz::g_Path.c_str(), "wb");
    if (!file) abort();
    if (size) fwrite(data, 1, size, file);
    fclose(file);

    KPADHostScript script;
    std::string message;
    bool ok = inputfuzz::Read(false, &script, &message);
    int lines = 0;
    for (char c : message) lines += c == '\n';
    // Packed, the same message, or the same entries (below).
    KPADHostScript packed;
    std::string packedMessage;
    Check(inputfuzz::Read(true, &packed, &packedMessage) == ok, "a script must be read packed as it is read");
    Check(packedMessage == message, "a script read packed must give the same message");
    if (!ok) {
        Check(lines == 1, "a refused script must give exactly one error line");
        return 0;
    }
    Check(message.empty(), "a script read must give no error");
    Check(packed.Packed.Count() == script.Entries.size(), "the packed script must hold every entry");
    for (const KPADHostScriptEntry& entry : script.Entries) {
        const KPADHostScriptEntry* unpacked = packed.Packed.Peek();
        Check(unpacked && unpacked->Step == entry.Step && unpacked->Remote == entry.Remote &&
                  unpacked->Connect == entry.Connect && unpacked->Device == entry.Device &&
                  memcmp(&unpacked->Sample, &entry.Sample, sizeof(KPADStatus)) == 0,
              "the packed script must give back the entries read");
        packed.Packed.Take();
    }
    Check(packed.Packed.Peek() == nullptr, "the packed script must end after its entries");
    packed.Packed.Rewind();
    Check(memchr(data, 0, size) == nullptr, "a script with a 0 byte read as a text");

    int64_t step = 0;
    int samples[4] = {0, 0, 0, 0};
    uint32_t held[4] = {0, 0, 0, 0};
    for (const KPADHostScriptEntry& entry : script.Entries) {
        Check(entry.Step >= step && entry.Step <= INT32_MAX, "steps must not decrease");
        Check(entry.Remote >= 0 && entry.Remote < 4, "remote outside 0-3");
        if (entry.Step != step) {
            for (int& n : samples) n = 0;
            step = entry.Step;
        }
        if (entry.Connect) {
            Check(inputfuzz::KnownDevice(entry.Device), "unknown device");
            continue;
        }
        Check(++samples[entry.Remote] <= KPAD_MAX_SAMPLES, "more than 16 samples of a remote in one step");
        Check(inputfuzz::Finite(entry.Sample), "a value that is not a finite number");
        const KPADStatus& s = entry.Sample;
        Check(s.trig == (s.hold & ~held[entry.Remote]) && s.release == (held[entry.Remote] & ~s.hold),
              "pressed and released buttons do not follow from the held ones");
        held[entry.Remote] = s.hold;
    }

    // Each step of the script once, as the remote layer's step hook would
    // run it, and every remote's samples read back, all of them queued.
    KPADHostReset();
    KPADInit();
    size_t at = 0;
    while (at < script.Entries.size()) {
        int64_t current = script.Entries[at].Step;
        int expected[4] = {0, 0, 0, 0};
        size_t end = at;
        for (; end < script.Entries.size() && script.Entries[end].Step == current; end++) {
            if (!script.Entries[end].Connect) expected[script.Entries[end].Remote]++;
        }
        KPADHostBeginStep();
        KPADHostApplyScript(current, &packed);
        Check(packed.Next == end, "applying a step must use its entries and no others");
        for (int32_t remote = 0; remote < 4; remote++) {
            KPADStatus buffer[KPAD_MAX_SAMPLES];
            Check(KPADRead(remote, buffer, KPAD_MAX_SAMPLES) == expected[remote], "samples of a step lost");
        }
        at = end;
    }
    KPADHostReset();
    for (int32_t remote = 0; remote < 4; remote++) WPADSetDevice(remote, WPAD_ERR_NO_CONTROLLER);
    return 0;
}
