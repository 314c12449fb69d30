/*
 * Owns the process's single GLUT window and the engine services made with it, all kept in
 * file-scope variables that the static members share. init must run first: it sets the allocator,
 * starts GLUT, creates the window, registers the mouse callbacks, sets the fixed GL state and
 * creates the 2D and 3D scenes and the keyboard and sprite managers. Each frame, loopEvent reads
 * the window size, pumps the keyboard, paces and swaps, then lets GLUT dispatch events whose
 * callbacks fill the mouse state read until the next pump. Textures are loaded here too, with a
 * record of which ones are fully opaque.
 */
#include "GLManager.h"

#ifdef _WIN32
#include <GL/glew.h>
#endif
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "BinaryFile.h"
#include "Errors.h"
#include "KeyboardManager.h"
#include "Platform.h"
#include "Scene2D.h"
#include "Scene3D.h"
#include "SpriteManager.h"
#include "Utils.h"
#include "VBO.h"

namespace {

// One slot per button constant, from the left button to wheel down.
const int MOUSE_SLOTS = 5;

Scene3D* scene3D = NULL;
KeyboardManager* keyboardManager = NULL;
SpriteManager* spriteManager = NULL;
Scene2D* scene2D = NULL;
// End time of the last pump, from which the next pump's pacing sleep is measured.
int64_t clockTime = 0;
bool fullscreenMode = false;
bool modeFullscreenGlut = false;

Int2 windowSize;
int64_t timeLastFrame = 0;
// Microseconds between the ends of the last two pumps, capped at MAX_FRAME_PERIOD.
int64_t periodFrame = 0;
// Last pointer position in window pixels; mousePosition holds it converted to Scene2D's virtual
// coordinates.
Int2 mouseRealPosition;
Int2 mousePosition;
std::vector<MouseEvent> mouseEvents;
// mouseButton is each slot's current state; mouseButtonBefore is a latch cleared when
// getMouseButtonNoRepeat reads it.
bool mouseButton[MOUSE_SLOTS];
bool mouseButtonBefore[MOUSE_SLOTS];
GLManager::MouseEventFunction mouseEventFunction = NULL;
GLManager::MouseMotionFunction mouseMotionFunction = NULL;
// Ids of live textures whose pixels were all fully opaque when loaded.
std::set<int> opaqueTextures;

// A software GL takes the memory of a frame's drawing as it sorts the draws
// and frees it once the frame is drawn, in blocks of up to a few hundred
// kilobytes, tens of megabytes in a frame of a far view. Blocks below 4 MB
// come from the heap, and the heap keeps up to 64 MB free at its top: given
// back to the system every frame, that memory came back a page fault at a
// time (a far view's frame took a third longer whenever the frame's blocks
// lay at the top of the heap).
void keepFrameMemoryInTheHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

bool arePixelsOpaque(int width, int height, const unsigned char* data, bool isAlpha) {
    // Data without an alpha channel is opaque; with alpha every pixel's fourth byte must be 255,
    // and an image of zero pixels counts as opaque.
    if (!isAlpha) {
        return true;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; i++) {
        if (data[4 * i + 3] != 255) {
            return false;
        }
    }
    return true;
}

// freeglut ends the program at the first event step of a window without a
// display callback; all drawing happens in the frame loop, so it does nothing.
void displayNothing() {
}

// GLUT may be initialised once per process; it keeps the program name.
void startGlut(const std::string& programName) {
    static bool started = false;
    // argv points into this static copy, so the name GLUT keeps outlives the call.
    static std::string nameKept;
    // Later calls change nothing, whatever name they pass.
    if (started) {
        return;
    }
    nameKept = programName;
    int argc = 1;
    char* argv[] = {&nameKept[0], NULL};
#ifdef _WIN32
    glutInitWithExit(&argc, argv, exit);
#else
    glutInit(&argc, argv);
#endif
    started = true;
}

void createWindow(const char* title, int width, int height) {
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_STENCIL | GLUT_MULTISAMPLE);
    glutInitWindowSize(width, height);
    // Recorded before the window exists, for createServices to hand to Scene2D.
    windowSize = Int2(width, height);
#ifdef _WIN32
    glutCreateWindowWithExit(title, exit);
#else
    glutCreateWindow(title);
#endif
}

