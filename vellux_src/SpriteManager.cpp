/*
 * Makes, orders, scrolls, draws and removes sprites through one static list, and shares their
 * images through a static bank keyed by file name. Each image records how many frame slots of live
 * sprites use it: getImageForSprite raises that count when a sprite is made, and letImage lowers
 * it when the sprite is removed, deleting the image at zero. A sprite listing the same image twice
 * counts twice. The list order is the order in which drawAll draws, and setOnForeground and
 * setOnBackground change it.
 */
#include "SpriteManager.h"

#include <algorithm>

#include "DeviceManager.h"
#include "Errors.h"
#include "Image.h"
#include "Sprite.h"

const char* const SpriteManager::DEFAULT_IMAGE_NAME = "whiteTexture.png";

std::vector<Sprite*> SpriteManager::sprites;
std::map<std::string, SpriteManager::LoadedImageInfos*> SpriteManager::imagesBank;

namespace {

// A null name falls back to DEFAULT_IMAGE_NAME.
const char* nameOrDefault(const char* imageName) {
    return imageName != NULL ? imageName : SpriteManager::DEFAULT_IMAGE_NAME;
}

} // namespace

SpriteManager::SpriteManager() {
}

// Every owner removes its sprites before the device manager goes.
SpriteManager::~SpriteManager() {
    // A sprite still listed when the manager ends is fatal.
    FATAL_CHECK(sprites.size() == 0);
}

Sprite* SpriteManager::createSprite(const char* imageName, int hotSpotAlignment, bool verbose) {
    std::vector<Image*> frames(1, getImageForSprite(nameOrDefault(imageName), verbose));
    return addSprite(frames, hotSpotAlignment);
}

Sprite* SpriteManager::createSpriteIfReadable(const std::string& imageName, int hotSpotAlignment, bool verbose,
                                              std::string& problem) {
    // A readable image is put in the bank with a count of 0, so that createSprite's lookup finds
    // it and raises the count to 1 without loading again. A name already in the bank skips the
    // check.
    if (imagesBank.count(imageName) == 0) {
        Image* const image = Image::loadIfReadable(deviceManager, imageName.c_str(), verbose, problem);
        if (image == NULL) {
            return NULL;
        }
        imagesBank[imageName] = new LoadedImageInfos{0, image};
    }
    return createSprite(imageName.c_str(), hotSpotAlignment, verbose);
}

Sprite* SpriteManager::createAnimatedSprite(std::vector<const char*> imageNames, int hotSpotAlignment,
                                            bool verbose) {
    std::vector<Image*> frames;
    for (const char* imageName : imageNames) {
        // The image's count is raised before its size is compared; a size mismatch is fatal. An
        // empty name list reaches the Sprite constructor, which rejects it.
        Image* newimage = getImageForSprite(nameOrDefault(imageName), verbose);
        if (!frames.empty()) {
            const int firstImageWidth = frames[0]->getWidth();
            const int firstImageHeight = frames[0]->getHeight();
            FATAL_CHECK(newimage->getWidth() == firstImageWidth,
                        "(createAnimatedSprite) images have different widths for the same sprite");
            FATAL_CHECK(newimage->getHeight() == firstImageHeight,
                        "(createAnimatedSprite) images have different heights for the same sprite");
        }
        frames.push_back(newimage);
    }
    return addSprite(frames, hotSpotAlignment);
}

Sprite* SpriteManager::addSprite(std::vector<Image*>& frames, int hotSpotAlignment) {
    // The new sprite goes to the end of the list, so drawAll draws it after every sprite made
    // earlier.
    Sprite* tmpsprite = new Sprite(frames, hotSpotAlignment);
    FATAL_CHECK(tmpsprite != NULL);
    sprites.push_back(tmpsprite);
    return tmpsprite;
}

