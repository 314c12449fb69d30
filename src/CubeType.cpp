/*
 * Reads and writes the stored cube-type record and manages the face sprites of a cube type. A
 * record is six length-prefixed names followed by four flag bytes. Reading from a FILE goes
 * through an in-memory buffer and leaves the file just after the record. Every constructor fills
 * the fields from a record and creates the shadow sprite. loadIfNeeded and removeSprites pair up
 * around the eighteen face sprites, with textureFace[0] telling which state holds, and unusable
 * face or shadowed pictures are named once in the error output and replaced by the default
 * picture.
 */
#include "CubeType.h"

#include <cstdint>
#include <iostream>
#include <set>
#include <vector>

#include "Errors.h"
#include "FileManager.h"
#include "Image.h"
#include "Sprite.h"
#include "SpriteManager.h"
#include "VBO.h"

const std::string CubeType::DIRECTORY_TEXTURES = "cube_textures/";
const std::string CubeType::DIRECTORY_SHADOWED_TEXTURES = "cube_shadowed_textures/";
const std::string CubeType::DIRECTORY_BUMPMAP_TEXTURES = "cube_bumpmap_textures/";
const std::string CubeType::TEXTURE_SHADOW = "images_engine/black_semi_transparent.png";
const std::string CubeType::DEFAULT_TEXTURE = "images_engine/default_texture.png";

namespace {

// Any short read aborts through FATAL_CHECK, so callers never see a half-filled field.
void readRecordPart(ByteReader& file, void* destination, size_t size) {
    const bool wholeRecord = readExactly(file, destination, size);
    FATAL_CHECK(wholeRecord, "Truncated cube type record");
}

std::string readName(ByteReader& file) {
    int32_t length = 0;
    readRecordPart(file, &length, sizeof(length));
    // Bounding the length by what is left keeps a corrupt count from sizing a huge buffer before
    // the read would fail.
    FATAL_CHECK(length >= 0 && length <= bytesLeftInFile(file), "Corrupt cube type record: bad name length");
    // One extra zero byte ends the string, so a name is cut at its first zero: stored bytes a, b,
    // 0, c give "ab".
    std::vector<char> bytes(size_t(length) + 1, '\0');
    readRecordPart(file, bytes.data(), size_t(length));
    return std::string(bytes.data());
}

void writeName(FILE* file, const std::string& name) {
    // The name is written as a 32-bit length and its bytes with no terminator, the form readName
    // expects.
    const int32_t length = int32_t(name.size());
    fwrite(&length, sizeof(length), 1, file);
    fwrite(name.data(), 1, name.size(), file);
}

Sprite* createTexture(const std::string& path) {
    return SpriteManager::createSprite(path.c_str(), 1, false);
}

// Names a face picture that cannot be used in an error line, with what is
// drawn instead, once per file for the whole run.
void reportUnusableTexture(const std::string& path, const std::string& problem, const std::string& instead) {
    static std::set<std::string> reported;
    // insert reports whether the path was new, so each path is printed at most once per run.
    if (reported.insert(path).second) {
        Errors::printError("Cube texture file '" + path + "' " + problem + ": its faces are drawn " + instead);
    }
}

// The face picture of that name in the folder, or NULL with an error line
// when its file is missing or is not a picture that can be read.
Sprite* createFaceTextureIfUsable(const std::string& directory, const std::string& name,
                                  const std::string& instead) {
    const std::string path = directory + name;
    if (!FileManager::fileExists(path)) {
        reportUnusableTexture(path, "is missing", instead);
        return NULL;
    }
    std::string problem;
    Sprite* const texture = SpriteManager::createSpriteIfReadable(path, 1, false, problem);
    if (texture == NULL) {
        reportUnusableTexture(path, "cannot be read as a picture (" + problem + ")", instead);
    }
    return texture;
}

// The face texture of that name, or the default picture when the name is
// empty or its file cannot be used.
Sprite* createFaceTexture(const std::string& directory, const std::string& name) {
    // An empty name skips the file check and its error line and goes straight to the default
    // picture.
    Sprite* const texture =
        name.empty() ? NULL : createFaceTextureIfUsable(directory, name, "with the default picture");
    return texture != NULL ? texture : createTexture(CubeType::DEFAULT_TEXTURE);
}

bool isTextureDrawn(const Sprite* sprite) {
    if (sprite == NULL) {
        return false;
    }
    // A sprite counts as drawn when the use count of its first image's texture id is above zero.
    const auto entry = textureUseCounts.find(sprite->images[0]->getTextureId());
    return entry != textureUseCounts.end() && entry->second > 0;
}

} // namespace

CubeTypeRecord CubeTypeRecord::read(FILE* file) {
    CubeTypeRecord record;
    // The lambda reads from the buffer; readThroughBuffer then puts the file position just past
    // the bytes consumed.
    readThroughBuffer(file, [&record](ByteReader& bytes) { record = read(bytes); });
    return record;
}

CubeTypeRecord CubeTypeRecord::read(ByteReader& file) {
    CubeTypeRecord record;
    for (std::string& name : record.names) {
        name = readName(file);
    }
    unsigned char bytes[4];
    // The first three bytes are the mapping flags and the fourth is collidable; any nonzero byte
    // is true.
    readRecordPart(file, bytes, sizeof(bytes));
    for (int i = 0; i < 3; i++) {
        record.flags[i] = bytes[i] != 0;
    }
    record.collidable = bytes[3] != 0;
    return record;
}