void setFixedState() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_FOG);
    glEnable(GL_ALPHA_TEST);
    // Fragments with alpha at or below 0.1 are discarded rather than blended.
    glAlphaFunc(GL_GREATER, 0.1f);
    glPolygonMode(GL_BACK, GL_POINT);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_CULL_FACE);
    // Images are uploaded and scaled from tightly packed rows from the start.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

} // namespace

std::vector<std::string> BeforeMain::getArgumentsFromArgv(int argc, char** argv) {
    return Platform::commandLineArguments(argc, argv);
}

GLManager::~GLManager() {
    // The services are global, so deleting any GLManager ends them for the whole program; the
    // pointers are reset so the getters return NULL afterwards.
    delete spriteManager;
    delete scene2D;
    delete scene3D;
    delete keyboardManager;
    spriteManager = NULL;
    scene2D = NULL;
    scene3D = NULL;
    keyboardManager = NULL;
}

void GLManager::init(const std::string& programName, const char* title, int width, int height,
                     bool fullscreen) {
    for (int slot = 0; slot < MOUSE_SLOTS; slot++) {
        mouseButton[slot] = false;
    }
    // Set first, before GLUT and GL start allocating.
    keepFrameMemoryInTheHeap();
    startGlut(programName);
    createWindow(title, width, height);
    // GLUT callbacks attach to the current window, so they are registered only after createWindow.
    glutMouseFunc(mouseFunc);
    glutMotionFunc(motionFunc);
    glutPassiveMotionFunc(passiveMotionFunc);
    glutDisplayFunc(displayNothing);
    // setFixedState and writeExtensionsFile need the GL context made current by createWindow.
    setFixedState();
    writeExtensionsFile();
    glEnable(GL_MULTISAMPLE_ARB);
    // A missing entry point is only reported; initialisation goes on.
    if (Platform::glProcAddress("wglChoosePixelFormatARB") == NULL) {
        Errors::printError("extension not available");
    }
    VBO::checkAndInit();
    glutReshapeWindow(width, height);
    // createServices reads the windowSize that createWindow set.
    createServices();
    if (fullscreen) {
        enterGlutFullscreen();
    }
#ifdef _WIN32
    // glewInit needs a current context, so on Windows it runs last.
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK) {
        FATAL_ERROR(reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
    }
#endif
}

void GLManager::writeExtensionsFile() {
    const FileHandle file = openFile("extensions.txt", "w");
    // A file that cannot be opened is reported and the extension list skipped.
    if (file == NULL) {
        Errors::printError("cannot write extensions.txt");
        return;
    }
    const GLubyte* const extensions = glGetString(GL_EXTENSIONS);
    std::fprintf(file.get(), "supported:%s :", extensions != NULL ? reinterpret_cast<const char*>(extensions) : "");
}

void GLManager::createServices() {
    scene3D = new Scene3D();
    keyboardManager = new KeyboardManager();
    keyboardManager->init();
    spriteManager = new SpriteManager();
    scene2D = new Scene2D();
    // Scene2D starts with the window size as both its real size and its 2D ortho size.
    scene2D->set2DMode();
    scene2D->injectWindowSize(windowSize);
    scene2D->setOrtho2DSize(windowSize);
}

void GLManager::enterGlutFullscreen() {
    glutFullScreen();
    modeFullscreenGlut = true;
    // Both flags are set; setMode later reads modeFullscreenGlut.
    fullscreenMode = true;
}

int GLManager::pacingSleepMs(int64_t elapsedMicroseconds) {
    // A clock that stepped back gives a negative time: no sleep then.
    if (elapsedMicroseconds < 0 || elapsedMicroseconds >= MIN_FRAME_INTERVAL) {
        return 0;
    }
    // Sleeps the rest of 10 ms, truncated: 4000 microseconds elapsed gives 10 - 4 = 6 ms, and 9500
    // gives 0.5 and so 0.
    return static_cast<int>(10.0f - elapsedMicroseconds / 1000.0f);
}

