// The value classes as scripts use them (float3, Quaternion, color, the records) and the errors
// scripts get for wrong arguments and unknown members, with their exact texts.
#include <cstdio>
#include <memory>
#include <string>

#include "lua/binding/blua_binding.h"
#include "object/bobject.h"
#include "ground/bterrain.h"
#include "lua_api_test_support.h"
#include "ground/bground_models.h"
#include "tests/support/contact_scene.h"

namespace VadiZov::testing {
namespace {

// Runs the base SetUp first and then gives every test a fresh state named "S0", which the tests
// reach through 'lua'.
class LuaApiValues : public LuaApiTest {
protected:
    void SetUp() override
    {
        LuaApiTest::SetUp();
        lua = makeState("S0");
    }
    std::unique_ptr<Lua> lua;
};

// A chunk and the exact string that eval (its result) or errorOf (its error message) must give.
struct Case {
    const char* code;
    const char* expected;
};

// Arithmetic is componentwise and always yields a new value: in the copy case b = a + (0, 0, 0),
// so setting b.x to 9 leaves a.x at 1. Negation keeps a signed zero, printed as "-0". The string
// form "(x, y, z)" works on either side of '..' and between two float3 values. normalize works in
// place: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
TEST_F(LuaApiValues, Float3ArithmeticAndMethods)
{
    const Case cases[] = {
        {"return float3(1, 2, 3) + float3(1, 1, 1)", "(2, 3, 4)"},
        {"return float3(1, 2, 3) - float3(1, 1, 1)", "(0, 1, 2)"},
        {"return float3(1, 2, 3) * float3(2, 3, 4)", "(2, 6, 12)"},
        {"return float3(2, 6, 12) / float3(2, 3, 4)", "(1, 2, 3)"},
        {"return -float3(1, -2, 0)", "(-1, 2, -0)"},
        {"return float3(3, 4, 0):length()", "5"},
        {"return float3(1, 0, 0):cross(float3(0, 1, 0))", "(0, 0, 1)"},
        {"return float3(1, 2, 3):scaleCopy(2)", "(2, 4, 6)"},
        {"local v = float3(1, 2, 3) v:scale(-1) return v", "(-1, -2, -3)"},
        {"local v = float3(0, 3, 4) v:normalize() return v", "(0, 0.6, 0.8)"},
        {"local v = float3(1, 2, 3) v.y = 7.5 return v.x + v.y + v.z", "11.5"},
        {"local a = float3(1, 2, 3) local b = a + float3(0, 0, 0) b.x = 9 return a.x", "1"},
        {"return math.abs(float3(0, 0, 0):distance(float3(0, 3, 4)) - 5) < 0.01", "true"},
        {"return 'at ' .. float3(1, 2, 3)", "at (1, 2, 3)"},
        {"return float3(1, 2, 3) .. ' m'", "(1, 2, 3) m"},
        {"return float3(0.5, 0, 0) .. float3(0, 0.25, 0)", "(0.5, 0, 0)(0, 0.25, 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(*lua, c.code), c.expected) << c.code;
}

// Quaternion(angle in degrees, axis): 90 degrees about z turns (1, 0, 0) into (0, 1, 0), and the
// inverse undoes the turn. Color channels keep only their low byte: 511 gives 255, -1 gives 255,
// and 300 gives 44. colorToHex writes r, g and b only, dropping alpha. colorFromHex sets alpha to
// 255, and text it cannot read gives black.
TEST_F(LuaApiValues, QuaternionRotatesAndColorKeepsLowBytes)
{
    const Case cases[] = {
        {"local r = Quaternion(90, float3(0, 0, 1)):multiply(float3(1, 0, 0)) "
         "return string.format('%.4f %.4f %.4f', r.x, r.y, r.z)",
         "0.0000 1.0000 0.0000"},
        {"local q = Quaternion(90, float3(0, 0, 1)) local r = q:inverse():multiply(q:multiply(float3(1, 2, 3))) "
         "return string.format('%.4f %.4f %.4f', r.x, r.y, r.z)",
         "1.0000 2.0000 3.0000"},
        // normalize returns the squared norm it had: sin(30)^2 * 4 + cos(30)^2.
        {"return string.format('%.4f', Quaternion(60, float3(0, 0, 2)):normalize())", "1.7500"},
        {"return tostring(Quaternion(0, float3(1, 0, 0)))", "(1, 0, 0, 0)"},
        {"local c = color(511, 128, -1, 7) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a", "255 128 255 7"},
        {"local c = color(0, 0, 0, 0) c.g = 300 return c.g", "44"},
        {"return Lua:colorToHex(color(255, 128, 0, 7))", "FF8000"},
        {"local c = Lua:colorFromHex('#FF8000') return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a", "255 128 0 255"},
        {"local c = Lua:colorFromHex('#zz') return c.r + c.g + c.b .. ' ' .. c.a", "0 255"},
        // A nil text is read as an empty one: black, not a crash.
        {"local c = Lua:colorFromHex(nil) return c.r + c.g + c.b .. ' ' .. c.a", "0 255"},
        {"local v = float3_2_Vector3(float3(1, 2, 3)) return getmetatable(v).__type", "Vector3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(*lua, c.code), c.expected) << c.code;
}

// Writing one field leaves the others as they were. A fresh groundModel has a static friction
// coefficient of 1 and skidMarks false, and stribeckVelocityInverse reads nil. The timer cases
// check only that the value lies in a plausible range, never an exact time.
TEST_F(LuaApiValues, RecordFieldsAreTheirOwn)
{
    const Case cases[] = {
        {"local p = particleData() p.slipVel = 3 p.slipForce = 5 return p.slipVel .. ' ' .. p.slipForce", "3 5"},
        {"local p = particleData() p.pos = float3(1, 2, 3) p.materialID1 = 2 p.materialID2 = 5 "
         "return tostring(p.pos) .. ' ' .. p.materialID1 .. ' ' .. p.materialID2",
         "(1, 2, 3) 2 5"},
        {"local g = groundModel() return g.staticFrictionCoefficient .. ' ' .. tostring(g.skidMarks)", "1 false"},
        {"local g = groundModel() g.collisiontype = 3 g.skidMarks = true "
         "return g.collisiontype .. ' ' .. tostring(g.skidMarks) .. ' ' .. tostring(g.stribeckVelocityInverse)",
         "3 true nil"},
        {"local t = HighPerfTimer() local ms = t:stop() return ms >= 0 and ms < 1000", "true"},
        {"return HighPerfTimer.getTime() > 0", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eval(*lua, c.code), c.expected) << c.code;
}

// objectState binds obj to a BeamObjectImpl so that the member errors can be raised. Argument
// numbers follow Lua's rule: in a colon call self is not counted, so the Quaternion passed to
// cross is #1; in the dot call to length, the color takes self's place and is reported as #1.
// Assigning to an existing method name is refused just like assigning to an unknown one. Reading
// an unknown member gives nil, so it is the next index that fails, with Lua's own message.
TEST_F(LuaApiValues, ArgumentAndMemberErrorsCarryTheirTexts)
{
    auto object = std::make_unique<BeamObjectImpl>();
    auto objectState = makeState("V0", object.get());
    const Case cases[] = {
        {"float3(1, 2, 3):cross(Quaternion(90, float3(0, 0, 1)))",
         "bad argument #1 to 'cross' (float3 expected, got Quaternion)"},
        {"Quaternion(90, float3(0, 0, 1)):multiply(5)", "bad argument #1 to 'multiply' (float3 expected, got number)"},
        {"Quaternion(90, nil)", "nil passed to reference"},
        {"float3(1, 2, 3):cross(nil)", "nil passed to reference"},
        {"float3(1, 2, 3):scale('x')", "bad argument #1 to 'scale' (number expected, got string)"},
        {"float3(1, 2, 3).length(color(1, 2, 3, 4))",
         "bad argument #1 to 'length' (float3 expected, got color)"},
        {"obj:setNode(0, nil, 1, 0, 1, 0, false, true)", "nil passed to reference"},
        {"obj:setBeam(-1, 'a', 1, 1, 1, 1, 1, 1)", "bad argument #2 to 'setBeam' (number expected, got string)"},
        {"obj.nosuch = 1", "no member named 'nosuch'"},
        {"obj.setNode = 1", "no member named 'setNode'"},
        {"float3(1, 2, 3).w = 1", "no member named 'w'"},
        {"return obj.nosuch.field", "attempt to index field 'nosuch' (a nil value)"},
        {"obj.destroy(float3(1, 2, 3))", "bad argument #1 to 'destroy' (BeamObject expected, got float3)"},
    };
    // Lua puts the caller's position first.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(*objectState, c.code), std::string("[string \"test\"]:1: ") + c.expected) << c.code;
}

// The grid's samples rise by 10 per column and are scaled by 0.1, giving a height of 10 + x.
TEST_F(LuaApiValues, TerrainQueriesAndTheOutParameterNoScriptCanSupply)
{
    // Heights 10 + x: a slope of 1 along x, level along y.
    const std::vector<uint16_t> samples = gridSamples(4, 4, [](int ix, int) { return 100 + 10 * ix; });
    TerrainBlock terrain;
    terrain.setTerrainData(unitGridConfig(4, 4, samples, 0.1f), groundModelTable());
    // Only a pointer is pushed: the script's "terrain" refers to this local, so it may be used
    // only while the test body runs.
    LuaBinding::pushObjectPointer(lua->state(), &terrain, LuaBinding::classKeyOf<TerrainBlock>());
    lua_setglobal(lua->state(), "terrain");
    EXPECT_EQ(eval(*lua, "return terrain:getTerrainGroundmodel(float3(1, 2, 3))"), "0");
    // The argument receives the normal and the call returns it, as a value of its own.
    const char* normal = "local p = float3(%s) local n = terrain:getTerrainNormal(p) "
                         "return string.format('%%.4f %%.4f %%.4f | %%.4f %%.4f %%.4f | %%s %%s', n.x, n.y, n.z, "
                         "p.x, p.y, p.z, getmetatable(n).__type, tostring(rawequal(n, p)))";
    // Each row holds the coordinates pasted into the chunk and the normal expected both as the
    // returned value and in p, which the call overwrites; rawequal is false because the returned
    // value is a separate float3. The first two rows differ only in z.
    const Case normals[] = {
        {"2.5, 1.5, 12.5", "-0.7071 0.0000 0.7071 | -0.7071 0.0000 0.7071 | float3 false"},
        {"2.5, 1.5, 12.4", "0.0000 -0.7071 0.7071 | 0.0000 -0.7071 0.7071 | float3 false"},
        {"-9, -9, 0", "0.0000 0.0000 1.0000 | 0.0000 0.0000 1.0000 | float3 false"},  // outside: height 0
    };
    for (const Case& c : normals) {
        char code[512];
        // The '%%' sequences in the template become single '%' signs for string.format inside the
        // chunk, and '%s' takes the row's coordinates.
        std::snprintf(code, sizeof code, normal, c.code);
        EXPECT_EQ(eval(*lua, code), c.expected) << c.code;
    }
    // The ground-model output is a reference to a plain number: no script value reaches it.
    EXPECT_EQ(errorOf(*lua, "terrain:getTerrainHeightAndGroundmodel(float3(0, 0, 0), nil)"),
              "[string \"test\"]:1: nil passed to reference");
    // The second parameter has a type the binding does not register, so a number and a float3
    // alike are reported as "unregistered class expected".
    EXPECT_EQ(errorOf(*lua, "terrain:getTerrainHeightAndGroundmodel(float3(0, 0, 0), 5)"),
              "[string \"test\"]:1: bad argument #2 to 'getTerrainHeightAndGroundmodel' "
              "(unregistered class expected, got number)");
    EXPECT_EQ(errorOf(*lua, "terrain:getTerrainHeightAndGroundmodel(float3(0, 0, 0), float3(0, 0, 0))"),
              "[string \"test\"]:1: bad argument #2 to 'getTerrainHeightAndGroundmodel' "
              "(unregistered class expected, got float3)");
}

} // namespace
} // namespace VadiZov::testing
