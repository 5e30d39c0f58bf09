/*
 * Plays key-framed bone matrices into a skeleton. Tracks come from SetTrack or from loading in
 * Serialize, and this object owns their arrays until FreeTracks. Update advances the clip through
 * the base class, then UpdateBones finds the two keys around the clip time in each track and
 * blends them into the bone of the same index. Each track remembers where its last search ended,
 * so posing changes the tracks as well as the bones.
 */
#include "engine/app/skeletalanimation.h"

#include <bit>
#include <cstring>

#include "engine/app/model.h"
#include "engine/core/archive.h"
#include "engine/core/class.h"
#include "engine/graphics/bone.h"
#include "engine/graphics/skeleton.h"
#include "engine/system/memmanager.h"

FIMPLEMENT_CLASS(FSkeletalAnimation, FAnimation)

namespace {
// A stored key: its time and its matrix.
const uint32_t kKeyBytes = 4 + 64;

// On a little-endian host the four bytes change places: 0x11223344 gives 0x11, 0x2200, 0x330000
// and 0x44000000, which join to 0x44332211. A big-endian host gets the word back unchanged.
uint32_t FromBigEndian(uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    }
    return word;
}
}  // namespace

FSkeletalAnimation::FSkeletalAnimation() : m_TrackCount(0), m_pTracks(nullptr), m_pSkeleton(nullptr) {}

FSkeletalAnimation::~FSkeletalAnimation() {
    FreeTracks();
    FtSafeRelease(m_pSkeleton);
}

// The count goes to zero along with the pointer, so a second call, as from the destructor after
// Exit, walks no tracks.
void FSkeletalAnimation::FreeTracks() {
    for (int32_t i = 0; i < m_TrackCount; i++) {
        FtFree(m_pTracks[i].KeyTimes);
        FtFree(m_pTracks[i].KeyMatrices);
    }
    FtFree(m_pTracks);
    m_pTracks = nullptr;
    m_TrackCount = 0;
}

// The skeleton reference stays: only the destructor or SetSkeleton gives it up, so loading, which
// runs Exit first, keeps the skeleton already set.
void FSkeletalAnimation::Exit() {
    FreeTracks();
    FAnimation::Exit();
}

void FSkeletalAnimation::SetSkeleton(FSkeleton* skeleton) { FtReplaceCounted(m_pSkeleton, skeleton); }

const FSkeletalAnimation::Track* FSkeletalAnimation::GetTrack(int index) const {
    return index >= 0 && index < m_TrackCount ? &m_pTracks[index] : nullptr;
}

// The old key arrays are freed before the new ones are filled, so times and matrices must not
// point into the track being replaced. With n zero the arrays may be null and the track ends up
// empty.
bool FSkeletalAnimation::SetTrack(int index, int32_t n, const float* times, const FMatrix4* matrices) {
    if (index < 0 || n < 0 || (n > 0 && (!times || !matrices))) return false;
    if (index >= m_TrackCount) {
        uint64_t bytes = uint64_t(index + 1) * sizeof(Track);
        if (!FtMemCanAllocate(bytes, FMEM_HEAP_DEFAULT)) return false;
        Track* tracks = static_cast<Track*>(FtRealloc(m_pTracks, bytes, L"FSkeletalAnimation", FMEM_HEAP_DEFAULT,
                                                      alignof(Track)));
        if (!tracks) return false;
        // Each added track needs null pointers before the count covers it, because the code below
        // and FreeTracks free whatever they find there. With 2 tracks and index 4, tracks 2, 3 and
        // 4 start empty and the count becomes 5.
        for (int32_t i = m_TrackCount; i <= index; i++) tracks[i] = Track{0, nullptr, nullptr, 0};
        m_pTracks = tracks;
        m_TrackCount = index + 1;
    }
    Track& track = m_pTracks[index];
    FtFree(track.KeyTimes);
    FtFree(track.KeyMatrices);
    track = Track{0, nullptr, nullptr, 0};
    if (n == 0) return true;
    track.KeyTimes = static_cast<float*>(FtMalloc(uint64_t(n) * 4, L"FSkeletalAnimation", FMEM_HEAP_DEFAULT, 4));
    track.KeyMatrices = static_cast<FMatrix4*>(
        FtMalloc(uint64_t(n) * sizeof(FMatrix4), L"FSkeletalAnimation", FMEM_HEAP_DEFAULT, alignof(FMatrix4)));
    std::memcpy(track.KeyTimes, times, size_t(n) * 4);
    std::memcpy(static_cast<void*>(track.KeyMatrices), matrices, size_t(n) * sizeof(FMatrix4));
    track.KeyCount = n;
    return true;
}

bool FSkeletalAnimation::ReadFloats(FArchive& archive, float* values, uint32_t count) {
    if (archive.GetFlags() & FArchive::FLAG_NATIVE) {
        // The block must arrive whole: a short read fails the archive before any word is
        // converted. The words are then turned to host order in place, with no second buffer.
        uint32_t bytes = count * 4;
        if (archive.Read(values, bytes) != bytes) {
            archive.Fail(L"FSkeletalAnimation: a key block ends early");
            return false;
        }
        uint32_t* words = reinterpret_cast<uint32_t*>(values);
        for (uint32_t i = 0; i < count; i++) words[i] = FromBigEndian(words[i]);
        return true;
    }
    for (uint32_t i = 0; i < count; i++) archive >> values[i];
    return !archive.IsFailed();
}

