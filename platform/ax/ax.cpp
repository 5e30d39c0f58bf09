/*
 * A software voice mixer driven by a periodic alarm. Each alarm runs RunFrame: the registered
 * callback, then the running voices mixed into a stereo frame and four remote buses, then the
 * capture, the WAV file, the sinks and the remote rings. Voices address a memory space of the
 * mixer's own: AXHostPhysicalAddress maps host memory into it, AXSetVoiceAddr binds a voice to the
 * region found there, and the readers turn addresses back into host bytes. The state lives in
 * s_Layer under InterruptGuard, while the call log has its own mutex. AXInitSpecifyMem must come
 * before voices are acquired.
 */
#include "platform/ax/ax.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ax/ai.h"
#include "platform/ax/axhost.h"
#include "platform/ax/axinternal.h"
#include "platform/ax/mix.h"
#include "platform/hostio/hostio.h"
#include "platform/mem/mem.h"
#include "platform/os/osalarm.h"

namespace ax {

using axinternal::InterruptGuard;

// Ratios are 16.16 fixed point: 0x10000 moves one source sample per output sample, 0x8000 half a
// sample.
constexpr uint32_t kRatioOne = 0x10000;
constexpr uint32_t kRatioMax = 16 * kRatioOne;
// Stands for "no address". Regions start at kDspFirst or above, so 0 is not the address of any
// mapped byte.
constexpr uint32_t kNoDsp = 0;
// Nibble addresses must fit 32 bits, so the memory space ends at 2 GiB.
constexpr uint64_t kDspLimit = uint64_t(1) << 31;
constexpr uint32_t kDspFirst = 0x1000;

// A range of host memory and where it lies in the mixer's memory space.
struct Region {
    const uint8_t* host = nullptr;
    uint32_t dsp = kNoDsp;
    uint32_t size = 0;
    int kind = 0;  // kArena, kHeap or kBlock
};
// Heaps and pass-through blocks are checked for life on lookup: their
// addresses may belong to other memory by then.
enum { kArena, kHeap, kBlock };

// What the mixer keeps per voice beside the record callers see.
struct VoiceHost {
    // The value of a running count, not a time: the smaller one is the older voice when
    // AXAcquireVoice has to pick a voice to drop.
    uint64_t acquiredAt = 0;
    Region region;  // the block the voice's addresses were given in
    // This flag and the next limit the reports to one per acquisition, because ResetVoice starts a
    // fresh record.
    bool loggedOutside = false;
    bool loggedRatio = false;
    // ADPCM decoding: the last decoded address and the two samples before it.
    bool decoded = false;
    // Set once playback has jumped from the end to the loop address; from then on a decode at the
    // loop address starts from the loop's stored samples.
    bool wrapped = false;
    uint32_t decodedAddress = 0;
    int32_t history1 = 0;
    int32_t history2 = 0;
};

struct Wav {
    HostOutput* output = nullptr;  // owned
    std::string path;
    uint64_t dataBytes = 0;
    // After a failed write the file is abandoned at closing, while a file that is merely full is
    // still finished and kept.
    bool failed = false;
    bool full = false;
};

// The mixer's whole state apart from the auxiliary volumes and the log. AXQuit clears the voices
// and the remote rings; regions, sinks, captures and the output file survive a restart.
struct Layer {
    bool aiStarted = false;
    bool init = false;
    uint32_t voiceCount = AX_MAX_VOICES;
    uint32_t mode = AX_MODE_STEREO;
    AXFrameCallback callback = nullptr;
    AXVoice voices[AX_MAX_VOICES] = {};
    VoiceHost hosts[AX_MAX_VOICES];
    uint64_t acquireCount = 0;
    OSAlarm frameAlarm = {};
    uint64_t frames = 0;
    std::vector<Region> regions;
    uint64_t dspNext = kDspFirst;
    bool capture = false;
    std::vector<int16_t> captured;
    Wav wav;
    struct Sink {
        AXHostOutputSink sink;
        void* context;
    };
    Sink sinks[AX_HOST_MAX_SINKS] = {};
    uint32_t sinkCount = 0;
    double seconds = 0.0;     // all that AXHostAdvanceSeconds was asked for
    OSTime secondTicks = 0;   // and the ticks it advanced for them
    // The remote buses' rings, with what fed each sample; positions count
    // every sample since the start, the rings hold the last of them.
    int16_t rmtRing[AX_MAX_REMOTES][AX_RMT_BUFFER_SAMPLES] = {};
    uint8_t rmtFed[AX_MAX_REMOTES][AX_RMT_BUFFER_SAMPLES] = {};
    uint64_t rmtWritten = 0;
    uint64_t rmtRead = 0;
    bool rmtCapture = false;
    AXHostRemoteCapture rmtCaptured;
};
// Read and written with interrupts disabled.
Layer s_Layer;

// Separate from the interrupt guard because some calls log without holding that guard.
std::mutex s_LogLock;
bool s_LogOn = false;
std::vector<std::string> s_Log;

void AppendLog(const char* line) {
    std::lock_guard<std::mutex> guard(s_LogLock);
    // Checked again here because LogCall lets go of the lock while it formats, and the log may be
    // switched off in between.
    if (s_LogOn) s_Log.emplace_back(line);
}

int IndexOf(const AXVoice* voice) {
    if (!voice) return -1;
    const AXVoice* first = s_Layer.voices;
    if (voice < first || voice >= first + AX_MAX_VOICES) return -1;
    return int(voice - first);
}

// ---- memory space ----------------------------------------------------------

const Region* AddRegion(const uint8_t* host, size_t size, int kind) {
    // Rounds up to 32 bytes: a next free address of 0x1005 gives a start of 0x1020.
    uint64_t start = (s_Layer.dspNext + 31) & ~uint64_t(31);
    if (size == 0 || size > kDspLimit || start + size > kDspLimit) {
        // Blocks no voice uses any more give their space back.
        auto& regions = s_Layer.regions;
        // Only block regions are dropped, and only those no voice's copy names. Arenas and heaps
        // stay where they are, so addresses given out inside them keep their meaning.
        regions.erase(std::remove_if(regions.begin(), regions.end(),
                                     [](const Region& r) {
                                         if (r.kind != kBlock) return false;
                                         for (const VoiceHost& h : s_Layer.hosts)
                                             if (h.region.host == r.host) return false;
                                         return true;
                                     }),
                      regions.end());
        // The new start is past the highest region that is left; gaps between the remaining
        // regions are not filled.
        uint64_t end = kDspFirst;
        for (const Region& r : regions) end = std::max<uint64_t>(end, uint64_t(r.dsp) + r.size);
        start = (end + 31) & ~uint64_t(31);
        if (size == 0 || size > kDspLimit || start + size > kDspLimit) return nullptr;
    }
    s_Layer.regions.push_back(Region{host, uint32_t(start), uint32_t(size), kind});
    s_Layer.dspNext = start + size;
    // Points into the vector, so it holds only until a region is next added or removed; callers
    // use it at once or copy it.
    return &s_Layer.regions.back();
}

const Region* FindHostRegion(const uint8_t* p) {
    auto& regions = s_Layer.regions;
    for (size_t i = 0; i < regions.size(); i++) {
        Region& r = regions[i];
        if (p < r.host || p >= r.host + r.size) continue;
        // A block is still the same one when its size is unchanged, a heap when looking up its own
        // address finds it again. Arenas are not tested.
        bool gone = (r.kind == kBlock && MEMGetSizeForMBlockExpHeap(r.host) != r.size) ||
                    (r.kind == kHeap && MEMFindContainHeap(r.host) != reinterpret_cast<MEMHeapHandle>(const_cast<uint8_t*>(r.host)));
        if (gone) {
            // The block or heap was released (and its addresses may be other memory's now).
            regions.erase(regions.begin() + i);
            // The erase moved the later elements, so the search starts over; it ends because each
            // round has one region fewer. Another region may hold p now.
            return FindHostRegion(p);
        }
        return &r;
    }
    return nullptr;
}

const Region* MapHost(const uint8_t* p) {
    // Known regions come first, then the arenas, then the heap around p, and last a single block,
    // so that memory already mapped keeps its address.
    if (const Region* r = FindHostRegion(p)) return r;
    const uint8_t* arenas[2][2] = {
        {static_cast<const uint8_t*>(OSGetMEM1ArenaLo()), static_cast<const uint8_t*>(OSGetMEM1ArenaHi())},
        {static_cast<const uint8_t*>(OSGetMEM2ArenaLo()), static_cast<const uint8_t*>(OSGetMEM2ArenaHi())},
    };
    for (auto& arena : arenas) {
        // The whole arena is mapped, not just p, so later pointers into it share this region and
        // keep their distances from each other.
        if (arena[0] && p >= arena[0] && p < arena[1]) return AddRegion(arena[0], size_t(arena[1] - arena[0]), kArena);
    }
    if (MEMHeapHandle heap = MEMFindContainHeap(p)) {
        const uint8_t* lo = reinterpret_cast<const uint8_t*>(heap);
        const uint8_t* hi = static_cast<const uint8_t*>(MEMGetHeapEndAddress(heap));
        if (p >= lo && p < hi) return AddRegion(lo, size_t(hi - lo), kHeap);
        // Here p lies outside the span of the heap that answers for it, so it is mapped alone, and
        // only if p has a block size.
        if (size_t size = MEMGetSizeForMBlockExpHeap(p)) return AddRegion(p, size, kBlock);
    }
    return nullptr;
}

// The region holding a byte of the memory space, or null.
const Region* FindDspRegion(uint64_t byte) {
    for (const Region& r : s_Layer.regions)
        if (byte >= r.dsp && byte < uint64_t(r.dsp) + r.size) return &r;
    return nullptr;
}

// Byte address of a voice address in the format's units (64 bits: word and
// nibble addresses may lie past the 32-bit byte range).
uint64_t ByteOf(uint16_t format, uint32_t address) {
    // The same byte 0x1000 is address 0x800 in PCM16 (16-bit words), 0x1000 in PCM8 and 0x2000 in
    // ADPCM (half bytes). Other formats fall in with ADPCM here, but RunFrame stops such voices
    // before they are read.
    switch (format) {
        case AX_FORMAT_PCM16: return uint64_t(address) * 2;
        case AX_FORMAT_PCM8: return address;
        default: return address / 2;
    }
}

void BindRegion(AXVoice* voice) {
    VoiceHost& host = s_Layer.hosts[voice->index];
    // Only the current address chooses the region. A loop or end address outside it goes unnoticed
    // until playback leaves the region, which stops the voice.
    const Region* r = FindDspRegion(ByteOf(voice->addr.format, voice->addr.currentAddress));
    // A copy rather than a pointer, since the region list moves its elements when it changes. With
    // no region found the empty one is stored, and the first read then fails.
    host.region = r ? *r : Region{};
    host.decoded = false;
    host.wrapped = false;
}

// ---- reading samples -------------------------------------------------------

inline bool Inside(const Region& r, uint64_t byte, uint32_t width) {
    // False for the empty region whatever the byte, because its size is 0.
    return byte >= r.dsp && byte + width <= uint64_t(r.dsp) + r.size;
}

int32_t Clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); }

