-- A steel truss bridge of 6 m between two piers, loaded at mid-span until members break.
--
-- Two trusses (front at y = -0.6, back at y = 0.6), each a bottom chord of 7 nodes 1 m apart
-- and a top chord of 6 nodes 0.8 m higher, with diagonals between them; cross ties and bracing
-- join the two. Node 0, the reference node, is the front truss's left end at (-3, -0.6, 0):
-- "--at -3,-0.6,2" puts it on the left pier's top, 2 m up, and the rest of the bridge follows.
--
-- Every member breaks at 120 kN and yields (its rest length changes for good) past 90 kN. The
-- load is the mass of the two mid-span bottom nodes, which grows by 4000 kg a second each.
-- beamBroken reports each member as it breaks and beamDeformed the first yields; every half
-- second the run logs the load and the tension of a bottom chord member beside it.
local spring, damp = 2e7, 500         -- N/m, N s/m
local strength, deform = 120e3, 90e3  -- N
local nodeMass, loadRate = 50, 4000   -- kg, kg per second at each loaded node

local names = {}   -- beam id -> "front bottom chord 3-4" and the like
local loaded = {}  -- the two mid-span bottom nodes
local watched      -- the front bottom chord's middle panel
local elapsed, nextReport = 0, 0.5
local broken, deformed = {}, 0

local function node(x, y, z)
  -- 50 kg; friction 1; one collision group for the whole bridge; collides with the piers
  return obj:setNode(-1, float3(x, y, z), nodeMass, NORMALTYPE, 1.0, 0, false, true)
end

local function member(a, b, name)
  local handle = obj:setBeam(-1, a, b, strength, spring, damp, deform, 1.0)
  handle:setDeformationTriggerRatio(0.01)  -- beamDeformed at each 1 % change of the rest length
  names[obj.beam_count - 1] = name
  return obj.beam_count - 1
end

local function truss(y, side)
  local bottom, top = {}, {}
  for i = 0, 6 do bottom[i] = node(i - 3, y, 0) end
  for j = 0, 5 do top[j] = node(j - 2.5, y, 0.8) end
  for i = 0, 5 do member(bottom[i], bottom[i + 1], string.format("%s bottom chord %d-%d", side, i, i + 1)) end
  for j = 0, 4 do member(top[j], top[j + 1], string.format("%s top chord %d-%d", side, j, j + 1)) end
  for j = 0, 5 do
    member(bottom[j], top[j], string.format("%s diagonal %d up", side, j))
    member(top[j], bottom[j + 1], string.format("%s diagonal %d down", side, j))
  end
  return bottom, top
end

function init(dir)
  local frontBottom, frontTop = truss(-0.6, "front")
  local backBottom, backTop = truss(0.6, "back")
  for i = 0, 6 do member(frontBottom[i], backBottom[i], "bottom tie " .. i) end
  for i = 0, 5 do member(frontBottom[i], backBottom[i + 1], "bottom brace " .. i) end
  for j = 0, 5 do
    member(frontTop[j], backTop[j], "top tie " .. j)
    member(frontTop[j], backBottom[j], "sway brace " .. j)
  end
  for j = 0, 4 do member(frontTop[j], backTop[j + 1], "top brace " .. j) end
  loaded = {frontBottom[3], backBottom[3]}
  watched = 3  -- the front bottom chord 3-4, beside the load
  obj:finishLoading()
  logInfo(string.format("bridge: %d nodes, %d members, span 6 m", obj.node_count, obj.beam_count))
end

-- A member's tension (N, negative in compression) from what the script gave it: the spring times
-- the stretch beyond the rest length the member has now. getBeamForce is not this.
local function tension(id)
  return spring * (obj:getBeamLength(id) - obj:getBeamRestLength(id))
end

function graphicsStep(dt)
  elapsed = elapsed + dt
  local mass = nodeMass + loadRate * elapsed
  for _, n in ipairs(loaded) do obj:setNodeMass(n, mass) end
  if elapsed >= nextReport then
    nextReport = nextReport + 0.5
    local load = string.format("bridge: %.1f s, load %.0f kN", elapsed, 2 * mass * 9.81 / 1000)
    if obj:beamIsBroken(watched) then
      logInfo(string.format("%s, %s broken", load, names[watched]))
    else
      logInfo(string.format("%s, %s tension %.1f kN (getBeamForce %.1f kN)", load, names[watched],
                            tension(watched) / 1000, obj:getBeamForce(watched) / 1000))
    end
  end
end

function beamBroken(id, energy)
  table.insert(broken, id)
  logInfo(string.format("bridge: member %d (%s) broke at %.2f s, %.1f J in its spring", id, names[id] or "?",
                        elapsed, energy))
end

function beamDeformed(id, ratio)
  deformed = deformed + 1
  if deformed <= 5 then
    logInfo(string.format("bridge: member %d (%s) yielded: rest length %.1f %% off its last notice", id,
                          names[id] or "?", ratio * 100))
  end
end

function summary()
  local stats = obj:calcBeamStats()
  return string.format("bridge: %d members broken, %d deformed, %d yield notices; first broken: %s",
                       stats.beams_broken, stats.beams_deformed, deformed,
                       broken[1] and names[broken[1]] or "none")
end

-- The callbacks this object has no use for.
for _, name in ipairs({"graphicsStepLocal", "physicsStep", "vehicleResetted", "vehicleDestroy", "particleEmitted",
                       "activated", "debugDraw"}) do
  _G[name] = _G[name] or function() end
end
