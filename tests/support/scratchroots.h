// A temporary disc folder and save folder, installed as the disc and save
// roots while the object lives and removed afterwards, so tests that start the
// engine never touch the user's save folder.
#pragma once

#include <filesystem>

class ScratchRoots {
public:
    ScratchRoots();
    ~ScratchRoots();

    const std::filesystem::path& Disc() const { return m_Disc; }
    const std::filesystem::path& Save() const { return m_Save; }

private:
    std::filesystem::path m_Base, m_Disc, m_Save;
};
