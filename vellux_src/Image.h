#ifndef VELLUX_IMAGE_H
#define VELLUX_IMAGE_H

#include <ostream>
#include <string>

#include "BasicVector.h"

class DeviceManager;

// One picture in memory and on the graphics card: its bytes (rows one after
// another without padding, 3 bytes per pixel or 4 with alpha), its size, the
// GL texture made from them and the file it came from.
class Image {
public:
    // Loads the file (PNG, JPEG or TGA) and makes its texture. Main thread only.
    Image(DeviceManager* deviceManager, const char* path, bool verbose);
    // A blank picture of that size, all bytes 0, with a texture. Main thread only.
    Image(int width, int height, bool isAlpha);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Loads the file and makes its texture as the constructor does; NULL, with
    // the reason in problem, when the file cannot be read as a picture.
    static Image* loadIfReadable(DeviceManager* deviceManager, const char* path, bool verbose,
                                 std::string& problem);
    // A blank picture in memory only, every byte set to fillByte. It has no
    // texture, so it can be made, read and deleted on any thread.
    static Image* newImageWithoutTexture(int width, int height, bool isAlpha, unsigned char fillByte);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool getIsAlpha() const { return isAlpha; }
    int getTextureId() const { return textureId; }
    unsigned char* getData() { return data; }
    const unsigned char* getData() const { return data; }
    const std::string& getName() const { return name; }

    // Drops the bytes and keeps the texture; pixel queries need the bytes.
    void freeUselessMemory();
    // Makes a new texture from the bytes; the previous one is not deleted.
    void generateTexture();
    void freeTexture();

    // The colour at column x, row y of the byte rows; alpha 255 without an
    // alpha channel. The position must lie inside the picture.
    BasicVector<4u, unsigned char> getPixel(const Int2& position) const;

    // Pixels whose every channel lies within tolerance of the colour become
    // fully transparent, the others fully opaque; the picture gains an alpha
    // channel when it had none and its texture is remade.
    void setTransparentColor(unsigned char red, unsigned char green, unsigned char blue, int tolerance,
                             bool verbose);

private:
    Image(int width, int height, bool isAlpha, unsigned char fillByte);
    // Takes the loaded bytes and makes their texture.
    Image(DeviceManager* deviceManager, const char* path, unsigned char* data, int width, int height, bool isAlpha);

    int bytesPerPixel() const { return isAlpha ? 4 : 3; }
    size_t byteCount() const { return size_t(width) * size_t(height) * size_t(bytesPerPixel()); }

    unsigned char* data;
    int width;
    int height;
    bool isAlpha;
    int textureId;  // 0: no texture
    DeviceManager* deviceManager;
    std::string name;
};

std::ostream& operator<<(std::ostream& out, const Image& image);

#endif
