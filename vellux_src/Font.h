#ifndef VELLUX_FONT_H
#define VELLUX_FONT_H

#include <string>
#include <vector>

#include "BasicVector.h"

class DeviceManager;
class Image;

// A text and the position of its top-left corner.
struct PlacedText {
    Int2 position;
    std::string text;
};

// A bitmap font drawn from one RGBA strip holding the glyphs '!' to '~' in
// character order, left to right, separated by fully transparent columns.
// The glyphs are found once in the strip's alpha channel; then only the
// texture is kept and text is drawn glyph by glyph as fragments of it.
class Font {
public:
    static const char* const DEFAULT_FONT_PATH;
    static constexpr int DEFAULT_SPACE_WIDTH = 16;

    // A slot for a font shared by the whole program; the engine leaves it NULL.
    static Font* defaultFont;

    Font(DeviceManager* deviceManager, const char* imagePath, int spaceWidth, bool verbose);
    // The default font of the engine's images, with a space width of 16.
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Finds the glyphs of firstChar to lastChar from column on; column ends
    // where the scan for a next glyph would start.
    void fillTabPosIndex(int firstChar, int lastChar, int& column, bool verbose);

    // A space, a line end or a character with a glyph.
    bool isSupported(char c) const;

    // Width in pixels of the widest line of the first count characters
    // (-1: the whole text) at that scale.
    int getWidth(const char* text, int count, float scale) const;

    // Draw the first count characters (-1: all) and return the position
    // after the last one.
    Int2 drawText(Int2 position, const char* text, const Float2& scale, int count, bool bold) const;
    // The whole text at scale 1 in colour over a one-pixel black outline,
    // readable over pale and dark backgrounds alike; the colour stays set.
    Int2 drawOutlinedText(const Int2& position, const char* text, const BasicVector<4u, unsigned char>& colour) const;
    Int2 drawTextAtCenterOfScreen(const char* text, const Float2& scale, bool bold, int count) const;
    // Wraps between words so that lines stay narrower than maxWidth.
    Int2 drawTextWithLineReturn(const Int2& position, const char* text, unsigned maxWidth, const Float2& scale,
                                bool bold, int count) const;

    // The text with the space that best balances its two lines (the narrowest
    // widest line) replaced by a line end; the text itself without a space.
    std::string splitIntoTwoLines(const std::string& text) const;
    // The text cut into pieces no wider than maxWidth at scale 1, between any
    // two characters; a character wider than maxWidth stands alone.
    std::vector<std::string> cutToWidth(const std::string& text, int maxWidth) const;
    // Width and height at scale 1 of the lines the text draws (a last line end starts no line).
    Int2 getSize(const std::string& text) const;

    // Where the glyph's fragment starts in the strip and how wide it is; -1 without a glyph.
    int getGlyphStart(char c) const { return tabPosIndex[static_cast<unsigned char>(c)]; }
    int getGlyphWidth(char c) const { return tabWidth[static_cast<unsigned char>(c)]; }
    int getSpaceWidth() const { return spaceWidth; }
    const Image& getImage() const { return *image; }

private:
    bool isOpaqueColumn(int column) const;
    int findColumn(int from, bool opaque) const;
    int advanceOf(char c, float scale) const;
    int lineHeight(float scale) const;

    Image* image;
    int tabPosIndex[256];
    int tabWidth[256];
    int spaceWidth;
    [[maybe_unused]] DeviceManager* deviceManager;
};

#endif