void FSkeletalAnimation::Serialize(FArchive& archive) {
    if (archive.IsLoading()) Exit();
    FAnimation::Serialize(archive);
    if (archive.IsLoading()) {
        if (archive.IsFailed()) return;
        int32_t count = 0;
        archive >> count;
        // A track holds its key count at least.
        if (archive.IsFailed() || !archive.CheckCount(count, 4, L"animation tracks", sizeof(Track))) return;
        if (count == 0) return;
        m_pTracks = static_cast<Track*>(
            FtMalloc(uint64_t(count) * sizeof(Track), L"FSkeletalAnimation", FMEM_HEAP_DEFAULT, alignof(Track)));
        // All tracks are made empty before the first one is read. If the second of three fails,
        // FreeTracks meets null pointers in the third instead of stray ones.
        for (int32_t i = 0; i < count; i++) m_pTracks[i] = Track{0, nullptr, nullptr, 0};
        m_TrackCount = count;
        bool ok = true;
        for (int32_t i = 0; i < count && ok; i++) {
            Track& track = m_pTracks[i];
            int32_t keys = 0;
            archive >> keys;
            // A key takes 68 stored bytes, one time and sixteen matrix floats, so a count of 10
            // needs 680 bytes. Checking this before allocating keeps a damaged count from asking
            // for a huge block.
            ok = !archive.IsFailed() && archive.CheckCount(keys, kKeyBytes, L"animation keys", kKeyBytes);
            if (!ok || keys == 0) continue;
            track.KeyTimes =
                static_cast<float*>(FtMalloc(uint64_t(keys) * 4, L"FSkeletalAnimation", FMEM_HEAP_DEFAULT, 4));
            track.KeyMatrices = static_cast<FMatrix4*>(FtMalloc(uint64_t(keys) * sizeof(FMatrix4),
                                                                L"FSkeletalAnimation", FMEM_HEAP_DEFAULT,
                                                                alignof(FMatrix4)));
            track.KeyCount = keys;
            // The matrices are read as one run of floats from the first element on, which relies
            // on FMatrix4 being sixteen floats with no padding.
            ok = ReadFloats(archive, track.KeyTimes, uint32_t(keys)) &&
                 ReadFloats(archive, static_cast<float*>(track.KeyMatrices[0]), uint32_t(keys) * 16);
        }
        // Nothing half-read stays.
        if (!ok || archive.IsFailed()) FreeTracks();
    } else if (archive.IsStoring()) {
        archive << m_TrackCount;
        for (int32_t i = 0; i < m_TrackCount; i++) {
            const Track& track = m_pTracks[i];
            archive << track.KeyCount;
            // All times go out before all matrices, the order in which loading takes them back.
            for (int32_t k = 0; k < track.KeyCount; k++) archive << track.KeyTimes[k];
            for (int32_t k = 0; k < track.KeyCount; k++) {
                for (int v = 0; v < 16; v++) archive << static_cast<const float*>(track.KeyMatrices[k])[v];
            }
        }
    }
}

void FSkeletalAnimation::Update(float t) {
    // The state is tested only before the base update, so a clip that dies during that update
    // still poses its bones this once.
    if (ClipState == CLIPSTATE_DEAD) return;
    FAnimation::Update(t);
    UpdateBones(ClipTime);
}

void FSkeletalAnimation::UpdateBones(float t) {
    if (!m_pSkeleton) return;
    int bones = m_pSkeleton->GetBoneCount();
    // Bones and tracks pair by index, and the shorter list ends the loop. Bones past the last
    // track, and those whose track has no keys, keep the transform they had.
    for (int i = 0; i < bones && i < m_TrackCount; i++) {
        Track& track = m_pTracks[i];
        int32_t n = track.KeyCount;
        if (n <= 0) continue;
        const float* times = track.KeyTimes;
        FBone* bone = m_pSkeleton->GetBone(i);
        int single = -1;
        int a = -1, b = -1;
        if (n == 1) {
            single = 0;
        } else if (t <= times[0]) {
            single = 0;
            track.LastKey = 0;
        } else if (t >= times[n - 1]) {
            single = n - 1;
            track.LastKey = n - 1;
        } else {
            // The search begins at the pair found last time and wraps past the end, so steady
            // playback matches at once or a step later. With times 0, 1, 2, 3, t = 2.5 and a start
            // at 0, it tries pairs 0-1 and 1-2, then stops at 2-3. The wrapping pair, last key to
            // first, cannot match, as t lies strictly between those two times here.
            int from = track.LastKey < 0 ? 0 : track.LastKey;
            if (from >= n) from = 0;
            int to = from + 1 >= n ? 0 : from + 1;
            for (int32_t step = 0; step < n; step++) {
                if (times[from] <= t && t <= times[to]) {
                    a = from;
                    b = to;
                    break;
                }
                from = to;
                to = to + 1 >= n ? 0 : to + 1;
            }
            // If no pair matched, as when t is not a number, this stores -1: the bone is left
            // alone and the next search starts from key 0.
            track.LastKey = a;
        }
        if (single >= 0) {
            bone->Transform = track.KeyMatrices[single];
        } else if (a >= 0) {
            // The weight is the share of the interval already passed: keys at 1 and 3 with t = 1.5
            // give 0.5 / 2 = 0.25.
            float span = times[b] - times[a];
            // Two keys at one time: the first one holds.
            float s = span > 0.0f ? (t - times[a]) / span : 0.0f;
            bone->Transform.BlendParameter(track.KeyMatrices[a], track.KeyMatrices[b], s, 1);
        }
    }
}
