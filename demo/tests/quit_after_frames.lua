-- Smoke run: plays a few frames of any world of this folder, then quits.
--   cd demo && korvel --world_lua tests/quit_after_frames.lua
--   cd demo && korvel --world_dat tests/empty_world.dat --world_lua tests/quit_after_frames.lua
-- It declares the object types of the demo world, with hooks that do
-- nothing, so that the demo's world file can be played with it too.

FRAMES_BEFORE_QUIT = 5

local framesPlayed = 0

Game = {}

function Game.init()
    print("smoke run: init")
end

function Game.manage()
    framesPlayed = framesPlayed + 1
    if framesPlayed >= FRAMES_BEFORE_QUIT then
        print("smoke run: quit after frames")
        print(framesPlayed)
        quitGame()
    end
end

function Game.draw3D()
end

function Game.draw2D()
end

function Game.uninit()
    print("smoke run: uninit")
end

local function idleType()
    return {
        load = function() end,
        init = function() end,
        manage = function() end,
        draw = function() end,
        uninit = function() end,
        unload = function() end,
    }
end

Gem = idleType()
Totem = idleType()
initActiveObjects("Gem", "Totem")
