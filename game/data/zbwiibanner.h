// The save banner: the file by which the console's data management shows
// the game's save data, "save:/banner.bin", with the CRC-32 of its bytes in
// "save:/banner_crc". The game checks both at start-up to learn whether its
// save data exists and is sound, and writes them anew inside a three-second
// notice window, as the profiles do.
//
// The banner (61600 bytes, big-endian): a 160-byte head (signature, flags
// 0x10, icon speeds, the title and an empty comment line), the banner
// picture (192 x 64 texels, 24576 bytes), then eight icons of 48 x 48 texels
// (4608 bytes each); the pictures are RGB5A3 texels in 4 x 4 tiles.
#pragma once

#include <cstdint>

#include "engine/core/object.h"

class FBlob;
class ZBWiiGame;

class ZBWiiBanner : public FObject {
    FDECLARE_CLASS(ZBWiiBanner, FObject)

public:
    static constexpr uint32_t BANNER_SIZE = 61600;
    static constexpr uint32_t HEAD_SIZE = 160;
    static constexpr uint32_t TEXTURE_SIZE = 24576;
    static constexpr uint32_t ICON_SIZE = 4608;
    static constexpr int ICON_COUNT = 8;
    static constexpr uint32_t TEXTURE_OFFSET = HEAD_SIZE;
    static constexpr uint32_t ICON_OFFSET = HEAD_SIZE + TEXTURE_SIZE;
    // The banner flag set by the head and once more before the checksum.
    static constexpr uint32_t BANNER_FLAGS = 0x10;
    // Seconds of the notice window, and the time left when the file is written.
    static constexpr float NOTICE_TIME = 3.0f;
    static constexpr float WRITE_TIME = 2.5f;

    // Results of CheckBannerFile.
    enum CHECK : int {
        CHECK_VALID = 0,
        CHECK_NO_FILE = 1,
        CHECK_WRONG_SIZE = 2,
        CHECK_WRONG_CRC = 3,  // the checksum file is missing or holds another checksum
    };

    ZBWiiBanner();
    ~ZBWiiBanner() override;

    // Keeps the game and loads the pictures "BannerTexture", "Icon01" and
    // "Icon02" from "Intro"; 1.
    int Init(ZBWiiGame* game);
    int CheckBannerFile();
    // Requests a write: a new notice window starts on the next tick; 1.
    int CreateBannerFile();
    // True in the ticks of the window before the write, once half a second
    // of it has gone (the console must not be interrupted then).
    bool IsBannerSaving() const;
    // The notice window and the write.
    virtual void Tick(float dt, unsigned int flags);

    // The banner's bytes as they are written (the buffer of the last
    // write; also filled by Compose).
    const uint8_t* GetImage() const { return m_Image; }
    // Fills the image from the pictures; the checksum of its bytes.
    uint32_t Compose();

    // Forgets the game (it is going away).
    void DropGame() { m_pGame = nullptr; }
    bool IsWriteRequested() const { return m_WriteRequested != 0; }
    int32_t GetPhase() const { return m_Phase; }
    float GetTimer() const { return m_Timer; }

private:
    // Writes the temporary file, the checksum file and the copy.
    void Write();

    FBlob* m_pTexture;           // counted
    FBlob* m_apIcons[ICON_COUNT];  // counted; the first two loaded
    int32_t m_Initialised;
    int32_t m_WriteRequested;
    int32_t m_Phase;
    float m_Timer;
    ZBWiiGame* m_pGame;  // not counted: the game owns the banner
    uint8_t m_Image[BANNER_SIZE];
};