// One format's reading rules: the sample at an address (false outside the
// voice's block) and the address after one.
template <uint16_t Format>
struct Reader;

template <>
struct Reader<AX_FORMAT_PCM16> {
    static uint32_t Next(uint32_t a) { return a + 1; }
    static bool At(AXVoice*, VoiceHost& h, uint32_t a, bool, int32_t& s) {
        uint64_t byte = uint64_t(a) * 2;
        if (!Inside(h.region, byte, 2)) return false;
        const uint8_t* p = h.region.host + (byte - h.region.dsp);
        // Samples are stored big-endian; the cast to int16_t brings back the sign.
        s = int16_t(uint16_t(p[0] << 8 | p[1]));
        return true;
    }
};

template <>
struct Reader<AX_FORMAT_PCM8> {
    static uint32_t Next(uint32_t a) { return a + 1; }
    static bool At(AXVoice*, VoiceHost& h, uint32_t a, bool, int32_t& s) {
        if (!Inside(h.region, a, 1)) return false;
        // Bytes are unsigned with 128 as silence: 0 gives -32768, 128 gives 0 and 255 gives 32512.
        s = (int32_t(h.region.host[a - h.region.dsp]) - 128) * 256;
        return true;
    }
};

// ADPCM comes in frames of 8 bytes: one header byte, then 14 samples of half a byte each. A sample
// depends on the two before it, so unlike the PCM readers this one keeps its history in VoiceHost
// and must be called in playing order.
template <>
struct Reader<AX_FORMAT_ADPCM> {
    static uint32_t Next(uint32_t a) {
        a++;
        // Skips the two half bytes of a frame's header: after address 15 comes 18, not 16.
        if ((a & 15) < 2) a = (a & ~15u) + 2;
        return a;
    }
    static bool Decode(AXVoice* v, VoiceHost& h, uint32_t a, int32_t y1, int32_t y2, int32_t& s) {
        uint64_t frame = uint64_t(a / 16) * 8;
        uint64_t byte = a / 2;
        // Both the frame's header and the sample's own byte must lie inside the region, as the
        // region may begin in the middle of a frame.
        if (!Inside(h.region, frame, 1) || !Inside(h.region, byte, 1)) return false;
        if ((a & 15) < 2) {  // a header is no sample
            s = 0;
            return true;
        }
        uint8_t header = h.region.host[frame - h.region.dsp];
        uint8_t packed = h.region.host[byte - h.region.dsp];
        int32_t n = (a & 1) ? (packed & 15) : (packed >> 4);
        // Half bytes are signed: 7 stays 7, 8 becomes -8 and 15 becomes -1.
        if (n >= 8) n -= 16;
        int pair = (header >> 4) & 7;
        int shift = std::min(header & 15, 12);
        int64_t c1 = v->adpcm.coefficients[pair * 2];
        int64_t c2 = v->adpcm.coefficients[pair * 2 + 1];
        // The coefficients have 11 fraction bits, so the scaled half byte is multiplied by 2048 to
        // match, and 1024 rounds. With n = 3, shift 2, c1 = 2048, c2 = 0 and y1 = 100 the sum is
        // 24576 + 204800 + 1024 = 230400, and shifted down by 11 it gives 112.
        s = Clamp16(((int64_t(n) * (int64_t(1) << shift)) * 2048 + c1 * y1 + c2 * y2 + 1024) >> 11);
        return true;
    }
    // peek: decode without moving the decoder on (the sample after the one played).
    static bool At(AXVoice* v, VoiceHost& h, uint32_t a, bool peek, int32_t& s) {
        // MixVoice reads its position again at the start of each frame. Decoding that sample a
        // second time would push it into the history twice, so the kept value is returned.
        if (h.decoded && a == h.decodedAddress) {
            s = h.history1;
            return true;
        }
        int32_t y1, y2;
        if (h.decoded && a == Next(h.decodedAddress)) {
            y1 = h.history1;
            y2 = h.history2;
        } else if ((peek || h.wrapped) && a == v->addr.loopAddress) {
            // The samples before the loop address belong to the loop's first pass, not to the end
            // of the sound, so the stored loop pair is used instead of the decoder's latest two.
            y1 = v->adpcmLoop.history1;
            y2 = v->adpcmLoop.history2;
        } else {
            y1 = v->adpcm.history1;
            y2 = v->adpcm.history2;
        }
        if (!Decode(v, h, a, y1, y2, s)) return false;
        // A peeked sample leaves the history alone and is decoded again once the position really
        // reaches it.
        if (!peek) {
            h.decoded = true;
            h.decodedAddress = a;
            h.history2 = y1;
            h.history1 = s;
        }
        return true;
    }
};