void GLManager::noticeWindowSize(int width, int height) {
    // A minimised window reports no area; keep the last size until it returns.
    if (width <= 0 || height <= 0 || (width == windowSize.x() && height == windowSize.y())) {
        return;
    }
    std::cout << "Rescaling to (" << width << "," << height << ")" << std::endl;
    windowSize = Int2(width, height);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    glutPostRedisplay();
    // Both scenes learn the new size; 1280 by 720 gives an aspect ratio of about 1.78.
    scene2D->injectWindowSize(windowSize);
    scene3D->aspectRatio = static_cast<float>(width) / height;
}

int GLManager::loopEvent() {
    // The size GLUT reports is checked first in each pump.
    noticeWindowSize(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
    keyboardManager->startEventPump();
    // Cleared before glutMainLoopEvent, whose callbacks refill it, so after the pump it holds only
    // this pump's mouse events.
    mouseEvents.clear();

    // Measured from the end of the previous pump: a pump that follows it within 10 ms sleeps the
    // rest.
    const int sleepMs = pacingSleepMs(Utils::getMicrosecondTime() - clockTime);
    if (sleepMs > 0) {
        Utils::sleepMs(sleepMs);
    }

    const int64_t beforeSwap = Utils::getMicrosecondTime();
    glutSwapBuffers();
    // Only the swap is timed for the return value, apart from the sleep and the event dispatch.
    const int swapTime = static_cast<int>(Utils::getMicrosecondTime() - beforeSwap);

    glutMainLoopEvent();

    const int64_t end = Utils::getMicrosecondTime();
    // The first pump measures from 0 and so is capped; a stall of one second likewise reads 200000
    // microseconds.
    periodFrame = end - timeLastFrame;
    if (periodFrame > MAX_FRAME_PERIOD) {
        periodFrame = MAX_FRAME_PERIOD;
    }
    clockTime = end;
    timeLastFrame = end;

    // Leaves a white current colour, a raster position and tightly packed unpack rows for the next
    // frame's drawing.
    glColor3f(1.0f, 1.0f, 1.0f);
    glRasterPos2i(0, windowSize.y());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return swapTime;
}

int64_t GLManager::getLastFramePeriod() const {
    return periodFrame;
}

int GLManager::slotOfButton(int button) {
    // Button 0 and anything outside 1 to 4 map to the left slot: a button of 7 or -1 reads and
    // writes slot 0.
    return button >= 1 && button < MOUSE_SLOTS ? button : MOUSE_LEFT_BUTTON;
}

void GLManager::mouseFunc(int button, int state, int x, int y) {
    if (mouseEventFunction != NULL) {
        // The user callback sees the raw GLUT button and state before anything is recorded.
        mouseEventFunction(button, state, x, y);
    }
    const bool down = state == GLUT_DOWN;
    mouseEvents.push_back(MouseEvent{x, y, button, down ? MouseEvent::PRESSED : MouseEvent::RELEASED});
    const int slot = slotOfButton(button);
    mouseButton[slot] = down;
    // The latch follows releases too: a press released before getMouseButtonNoRepeat runs is not
    // reported.
    mouseButtonBefore[slot] = down;
}

void GLManager::moveMouse(int x, int y, bool buttonHeld) {
    mouseRealPosition = Int2(x, y);
    if (mouseMotionFunction != NULL) {
        // The user callback gets window pixels, not virtual coordinates.
        mouseMotionFunction(mouseRealPosition, buttonHeld);
    }
    mouseEvents.push_back(
        MouseEvent{x, y, -1, buttonHeld ? MouseEvent::MOTION_WITH_BUTTON : MouseEvent::MOTION_WITHOUT_BUTTON});
    // Uses Scene2D, so motion is handled only after createServices.
    mousePosition = scene2D->convertPositionInWindowToVirtualPosition(mouseRealPosition);
}

void GLManager::motionFunc(int x, int y) {
    moveMouse(x, y, true);
}

void GLManager::passiveMotionFunc(int x, int y) {
    moveMouse(x, y, false);
}

std::vector<MouseEvent>& GLManager::getMouseEvents() {
    return mouseEvents;
}

const Int2& GLManager::getMousePosition() {
    return mousePosition;
}

void GLManager::setMousePosition(const Int2& position) {
    // GLUT warps in window pixels, not in the virtual coordinates getMousePosition returns.
    glutWarpPointer(position.x(), position.y());
}

bool GLManager::getMouseButton(int slot) {
    return mouseButton[slotOfButton(slot)];
}

bool GLManager::getMouseButtonNoRepeat(int slot) {
    const int index = slotOfButton(slot);
    // Reading clears the latch, so each press is reported at most once; the next press sets it
    // again.
    const bool pressed = mouseButtonBefore[index];
    mouseButtonBefore[index] = false;
    return pressed;
}

void GLManager::setMousePressedEventFunction(MouseEventFunction function) {
    mouseEventFunction = function;
}

void GLManager::setMouseMotionEventFunction(MouseMotionFunction function) {
    mouseMotionFunction = function;
}

void GLManager::setMouseCursorVisible(bool visible) {
    glutSetCursor(visible ? GLUT_CURSOR_RIGHT_ARROW : GLUT_CURSOR_NONE);
}

const Int2& GLManager::getWindowRealSize() {
    return windowSize;
}

bool GLManager::isWindowDestroyed() {
    // GLUT reports 0 as the current window once none is left.
    return glutGetWindow() == 0;
}

Scene2D* GLManager::getScene2D() {
    return scene2D;
}

Scene3D* GLManager::getScene3D() {
    return scene3D;
}

SpriteManager* GLManager::getSpriteManager() {
    return spriteManager;
}

KeyboardManager* GLManager::getKeyboardManager() {
    return keyboardManager;
}

bool GLManager::isFullscreen() const {
    return fullscreenMode;
}

void GLManager::setMode(bool fullscreen, int width, int height) {
    // Fullscreen at -1 by -1 uses GLUT's own fullscreen; other sizes change the display mode, and
    // on Windows only.
    if (fullscreen && width == -1 && height == -1) {
        enterGlutFullscreen();
        return;
    }
#ifdef _WIN32
    if (fullscreen) {
        Platform::setFullscreenDisplayMode(width, height);
        modeFullscreenGlut = true;
        fullscreenMode = true;
    } else if (!modeFullscreenGlut) {
        Platform::setWindowedDisplayMode(width, height);
        fullscreenMode = false;
    }
#endif
}

void GLManager::clearBackground(const Color& color) {
    // Channels 0 to 255 become 0 to 1 by dividing by 255, so 255 gives exactly 1; depth and
    // stencil are cleared with the colour.
    glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLManager::setColor(const Color& color) {
    glColor4ub(color[0], color[1], color[2], color[3]);
}

// Takes alpha first but hands GL red, green, blue, alpha.
void GLManager::setColor(unsigned char alpha, unsigned char red, unsigned char green, unsigned char blue) {
    glColor4ub(red, green, blue, alpha);
}

GLManager::Color GLManager::getColor() {
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    // The current colour's floats scaled back to Color's 0 to 255 range.
    return Color(current[0] * 255, current[1] * 255, current[2] * 255, current[3] * 255);
}

int GLManager::loadTexture(int width, int height, unsigned char* data, bool isAlpha) {
    FATAL_CHECK(data != NULL);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Set after the linear one, this mipmapped filter is the minification filter in force.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    const GLenum format = isAlpha ? GL_RGBA : GL_RGB;
    // gluBuild2DMipmaps returns 0 on success; it reads the pixels as tightly packed rows, as the
    // unpack alignment set in setFixedState asks.
    const int mipmapres = gluBuild2DMipmaps(GL_TEXTURE_2D, format, width, height, format, GL_UNSIGNED_BYTE, data);
    FATAL_CHECK(mipmapres == 0);
    // GL may give again the name of a texture deleted without unloadTexture.
    opaqueTextures.erase(static_cast<int>(id));
    if (arePixelsOpaque(width, height, data, isAlpha)) {
        opaqueTextures.insert(static_cast<int>(id));
    }
    return static_cast<int>(id);
}

void GLManager::unloadTexture(int id) {
    const GLuint name = static_cast<GLuint>(id);
    glDeleteTextures(1, &name);
    // Dropping the id keeps a later texture that reuses the name from inheriting the opaque mark.
    opaqueTextures.erase(id);
}

bool GLManager::isTextureOpaque(int id) {
    return opaqueTextures.count(id) == 1;
}
