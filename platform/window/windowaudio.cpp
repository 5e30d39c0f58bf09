/*
 * Keeps interleaved stereo samples in a ring under one mutex, so one thread may put while another
 * takes. The head and the count together mark the queued range: Put moves the head past the frames
 * it is about to overwrite, Take past those it hands out. Neither waits for data or room, only for
 * the lock.
 */
#include "platform/window/windowaudio.h"

#include <algorithm>

WindowAudioQueue::WindowAudioQueue(size_t capacity)
    : m_Ring(2 * std::max<size_t>(capacity, 1)), m_Capacity(std::max<size_t>(capacity, 1)) {}

void WindowAudioQueue::Put(const int16_t* samples, size_t count) {
    if (!samples) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    // Only the newest capacity frames of a long put can stay.
    if (count > m_Capacity) {
        m_Dropped += count - m_Capacity;
        samples += 2 * (count - m_Capacity);
        count = m_Capacity;
    }
    // With capacity 4, 3 frames queued and 2 put, over is 1: the head moves on one frame, the
    // count falls to 2, and the new frames bring it back to 4.
    const size_t over = m_Count + count > m_Capacity ? m_Count + count - m_Capacity : 0;
    m_Head = (m_Head + over) % m_Capacity;
    m_Count -= over;
    m_Dropped += over;
    for (size_t i = 0; i < count; i++) {
        const size_t at = (m_Head + m_Count + i) % m_Capacity;
        m_Ring[2 * at] = samples[2 * i];
        m_Ring[2 * at + 1] = samples[2 * i + 1];
    }
    m_Count += count;
}

void WindowAudioQueue::Take(int16_t* samples, size_t count) {
    if (!samples) return;
    std::lock_guard<std::mutex> guard(m_Lock);
    const size_t taken = std::min(count, m_Count);
    for (size_t i = 0; i < taken; i++) {
        const size_t at = (m_Head + i) % m_Capacity;
        samples[2 * i] = m_Ring[2 * at];
        samples[2 * i + 1] = m_Ring[2 * at + 1];
    }
    std::fill(samples + 2 * taken, samples + 2 * count, int16_t(0));
    m_Head = (m_Head + taken) % m_Capacity;
    m_Count -= taken;
    m_Silent += count - taken;
}

size_t WindowAudioQueue::Queued() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Count;
}

uint64_t WindowAudioQueue::Dropped() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Dropped;
}

uint64_t WindowAudioQueue::Silent() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Silent;
}