void StopOutside(AXVoice* v, VoiceHost& h) {
    // The voice stays acquired and may be set running again; if it is still outside, it stops
    // again without a second report.
    v->state = AX_VOICE_STOP;
    if (!h.loggedOutside) {
        h.loggedOutside = true;
        OSReport("AX: voice %u left its memory block at address 0x%08x, stopped\n", v->index, v->addr.currentAddress);
    }
}

// One frame of the four remote buses at the mixer's rate, and which of them a voice fed.
struct RemoteAccumulator {
    int32_t sums[AX_MAX_REMOTES][AX_FRAME_SAMPLES];
    bool fed[AX_MAX_REMOTES];
};

// Adds one frame of a voice to the sums. pos is the address being played, frac the 16-bit way from
// its sample s0 to the following sample s1. Both are written back to the record at the end, so the
// next frame goes on exactly there. The format is a template parameter, which keeps the choice of
// reader out of the sample loop.
template <uint16_t Format>
void MixVoice(AXVoice* v, int32_t* acc, RemoteAccumulator& remote) {
    using R = Reader<Format>;
    VoiceHost& h = s_Layer.hosts[v->index];
    int32_t mixL, mixR;
    MIXHostGetGains(v, &mixL, &mixR);
    // Gains have 15 fraction bits, 0x8000 being full level: 0x4000 times 0x8000, shifted down by
    // 15, is 0x4000 again.
    const int64_t gL = (int64_t(v->mix.left) * mixL) >> 15;
    const int64_t gR = (int64_t(v->mix.right) * mixR) >> 15;
    // The remotes' levels, without the mixer channel's gains.
    int64_t gRemote[AX_MAX_REMOTES] = {};
    bool toRemotes = false;
    if (v->rmtOn) {
        const uint16_t mains[AX_MAX_REMOTES] = {v->rmtMix.main0, v->rmtMix.main1, v->rmtMix.main2, v->rmtMix.main3};
        for (uint32_t r = 0; r < AX_MAX_REMOTES; r++) {
            gRemote[r] = std::min<uint16_t>(mains[r], 0x8000);
            // A bus counts as fed as soon as a running voice has a level on it, even while the
            // samples themselves are silent.
            if (gRemote[r]) remote.fed[r] = toRemotes = true;
        }
    }
    // The record is the caller's to write: a ratio set around the calls is limited here.
    uint32_t ratio = v->srcType == AX_SRC_TYPE_NONE ? kRatioOne : std::clamp(v->src.ratio, 1u, kRatioMax);
    // At ratio one the fraction starts at 0 and each step adds exactly one sample, so it stays 0.
    // No interpolation happens then, which is why s1 is not read in that case.
    uint32_t frac = ratio == kRatioOne ? 0 : v->src.fraction;
    uint32_t pos = v->addr.currentAddress;
    const uint32_t end = v->addr.endAddress;

    int32_t s0 = 0, s1 = 0;
    // s1: the next address's sample; past the end the loop sample or 0.
    auto next = [&](uint32_t p) {
        // Stays 0 if the read falls outside the region. Looking ahead does not stop the voice;
        // that happens only when pos itself gets there.
        int32_t s = 0;
        if (p == end) {
            if (v->addr.loopFlag) R::At(v, h, v->addr.loopAddress, true, s);
            return s;
        }
        R::At(v, h, R::Next(p), true, s);
        return s;
    };
    if (!R::At(v, h, pos, false, s0)) {
        StopOutside(v, h);
        return;
    }
    s1 = ratio == kRatioOne ? 0 : next(pos);
    for (uint32_t i = 0; i < AX_FRAME_SAMPLES; i++) {
        // Linear interpolation: s0 = 100, s1 = 200 and frac = 0x8000 give 150.
        int64_t s = frac ? s0 + ((int64_t(s1 - s0) * frac) >> 16) : s0;
        acc[2 * i] += int32_t((s * gL) >> 15);
        acc[2 * i + 1] += int32_t((s * gR) >> 15);
        if (toRemotes) {
            for (uint32_t r = 0; r < AX_MAX_REMOTES; r++) remote.sums[r][i] += int32_t((s * gRemote[r]) >> 15);
        }
        frac += ratio;
        // Below one whole step the same pair of samples serves again. A ratio of 0x18000 moves one
        // sample and leaves 0x8000, then moves two and leaves 0.
        if (frac < kRatioOne) continue;
        while (frac >= kRatioOne) {
            frac -= kRatioOne;
            // The end address is itself played: the test comes when playback is about to leave it,
            // not when it arrives.
            if (pos == end) {
                if (!v->addr.loopFlag) {
                    v->state = AX_VOICE_STOP;
                    // The voice rests on its end address, and the remainder of the frame gets
                    // nothing from it.
                    v->addr.currentAddress = pos;
                    v->src.fraction = 0;
                    return;
                }
                pos = v->addr.loopAddress;
                h.wrapped = true;
                // Forces the loop address through a real decode with the loop's stored samples,
                // even when it equals or directly follows the address decoded last, as in a very
                // short loop.
                h.decoded = false;
            } else {
                pos = R::Next(pos);
            }
        }
        if (!R::At(v, h, pos, false, s0)) {
            // Stored before StopOutside, which reports the address from the record.
            v->addr.currentAddress = pos;
            StopOutside(v, h);
            return;
        }
        s1 = ratio == kRatioOne ? 0 : next(pos);
    }
    v->addr.currentAddress = pos;
    // Fits 16 bits, because the loop above leaves frac below kRatioOne.
    v->src.fraction = uint16_t(frac);
}

