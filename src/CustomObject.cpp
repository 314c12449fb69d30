/*
 * Gives scripted world objects their lifetime and their per-frame life, with each action reaching
 * the script through the hooks of the installed customObjectsCallback. manage runs the load hook
 * once per type, the init hook once per object, then the manage hook; draw loads the type and runs
 * the draw hook at the object's position. Global objects are also listed in globalCustomObjects
 * and walked by manageGlobalCustomObjects. customObjectIsUsed holds each type id's state, and
 * CustomObjectTypeManager's initUnused and freeUnused, called before and after a frame's manage
 * calls, unload the types that no object managed. Objects are read from and written to a fixed
 * 20-byte record.
 */
#include "CustomObject.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "BinaryFile.h"
#include "Errors.h"
#include "GLManager.h"
#include "Scene3D.h"

bool CustomObject::drawAlsoPositionCube = false;

// The do-nothing callback exists for the whole program, so setGeneralCustomObjectsCallback always
// has something to fall back to.
CustomObjectsCallback defaultCustomObjectsCallback;
CustomObjectsCallback* customObjectsCallback = &defaultCustomObjectsCallback;
// This file only appends slots or sets them to NULL, so an object's globalSlot index stays valid
// for as long as it is registered.
std::vector<CustomObject*> globalCustomObjects;
// Grows on demand in resizeCustomObjectVector_; an index is a type id.
std::vector<int> customObjectIsUsed;

