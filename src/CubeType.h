#ifndef VELLUX_CUBETYPE_H
#define VELLUX_CUBETYPE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "ByteReader.h"

class Sprite;

// The stored part of a cube type: six face texture names in face order
// (0 +y, 1 -y, 2 +z, 3 -z, 4 -x, 5 +x), three texture-mapping flags and the
// collidable flag. Reading and writing it needs no window.
struct CubeTypeRecord {
    std::string names[6];
    bool flags[3] = {true, true, true};
    bool collidable = false;

    // Reads one record at the file's position. A name length that is negative
    // or longer than what is left of the file, or a file that ends inside the
    // record, is fatal. A name ends at its first zero byte.
    static CubeTypeRecord read(FILE* file);
    static CubeTypeRecord read(ByteReader& file);
    void write(FILE* file) const;
};

// What the cubes of a zone look like and whether they block. Face textures
// are loaded on first need and given back after a frame without use.
class CubeType {
public:
    static const std::string DIRECTORY_TEXTURES;
    static const std::string DIRECTORY_SHADOWED_TEXTURES;
    static const std::string DIRECTORY_BUMPMAP_TEXTURES;
    static const std::string TEXTURE_SHADOW;
    static const std::string DEFAULT_TEXTURE;

    // flags: the three texture-mapping flags.
    CubeType(const std::string& top, const std::string& bottom, const std::string& front, const std::string& back,
             const std::string& left, const std::string& right, const bool* flags, bool collidable);
    explicit CubeType(FILE* file);
    explicit CubeType(ByteReader& file);
    ~CubeType();
    CubeType(const CubeType&) = delete;
    CubeType& operator=(const CubeType&) = delete;

    void saveToFile(FILE* file) const;

    // Loads the eighteen face sprites when they are not loaded.
    void loadIfNeeded();
    // Releases them when they are loaded.
    void removeSprites();
    // names: six, face order; flags: three.
    void modifyCubeType(const std::string* names, const bool* flags, bool collidable);

    bool getIsCollidable() const { return collidable; }
    bool isLoaded() const { return textureFace[0] != NULL; }
    // True when a finalised vertex buffer draws one of the loaded textures.
    bool isDrawnByAVertexBuffer() const;

    bool used;
    bool shownInEditor;
    std::string nameTexture[6];
    Sprite* textureFace[6];
    Sprite* textureFaceShadowed[6];
    Sprite* textureFaceBumpmap[6];
    bool textureFlags[3];
    Sprite* textureShadow;
    bool collidable;

private:
    explicit CubeType(const CubeTypeRecord& record);
    void applyRecord(const CubeTypeRecord& record);
    CubeTypeRecord toRecord() const;
};

#endif
