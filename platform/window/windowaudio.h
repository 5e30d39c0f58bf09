// The queue between the mixer and the window's audio device: the mixer puts
// each frame's stereo samples in as it makes them, the device takes what it
// plays. The queue holds at most its capacity; when the mixer runs ahead the
// oldest frames go (counted), so sound never holds up the frame loop nor
// lags the picture by more than the capacity. When the device asks for more
// than is queued, the rest is silence (counted too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class WindowAudioQueue {
public:
    // capacity: stereo frames (a left and a right sample each), at least 1.
    explicit WindowAudioQueue(size_t capacity);
    // Appends count stereo frames (2 * count samples, left first).
    void Put(const int16_t* samples, size_t count);
    // Fills count stereo frames, oldest first, silence after the queued ones.
    void Take(int16_t* samples, size_t count);
    size_t Queued() const;
    size_t Capacity() const { return m_Capacity; }
    // Stereo frames dropped as too old, and silent frames given for want of any.
    uint64_t Dropped() const;
    uint64_t Silent() const;

private:
    mutable std::mutex m_Lock;
    std::vector<int16_t> m_Ring;  // 2 * capacity samples
    size_t m_Capacity;
    size_t m_Head = 0;   // the oldest queued frame
    size_t m_Count = 0;  // frames queued
    uint64_t m_Dropped = 0;
    uint64_t m_Silent = 0;
};
