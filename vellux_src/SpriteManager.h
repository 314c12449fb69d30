#ifndef VELLUX_SPRITEMANAGER_H
#define VELLUX_SPRITEMANAGER_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "BasicVector.h"

class Image;
class Sprite;

// Makes and removes every sprite and shares their images by file name, with
// a count of the frame slots of live sprites that use each image. The list
// of sprites and the image bank are shared by the whole program; the one
// manager made by the window's set-up checks at its end that no sprite is left.
class SpriteManager {
public:
    // The image of a sprite made without a name.
    static const char* const DEFAULT_IMAGE_NAME;

    struct LoadedImageInfos {
        int nbSpritesUsingThisImage;
        Image* image;
    };

    SpriteManager();
    ~SpriteManager();
    SpriteManager(const SpriteManager&) = delete;
    SpriteManager& operator=(const SpriteManager&) = delete;

    // A one-frame sprite; NULL names the default image.
    static Sprite* createSprite(const char* imageName, int hotSpotAlignment, bool verbose);
    // A one-frame sprite of that picture file; NULL, with the reason in
    // problem, when the file cannot be read as a picture.
    static Sprite* createSpriteIfReadable(const std::string& imageName, int hotSpotAlignment, bool verbose,
                                          std::string& problem);
    // One frame per name, in order; every frame must have the first frame's size.
    static Sprite* createAnimatedSprite(std::vector<const char*> imageNames, int hotSpotAlignment, bool verbose);
    // Removes a sprite made here and releases its frames; others are left alone.
    static void removeSprite(Sprite* sprite);

    // The bank's image of that name with its count raised, loaded when absent.
    static Image* getImageForSprite(std::string name, bool verbose);
    // Lowers the image's count and deletes it when no frame uses it any more.
    static void letImage(Image* image);
    // Takes the sprite off the list without deleting anything.
    static void eraseSpriteEntry(Sprite* sprite);

    static void setOnForeground(Sprite* sprite);
    static void setOnBackground(Sprite* sprite);
    static void scrollSprites(const Int2& delta);
    static void drawAll();
    static void printInfos(std::ostream& out);

    static const std::vector<Sprite*>& getSprites() { return sprites; }
    static const std::map<std::string, LoadedImageInfos*>& getImagesBank() { return imagesBank; }

    // Every live sprite in creation order, the drawing order of drawAll.
    static std::vector<Sprite*> sprites;
    // File name to the image and the number of frame slots using it.
    static std::map<std::string, LoadedImageInfos*> imagesBank;

private:
    static Sprite* addSprite(std::vector<Image*>& frames, int hotSpotAlignment);
};

#endif
