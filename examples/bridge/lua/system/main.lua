-- System script of the bridge example: one surface for the piers and the ground below.
local concrete = groundModel()
concrete.staticFrictionCoefficient = 0.9
concrete.slidingFrictionCoefficient = 0.7
BeamEngine:setGroundModel(concrete, "concrete")

function engineEvent(name, value) end
function graphicsStep(dt) end