void CubeTypeRecord::write(FILE* file) const {
    for (const std::string& name : names) {
        writeName(file, name);
    }
    const unsigned char bytes[4] = {flags[0], flags[1], flags[2], collidable};
    fwrite(bytes, 1, sizeof(bytes), file);
}

CubeType::CubeType(const std::string& top, const std::string& bottom, const std::string& front,
                   const std::string& back, const std::string& left, const std::string& right, const bool* flags,
                   bool collidable)
    : CubeType(CubeTypeRecord{{top, bottom, front, back, left, right}, {flags[0], flags[1], flags[2]}, collidable}) {
}

CubeType::CubeType(FILE* file) : CubeType(CubeTypeRecord::read(file)) {
}

CubeType::CubeType(ByteReader& file) : CubeType(CubeTypeRecord::read(file)) {
}

CubeType::CubeType(const CubeTypeRecord& record)
    : used(false),
      shownInEditor(false),
      textureFace{},
      textureFaceShadowed{},
      textureFaceBumpmap{},
      textureFlags{},
      textureShadow(NULL),
      collidable(false) {
    applyRecord(record);
    // The shadow sprite is created after the record, so every constructor ends with one shadow
    // sprite, which the destructor releases.
    textureShadow = createTexture(TEXTURE_SHADOW);
}

CubeType::~CubeType() {
    // The face sprites go first; a missing shadow sprite here is fatal.
    removeSprites();
    FATAL_CHECK(textureShadow != NULL);
    SpriteManager::removeSprite(textureShadow);
}

void CubeType::applyRecord(const CubeTypeRecord& record) {
    for (int i = 0; i < 6; i++) {
        nameTexture[i] = record.names[i];
    }
    for (int i = 0; i < 3; i++) {
        textureFlags[i] = record.flags[i];
    }
    collidable = record.collidable;
}

CubeTypeRecord CubeType::toRecord() const {
    CubeTypeRecord record;
    for (int i = 0; i < 6; i++) {
        record.names[i] = nameTexture[i];
    }
    for (int i = 0; i < 3; i++) {
        record.flags[i] = textureFlags[i];
    }
    record.collidable = collidable;
    return record;
}

void CubeType::saveToFile(FILE* file) const {
    toRecord().write(file);
}

void CubeType::loadIfNeeded() {
    if (isLoaded()) {
        return;
    }
    for (int i = 0; i < 6; i++) {
        // A slot already filled while textureFace[0] is NULL is fatal.
        FATAL_CHECK(textureFace[i] == NULL);
        FATAL_CHECK(textureFaceShadowed[i] == NULL);
        FATAL_CHECK(textureFaceBumpmap[i] == NULL);
        textureFace[i] = createFaceTexture(DIRECTORY_TEXTURES, nameTexture[i]);
        textureFaceShadowed[i] = createFaceTexture(DIRECTORY_SHADOWED_TEXTURES, nameTexture[i]);
        const std::string bumpmap = DIRECTORY_BUMPMAP_TEXTURES + nameTexture[i];
        // The bump map is optional: a missing file is skipped with no error line, while an
        // unreadable one is named with "without a bump map" and its slot stays NULL.
        if (!nameTexture[i].empty() && FileManager::fileExists(bumpmap)) {
            textureFaceBumpmap[i] =
                createFaceTextureIfUsable(DIRECTORY_BUMPMAP_TEXTURES, nameTexture[i], "without a bump map");
        }
    }
}

void CubeType::removeSprites() {
    if (!isLoaded()) {
        return;
    }
    std::cout << "Free unused texture for CubeType ..." << std::endl;
    for (int i = 0; i < 6; i++) {
        FATAL_CHECK(textureFace[i] != NULL);
        FATAL_CHECK(textureFaceShadowed[i] != NULL);
        SpriteManager::removeSprite(textureFace[i]);
        SpriteManager::removeSprite(textureFaceShadowed[i]);
        // Bump map slots may be NULL, unlike the face and shadowed slots checked above.
        if (textureFaceBumpmap[i] != NULL) {
            SpriteManager::removeSprite(textureFaceBumpmap[i]);
        }
        textureFace[i] = NULL;
        textureFaceShadowed[i] = NULL;
        textureFaceBumpmap[i] = NULL;
    }
    std::cout << " ... free unused texture done" << std::endl;
}

void CubeType::modifyCubeType(const std::string* names, const bool* flags, bool parCollidable) {
    // The shadow sprite and the face sprites are released before the new names are stored, and
    // both are made again afterwards, so the loaded textures follow the new names.
    SpriteManager::removeSprite(textureShadow);
    removeSprites();
    for (int i = 0; i < 6; i++) {
        nameTexture[i] = names[i];
    }
    for (int i = 0; i < 3; i++) {
        textureFlags[i] = flags[i];
    }
    collidable = parCollidable;
    textureShadow = createTexture(TEXTURE_SHADOW);
    loadIfNeeded();
}

bool CubeType::isDrawnByAVertexBuffer() const {
    if (!isLoaded()) {
        return false;
    }
    // Checks all eighteen slots; NULL bump map slots count as not drawn.
    for (int i = 0; i < 6; i++) {
        if (isTextureDrawn(textureFace[i]) || isTextureDrawn(textureFaceShadowed[i]) ||
            isTextureDrawn(textureFaceBumpmap[i])) {
            return true;
        }
    }
    return false;
}