// ---- output ----------------------------------------------------------------

void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v) {
    PutLE16(p, v & 0xFFFF);
    PutLE16(p + 2, v >> 16);
}

constexpr uint32_t kWavHeader = 44;
// The RIFF size field counts what follows its first 8 bytes: the other 36 header bytes plus the
// data. This limit keeps that sum within 32 bits.
constexpr uint64_t kWavMaxData = 0xFFFFFFFFull - 36;

void WavHeader(uint8_t* h, uint32_t dataBytes) {
    memcpy(h, "RIFF", 4);
    PutLE32(h + 4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 16);
    PutLE16(h + 20, 1);  // PCM
    PutLE16(h + 22, 2);
    PutLE32(h + 24, AX_SAMPLE_RATE);
    // Bytes per second: each sample instant is two channels of 2 bytes, so 4 bytes.
    PutLE32(h + 28, AX_SAMPLE_RATE * 4);
    PutLE16(h + 32, 4);
    PutLE16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    PutLE32(h + 40, dataBytes);
}

void WriteWav(const int16_t* out, size_t count) {
    Wav& wav = s_Layer.wav;
    if (!wav.output || wav.failed) return;
    // count is in 16-bit values over both channels, hence the doubling. A frame that does not fit
    // is left out whole.
    if (wav.dataBytes + count * 2 > kWavMaxData) {
        if (!wav.full) OSReport("AX: the output file \"%s\" is full, the rest of the run is not written\n", wav.path.c_str());
        wav.full = true;
        return;
    }
    // Room for one stereo frame, so count must not exceed AX_FRAME_SAMPLES * 2.
    uint8_t bytes[AX_FRAME_SAMPLES * 4];
    for (size_t i = 0; i < count; i++) PutLE16(bytes + 2 * i, uint16_t(out[i]));
    if (!wav.output->Write(bytes, count * 2)) {
        wav.failed = true;
        return;
    }
    wav.dataBytes += count * 2;
}

// The frame's remote buses at the speakers' rate into their rings: each
// output sample the average of its share of the frame's 96.
void WriteRemoteBuses(const RemoteAccumulator& remote) {
    Layer& l = s_Layer;
    for (uint32_t r = 0; r < AX_MAX_REMOTES; r++) {
        for (uint32_t j = 0; j < AX_RMT_FRAME_SAMPLES; j++) {
            // Neighbouring shares meet exactly, so each mixer sample is used once even if the
            // division leaves a rest. Cutting 96 samples into 18 shares, for instance, would give
            // 0 to 5, 5 to 10, then 10 to 16.
            const uint32_t from = j * AX_FRAME_SAMPLES / AX_RMT_FRAME_SAMPLES;
            const uint32_t to = (j + 1) * AX_FRAME_SAMPLES / AX_RMT_FRAME_SAMPLES;
            int64_t sum = 0;
            for (uint32_t i = from; i < to; i++) sum += remote.sums[r][i];
            const int16_t sample = int16_t(Clamp16(sum / int64_t(to - from)));
            const size_t at = size_t((l.rmtWritten + j) % AX_RMT_BUFFER_SAMPLES);
            l.rmtRing[r][at] = sample;
            l.rmtFed[r][at] = remote.fed[r] ? 1 : 0;
            if (l.rmtCapture) {
                l.rmtCaptured.Samples[r].push_back(sample);
                l.rmtCaptured.Fed[r].push_back(remote.fed[r] ? 1 : 0);
            }
        }
    }
    // Moved only after the four buses are written, since they share one write position.
    l.rmtWritten += AX_RMT_FRAME_SAMPLES;
    // What no reader took is overwritten: the read position goes with it.
    if (l.rmtWritten - l.rmtRead > AX_RMT_BUFFER_SAMPLES) l.rmtRead = l.rmtWritten - AX_RMT_BUFFER_SAMPLES;
}

void ResetRemoteBuses() {
    Layer& l = s_Layer;
    memset(l.rmtRing, 0, sizeof l.rmtRing);
    memset(l.rmtFed, 0, sizeof l.rmtFed);
    l.rmtWritten = l.rmtRead = 0;
}

