/*
 * Loads a glyph strip image and finds each glyph's column span once, from the alpha channel, into
 * two 256-entry tables indexed by unsigned character; measuring and drawing then only read those
 * tables. The constructor fills them through fillTabPosIndex, which walks the strip with
 * findColumn and isOpaqueColumn. getWidth and drawText use the same per-character advances, so a
 * single drawn line advances exactly the width getWidth reports. The wrapping, splitting and
 * sizing helpers are built on getWidth and advanceOf. Drawing goes through GLManager's Scene2D,
 * which must exist by then.
 */
#include "Font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DeviceManager.h"
#include "Errors.h"
#include "FileManager.h"
#include "Image.h"
#include "Scene2D.h"

const char* const Font::DEFAULT_FONT_PATH = "images_engine/default_font.png";
Font* Font::defaultFont = NULL;

namespace {

// Characters to handle: count -1 is the whole text, and no count reads past its end.
int usableLength(const char* text, int count) {
    const int length = int(std::strlen(text));
    return count < 0 ? length : std::min(count, length);
}

} // namespace

Font::Font(DeviceManager* deviceManager, const char* imagePath, int spaceWidth, bool verbose)
    : image(new Image(deviceManager, imagePath, verbose)), spaceWidth(spaceWidth), deviceManager(deviceManager) {
    // Glyphs are found in the alpha channel, read as the fourth byte of each four-byte pixel, so a
    // strip without alpha is refused.
    FATAL_CHECK(image->getIsAlpha());
    if (verbose) {
        std::printf("Loading font size=(%d,%d) ...\n", image->getWidth(), image->getHeight());
    }
    // -1 marks a character without a glyph; isSupported and the getters rely on it.
    std::fill(tabPosIndex, tabPosIndex + 256, -1);
    std::fill(tabWidth, tabWidth + 256, -1);
    int column = 0;
    // The column reached is not used further: only '!' to '~' are looked for.
    fillTabPosIndex('!', '~', column, verbose);
    // The scan above reads the pixels through getData, so it has to be finished before this call.
    image->freeUselessMemory();
    if (verbose) {
        std::printf("... done.\n");
    }
    std::fflush(stdout);
}

Font::Font() : Font(::deviceManager, DEFAULT_FONT_PATH, DEFAULT_SPACE_WIDTH, false) {
}

Font::~Font() {
    delete image;
}

bool Font::isOpaqueColumn(int column) const {
    // Byte 3 of the column's first pixel is its alpha; stepping by a row's byte count reaches the
    // same pixel on each lower row. With width 10 and column 2, that is bytes 11, 51, 91 and so
    // on.
    const unsigned char* alpha = image->getData() + size_t(column) * 4 + 3;
    const size_t rowBytes = size_t(image->getWidth()) * 4;
    for (int row = 0; row < image->getHeight(); row++) {
        if (alpha[size_t(row) * rowBytes] != 0) {
            return true;
        }
    }
    return false;
}

// The first column from `from` on that is opaque (or transparent); the
// strip's width when there is none.
int Font::findColumn(int from, bool opaque) const {
    int column = from;
    // Started at or past the strip's end, the loop does not run and from is returned.
    while (column < image->getWidth() && isOpaqueColumn(column) != opaque) {
        column++;
    }
    return column;
}

// Each fragment runs from one column before its glyph to three columns past
// the first transparent column after it.
void Font::fillTabPosIndex(int firstChar, int lastChar, int& column, bool verbose) {
    int glyphStart = findColumn(column, true);
    // Characters left when the strip runs out keep -1 and so draw nothing.
    for (int c = firstChar; c <= lastChar && glyphStart < image->getWidth(); c++) {
        const int glyphEnd = findColumn(glyphStart + 1, false);
        // For opaque columns 5 to 7 and the first transparent one at 8, the fragment starts at 4
        // and is 8 - 5 + 4 = 7 wide, covering 4 to 10; the next search starts at 9.
        tabPosIndex[c] = glyphStart - 1;
        tabWidth[c] = glyphEnd - glyphStart + 4;
        if (verbose) {
            std::printf("   x: %c %d\n", c, glyphStart + 1);
        }
        column = glyphEnd + 1;
        glyphStart = findColumn(column, true);
    }
}

