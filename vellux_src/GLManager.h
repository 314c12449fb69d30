#ifndef VELLUX_GLMANAGER_H
#define VELLUX_GLMANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "BasicVector.h"

class Scene2D;
class Scene3D;
class SpriteManager;
class KeyboardManager;

// One mouse event of the last frame pump, in window pixels with y down.
struct MouseEvent {
    int x;
    int y;
    int button;  // GLUT button number for presses and releases, -1 for motion
    int type;    // 0 pressed, 1 released, 2 motion with a button held, 3 motion without

    static constexpr int PRESSED = 0;
    static constexpr int RELEASED = 1;
    static constexpr int MOTION_WITH_BUTTON = 2;
    static constexpr int MOTION_WITHOUT_BUTTON = 3;
};

// Turns the process arguments into the list the program entry parses.
class BeforeMain {
public:
    static std::vector<std::string> getArgumentsFromArgv(int argc, char** argv);
};

// The platform layer: the one GLUT window with its fixed GL state, the
// per-frame event pump with frame pacing, the mouse state, colours and
// textures. All state is global: there is one window per process.
class GLManager {
public:
    typedef BasicVector<4u, unsigned char> Color;
    typedef void (*MouseEventFunction)(int button, int state, int x, int y);
    typedef void (*MouseMotionFunction)(const Int2& position, bool buttonHeld);

    static constexpr int MOUSE_LEFT_BUTTON = 0;
    static constexpr int MOUSE_MIDDLE_BUTTON = 1;
    static constexpr int MOUSE_RIGHT_BUTTON = 2;
    static constexpr int MOUSE_WHEEL_UP = 3;
    static constexpr int MOUSE_WHEEL_DOWN = 4;
    static constexpr int MOUSE_BUTTON_DOWN = 0;
    static constexpr int MOUSE_BUTTON_UP = 1;

    static constexpr int64_t MAX_FRAME_PERIOD = 200000;
    static constexpr int64_t MIN_FRAME_INTERVAL = 10000;

    virtual ~GLManager();

    void init(const std::string& programName, const char* title, int width, int height, bool fullscreen);

    // One frame pump; returns the microseconds spent in the buffer swap.
    int loopEvent();
    int64_t getLastFramePeriod() const;

    static std::vector<MouseEvent>& getMouseEvents();
    static const Int2& getMousePosition();
    static void setMousePosition(const Int2& position);
    static bool getMouseButton(int slot);
    static bool getMouseButtonNoRepeat(int slot);
    static void setMousePressedEventFunction(MouseEventFunction function);
    static void setMouseMotionEventFunction(MouseMotionFunction function);
    static void setMouseCursorVisible(bool visible);

    static const Int2& getWindowRealSize();
    static bool isWindowDestroyed();

    static Scene2D* getScene2D();
    static Scene3D* getScene3D();
    static SpriteManager* getSpriteManager();
    static KeyboardManager* getKeyboardManager();

    bool isFullscreen() const;
    void setMode(bool fullscreen, int width, int height);

    static void clearBackground(const Color& color);
    static void setColor(const Color& color);
    static void setColor(unsigned char alpha, unsigned char red, unsigned char green, unsigned char blue);
    static Color getColor();

    static int loadTexture(int width, int height, unsigned char* data, bool isAlpha);
    static void unloadTexture(int id);
    // Whether the live texture of that id was loaded from pixels that are all
    // opaque: drawn in white, it needs neither blending nor the alpha test.
    static bool isTextureOpaque(int id);

    // Milliseconds the pump sleeps when the last one ended elapsed microseconds ago.
    static int pacingSleepMs(int64_t elapsedMicroseconds);

    // What the pump does with the window size GLUT reports.
    static void noticeWindowSize(int width, int height);

    // The GLUT mouse callbacks, also reachable without a window.
    static void mouseFunc(int button, int state, int x, int y);
    static void motionFunc(int x, int y);
    static void passiveMotionFunc(int x, int y);

private:
    static int slotOfButton(int button);
    static void moveMouse(int x, int y, bool buttonHeld);
    static void writeExtensionsFile();
    static void createServices();
    static void enterGlutFullscreen();
};

#endif
