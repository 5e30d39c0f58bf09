// The game's single access point to player faces. Three sources of faces
// stand behind one numbering: the console's Mii database (the available Miis
// of its 100 slots), the six default Miis of the Mii library and the game's
// own eight picture icons. For any face it answers how many a source holds,
// finds a face by its 8-byte create id, gives its additional info, renders its
// icon and makes and draws its head model. Every console face goes through the
// platform Mii library; the own icons never reach it.
//
// The game makes one manager at start-up, calls Init at once and Exit at shut
// down. Init requests the resources with one loader job; EventJobDone (on the
// loader's thread) then starts the library and names the own icons. Callers
// before that get the unready library's answers: no database faces, no
// defaults, no icons or models of console faces.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "platform/rfl/rfl.h"

class FBlob;
class FGraphicsDevice;
class FMatrix4;
class FText;
class FTexture;
class ZBWiiGame;

class ZBWiiMiiManager : public FObject {
    FDECLARE_CLASS(ZBWiiMiiManager, FObject)

public:
    // Sources of faces: the console's Mii database (available Miis only),
    // the six built-in default Miis and the game's own icons.
    static constexpr int32_t SOURCE_DATABASE = 1;
    static constexpr int32_t SOURCE_DEFAULT = 7;
    static constexpr int32_t SOURCE_ICONS = 9;
    static constexpr int32_t ICON_COUNT = 8;
    static constexpr int32_t DEFAULT_COUNT = 6;
    // Units of a name, the terminating zero included.
    static constexpr int32_t NAME_UNITS = 11;

    // A face's name, creator, id, colours and attributes. Names are UTF-16
    // units, zero-terminated; colours of library faces hold the colour bytes
    // as floats (0.0 to 255.0).
    struct AdditionalInfo {
        uint16_t Name[NAME_UNITS];
        uint16_t CreatorName[NAME_UNITS];
        uint8_t CreateID[8];
        int32_t Attribute;        // 0 or 1
        float FavoriteColor[4];   // red, green, blue, alpha
        int32_t FavoriteFlag;     // 0 or 1
        int32_t Height;           // 0 to 127
        int32_t Build;            // 0 to 127
        float SkinColor[4];       // red, green, blue, alpha
        int32_t FromLibrary;      // 1 when the Mii library gave it
        // Empty names and id, favourite colour white, skin black, all else 0.
        AdditionalInfo();
    };

    // One own icon: its texture, its info and its name text (both counted).
    struct GameDataEntry {
        FTexture* Texture;
        AdditionalInfo Info;
        FText* Name;
        GameDataEntry();
    };

    ZBWiiMiiManager();
    // Releases the guest text, the icons' textures and texts and the library
    // resource, and frees the work area.
    ~ZBWiiMiiManager() override;

    // Keeps the game (not counted) and requests the resources; 1.
    virtual int Init(ZBWiiGame* game);
    // The loader's callback: starts the Mii library and names the own icons.
    void EventJobDone(FObject* sender, void* arguments);
    // Frees the head models and ends the library.
    void Exit();

    // Faces of a source: the available database Miis, 6, 8; 0 for others.
    int32_t GetSourceDataCount(int32_t source) const;
    // The database slot of the number-th available console Mii (from 0), or
    // -1 (also for any source but the database).
    int32_t ConvertToDataIndex(int32_t number, int32_t source) const;
    // The index of the Mii with the 8-byte id in the source, or -1.
    virtual int32_t GetDataIndex(const uint8_t id[8], int32_t source) const;
    // The face with the id among the own icons, the database, then the
    // defaults: 1 with its index and source, else 0 with -1 and 0.
    int32_t FindDataIndex(const uint8_t id[8], int32_t* index, int32_t* source) const;
    // 1 with the face's info; 0 (info untouched) when there is no such face.
    int32_t GetAdditionalInfo(int32_t index, int32_t source, AdditionalInfo* info) const;
    // The face's icon: for an own icon *buffer receives its texture
    // (FTexture*); else the library draws width x height RGB5A3 pixels into
    // the buffer *buffer points to. 1 on success.
    int32_t CreateIcon(void** buffer, int32_t width, int32_t height, int32_t index, int32_t source);
    // A head model of the face, as the index DrawModel takes; negative when
    // none is made (own icons have no head).
    virtual int32_t CreateModel(int32_t source, int32_t index);
    // Draws a model made by CreateModel under the model-view matrix; an
    // index outside the list draws nothing. 0.
    int32_t DrawModel(int32_t model, const FMatrix4& matrix);
    // The Mii library's source of numbers 1 to 8 (n - 1); -1 for others.
    static int32_t GetRFLDataSource(int32_t source);

    // What starting the library answered (0: ready); 1 (unready) before.
    int32_t GetInitResult() const { return m_InitResult; }
    int32_t GetModelCount() const { return m_Models.GetCount(); }

    // A head model: the library's record as RFLInitCharModel fills it, and
    // the buffer it lives in.
    struct ModelRecord {
        RFLCharModel Model;
        void* Buffer;
    };

private:
    // Gives the graphics device back the state it expects after a library draw.
    FGraphicsDevice* GetDevice() const;
    void ResetDeviceTextures(FGraphicsDevice* device) const;

    ZBWiiGame* m_pGame;
    void* m_pWorkSpace;
    FBlob* m_pResource;
    FTArray<ModelRecord> m_Models;
    FTArray<GameDataEntry> m_Icons;
    FText* m_pGuestText;
    int32_t m_InitResult;
};
