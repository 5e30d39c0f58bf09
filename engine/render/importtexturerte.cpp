/*
 * Supplies what an import lookup asks of this class: the class it produces and the file extension
 * at each index.
 */
#include "engine/render/importtexturerte.h"

#include "engine/core/class.h"
#include "engine/graphics/texture.h"

FIMPLEMENT_CLASS(FImportTextureRTE, FImport)

FClass* FImportTextureRTE::GetImportClass() { return FTexture::StaticGetClass(); }

const wchar_t* FImportTextureRTE::GetExtension(unsigned int index) {
    switch (index) {
        case 0: return L"rte";
        case 1: return L"rtex";
        default: return nullptr;
    }
}