bool Font::isSupported(char c) const {
    // Space and line end have no glyph but are handled by advanceOf and drawText themselves.
    return c == ' ' || c == '\n' || tabWidth[static_cast<unsigned char>(c)] != -1;
}

int Font::advanceOf(char c, float scale) const {
    if (c == ' ') {
        // The result is truncated: a width of 7 at scale 1.5 advances 10, not 10.5.
        return int(float(spaceWidth) * scale);
    }
    if (c == '\n' || !isSupported(c)) {
        // Line ends and characters without a glyph take no width.
        return 0;
    }
    return int(float(tabWidth[static_cast<unsigned char>(c)]) * scale);
}

int Font::lineHeight(float scale) const {
    return int(float(image->getHeight()) * scale);
}

int Font::getWidth(const char* text, int count, float scale) const {
    const int length = usableLength(text, count);
    int widest = 0;
    int line = 0;
    // For "ab\ncde" the advances of each line are summed, the first line's total is kept when the
    // line end resets the sum, and the larger of the two totals is returned.
    for (int i = 0; i < length; i++) {
        if (text[i] == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else {
            line += advanceOf(text[i], scale);
        }
    }
    return std::max(widest, line);
}

Int2 Font::drawText(Int2 position, const char* text, const Float2& scale, int count, bool bold) const {
    FATAL_CHECK(text != NULL);
    Scene2D* scene2D = GLManager::getScene2D();
    // Fragment edges are given as fractions of the strip's width, and the full height from 0 to 1.
    const float stripWidth = float(image->getWidth());
    const int height = lineHeight(scale.y());
    const int length = usableLength(text, count);
    int x = position.x();
    int y = position.y();
    for (int i = 0; i < length; i++) {
        const char c = text[i];
        if (c == '\n') {
            x = position.x();
            // A line end goes back to the starting x and down one scaled strip height.
            y += height;
            continue;
        }
        // Spaces and characters without a glyph draw nothing; a space still advances below.
        if (c != ' ' && isSupported(c)) {
            const float start = float(tabPosIndex[static_cast<unsigned char>(c)]);
            const float width = float(tabWidth[static_cast<unsigned char>(c)]);
            const int drawnWidth = advanceOf(c, scale.x());
            scene2D->drawFragmentOfTexture(image->getTextureId(), x, y, start / stripWidth, 0.f,
                                           (start + width) / stripWidth, 1.f, drawnWidth, height);
            if (bold) {
                // One more column squeezed into the same width thickens the strokes.
                scene2D->drawFragmentOfTexture(image->getTextureId(), x, y, start / stripWidth, 0.f,
                                               (start + width + 1.f) / stripWidth, 1.f, drawnWidth, height);
            }
        }
        x += advanceOf(c, scale.x());
    }
    // Where a following character would start, on the last line.
    return Int2(x, y);
}

Int2 Font::drawOutlinedText(const Int2& position, const char* text,
                            const BasicVector<4u, unsigned char>& colour) const {
    const Float2 scale(1.f, 1.f);
    // The outline is black with the text colour's alpha, so a translucent text has an equally
    // translucent outline.
    GLManager::setColor(GLManager::Color(0, 0, 0, colour[3]));
    // Eight copies shifted by one pixel in every direction form the outline; the centre copy is
    // skipped here and drawn last in the colour, on top of them.
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            if (dx != 0 || dy != 0) {
                drawText(position + Int2(dx, dy), text, scale, -1, false);
            }
        }
    }
    GLManager::setColor(colour);
    return drawText(position, text, scale, -1, false);
}

