#ifndef KORVEL_TESTS_EDITORFIXTURE_H
#define KORVEL_TESTS_EDITORFIXTURE_H

#include <memory>
#include <vector>

#include "Editor3D.h"
#include "GLManager.h"
#include "IndexedWorldFixture.h"
#include "KeyboardManager.h"

// The indexed-world fixture with an editor over its world.
class EditorFixture : public IndexedWorldFixture {
protected:
    void SetUp() override {
        IndexedWorldFixture::SetUp();
        if (!IsSkipped()) {
            editor = std::make_unique<Editor3D>(*font, world.get(), "world.dat", "world.lua");
        }
    }

    void TearDown() override {
        editor.reset();
        IndexedWorldFixture::TearDown();
    }

    // A key for the editor in editing mode, which never asks to clear the script's variables.
    void press(int key, int objectTypes = 0) {
        bool clearVariables = true;
        editor->injectKeyEvent(key, objectTypes, clearVariables);
        EXPECT_FALSE(clearVariables);
    }

    static void hold(int code, bool held = true) { GLManager::getKeyboardManager()->keyPressed[code] = held; }

    // Presses key with the modifiers held, then releases them.
    void pressWith(const std::vector<int>& held, int key, int objectTypes = 0) {
        for (int code : held) {
            hold(code);
        }
        press(key, objectTypes);
        for (int code : held) {
            hold(code, false);
        }
    }

    std::unique_ptr<Editor3D> editor;
};

#endif
