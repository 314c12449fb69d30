-- The demo world: walk the island, pick up the gems, look at the totems,
-- and switch to the editor to reshape the world.
--
-- Keys: arrows or E, D, S, F walk; space jumps; G flies or walks;
-- K saves the game, L loads it; Q quits; Tab switches the editor; Escape
-- opens the menu.

local PICKUP_DISTANCE = 8
local TOTEM_TALK_DISTANCE = 24
local GEMS_IN_WORLD = 12
local SAVED_GAME = "world.dat.savegame"  -- the engine's default name for world.dat

local pickupSound = nil
local gemModel = nil
local totemModel = nil
local nearTotem = false

-- Game: called by the engine every frame.

Game = {}

function Game.init()
    setFogColor(170, 205, 240)
    setPlayerPositionReal(4, 10, 4)
    setCameraAngleAndDistance(-20, 0, 40)
    pickupSound = loadSound("sounds/pickup.ogg")
    scheduleDrawTextCenter("Find the twelve gems!", 3000)
end

local function manageGameKeys()
    if getKeyNoRepeat("g") then
        if getPlayerMovementType() == 2 then
            setPlayerMovementWalk()
        else
            setPlayerMovementFly()
        end
    end
    if getKeyNoRepeat("k") then
        saveGame()
        scheduleDrawTextCenter("Game saved", 1000)
    end
    if getKeyNoRepeat("l") then
        local saved = io.open(SAVED_GAME, "rb")
        if saved then
            saved:close()
            loadGame()
            scheduleDrawTextCenter("Game loaded", 1000)
        else
            scheduleDrawTextCenter("No saved game yet", 1000)
        end
    end
    if getKeyNoRepeat("q") then
        quitGame()
    end
end

function Game.manage()
    if getKeyNoRepeat("ASCII:9") then
        setEditorMode(not isEditorMode())
    end
    if getKeyNoRepeat("ASCII:27") then
        startMainMenu()
    end
    if not isEditorMode() then
        manageGameKeys()
    end
end

function Game.draw3D()
end

-- A text in a colour over a one-pixel black outline, readable over the pale
-- sky and the fog as well as over the ground.
local function drawOutlinedText(text, x, y, red, green, blue)
    setColor(0, 0, 0, 255)
    for dy = -1, 1 do
        for dx = -1, 1 do
            if dx ~= 0 or dy ~= 0 then
                drawText(text, x + dx, y + dy)
            end
        end
    end
    setColor(red, green, blue, 255)
    drawText(text, x, y)
end

function Game.draw2D()
    local width, height = getWindowSize()
    if isEditorMode() then
        drawOutlinedText("EDITOR - Tab: play", 10, height - 76, 255, 255, 0)
        setColor(255, 255, 255, 255)
        return
    end
    drawOutlinedText("Gems: " .. getGlobalVar("gems") .. " / " .. GEMS_IN_WORLD, 10, 10, 255, 255, 255)
    if nearTotem then
        drawOutlinedText("The totem hums softly.", 10, 50, 255, 220, 120)
    end
    drawOutlinedText("Tab: editor   Escape: menu", 10, height - 76, 200, 220, 255)
    drawOutlinedText("G: fly or walk   K: save   L: load   Q: quit", 10, height - 40, 200, 220, 255)
    setColor(255, 255, 255, 255)
    nearTotem = false
end

function Game.uninit()
end

-- Gem: a pick-up that floats and spins until the player walks into it.

Gem = {}

function Gem.load()
    gemModel = load3DModel("models/gem.obj")
end

function Gem.init()
end

-- Each picked gem is remembered by its place in a global variable, which
-- saved games keep with the score. A picked gem is hidden, not destroyed:
-- loading a game saved before the pick shows it again, with the score of
-- that time.
local function pickedGemName()
    local x, y, z = getCurrentObjectPosition()
    return string.format("picked gem %d %d %d", math.floor(x), math.floor(y), math.floor(z))
end

function Gem.manage()
    if getGlobalVar(pickedGemName()) == 0 and getDistanceToPlayer() < PICKUP_DISTANCE then
        setGlobalVar(pickedGemName(), 1)
        local gems = addToGlobalVar("gems", 1)
        playSound(pickupSound)
        if gems >= GEMS_IN_WORLD then
            scheduleDrawTextCenter("All the gems! Well done.", 3000)
        else
            scheduleDrawTextCenter("Gem " .. gems, 800)
        end
    end
end

function Gem.draw()
    if getGlobalVar(pickedGemName()) ~= 0 then
        return
    end
    local time = getTime()
    move3DPosition(0, 2 + math.sin(time / 300), 0)
    rotatePosition(0, (time / 5) % 360, 0)
    draw3DModel(gemModel)
end

function Gem.uninit()
end

function Gem.unload()
    unload3DModel(gemModel)
    gemModel = nil
end

-- Totem: turns slowly and hums when the player comes close.

Totem = {}

function Totem.load()
    totemModel = load3DModel("models/totem.obj")
end

function Totem.init()
end

function Totem.manage()
    if getDistanceToPlayer() < TOTEM_TALK_DISTANCE then
        nearTotem = true
    end
end

function Totem.draw()
    rotatePosition(0, (getTime() / 20) % 360, 0)
    draw3DModel(totemModel)
end

function Totem.uninit()
end

function Totem.unload()
    unload3DModel(totemModel)
    totemModel = nil
end

initActiveObjects("Gem", "Totem")
