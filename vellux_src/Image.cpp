/*
 * Loads pictures into a CPU pixel buffer and, for most constructors, a GL texture made from it,
 * and keeps the two in step. Pixels are 3 or 4 bytes, chosen by isAlpha, stored row after row.
 * setTransparentColor edits the buffer and rebuilds any existing texture. freeUselessMemory drops
 * the buffer but keeps the texture, so getPixel and setTransparentColor must come before it.
 */
#include "Image.h"

#include <cstring>
#include <iostream>

#include "DeviceManager.h"
#include "Errors.h"
#include "ImageLoader.h"

Image::Image(DeviceManager* deviceManager, const char* path, bool verbose)
    : data(nullptr), width(0), height(0), isAlpha(false), textureId(0), deviceManager(deviceManager), name(path) {
    std::cout << "Loading image '" << path << "' ... " << std::flush;
    data = ImageLoader::loadImage(path, width, height, isAlpha, verbose);
    textureId = GLManager::loadTexture(width, height, data, isAlpha);
    std::cout << "done." << std::endl;
}

Image::Image(DeviceManager* deviceManager, const char* path, unsigned char* data, int width, int height,
             bool isAlpha)
    : data(data), width(width), height(height), isAlpha(isAlpha), textureId(0), deviceManager(deviceManager),
      name(path) {
    textureId = GLManager::loadTexture(width, height, data, isAlpha);
}

// When the loader returns no data, no Image and no texture are made and nullptr is returned.
Image* Image::loadIfReadable(DeviceManager* deviceManager, const char* path, bool verbose, std::string& problem) {
    std::cout << "Loading image '" << path << "' ... " << std::flush;
    int width = 0;
    int height = 0;
    bool isAlpha = false;
    unsigned char* const data = ImageLoader::loadImageIfReadable(path, width, height, isAlpha, verbose, problem);
    if (data == nullptr) {
        std::cout << "not a readable picture." << std::endl;
        return nullptr;
    }
    Image* const image = new Image(deviceManager, path, data, width, height, isAlpha);
    std::cout << "done." << std::endl;
    return image;
}

// Uses the fill constructor with zero bytes, then the global device manager, and uploads the
// zeroed pixels as a texture.
Image::Image(int width, int height, bool isAlpha) : Image(width, height, isAlpha, 0) {
    deviceManager = ::deviceManager;
    textureId = GLManager::loadTexture(width, height, data, isAlpha);
}

// Makes only the buffer: textureId stays 0 and deviceManager null until someone sets them.
Image::Image(int width, int height, bool isAlpha, unsigned char fillByte)
    : data(nullptr), width(width), height(height), isAlpha(isAlpha), textureId(0), deviceManager(nullptr) {
    data = new unsigned char[byteCount()];
    std::memset(data, fillByte, byteCount());
}

Image* Image::newImageWithoutTexture(int width, int height, bool isAlpha, unsigned char fillByte) {
    return new Image(width, height, isAlpha, fillByte);
}

Image::~Image() {
    std::cout << "Freeing image '" << name << "'" << std::endl;
    delete[] data;
    freeTexture();
}

void Image::freeUselessMemory() {
    delete[] data;
    data = nullptr;
}

// Does not free a texture already held; callers free it first, as setTransparentColor does.
void Image::generateTexture() {
    textureId = GLManager::loadTexture(width, height, data, isAlpha);
}

// The id is cleared so that the destructor cannot delete a texture that GL
// has given the same name since.
void Image::freeTexture() {
    if (textureId != 0) {
        GLManager::unloadTexture(textureId);
        textureId = 0;
    }
}

// Offset is (y * width + x) * bytes per pixel; with width 10 and RGBA, (3, 2) gives (2 * 10 + 3) *
// 4 = 92. The position must lie inside the image, and alpha reads as 255 for RGB images.
BasicVector<4u, unsigned char> Image::getPixel(const Int2& position) const {
    const unsigned char* pixel = data + (size_t(position.y()) * size_t(width) + size_t(position.x())) *
                                            size_t(bytesPerPixel());
    return BasicVector<4u, unsigned char>(pixel[0], pixel[1], pixel[2], isAlpha ? pixel[3] : 255);
}

namespace {

// Inclusive range: target 200 with tolerance 10 accepts 190 to 210.
bool withinTolerance(unsigned char channel, unsigned char target, int tolerance) {
    return int(channel) >= int(target) - tolerance && int(channel) <= int(target) + tolerance;
}

} // namespace

void Image::setTransparentColor(unsigned char red, unsigned char green, unsigned char blue, int tolerance,
                                bool verbose) {
    FATAL_CHECK(data != NULL, "Image::setTransparentColor: data == NULL\n"
                              "(Do you have called freeUselessMemory before calling this function?)");
    if (verbose) {
        std::cout << "Setting transparent color (" << int(red) << " " << int(green) << " " << int(blue)
                  << ") with tolerance " << tolerance << std::flush;
        if (!isAlpha) {
            std::cout << " (converting to RGBA) " << std::flush;
        }
    }
    const size_t pixelCount = size_t(width) * size_t(height);
    // RGBA data is rewritten in place, since each pixel is read before it is written at the same
    // offset. RGB data gets a new four-byte buffer that replaces the old one after the loop.
    unsigned char* rgba = isAlpha ? data : new unsigned char[pixelCount * 4];
    const int inSize = bytesPerPixel();
    for (size_t i = 0; i < pixelCount; i++) {
        const unsigned char* in = data + i * size_t(inSize);
        unsigned char* out = rgba + i * 4;
        const bool matches = withinTolerance(in[0], red, tolerance) && withinTolerance(in[1], green, tolerance) &&
                             withinTolerance(in[2], blue, tolerance);
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        // Only pixels matching on all three channels become fully transparent; every other pixel
        // gets alpha 255, whatever alpha it had before.
        out[3] = matches ? 0 : 255;
    }
    if (!isAlpha) {
        delete[] data;
        data = rgba;
        isAlpha = true;
    }
    // Only an existing texture is rebuilt, so an image made without one stays without one.
    if (textureId != 0) {
        freeTexture();
        generateTexture();
    }
    if (verbose) {
        std::cout << " ... done." << std::endl;
    }
}

std::ostream& operator<<(std::ostream& out, const Image& image) {
    return out << "Image (width=" << image.getWidth() << ";height=" << image.getHeight() << ")";
}