void SpriteManager::removeSprite(Sprite* sprite) {
    const std::vector<Sprite*>::iterator found = std::find(sprites.begin(), sprites.end(), sprite);
    // A pointer not in the list is ignored and nothing is released.
    if (found == sprites.end()) {
        return;
    }
    sprites.erase(found);
    // One release per frame slot matches the one raise per slot made at creation.
    for (Image* image : sprite->images) {
        letImage(image);
    }
    delete sprite;
}

Image* SpriteManager::getImageForSprite(std::string name, bool verbose) {
    const std::map<std::string, LoadedImageInfos*>::iterator found = imagesBank.find(name);
    if (found != imagesBank.end()) {
        found->second->nbSpritesUsingThisImage++;
        return found->second->image;
    }
    // A new image starts at a count of 1 for the slot that asked for it.
    Image* image = new Image(deviceManager, name.c_str(), verbose);
    imagesBank[name] = new LoadedImageInfos{1, image};
    return image;
}

void SpriteManager::letImage(Image* image) {
    // Images are found by pointer in a linear scan; an image not in the bank is ignored.
    for (std::map<std::string, LoadedImageInfos*>::iterator entry = imagesBank.begin(); entry != imagesBank.end();
         ++entry) {
        LoadedImageInfos* lii = entry->second;
        if (lii->image != image) {
            continue;
        }
        // A count of 0 here is fatal. It can come from an image that was preloaded but never used
        // by a sprite.
        FATAL_CHECK(lii->nbSpritesUsingThisImage > 0, "SpriteManager::removeSprite : the sprite has no image ?");
        lii->nbSpritesUsingThisImage--;
        if (lii->nbSpritesUsingThisImage == 0) {
            delete lii->image;
            delete lii;
            imagesBank.erase(entry);
        }
        // Returns at once, as the erased entry's iterator is no longer usable.
        return;
    }
}

void SpriteManager::eraseSpriteEntry(Sprite* sprite) {
    const std::vector<Sprite*>::iterator found = std::find(sprites.begin(), sprites.end(), sprite);
    // Neither the sprite nor its image counts are touched, so the caller takes over the sprite and
    // the release of its frames.
    if (found != sprites.end()) {
        sprites.erase(found);
    }
}

void SpriteManager::setOnForeground(Sprite* sprite) {
    const std::vector<Sprite*>::iterator found = std::find(sprites.begin(), sprites.end(), sprite);
    if (found != sprites.end()) {
        // Moves the sprite to the end, keeping the others' order: [A, B, C] with A becomes [B, C,
        // A], so A is drawn last.
        std::rotate(found, found + 1, sprites.end());
    }
}

void SpriteManager::setOnBackground(Sprite* sprite) {
    const std::vector<Sprite*>::iterator found = std::find(sprites.begin(), sprites.end(), sprite);
    if (found != sprites.end()) {
        // Moves the sprite to the front, keeping the others' order: [A, B, C] with C becomes [C,
        // A, B].
        std::rotate(sprites.begin(), found, found + 1);
    }
}

void SpriteManager::scrollSprites(const Int2& delta) {
    for (Sprite* sprite : sprites) {
        sprite->position += delta;
        // Setting the flag also drops any fixed box installed with setAdvancedBox, since the box
        // is then recomputed from the fields.
        sprite->boxNeedsUpdate = true;
    }
}

void SpriteManager::drawAll() {
    for (Sprite* sprite : sprites) {
        sprite->draw();
    }
}

void SpriteManager::printInfos(std::ostream& out) {
    out << "Sprites :" << std::endl;
    for (const Sprite* sprite : sprites) {
        out << " - " << *sprite << std::endl;
    }
    out << "Images :" << std::endl;
    for (const std::pair<const std::string, LoadedImageInfos*>& entry : imagesBank) {
        out << " - " << entry.first << " (" << static_cast<const void*>(entry.second->image)
            << "): used by " << entry.second->nbSpritesUsingThisImage << " sprite(s)" << std::endl;
    }
}
