#ifndef VELLUX_CUSTOMOBJECT_H
#define VELLUX_CUSTOMOBJECT_H

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BasicVector.h"
#include "ByteReader.h"
#include "CustomObjectsCallback.h"

class Font;
class SoundManager;

// A scripted thing of the world: a position, an object type and variables of
// its own; its behaviour comes from the hooks of the installed callback.
//
// Objects live by value in growable lists, so the value rules matter:
// - Moving (construction or assignment from an rvalue, and what vectors do
//   when they grow, erase, swap or rotate) hands the object over whole: its
//   hooks, its needInit state and its global registration go with it, and
//   the moved-from value is left empty: destroyed, no hook, not registered.
//   Move objects between lists (std::move) so that they keep running as one.
// - Copying makes a second object with the same content; a global copy has
//   a registration of its own.
// - The uninit hook runs when an object whose init hook ran ends: destroyed,
//   or overwritten by an assignment. Values whose init never ran (creation
//   temporaries, objects read and dropped before any frame) end silently,
//   so the script never sees an uninit without its init.
class CustomObject {
public:
    // Bytes of one object record of the world file.
    static constexpr size_t RECORD_SIZE = 20;

    // Every drawn object also draws a small marker cube.
    static bool drawAlsoPositionCube;

    CustomObject(const Float3& position, int type, bool isGlobal, const std::string& init);
    // Reads one object record; a short record or a negative type is fatal.
    explicit CustomObject(FILE* file);
    explicit CustomObject(ByteReader& file);
    CustomObject(const CustomObject& other);
    CustomObject(CustomObject&& other) noexcept;
    CustomObject& operator=(const CustomObject& other);
    CustomObject& operator=(CustomObject&& other) noexcept;
    ~CustomObject();

    void saveToFile(FILE* file) const;

    // Runs the frame's hooks; true when the object is destroyed.
    bool manage();
    void draw();
    // Manages every global object registered when the walk begins.
    static void manageGlobalCustomObjects();

    void setLocalVariable(const std::string& name, double value);
    void setLocalVariablePos(int index, const Float3& value);
    void setLocalVariableString(const std::string& name, const std::string& value);
    // Reading a variable that does not exist is fatal.
    double getLocalVariable(const std::string& name) const;
    const Float3& getLocalVariablePos(int index) const;
    const std::string& getLocalVariableString(const std::string& name) const;
    bool hasLocalVariable(const std::string& name) const;
    bool hasLocalVariablePos(int index) const;
    bool hasLocalVariableString(const std::string& name) const;

    const Float3& getPosition() const { return position; }
    void setPosition(const Float3& newPosition) { position = newPosition; }
    int getType() const { return type; }
    bool getDestroyed() const { return destroyed; }
    void setDestroyed(bool value) { destroyed = value; }
    bool getIsGlobal() const { return isGlobal; }

    // Objects cast no static shadows.
    void calculateStaticShadows(const std::vector<CustomObject*>& objects, const Float3& light);

private:
    void resizeCustomObjectVector_();
    void loadTypeIfNeeded_();
    void applyRecord_(const unsigned char* record);
    void registerGlobal_();
    void unregisterGlobal_();
    void end_();
    void copyContentFrom_(const CustomObject& other);
    void takeOver_(CustomObject& other);

    Float3 position;
    int type;
    std::map<std::string, double> localVariables;
    std::map<int, Float3> localVariablesPos;
    std::map<std::string, std::string> localVariablesString;
    bool destroyed;
    bool isGlobal;
    bool needInit;
    int globalSlot;  // index in globalCustomObjects, -1 when not registered
};

// The per-frame load state of the object types, kept in customObjectIsUsed.
class CustomObjectTypeManager {
public:
    CustomObjectTypeManager(const Font& font, SoundManager* soundManager);
    ~CustomObjectTypeManager();
    CustomObjectTypeManager(const CustomObjectTypeManager&) = delete;
    CustomObjectTypeManager& operator=(const CustomObjectTypeManager&) = delete;

    // Every type used during the last frame becomes merely loaded.
    void initUnused();
    // Every loaded type that was not used since initUnused is unloaded.
    void freeUnused();

private:
    [[maybe_unused]] const Font& font;
    [[maybe_unused]] SoundManager* soundManager;
};

// Installs the callback of all scripted objects; NULL installs the default.
void setGeneralCustomObjectsCallback(CustomObjectsCallback* callback);

// The callback whose hooks do nothing, and the one installed (never NULL).
extern CustomObjectsCallback defaultCustomObjectsCallback;
extern CustomObjectsCallback* customObjectsCallback;

// Live global objects; the slot of an object that ended is NULL until reused.
extern std::vector<CustomObject*> globalCustomObjects;

// Per object-type id: 0 not loaded, 1 loaded, 2 loaded and used this frame.
extern std::vector<int> customObjectIsUsed;

#endif