void RunFrame() {
    if (!s_Layer.init) return;
    // Runs before the mixing, so what the callback changes on a voice is heard in this same frame.
    if (s_Layer.callback) s_Layer.callback();
    if (!s_Layer.init) return;  // the callback ended the layer
    int32_t acc[AX_FRAME_SAMPLES * 2] = {};
    RemoteAccumulator remote = {};
    for (uint32_t i = 0; i < s_Layer.voiceCount; i++) {
        AXVoice* v = &s_Layer.voices[i];
        // Priority 0 marks a free voice.
        if (!v->priority || v->state != AX_VOICE_RUN) continue;
        switch (v->addr.format) {
            case AX_FORMAT_PCM16: MixVoice<AX_FORMAT_PCM16>(v, acc, remote); break;
            case AX_FORMAT_PCM8: MixVoice<AX_FORMAT_PCM8>(v, acc, remote); break;
            case AX_FORMAT_ADPCM: MixVoice<AX_FORMAT_ADPCM>(v, acc, remote); break;
            default:
                OSReport("AX: voice %u has the unknown format 0x%02x, stopped\n", i, v->addr.format);
                v->state = AX_VOICE_STOP;
                break;
        }
    }
    int16_t out[AX_FRAME_SAMPLES * 2];
    bool mono = MIXGetSoundMode() == MIX_SOUND_MODE_MONO;
    for (uint32_t i = 0; i < AX_FRAME_SAMPLES; i++) {
        // Clamped only once the voices are added up, so loud voices that cancel each other out do
        // not distort on the way.
        int32_t l = Clamp16(acc[2 * i]), r = Clamp16(acc[2 * i + 1]);
        // Both channels get the average: 1000 and 500 become 750 on each side.
        if (mono) l = r = (l + r) >> 1;
        out[2 * i] = int16_t(l);
        out[2 * i + 1] = int16_t(r);
    }
    if (s_Layer.capture) s_Layer.captured.insert(s_Layer.captured.end(), out, out + AX_FRAME_SAMPLES * 2);
    WriteWav(out, AX_FRAME_SAMPLES * 2);
    // The samples are on this function's stack, so a sink must copy what it wants to keep.
    for (uint32_t i = 0; i < s_Layer.sinkCount; i++) s_Layer.sinks[i].sink(out, AX_FRAME_SAMPLES, s_Layer.sinks[i].context);
    WriteRemoteBuses(remote);
    s_Layer.frames++;
}

void FrameHandler(OSAlarm*, OSContext*) { RunFrame(); }

void ResetVoice(AXVoice* v, uint32_t priority, AXVoiceCallback drop, uint32_t user) {
    // The assignment below wipes the whole record, but the index must survive it: it ties the
    // voice to its entry in hosts and to its mixer channel.
    uint32_t index = v->index;
    *v = AXVoice{};
    v->index = index;
    v->priority = priority;
    v->dropCallback = drop;
    v->userContext = user;
    v->src.ratio = kRatioOne;
    s_Layer.hosts[index] = VoiceHost{};
    axinternal::ResetMixChannel(index);
}

// Handed to the alarm layer as its call sink, so alarm calls land in the same list as the mixer's
// own, in the order they arrive.
void AlarmLine(const char* line) { AppendLog(line); }

}  // namespace ax

using namespace ax;

// ---- shared with mix and axart ----------------------------------------------