// Centred on the unscaled width and height, whatever the scale.
Int2 Font::drawTextAtCenterOfScreen(const char* text, const Float2& scale, bool bold, int count) const {
    const Int2& screen = GLManager::getScene2D()->ortho2DSize;
    // Only the position is measured on the whole text; count limits what is drawn.
    const Int2 position((screen.x() - getWidth(text, -1, 1.f)) / 2, (screen.y() - image->getHeight()) / 2);
    return drawText(position, text, scale, count, bold);
}

// A word ends with, and includes, a space, a line end or the last character.
Int2 Font::drawTextWithLineReturn(const Int2& position, const char* text, unsigned maxWidth, const Float2& scale,
                                  bool bold, int count) const {
    FATAL_CHECK(text != NULL);
    const int height = lineHeight(scale.y());
    const int length = usableLength(text, count);
    int lineWidth = 0;
    int offset = 0;
    int wordStart = 0;
    for (int i = 0; i < length; i++) {
        const char c = text[i];
        // Only a word's last character goes further: the word then runs from wordStart to here
        // inclusive.
        if (c != ' ' && c != '\n' && i != length - 1) {
            continue;
        }
        const int wordLength = i - wordStart + 1;
        // The word's width counts its trailing space or line end.
        const int wordWidth = getWidth(text + wordStart, wordLength, scale.x());
        // A word that would reach maxWidth starts the next line first: with maxWidth 100, a line
        // at 60 and a word 40 wide, 100 >= 100 wraps. A word wider than maxWidth is still drawn
        // whole. Both sides are compared as long so the int sum is not converted to unsigned.
        if (long(lineWidth) + long(wordWidth) >= long(maxWidth)) {
            offset += height;
            lineWidth = 0;
        }
        drawText(Int2(position.x() + lineWidth, position.y() + offset), text + wordStart, scale, wordLength, bold);
        lineWidth += wordWidth;
        // A word ending in a line end sends the next word to a fresh line.
        if (c == '\n') {
            offset += height;
            lineWidth = 0;
        }
        wordStart = i + 1;
    }
    return Int2(position.x() + lineWidth, position.y() + offset);
}

std::string Font::splitIntoTwoLines(const std::string& text) const {
    // Without any space, or when no split narrows the text, the text comes back unchanged.
    std::string best = text;
    int bestWidth = getWidth(text.c_str(), -1, 1.f);
    for (size_t space = text.find(' '); space != std::string::npos; space = text.find(' ', space + 1)) {
        std::string candidate = text;
        candidate[space] = '\n';
        const int width = getWidth(candidate.c_str(), -1, 1.f);
        // Strictly narrower only, so of two equally good spaces the earlier is kept: with equal
        // glyph widths "aa bb cc" splits at its first space.
        if (width < bestWidth) {
            best = candidate;
            bestWidth = width;
        }
    }
    return best;
}

std::vector<std::string> Font::cutToWidth(const std::string& text, int maxWidth) const {
    std::vector<std::string> pieces;
    std::string piece;
    int pieceWidth = 0;
    for (const char c : text) {
        const int advance = advanceOf(c, 1.f);
        // With maxWidth 10 and every advance 4, "abc" gives "ab" at 8, since adding "c" would
        // reach 12, then "c". Line ends advance 0 and stay inside pieces.
        if (!piece.empty() && pieceWidth + advance > maxWidth) {
            pieces.push_back(piece);
            piece.clear();
            pieceWidth = 0;
        }
        piece += c;
        pieceWidth += advance;
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

Int2 Font::getSize(const std::string& text) const {
    // An empty text has no line; each line end before the last character starts one more, so
    // "a\nb\n" has 2 lines and twice the strip's height.
    int lines = text.empty() ? 0 : 1;
    for (size_t i = 0; i + 1 < text.size(); i++) {
        lines += text[i] == '\n' ? 1 : 0;
    }
    return Int2(getWidth(text.c_str(), -1, 1.f), lines * image->getHeight());
}
