/*
 * Exercises the scripted-object class through its file record, its per-type load and unload
 * bookkeeping, its local variables and its registry of global objects. A recording callback turns
 * every hook into one text line. take() hands over the lines collected so far and starts a new
 * list, so each expectation covers only the calls since the previous take(). The fixture empties
 * the shared customObjectIsUsed and globalCustomObjects before each test and installs the
 * recorder. frame() mimics one game frame: initUnused, manage for each object, then freeUnused.
 * File round trips use temporary files, and fatal checks run in a child process through
 * EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CustomObject.h"
#include "Font.h"
#include "TestFiles.h"

using testing::ExitedWithCode;

namespace {

// Writes every hook as one line: the hook, the type and, for object hooks,
// the object's "init" text (its name in these tests) or "?" without one.
class RecordingCallback : public CustomObjectsCallback {
public:
    // Hook lines in call order since the last take(); tests that install no callback expect it to
    // stay empty.
    std::vector<std::string> calls;
    // Optional action run after a manage hook is recorded, so a test can destroy, create or end
    // objects from inside the hook.
    std::function<void(CustomObject*)> onManage;

    void onLoadCustomObject(int type) override { record("load", type, NULL); }
    void onInitCustomObject(int type, CustomObject* object) override { record("init", type, object); }
    void onManageCustomObject(int type, CustomObject* object) override {
        record("manage", type, object);
        if (onManage) {
            onManage(object);
        }
    }
    void onDrawCustomObject(int type, CustomObject* object) override { record("draw", type, object); }
    void onUninitCustomObject(int type, CustomObject* object) override { record("uninit", type, object); }
    void onUnloadCustomObject(int type) override { record("unload", type, NULL); }

    // Swapping leaves calls empty, so the next expectation sees only later hooks; tests also call
    // it just to discard setup hooks.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

private:
    // Example: managing an object named "a" of type 2 yields "manage 2 a"; load and unload pass no
    // object and yield lines such as "load 2".
    void record(const char* hook, int type, const CustomObject* object) {
        std::string line = std::string(hook) + " " + std::to_string(type);
        if (object != NULL) {
            line += " " + (object->hasLocalVariableString("init") ? object->getLocalVariableString("init") : "?");
        }
        calls.push_back(line);
    }
};

typedef std::vector<std::string> Calls;

// Every object here sits at the origin and defaults to type 1, local; the name becomes the
// object's "init" string, which RecordingCallback prints.
CustomObject named(const std::string& name, int type = 1, bool global = false) {
    return CustomObject(Float3(0.f, 0.f, 0.f), type, global, name);
}

// Returns the exact bytes saveToFile writes for one object; the temporary file goes away when dir
// ends.
std::string recordOf(const CustomObject& object) {
    testfiles::TempDir dir;
    const std::string path = dir.file("object.bin");
    FILE* file = std::fopen(path.c_str(), "wb");
    object.saveToFile(file);
    std::fclose(file);
    return testfiles::readFile(path);
}

// Reads one object from these bytes (the file is gone afterwards).
CustomObject objectFrom(const std::string& bytes) {
    testfiles::TempDir dir;
    const std::string path = dir.file("object.bin");
    testfiles::writeFile(path, bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    // The FILE* constructor reads one record; on a bad record the process exits, which
    // BadRecordsAreFatal relies on.
    CustomObject object(file);
    std::fclose(file);
    return object;
}

// An ended global leaves NULL in its slot instead of shrinking the vector, so the live count is
// the non-NULL slots, not size().
size_t liveGlobalCount() {
    return std::count_if(globalCustomObjects.begin(), globalCustomObjects.end(),
                         [](const CustomObject* object) { return object != NULL; });
}

// A record of position (1.5, -2, 3.25), type 7 with those last four bytes.
std::string record(char global, char needInit, char pad1, char pad2) {
    // Bytes 0 to 11 hold the position and 12 to 15 the type; the four parameters fill bytes 16 to
    // 19. The explicit length is needed because the literal contains zero bytes.
    return std::string("\x00\x00\xc0\x3f\x00\x00\x00\xc0\x00\x00\x50\x40\x07\x00\x00\x00", 16) + global + needInit +
           pad1 + pad2;
}

} // namespace

// The type manager only keeps the font it is given; these tests draw no text.
alignas(Font) unsigned char unusedFontBytes[sizeof(Font)];

class CustomObjectTest : public testing::Test {
protected:
    RecordingCallback callback;
    CustomObjectTypeManager types{*reinterpret_cast<const Font*>(unusedFontBytes), NULL};

    void SetUp() override {
        // Both vectors are globals shared by all objects, so each test must start from no type
        // usage and no registered slots.
        customObjectIsUsed.clear();
        globalCustomObjects.clear();
        setGeneralCustomObjectsCallback(&callback);
    }

    // Detaches the recorder before the fixture's members are destroyed, so no later hook reaches
    // it.
    void TearDown() override { setGeneralCustomObjectsCallback(NULL); }

    // One frame of the type bookkeeping around managing these objects.
    void frame(std::vector<CustomObject*> objects) {
        // After a frame, customObjectIsUsed holds 2 for each type managed in it and 0 for a type
        // freeUnused unloaded; unload hooks therefore come after the frame's manage hooks.
        types.initUnused();
        for (CustomObject* object : objects) {
            object->manage();
        }
        types.freeUnused();
    }
};

TEST_F(CustomObjectTest, RecordIsTwentyLittleEndianBytes) {
    CustomObject object(Float3(1.5f, -2.f, 3.25f), 7, true, "not saved");
    object.setLocalVariable("speed", 3.0);
    // A new object still needs init, so byte 17 is 1; the name and the "speed" variable leave no
    // trace in the record.
    EXPECT_EQ(recordOf(object), record(1, 1, 0, 0));
    object.manage();
    EXPECT_EQ(recordOf(object), record(1, 0, 0, 0)) << "needInit as it is at saving time";
    const CustomObject local(Float3(1.5f, -2.f, 3.25f), 7, false, "");
    EXPECT_EQ(recordOf(local), record(0, 1, 0, 0));
    EXPECT_EQ(CustomObject::RECORD_SIZE, 20u);
}

// Only byte 16 says global; the three bytes after it are not read.
TEST_F(CustomObjectTest, ReadingTakesTheGlobalFlagFromByteSixteenAlone) {
    struct Case {
        std::string bytes;
        bool global;
    };
    // The global flag is any nonzero byte 16, as the 0x80 case shows; bytes 17 to 19 may hold
    // anything.
    const Case cases[] = {
        {record(0, 0, 0, 0), false},          {record(0, 1, 0, 0), false},
        {record(0, '\xff', '\x12', '\xff'), false}, {record(1, 0, '\x34', '\x56'), true},
        {record('\x80', 0, 0, 0), true},
    };
    for (const Case& c : cases) {
        const CustomObject object = objectFrom(c.bytes);
        EXPECT_EQ(object.getIsGlobal(), c.global);
        EXPECT_EQ(object.getPosition(), Float3(1.5f, -2.f, 3.25f));
        EXPECT_EQ(object.getType(), 7);
    }
    // The global reads registered themselves, and each left a NULL slot when its copy ended.
    EXPECT_EQ(liveGlobalCount(), 0u) << "the read copies ended";
}

// Variables are not stored: a loaded object has empty maps, "init" included,
// and its init hook runs again.
TEST_F(CustomObjectTest, SavedAndReadObjectKeepsPlaceTypeAndFlagAndRunsInitAgain) {
    CustomObject saved(Float3(-10.f, 20.5f, 1e6f), 3, true, "first");
    saved.setLocalVariable("hp", 4.0);
    saved.setLocalVariablePos(2, Float3(1.f, 2.f, 3.f));
    // The frame runs init and clears needInit before the save.
    frame({&saved});
    callback.take();

    // The record's needInit byte is 0 here, yet the loaded object runs init again, because reading
    // ignores that byte.
    CustomObject loaded = objectFrom(recordOf(saved));
    EXPECT_EQ(loaded.getPosition(), saved.getPosition());
    EXPECT_EQ(loaded.getType(), 3);
    EXPECT_TRUE(loaded.getIsGlobal());
    EXPECT_FALSE(loaded.getDestroyed());
    EXPECT_FALSE(loaded.hasLocalVariable("hp"));
    EXPECT_FALSE(loaded.hasLocalVariablePos(2));
    EXPECT_FALSE(loaded.hasLocalVariableString("init"));
    loaded.manage();
    // There is no load line because type 3 stayed loaded from the earlier frame; "?" appears
    // because the loaded object has no "init" string.
    EXPECT_EQ(callback.take(), (Calls{"init 3 ?", "manage 3 ?"}));
    EXPECT_EQ(liveGlobalCount(), 2u);
}

TEST_F(CustomObjectTest, BadRecordsAreFatal) {
    std::string negative = record(0, 0, 0, 0);
    // Bytes 12 to 15 are the type; setting all four bytes to 0xff makes it negative.
    negative.replace(12, 4, std::string("\xff\xff\xff\xff", 4));
    EXPECT_EXIT(objectFrom(negative), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "src/CustomObject", "type >= 0", "Scripted objects have no negative type")));
    // Nineteen bytes: the read comes up one short of RECORD_SIZE.
    EXPECT_EXIT(objectFrom(record(0, 0, 0, 0).substr(0, 19)), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "src/CustomObject", "bytesRead == RECORD_SIZE", "Scripted-object record cut short")));
    // The position constructor checks the type as well.
    EXPECT_EXIT(named("negative", -1), ExitedWithCode(1),
                testing::ContainsRegex(testfiles::fatalReportPattern(
                    "src/CustomObject", "type >= 0", "Scripted objects have no negative type")));
}

TEST_F(CustomObjectTest, FirstFrameLoadsInitsAndManagesThenOnlyManages) {
    CustomObject a = named("a", 2);
    CustomObject b = named("b", 2);
    frame({&a, &b});
    // The type loads once, before the first init; each object runs init right before its own first
    // manage.
    EXPECT_EQ(callback.take(), (Calls{"load 2", "init 2 a", "manage 2 a", "init 2 b", "manage 2 b"}));
    frame({&a, &b});
    EXPECT_EQ(callback.take(), (Calls{"manage 2 a", "manage 2 b"}));
    // The vector has grown to index 2, the largest type seen; types 0 and 1 were never used and
    // stay 0.
    EXPECT_EQ(customObjectIsUsed, (std::vector<int>{0, 0, 2}));
}

TEST_F(CustomObjectTest, DestroyedInsideItsManageHookIsReportedByThatCall) {
    CustomObject object = named("doomed");
    callback.onManage = [](CustomObject* managed) { managed->setDestroyed(true); };
    // manage returns true once the object is destroyed, even when its own hook did it.
    EXPECT_TRUE(object.manage());
    callback.onManage = nullptr;
    callback.take();
    EXPECT_TRUE(object.manage());
    EXPECT_TRUE(callback.take().empty()) << "a destroyed object does nothing";
    // An object that stays alive returns false.
    EXPECT_FALSE(named("kept").manage());
}

// A type is unloaded at the end of the first frame without its objects and
// loaded again by the next use; drawing a destroyed object loads nothing.
TEST_F(CustomObjectTest, TypeWithoutUseForAFrameIsUnloadedAndReloadedOnNextUse) {
    CustomObject a = named("a", 0);
    CustomObject b = named("b", 1);
    frame({&a, &b});
    callback.take();
    frame({&b});
    // No type-0 object was managed this frame, so freeUnused unloads type 0 after b's manage; its
    // entry drops to 0 while type 1 stays at 2.
    EXPECT_EQ(callback.take(), (Calls{"manage 1 b", "unload 0"}));
    EXPECT_EQ(customObjectIsUsed, (std::vector<int>{0, 2}));
    frame({&a, &b});
    // Type 0 loads again, but a does not run init again, since its init already ran.
    EXPECT_EQ(callback.take(), (Calls{"load 0", "manage 0 a", "manage 1 b"}));
    frame({});
    // An empty frame unloads every loaded type, in index order.
    EXPECT_EQ(callback.take(), (Calls{"unload 0", "unload 1"}));
}

TEST_F(CustomObjectTest, WithoutCallbackObjectsRunWithoutEffect) {
    // With no callback the bookkeeping still runs: type 4 is marked used and later cleared.
    setGeneralCustomObjectsCallback(NULL);
    CustomObject object = named("quiet", 4, true);
    frame({&object});
    CustomObject::manageGlobalCustomObjects();
    EXPECT_FALSE(object.getDestroyed());
    EXPECT_EQ(customObjectIsUsed[4], 2);
    frame({});
    EXPECT_EQ(customObjectIsUsed[4], 0);
    EXPECT_TRUE(callback.calls.empty());
}

TEST_F(CustomObjectTest, VariablesAreSetReplacedAndRead) {
    CustomObject object(Float3(1.f, 2.f, 3.f), 0, false, "spawn");
    EXPECT_EQ(object.getLocalVariableString("init"), "spawn");
    object.setLocalVariable("hp", 10.0);
    // A second set replaces the value. Keys are case-sensitive, position keys may be negative, and
    // the three maps are separate, so the number "hp" is not a string.
    object.setLocalVariable("hp", 7.5);
    object.setLocalVariablePos(-3, Float3(4.f, 5.f, 6.f));
    object.setLocalVariableString("init", "");
    EXPECT_EQ(object.getLocalVariable("hp"), 7.5);
    EXPECT_EQ(object.getLocalVariablePos(-3), Float3(4.f, 5.f, 6.f));
    EXPECT_EQ(object.getLocalVariableString("init"), "");
    EXPECT_FALSE(object.hasLocalVariable("HP"));
    EXPECT_FALSE(object.hasLocalVariablePos(3));
    EXPECT_FALSE(object.hasLocalVariableString("hp"));
}

TEST_F(CustomObjectTest, ReadingAnAbsentVariableIsFatal) {
    const CustomObject object = named("x");
    // Each getter asserts that its key exists instead of returning a default.
    EXPECT_EXIT(object.getLocalVariable("x"), ExitedWithCode(1),
                testing::ContainsRegex(
                    testfiles::fatalReportPattern("src/CustomObject", "it!=localVariables.end()", NULL)));
    EXPECT_EXIT(object.getLocalVariablePos(0), ExitedWithCode(1),
                testing::ContainsRegex(
                    testfiles::fatalReportPattern("src/CustomObject", "it!=localVariablesPos.end()", NULL)));
    EXPECT_EXIT(object.getLocalVariableString("x"), ExitedWithCode(1),
                testing::ContainsRegex(
                    testfiles::fatalReportPattern("src/CustomObject", "it!=localVariablesString.end()", NULL)));
}

TEST_F(CustomObjectTest, CopyOfAGlobalObjectRegistersOnItsOwnAndFreedSlotsAreReused) {
    std::unique_ptr<CustomObject> first(new CustomObject(named("first", 1, true)));
    // The copy is global too and takes a slot of its own; the local object takes none.
    std::unique_ptr<CustomObject> copy(new CustomObject(*first));
    const CustomObject local = named("local");
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{first.get(), copy.get()}));

    first.reset();
    // Ending first leaves its slot NULL instead of shifting copy down.
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{NULL, copy.get()}));
    CustomObject next = named("next", 1, true);
    // A new global reuses the first NULL slot; with none left, registration appends.
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{&next, copy.get()}));
    CustomObject last = named("last", 1, true);
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{&next, copy.get(), &last}));
}

// The walk visits the slots registered when it begins: an object registered
// by a hook waits for the next walk, one that ended meanwhile is skipped.
TEST_F(CustomObjectTest, GlobalWalkSeesObjectsAddedAndRemovedByHooks) {
    std::unique_ptr<CustomObject> a(new CustomObject(named("a", 1, true)));
    std::unique_ptr<CustomObject> b(new CustomObject(named("b", 1, true)));
    std::unique_ptr<CustomObject> c;
    CustomObject local = named("local");
    // While a is managed, c registers in a new slot 2 and b's slot 1 becomes NULL.
    callback.onManage = [&](CustomObject* object) {
        if (object == a.get()) {
            c.reset(new CustomObject(named("c", 1, true)));
            b.reset();
        }
    };
    CustomObject::manageGlobalCustomObjects();
    // The first walk stopped at its starting slots: b was skipped as NULL and c waited. local is
    // not global, so no walk manages it.
    EXPECT_EQ(callback.take(), (Calls{"load 1", "init 1 a", "manage 1 a"}));
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{a.get(), NULL, c.get()}));
    callback.onManage = nullptr;
    CustomObject::manageGlobalCustomObjects();
    // c runs init before its first manage.
    EXPECT_EQ(callback.take(), (Calls{"manage 1 a", "init 1 c", "manage 1 c"}));
}

// Values that never ran init end silently; an object that ran it gets its
// uninit once, when it ends, whatever was copied or moved meanwhile.
TEST_F(CustomObjectTest, UninitRunsOnceForAnObjectThatRanInit) {
    {
        std::vector<CustomObject> list;
        // Neither the temporary, the lvalue nor their copies in list were managed, so none of them
        // runs uninit.
        list.push_back(named("temporary"));
        const CustomObject lvalue = named("lvalue");
        list.push_back(lvalue);
    }
    EXPECT_TRUE(callback.take().empty());

    {
        CustomObject object = named("run");
        object.manage();
        callback.take();
        // The move hands over the init state without a hook; at scope end only moved runs uninit,
        // and the moved-from object runs none.
        CustomObject moved(std::move(object));
        EXPECT_TRUE(callback.take().empty());
    }
    EXPECT_EQ(callback.take(), (Calls{"uninit 1 run"}));
}

// Growing, erasing from the middle and rotating a list of objects: no hook
// runs for the values a vector moves about, the erased object gets its
// uninit exactly once with its own content, and the global registrations
// follow the objects to their new addresses.
TEST_F(CustomObjectTest, VectorGrowthEraseAndRotationKeepHooksAndRegistrationsOnTheirObjects) {
    std::vector<CustomObject> list;
    const char* const names[] = {"g0", "l1", "g2", "l3", "g4", "l5", "g6", "l7", "g8", "l9"};
    for (int i = 0; i < 10; i++) {
        // Type equals index, and even indexes are global: g0, g2, g4, g6, g8.
        list.push_back(named(names[i], i, i % 2 == 0));
        list.back().manage();
    }
    callback.take();
    EXPECT_EQ(liveGlobalCount(), 5u);

    // Erasing move-assigns the later objects down and ends the moved-from tail; only g2 itself
    // gets uninit.
    list.erase(list.begin() + 2);
    EXPECT_EQ(callback.take(), (Calls{"uninit 2 g2"}));
    list.erase(list.begin() + 3);
    EXPECT_EQ(callback.take(), (Calls{"uninit 4 g4"}));
    // The list is g0 l1 l3 l5 g6 l7 g8 l9; rotating by 3 gives l5 g6 l7 g8 l9 g0 l1 l3, and
    // reserve(100) moves everything to new storage.
    std::rotate(list.begin(), list.begin() + 3, list.end());
    list.reserve(100);
    EXPECT_TRUE(callback.take().empty());

    CustomObject::manageGlobalCustomObjects();
    Calls managed = callback.take();
    // Slot order need not match list order, so the lines are sorted before comparing.
    std::sort(managed.begin(), managed.end());
    EXPECT_EQ(managed, (Calls{"manage 0 g0", "manage 6 g6", "manage 8 g8"}));
    // Each registered pointer must lie in the list's current storage rather than at an old
    // address.
    for (const CustomObject* global : globalCustomObjects) {
        if (global != NULL) {
            EXPECT_GE(global, list.data());
            EXPECT_LT(global, list.data() + list.size());
        }
    }
    list.clear();
    // The eight remaining objects all ran init, and each gets one uninit.
    EXPECT_EQ(callback.take().size(), 8u);
    EXPECT_EQ(liveGlobalCount(), 0u);
}

// Assigning over an object ends the object that was there; the registration
// follows what the value now holds.
TEST_F(CustomObjectTest, AssignmentEndsTheOverwrittenObjectAndKeepsRegistrationsRight) {
    CustomObject target = named("old", 1, true);
    target.manage();
    CustomObject local = named("local", 2);
    local.manage();
    callback.take();

    // Copy-assigning ends "old" and frees its slot, because target now holds local's non-global
    // content.
    target = local;
    EXPECT_EQ(callback.take(), (Calls{"uninit 1 old"}));
    EXPECT_FALSE(target.getIsGlobal());
    EXPECT_EQ(liveGlobalCount(), 0u);

    CustomObject global = named("global", 3, true);
    // target's copy of local counts as having run init, so it gets its own uninit. global took the
    // freed slot 0, and target appended slot 1.
    target = global;
    EXPECT_EQ(callback.take(), (Calls{"uninit 2 local"}));
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{&global, &target}));

    // target held a never-managed copy of global, so moving local in runs no uninit and frees slot
    // 1.
    target = std::move(local);
    EXPECT_EQ(globalCustomObjects, (std::vector<CustomObject*>{&global, NULL}));
    EXPECT_EQ(target.getLocalVariableString("init"), "local");
    EXPECT_TRUE(local.getDestroyed()) << "a moved-from value is empty";
    CustomObject& sameObject = target;
    // Self-move through a reference leaves the content as it was.
    target = std::move(sameObject);
    EXPECT_EQ(target.getLocalVariableString("init"), "local");
    EXPECT_TRUE(callback.take().empty()) << "neither copy of never-managed values nor self-move runs a hook";
}
