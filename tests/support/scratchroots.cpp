/*
 * Makes a uniquely named temporary folder and points both engine roots into it until destruction.
 */
#include "support/scratchroots.h"

#include <stdlib.h>

#include <string>

#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"

ScratchRoots::ScratchRoots() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zbwii_roots_XXXXXX").native();
    // mkdtemp writes the unique name over the X's in pattern, so m_Base must be taken afterwards.
    if (!mkdtemp(pattern.data())) abort();
    m_Base = pattern;
    m_Disc = m_Base / "disc";
    m_Save = m_Base / "save";
    std::filesystem::create_directories(m_Disc);
    std::filesystem::create_directories(m_Save);
    DVDSetRootDir(m_Disc.c_str());
    NANDSetRootDir(m_Save.c_str());
}

ScratchRoots::~ScratchRoots() {
    DVDSetRootDir(nullptr);
    NANDSetRootDir(nullptr);
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_Base, ignored);
}