void axinternal::LogCall(const char* format, ...) {
    {
        // Locked just for this test, which saves the formatting when the log is off. The lock must
        // be free again before AppendLog takes it, because std::mutex is not recursive. Lines
        // longer than the buffer are cut.
        std::lock_guard<std::mutex> guard(s_LogLock);
        if (!s_LogOn) return;
    }
    char line[200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendLog(line);
}

bool axinternal::CheckVoice(const AXVoice* voice, const char* call) {
    // The gate for the calls that change a voice: a pointer outside the voice array or a voice
    // with priority 0 is reported, and the caller then does nothing.
    int index = IndexOf(voice);
    if (index < 0) {
        OSReport("%s: %p is no voice, ignored\n", call, static_cast<const void*>(voice));
        return false;
    }
    if (!s_Layer.voices[index].priority) {
        OSReport("%s: voice %d is not acquired, ignored\n", call, index);
        return false;
    }
    return true;
}

void axinternal::SetRatio(AXVoice* voice, float ratio) {
    VoiceHost& h = s_Layer.hosts[voice->index];
    double fixed = double(ratio) * 65536.0;
    uint32_t value;
    if (!std::isfinite(ratio) || fixed < 1.0 || fixed > double(kRatioMax)) {
        // NaN plays at the normal rate, anything below one step of 1/65536 (negative values too)
        // gets that smallest step, and larger values or infinity get 16. In range, 0.5 becomes
        // 32768.
        value = std::isnan(ratio) ? kRatioOne : fixed < 1.0 ? 1u : kRatioMax;
        if (!h.loggedRatio) {
            h.loggedRatio = true;
            OSReport("AX: voice %u: the ratio %g lies outside (0, 16], clamped\n", voice->index, double(ratio));
        }
    } else {
        value = uint32_t(fixed);
    }
    voice->src.ratio = value;
}

// ---- AI ---------------------------------------------------------------------

void AIInit(uint8_t*) {
    InterruptGuard guard;
    s_Layer.aiStarted = true;
    axinternal::LogCall("AIInit");
}

int AIIsStarted() {
    InterruptGuard guard;
    return s_Layer.aiStarted ? 1 : 0;
}

// ---- AX ---------------------------------------------------------------------

namespace {
// The auxiliary buses' return volumes: kept for whoever asks, mixed nowhere.
std::atomic<uint16_t> s_AuxReturn[3] = {0x8000, 0x8000, 0x8000};
}  // namespace

// The three setters take no interrupt guard: each volume is a single atomic and the log locks
// itself.
void AXSetAuxAReturnVolume(uint16_t volume) {
    axinternal::LogCall("AXSetAuxAReturnVolume 0x%04x", volume);
    s_AuxReturn[0].store(volume);
}

void AXSetAuxBReturnVolume(uint16_t volume) {
    axinternal::LogCall("AXSetAuxBReturnVolume 0x%04x", volume);
    s_AuxReturn[1].store(volume);
}

void AXSetAuxCReturnVolume(uint16_t volume) {
    axinternal::LogCall("AXSetAuxCReturnVolume 0x%04x", volume);
    s_AuxReturn[2].store(volume);
}

uint16_t AXHostGetAuxReturnVolume(uint32_t bus) { return bus < 3 ? s_AuxReturn[bus].load() : 0; }

void AXInitSpecifyMem(uint32_t voiceCount, void*) {
    // Starting a running mixer is a restart: AXQuit cancels the old frame alarm before the alarm
    // is created anew below.
    if (AXIsInit()) AXQuit();
    InterruptGuard guard;
    axinternal::LogCall("AXInitSpecifyMem %u", voiceCount);
    if (voiceCount < 1 || voiceCount > AX_MAX_VOICES) {
        OSReport("AXInitSpecifyMem: %u voices, %u used\n", voiceCount, AX_MAX_VOICES);
        voiceCount = AX_MAX_VOICES;
    }
    s_Layer.voiceCount = voiceCount;
    // Sets up the whole array, also voices beyond voiceCount, so that each index is valid; later
    // resets carry the index over.
    for (uint32_t i = 0; i < AX_MAX_VOICES; i++) {
        s_Layer.voices[i] = AXVoice{};
        s_Layer.voices[i].index = i;
        s_Layer.hosts[i] = VoiceHost{};
    }
    s_Layer.mode = AX_MODE_STEREO;
    s_Layer.callback = nullptr;
    s_Layer.frames = 0;
    for (auto& volume : s_AuxReturn) volume.store(0x8000);
    ResetRemoteBuses();
    // Set before the alarm is armed, because RunFrame does nothing while it is false.
    s_Layer.init = true;
    OSCreateAlarm(&s_Layer.frameAlarm);
    OSHostSetPeriodicAlarmIn(&s_Layer.frameAlarm, AX_FRAME_TICKS, AX_FRAME_TICKS, FrameHandler);
}

void AXQuit() {
    // The lock waits for a frame running on the pump thread.
    InterruptGuard guard;
    axinternal::LogCall("AXQuit");
    if (!s_Layer.init) return;
    OSCancelAlarm(&s_Layer.frameAlarm);
    s_Layer.init = false;
    s_Layer.callback = nullptr;
    // Voices are cleared without calling their drop callbacks, so owners must forget their
    // pointers themselves. Regions are kept, and addresses already given out still map after the
    // next start.
    for (uint32_t i = 0; i < AX_MAX_VOICES; i++) {
        s_Layer.voices[i] = AXVoice{};
        s_Layer.voices[i].index = i;
        s_Layer.hosts[i] = VoiceHost{};
    }
    ResetRemoteBuses();
    axinternal::ResetMix();
}

int AXIsInit() {
    InterruptGuard guard;
    return s_Layer.init ? 1 : 0;
}

void AXSetMode(uint32_t mode) {
    InterruptGuard guard;
    axinternal::LogCall("AXSetMode %u", mode);
    s_Layer.mode = mode;
}

uint32_t AXGetMode() {
    InterruptGuard guard;
    return s_Layer.mode;
}

AXFrameCallback AXRegisterCallback(AXFrameCallback callback) {
    InterruptGuard guard;
    axinternal::LogCall("AXRegisterCallback %s", callback ? "set" : "null");
    AXFrameCallback before = s_Layer.callback;
    s_Layer.callback = callback;
    // Lets the caller put the earlier callback back later.
    return before;
}

AXVoice* AXAcquireVoice(uint32_t priority, AXVoiceCallback dropCallback, uint32_t userContext) {
    InterruptGuard guard;
    // 0 must be refused in any case, since a voice with priority 0 counts as free.
    if (priority < AX_PRIORITY_LOWEST || priority > AX_PRIORITY_HIGHEST) {
        OSReport("AXAcquireVoice: priority %u lies outside 1..31, ignored\n", priority);
        axinternal::LogCall("AXAcquireVoice %u -> none", priority);
        return nullptr;
    }
    if (!s_Layer.init) {
        OSReport("AXAcquireVoice: the mixer is not started\n");
        return nullptr;
    }
    AXVoice* chosen = nullptr;
    for (uint32_t i = 0; i < s_Layer.voiceCount && !chosen; i++)
        if (!s_Layer.voices[i].priority) chosen = &s_Layer.voices[i];
    if (!chosen) {
        // Every voice busy: the oldest of the lowest priority below the request.
        for (uint32_t i = 0; i < s_Layer.voiceCount; i++) {
            AXVoice* v = &s_Layer.voices[i];
            // A voice of equal priority is not taken. For a request of 10 with voices at 10, 5
            // (acquired 7th) and 5 (acquired 3rd), the last one is chosen.
            if (v->priority >= priority) continue;
            if (!chosen || v->priority < chosen->priority ||
                (v->priority == chosen->priority &&
                 s_Layer.hosts[i].acquiredAt < s_Layer.hosts[chosen->index].acquiredAt))
                chosen = v;
        }
        if (chosen) {
            axinternal::LogCall("AXAcquireVoice drops %u", chosen->index);
            // Called before the reset, so the old owner still finds its own record and
            // userContext. It must drop the pointer then, as the same record goes to the new
            // owner.
            if (chosen->dropCallback) chosen->dropCallback(chosen);
        }
    }
    if (!chosen) {
        axinternal::LogCall("AXAcquireVoice %u -> none", priority);
        return nullptr;
    }
    ResetVoice(chosen, priority, dropCallback, userContext);
    // Comes after ResetVoice, which would clear it.
    s_Layer.hosts[chosen->index].acquiredAt = ++s_Layer.acquireCount;
    axinternal::LogCall("AXAcquireVoice %u -> %u", priority, chosen->index);
    return chosen;
}

void AXFreeVoice(AXVoice* voice) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXFreeVoice")) return;
    axinternal::LogCall("AXFreeVoice %u", voice->index);
    uint32_t index = voice->index;
    *voice = AXVoice{};
    voice->index = index;
    s_Layer.hosts[index] = VoiceHost{};
    axinternal::ResetMixChannel(index);
}

void AXSetVoiceType(AXVoice* voice, uint16_t type) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceType")) return;
    axinternal::LogCall("AXSetVoiceType %u %u", voice->index, type);
    voice->type = type;
}

void AXSetVoiceAddr(AXVoice* voice, const AXVoiceAddr* addr) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceAddr") || !addr) return;
    axinternal::LogCall("AXSetVoiceAddr %u loop %u format 0x%02x 0x%08x 0x%08x 0x%08x", voice->index, addr->loopFlag,
                        addr->format, addr->loopAddress, addr->endAddress, addr->currentAddress);
    voice->addr = *addr;
    // Needs the new address and format in the record already. It also makes the decoder start
    // afresh.
    BindRegion(voice);
}

