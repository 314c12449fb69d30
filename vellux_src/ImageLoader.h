#ifndef VELLUX_IMAGELOADER_H
#define VELLUX_IMAGELOADER_H

#include <cstddef>
#include <memory>
#include <string>

// A decoded picture: rows one after another without padding, 3 bytes per
// pixel (red, green, blue) or 4 (red, green, blue, alpha).
struct DecodedImage {
    std::unique_ptr<unsigned char[]> pixels;
    int width = 0;
    int height = 0;
    bool isAlpha = false;

    size_t bytesPerPixel() const { return isAlpha ? 4 : 3; }
    size_t byteCount() const { return size_t(width) * size_t(height) * bytesPerPixel(); }
};

// Turns PNG, JPEG and TGA files into 8-bit RGB or RGBA bytes with power-of-two
// sizes. Files come from the default data pack when one is set, else from disk;
// an engine picture that neither holds comes from beside the program
// (FileManager::findEngineFile).
// A file that is missing, of an unknown kind, corrupt, of a kind not handled
// or larger than MAX_IMAGE_SIDE ends in the fatal report, which names the
// file. The picture libraries print nothing: what they say is the reason.
class ImageLoader {
public:
    // A new array (freed by the caller with delete[]). PNG and TGA rows come
    // top row first, each left to right, whatever order a TGA's header gives
    // its stored rows; JPEG rows come bottom row first.
    static unsigned char* loadImage(const char* path, int& width, int& height, bool& isAlpha, bool verbose);

    // Whether loadImage would find the file (without reading or decoding it).
    static bool imageFileExists(const char* path);
    // As loadImage, without a fatal report: NULL, with the reason in problem
    // (the file's name aside), when the file cannot be read or decoded.
    static unsigned char* loadImageIfReadable(const char* path, int& width, int& height, bool& isAlpha,
                                              bool verbose, std::string& problem);

    static bool getIsJpegFile(const char* path);
    static bool getIsPngFile(const char* path);
    static bool getIsTgaFile(const char* path);

    // The decoders, on a whole file held in memory; path only names the file in reports.
    static DecodedImage decodePng(const unsigned char* bytes, size_t size, const char* path);
    static DecodedImage decodeJpeg(const unsigned char* bytes, size_t size, const char* path);
    static DecodedImage decodeTga(const unsigned char* bytes, size_t size, const char* path);

    // Widest and highest picture accepted: no texture can be larger.
    static constexpr int MAX_IMAGE_SIDE = 8192;
    // Why a picture of that size cannot be loaded ("8193 x 8 pixels; a picture
    // may be at most 8192 pixels on a side"), or "" when it can.
    static std::string sizeProblem(unsigned long width, unsigned long height);

    // The size a picture file gives in its header, read from where loadImage
    // would read it, without decoding the picture and without a fatal report;
    // false, with the reason in problem, when the file cannot be read, is of
    // an unknown kind or its header is damaged. The size is not checked
    // against MAX_IMAGE_SIDE.
    static bool readImageSize(const char* path, int& width, int& height, std::string& problem);
};

// Writes a 32-bit TGA of width x height pixels of 4 bytes (the fourth byte is
// stored inverted), the buffer's first row as the picture's bottom row; the
// caller's buffer is left as it was.
void tga_saveSurface(const char* path, int width, int height, unsigned char* rgba);

// Writes the last picture the JPEG reader decoded as a JPEG of that quality (0 to 100).
void write_JPEG_file(char* path, int quality);

#endif