namespace {

// A type id never seen reads as TYPE_NOT_LOADED because new entries are filled with it.
const int TYPE_NOT_LOADED = 0;
const int TYPE_LOADED = 1;
const int TYPE_USED = 2;

// Edge lengths of the marker cube drawn by draw when drawAlsoPositionCube is set.
const Float3 POSITION_CUBE_SIZE(5.f, 5.f, 5.f);

// Offsets in the object record.
const size_t RECORD_POSITION = 0;
// Bytes 0 to 11 hold x, y and z as floats, 12 to 15 the type, 16 the global flag and 17 the
// needInit flag; bytes 18 and 19 stay zero because saveToFile zero-fills the record.
const size_t RECORD_TYPE = 12;
const size_t RECORD_GLOBAL = 16;
const size_t RECORD_NEED_INIT = 17;

// memcpy moves the float's bit pattern into an integer without breaking aliasing rules, and
// encodeLittleEndian then writes that integer.
void putFloat(unsigned char* bytes, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    encodeLittleEndian(bits, bytes);
}

float getFloat(const unsigned char* bytes) {
    const uint32_t bits = decodeLittleEndian<uint32_t>(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// memcpy keeps the bit pattern, so a stored 0xFFFFFFFF comes back as -1 and is then refused by the
// negative-type check.
int32_t getInt32(const unsigned char* bytes) {
    const uint32_t bits = decodeLittleEndian<uint32_t>(bytes);
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// The init text is stored as the string variable "init", so the script can read it through
// getLocalVariableString.
CustomObject::CustomObject(const Float3& position, int type, bool isGlobal, const std::string& init)
    : position(position), type(type), destroyed(false), isGlobal(isGlobal), needInit(true), globalSlot(-1) {
    FATAL_CHECK(type >= 0, "Scripted objects have no negative type");
    localVariablesString["init"] = init;
    if (isGlobal) {
        registerGlobal_();
    }
}

CustomObject::CustomObject(FILE* file) : type(0), destroyed(false), isGlobal(false), needInit(true), globalSlot(-1) {
    unsigned char record[RECORD_SIZE];
    const size_t bytesRead = std::fread(record, 1, RECORD_SIZE, file);
    FATAL_CHECK(bytesRead == RECORD_SIZE, "Scripted-object record cut short");
    applyRecord_(record);
}

CustomObject::CustomObject(ByteReader& file)
    : type(0), destroyed(false), isGlobal(false), needInit(true), globalSlot(-1) {
    unsigned char record[RECORD_SIZE];
    // readExactly's yes or no is turned into a byte count, so both readers share the same fatal
    // check.
    const size_t bytesRead = readExactly(file, record, RECORD_SIZE) ? RECORD_SIZE : 0;
    FATAL_CHECK(bytesRead == RECORD_SIZE, "Scripted-object record cut short");
    applyRecord_(record);
}

// Only position, type and the global flag are read; needInit keeps the true set by the
// constructor's list, so the init hook runs on the object's first manage.
void CustomObject::applyRecord_(const unsigned char* record) {
    position = Float3(getFloat(record + RECORD_POSITION), getFloat(record + RECORD_POSITION + 4),
                      getFloat(record + RECORD_POSITION + 8));
    type = getInt32(record + RECORD_TYPE);
    FATAL_CHECK(type >= 0, "Scripted objects have no negative type");
    isGlobal = record[RECORD_GLOBAL] != 0;
    if (isGlobal) {
        registerGlobal_();
    }
}

// globalSlot starts at -1 so that copyContentFrom_ registers the copy in a slot of its own instead
// of sharing the source's.
CustomObject::CustomObject(const CustomObject& other) : globalSlot(-1) {
    copyContentFrom_(other);
}

CustomObject::CustomObject(CustomObject&& other) noexcept : globalSlot(-1) {
    takeOver_(other);
}

// end_ comes first: it runs the old value's uninit hook if its init ran, and it frees its slot
// before the copy registers a new one; the self check keeps an object from ending itself and then
// copying its own content.
CustomObject& CustomObject::operator=(const CustomObject& other) {
    if (this != &other) {
        end_();
        copyContentFrom_(other);
    }
    return *this;
}

// As with copying, the old value ends before the other object's content and slot take its place.
CustomObject& CustomObject::operator=(CustomObject&& other) noexcept {
    if (this != &other) {
        end_();
        takeOver_(other);
    }
    return *this;
}

CustomObject::~CustomObject() {
    end_();
}

// The value held here ends: its uninit hook when its init ran, then its
// registration is released.
void CustomObject::end_() {
    // manage clears needInit right after the init hook, so false means the init hook has run for
    // this value.
    if (!needInit) {
        customObjectsCallback->onUninitCustomObject(type, this);
    }
    unregisterGlobal_();
}

// A second object of the same content, registered on its own when global.
void CustomObject::copyContentFrom_(const CustomObject& other) {
    position = other.position;
    type = other.type;
    localVariables = other.localVariables;
    localVariablesPos = other.localVariablesPos;
    localVariablesString = other.localVariablesString;
    destroyed = other.destroyed;
    isGlobal = other.isGlobal;
    needInit = other.needInit;
    if (isGlobal) {
        registerGlobal_();
    }
}

// The same object at a new address: the content and the registration slot
// move here and the other value is left empty.
void CustomObject::takeOver_(CustomObject& other) {
    position = other.position;
    type = other.type;
    localVariables = std::move(other.localVariables);
    localVariablesPos = std::move(other.localVariablesPos);
    localVariablesString = std::move(other.localVariablesString);
    destroyed = other.destroyed;
    isGlobal = other.isGlobal;
    needInit = other.needInit;
    globalSlot = other.globalSlot;
    // The slot is pointed at the new address; otherwise manageGlobalCustomObjects would still call
    // the moved-from value.
    if (globalSlot >= 0) {
        globalCustomObjects[globalSlot] = this;
    }
    // A moved-from std::map is valid but unspecified, so it is emptied explicitly.
    other.localVariables.clear();
    other.localVariablesPos.clear();
    other.localVariablesString.clear();
    // destroyed makes a later manage or draw on the moved-from value do nothing, needInit true
    // keeps its end_ from running an uninit hook, and globalSlot -1 keeps its destructor from
    // nulling the slot that this object now owns.
    other.destroyed = true;
    other.isGlobal = false;
    other.needInit = true;
    other.globalSlot = -1;
}

void CustomObject::registerGlobal_() {
    // The lowest free slot is reused: with [A, NULL, B] a new global object takes slot 1, and with
    // no NULL it is appended at slot 3.
    const auto freeSlot = std::find(globalCustomObjects.begin(), globalCustomObjects.end(), nullptr);
    // Computed before push_back, so when no slot is free it equals the index the push gives the
    // new entry.
    globalSlot = static_cast<int>(freeSlot - globalCustomObjects.begin());
    if (freeSlot == globalCustomObjects.end()) {
        globalCustomObjects.push_back(this);
    } else {
        *freeSlot = this;
    }
}

void CustomObject::unregisterGlobal_() {
    if (globalSlot >= 0) {
        globalCustomObjects[globalSlot] = NULL;
        globalSlot = -1;
    }
}

void CustomObject::saveToFile(FILE* file) const {
    // Zero-filled, so the two bytes after the flags are written as zeros.
    unsigned char record[RECORD_SIZE] = {};
    putFloat(record + RECORD_POSITION, position.x());
    putFloat(record + RECORD_POSITION + 4, position.y());
    putFloat(record + RECORD_POSITION + 8, position.z());
    // The constructors refuse negative types, so the cast only reinterprets the same bits that
    // getInt32 reads back.
    encodeLittleEndian(static_cast<uint32_t>(type), record + RECORD_TYPE);
    record[RECORD_GLOBAL] = isGlobal ? 1 : 0;
    record[RECORD_NEED_INIT] = needInit ? 1 : 0;
    std::fwrite(record, 1, RECORD_SIZE, file);
}

void CustomObject::resizeCustomObjectVector_() {
    const size_t id = static_cast<size_t>(type);
    // A type beyond the list grows it: type 5 with size 3 gives size 6, with entries 3 to 5 not
    // loaded.
    if (id >= customObjectIsUsed.size()) {
        customObjectIsUsed.resize(id + 1, TYPE_NOT_LOADED);
        FATAL_CHECK(customObjectIsUsed[id] == 0);
    }
}

void CustomObject::loadTypeIfNeeded_() {
    // TYPE_USED also counts as loaded, so a type gets one load hook until freeUnused resets it.
    if (customObjectIsUsed[type] == TYPE_NOT_LOADED) {
        customObjectsCallback->onLoadCustomObject(type);
        customObjectIsUsed[type] = TYPE_LOADED;
    }
}

bool CustomObject::manage() {
    // A destroyed object runs no hook and reports destroyed on every later call.
    if (destroyed) {
        return true;
    }
    resizeCustomObjectVector_();
    loadTypeIfNeeded_();
    // Marked on every manage, so the next freeUnused keeps this type loaded.
    customObjectIsUsed[type] = TYPE_USED;
    if (needInit) {
        customObjectsCallback->onInitCustomObject(type, this);
        needInit = false;
    }
    customObjectsCallback->onManageCustomObject(type, this);
    // A hook may have called setDestroyed, so the flag is read after the hooks.
    return destroyed;
}

// Drawing loads the type when needed but does not count as a use.
void CustomObject::draw() {
    if (destroyed) {
        return;
    }
    resizeCustomObjectVector_();
    Scene3D* const scene = GLManager::getScene3D();
    // The push and pop bracket the object's transform, so the draw hook and the marker cube are
    // placed at the object's position without moving what is drawn next.
    scene->pushPosition();
    scene->setPosition(position);
    if (drawAlsoPositionCube) {
        scene->drawCube(POSITION_CUBE_SIZE, NULL, Float3(1.f, 1.f, 1.f), false);
    }
    // Drawing leaves the state at loaded, so a type that is only drawn is unloaded by freeUnused
    // after the frame and loaded again at its next draw.
    loadTypeIfNeeded_();
    customObjectsCallback->onDrawCustomObject(type, this);
    scene->popPosition();
}

// Runs, in slot order, the objects registered when the walk begins; objects
// registered meanwhile wait for the next walk, and slots whose object ended
// or changed meanwhile are skipped.
void CustomObject::manageGlobalCustomObjects() {
    // A copy, because a hook may create or end global objects; push_back may then reallocate
    // globalCustomObjects under the walk.
    const std::vector<CustomObject*> registered = globalCustomObjects;
    for (size_t slot = 0; slot < registered.size(); slot++) {
        const std::vector<CustomObject*>::const_iterator it = registered.begin() + slot;
        // The shown code never shrinks globalCustomObjects, so the slot is valid in both lists; a
        // differing pointer means the slot's object ended, moved or was replaced during the walk.
        if (*it == NULL || globalCustomObjects[slot] != *it) {
            continue;
        }
        FATAL_CHECK((*it)->getIsGlobal());
        (*it)->manage();
    }
}

void CustomObject::setLocalVariable(const std::string& name, double value) {
    localVariables[name] = value;
}

void CustomObject::setLocalVariablePos(int index, const Float3& value) {
    localVariablesPos[index] = value;
}

void CustomObject::setLocalVariableString(const std::string& name, const std::string& value) {
    localVariablesString[name] = value;
}

double CustomObject::getLocalVariable(const std::string& name) const {
    // find rather than operator[], so that reading never creates a missing variable.
    const std::map<std::string, double>::const_iterator it = localVariables.find(name);
    FATAL_CHECK(it!=localVariables.end());
    return it->second;
}

const Float3& CustomObject::getLocalVariablePos(int index) const {
    const std::map<int, Float3>::const_iterator it = localVariablesPos.find(index);
    FATAL_CHECK(it!=localVariablesPos.end());
    return it->second;
}

const std::string& CustomObject::getLocalVariableString(const std::string& name) const {
    const std::map<std::string, std::string>::const_iterator it = localVariablesString.find(name);
    FATAL_CHECK(it!=localVariablesString.end());
    return it->second;
}

bool CustomObject::hasLocalVariable(const std::string& name) const {
    return localVariables.count(name) != 0;
}

bool CustomObject::hasLocalVariablePos(int index) const {
    return localVariablesPos.count(index) != 0;
}

bool CustomObject::hasLocalVariableString(const std::string& name) const {
    return localVariablesString.count(name) != 0;
}

void CustomObject::calculateStaticShadows(const std::vector<CustomObject*>&, const Float3&) {
}

void setGeneralCustomObjectsCallback(CustomObjectsCallback* callback) {
    // Keeps customObjectsCallback non-NULL, so every hook call in this file is made without a
    // check.
    customObjectsCallback = callback != NULL ? callback : &defaultCustomObjectsCallback;
}

CustomObjectTypeManager::CustomObjectTypeManager(const Font& font, SoundManager* soundManager)
    : font(font), soundManager(soundManager) {
    // Each new manager reinstalls the do-nothing callback, so a host callback set earlier must be
    // set again afterwards.
    setGeneralCustomObjectsCallback(NULL);
}

CustomObjectTypeManager::~CustomObjectTypeManager() {
}

void CustomObjectTypeManager::initUnused() {
    // Only used types drop to loaded; types not loaded stay as they are.
    for (int& state : customObjectIsUsed) {
        if (state == TYPE_USED) {
            state = TYPE_LOADED;
        }
    }
}

// Index walk: an unload hook may make the list grow.
void CustomObjectTypeManager::freeUnused() {
    for (size_t id = 0; id < customObjectIsUsed.size(); id++) {
        // After its unload hook the type is marked not loaded, so the next manage or draw of an
        // object of that type runs its load hook again.
        if (customObjectIsUsed[id] == TYPE_LOADED) {
            customObjectsCallback->onUnloadCustomObject(static_cast<int>(id));
            customObjectIsUsed[id] = TYPE_NOT_LOADED;
        }
    }
}