void AXSetVoiceCurrentAddr(AXVoice* voice, uint32_t address) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceCurrentAddr")) return;
    axinternal::LogCall("AXSetVoiceCurrentAddr %u 0x%08x", voice->index, address);
    // The region stays the one bound by AXSetVoiceAddr, so the address must lie in the same block,
    // in the units of the voice's format.
    voice->addr.currentAddress = address;
    voice->src.fraction = 0;
    VoiceHost& h = s_Layer.hosts[voice->index];
    h.decoded = false;
    // The wrapped state lasts only for a jump to the loop address by a voice that had already
    // looped; any other jump starts from the voice's ordinary history.
    h.wrapped = address == voice->addr.loopAddress && h.wrapped;
}

void AXSetVoiceLoop(AXVoice* voice, uint16_t loopFlag) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceLoop")) return;
    axinternal::LogCall("AXSetVoiceLoop %u %u", voice->index, loopFlag);
    voice->addr.loopFlag = loopFlag;
}

void AXSetVoiceAdpcm(AXVoice* voice, const AXVoiceAdpcm* adpcm) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceAdpcm") || !adpcm) return;
    axinternal::LogCall("AXSetVoiceAdpcm %u gain 0x%04x", voice->index, adpcm->gain);
    voice->adpcm = *adpcm;
    // Makes the next read start from the history just given instead of the decoder's own samples.
    s_Layer.hosts[voice->index].decoded = false;
}

void AXSetVoiceAdpcmLoop(AXVoice* voice, const AXVoiceAdpcmLoop* loop) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceAdpcmLoop") || !loop) return;
    axinternal::LogCall("AXSetVoiceAdpcmLoop %u", voice->index);
    voice->adpcmLoop = *loop;
}

void AXSetVoiceSrcType(AXVoice* voice, uint32_t type) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceSrcType")) return;
    axinternal::LogCall("AXSetVoiceSrcType %u %u", voice->index, type);
    voice->srcType = uint16_t(type);
}

void AXSetVoiceSrc(AXVoice* voice, const AXVoiceSrc* src) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceSrc") || !src) return;
    axinternal::LogCall("AXSetVoiceSrc %u 0x%08x", voice->index, src->ratio);
    voice->src.fraction = src->fraction;
    // A ratio out of range takes the way through SetRatio to be clamped and reported: 0x200000 is
    // 32.0 and ends as 0x100000, and 0 ends as 1.
    if (src->ratio >= 1 && src->ratio <= kRatioMax) voice->src.ratio = src->ratio;
    else axinternal::SetRatio(voice, float(double(src->ratio) / 65536.0));
}

void AXSetVoiceSrcRatio(AXVoice* voice, float ratio) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceSrcRatio")) return;
    axinternal::LogCall("AXSetVoiceSrcRatio %u %g", voice->index, double(ratio));
    axinternal::SetRatio(voice, ratio);
}

void AXSetVoiceState(AXVoice* voice, uint16_t state) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceState")) return;
    axinternal::LogCall("AXSetVoiceState %u %u", voice->index, state);
    // Nothing but the state changes. A voice that ran to its end still stands on its end address,
    // so it needs a new address to be heard from the start again.
    voice->state = state ? AX_VOICE_RUN : AX_VOICE_STOP;
}

void AXSetVoiceMix(AXVoice* voice, const AXVoiceMix* mix) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceMix") || !mix) return;
    axinternal::LogCall("AXSetVoiceMix %u 0x%04x 0x%04x", voice->index, mix->left, mix->right);
    voice->mix = *mix;
}

void AXSetVoiceRmtOn(AXVoice* voice, uint16_t on) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceRmtOn")) return;
    axinternal::LogCall("AXSetVoiceRmtOn %u %u", voice->index, on);
    voice->rmtOn = on ? 1 : 0;
}

void AXSetVoiceRmtMix(AXVoice* voice, const AXVoiceRmtMix* mix) {
    InterruptGuard guard;
    if (!axinternal::CheckVoice(voice, "AXSetVoiceRmtMix") || !mix) return;
    axinternal::LogCall("AXSetVoiceRmtMix %u 0x%04x 0x%04x 0x%04x 0x%04x", voice->index, mix->main0, mix->main1,
                        mix->main2, mix->main3);
    voice->rmtMix = *mix;
}

uint32_t AXRmtGetSamplesLeft() {
    InterruptGuard guard;
    // One count for the four remotes, as they share the read and write positions.
    return uint32_t(s_Layer.rmtWritten - s_Layer.rmtRead);
}

uint32_t AXRmtGetSamples(uint32_t remote, int16_t* buffer, uint32_t count) {
    InterruptGuard guard;
    if (remote >= AX_MAX_REMOTES || !buffer) return 0;
    // Reading does not move the read position. Fetch each remote's samples first, then call
    // AXRmtAdvancePtr once for all of them.
    const uint32_t n = std::min<uint64_t>(count, s_Layer.rmtWritten - s_Layer.rmtRead);
    // At most two pieces: up to the ring's end, then from its start.
    const uint32_t at = uint32_t(s_Layer.rmtRead % AX_RMT_BUFFER_SAMPLES);
    // In a ring of 100, for instance, 30 samples from position 90 are copied as 10 and then 20.
    const uint32_t first = std::min(n, AX_RMT_BUFFER_SAMPLES - at);
    memcpy(buffer, &s_Layer.rmtRing[remote][at], first * sizeof(int16_t));
    memcpy(buffer + first, &s_Layer.rmtRing[remote][0], (n - first) * sizeof(int16_t));
    uint32_t fed = 0;
    for (uint32_t i = 0; i < first; i++) fed |= s_Layer.rmtFed[remote][at + i];
    for (uint32_t i = 0; i < n - first; i++) fed |= s_Layer.rmtFed[remote][i];
    // 0 tells the caller that no voice was routed to this remote during these samples, although
    // buffer has been filled all the same.
    return fed ? n : 0;
}

uint32_t AXRmtAdvancePtr(uint32_t count) {
    InterruptGuard guard;
    const uint32_t n = std::min<uint64_t>(count, s_Layer.rmtWritten - s_Layer.rmtRead);
    s_Layer.rmtRead += n;
    return n;
}

// ---- host hooks ---------------------------------------------------------------

uint32_t AXHostPhysicalAddress(const void* address) {
    InterruptGuard guard;
    const uint8_t* p = static_cast<const uint8_t*>(address);
    const Region* r = p ? MapHost(p) : nullptr;
    if (!r) {
        OSReport("AXHostPhysicalAddress: %p is no memory of the memory manager\n", address);
        return kNoDsp;
    }
    // A byte address. The voice's address fields want the format's units, so halve it for PCM16
    // and double it for ADPCM.
    return r->dsp + uint32_t(p - r->host);
}

void AXHostSetPump(int pump) { OSHostSetAlarmPump(pump); }
int AXHostGetPump() { return OSHostGetAlarmPump(); }

// Moves the alarm clock instead of calling RunFrame, so these frames come through the frame alarm
// like the others.
void AXHostRunFrames(uint32_t count) { OSHostAdvanceAlarmClock(OSTime(count) * AX_FRAME_TICKS); }

void AXHostAdvanceSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 86400.0) {
        OSReport("AXHostAdvanceSeconds: %g seconds, ignored\n", seconds);
        return;
    }
    OSTime ticks;
    {
        // The clock follows the sum of all the seconds asked for, rounded to
        // the tick: steps of 1/60 s add up to whole seconds exactly.
        InterruptGuard guard;
        s_Layer.seconds += seconds;
        OSTime target = OSTime(std::llround(s_Layer.seconds * double(OS_TIMER_CLOCK)));
        ticks = std::max<OSTime>(0, target - s_Layer.secondTicks);
        s_Layer.secondTicks += ticks;
    }
    OSHostAdvanceAlarmClock(ticks);
}

uint64_t AXHostFrameCount() {
    InterruptGuard guard;
    return s_Layer.frames;
}

uint32_t AXHostVoicesInUse() {
    InterruptGuard guard;
    uint32_t n = 0;
    // Counts acquired voices, whether they are running or stopped.
    for (const AXVoice& v : s_Layer.voices) n += v.priority ? 1 : 0;
    return n;
}

bool AXHostSetOutputFile(const char* path, std::string* error) {
    // The file in use is finished first in any case, so a null or empty path simply closes it.
    bool closed = AXHostCloseOutputFile(error);
    if (!path || !*path) return closed;
    HostOutput* output = new HostOutput();
    uint8_t header[kWavHeader];
    // Holds the place with a length of 0 until AXHostCloseOutputFile knows the real one.
    WavHeader(header, 0);
    if (!output->Open(path, HostOutput::REPLACE, HOST_TARGET_REGULAR) || !output->Write(header, kWavHeader)) {
        std::string reason = output->Error();
        OSReport("AX: cannot write the output file %s\n", reason.c_str());
        if (error) *error = reason;
        output->Abandon();
        delete output;
        return false;
    }
    InterruptGuard guard;
    s_Layer.wav = Wav{output, path, 0, false, false};
    return true;
}

bool AXHostCloseOutputFile(std::string* error) {
    Wav wav;
    {
        InterruptGuard guard;
        // Taken out of the layer under the guard, so no later frame can write to it and the slow
        // file work below does not hold up the mixer.
        wav = s_Layer.wav;
        s_Layer.wav = Wav{};
    }
    if (!wav.output) return true;
    // The header, now that the length is known, over the one written first.
    uint8_t header[kWavHeader];
    WavHeader(header, uint32_t(wav.dataBytes));
    if (wav.failed) wav.output->NoteFailure("a write failed");
    if (!wav.output->Failed()) {
        // Bytes still buffered, possibly the first header among them, must reach the file before
        // pwrite puts the final header at offset 0; flushed later, they could overwrite it.
        if (fflush(wav.output->File()) != 0) {
            wav.output->NoteFailure(strerror(errno));
        } else if (pwrite(wav.output->Descriptor(), header, kWavHeader, 0) != ssize_t(kWavHeader)) {
            wav.output->NoteFailure(strerror(errno));
        }
    }
    // The file is committed only if nothing has failed up to here; otherwise it is abandoned
    // below.
    bool ok = !wav.output->Failed() && wav.output->Commit();
    if (!ok) {
        std::string reason = wav.output->Error();
        OSReport("AX: cannot write the output file %s\n", reason.c_str());
        if (error) *error = reason;
        wav.output->Abandon();
    }
    delete wav.output;
    return ok;
}

bool AXHostAddOutputSink(AXHostOutputSink sink, void* context) {
    if (!sink) return false;
    InterruptGuard guard;
    Layer& l = s_Layer;
    for (uint32_t i = 0; i < l.sinkCount; i++) {
        // Adding the same function and context again succeeds without a second entry, so one
        // removal is enough.
        if (l.sinks[i].sink == sink && l.sinks[i].context == context) return true;
    }
    if (l.sinkCount >= AX_HOST_MAX_SINKS) {
        OSReport("AX: no room for another output sink (%u at most), not added\n", AX_HOST_MAX_SINKS);
        return false;
    }
    l.sinks[l.sinkCount++] = Layer::Sink{sink, context};
    return true;
}

void AXHostRemoveOutputSink(AXHostOutputSink sink, void* context) {
    InterruptGuard guard;
    Layer& l = s_Layer;
    for (uint32_t i = 0; i < l.sinkCount; i++) {
        if (l.sinks[i].sink != sink || l.sinks[i].context != context) continue;
        // Closes the gap by moving the later sinks down, which keeps the order they are called in.
        for (uint32_t j = i + 1; j < l.sinkCount; j++) l.sinks[j - 1] = l.sinks[j];
        l.sinks[--l.sinkCount] = Layer::Sink{};
        return;
    }
}

void AXHostSetCapture(bool on) {
    InterruptGuard guard;
    // Switching off keeps what was captured until AXHostTakeCapture fetches it.
    s_Layer.capture = on;
}

std::vector<int16_t> AXHostTakeCapture() {
    InterruptGuard guard;
    std::vector<int16_t> out;
    // The swap leaves an empty buffer for the next frames and copies no samples while the guard is
    // held.
    out.swap(s_Layer.captured);
    return out;
}

void AXHostSetRemoteCapture(bool on) {
    InterruptGuard guard;
    s_Layer.rmtCapture = on;
}

AXHostRemoteCapture AXHostTakeRemoteCapture() {
    InterruptGuard guard;
    AXHostRemoteCapture out;
    std::swap(out, s_Layer.rmtCaptured);
    return out;
}

void AXHostSetCallLog(bool on) {
    {
        std::lock_guard<std::mutex> guard(s_LogLock);
        s_LogOn = on;
        // Clears the list when switching off too, so take the log before turning it off.
        s_Log.clear();
    }
    OSHostSetAlarmCallSink(on ? AlarmLine : nullptr);
}

std::vector<std::string> AXHostTakeCallLog() {
    std::lock_guard<std::mutex> guard(s_LogLock);
    std::vector<std::string> out;
    out.swap(s_Log);
    return out;
}
