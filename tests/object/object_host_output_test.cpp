// The graphics update through the engine: when queued JavaScript and sound actions reach the
// host, one-shot sounds and attached sounds, host particles, tire marks and force feedback.
#include <gtest/gtest.h>

#include <cmath>

#include "base/bglobals.h"
#include "object/bobject_frame_queues.h"
#include "object/bobject_host_output.h"
#include "contact/bcontact_particles.h"
#include "tests/support/objects_test_support.h"

using namespace VadiZov;
using namespace VadiZov::testing;

namespace {

using ObjectGraphics = EngineTest;

// Keeps the calls whose text begins with prefix, in their recorded order; rfind from position 0
// only matches at the start, so a prefix found later in a call is not kept, and an empty prefix
// keeps every call.
std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

TEST_F(ObjectGraphics, JavaScriptQueuedBeforeTheSwapGoesOutTheSameFrame)
{
    BeamObjectImpl* object = addObject();
    runInObject(object, R"(
      local frame = 0
      function graphicsStep(dt)
        frame = frame + 1
        obj:executeJS('gs' .. frame .. 'a', 1)
        obj:executeJS('gs' .. frame .. 'b', 2)
      end
      function activated(v) obj:executeJS('activated', v) end
    )");
    // The callbacks are cached at loading, so graphicsStep and activated, defined just now, are
    // looked up again here or the update would not call them.
    object->luaScript().cacheCallbacks();
    object->queueLuaCommand("obj:executeJS('command', 9)", false);
    object->setPendingActivation(4);
    // The queued command runs before graphicsStep, so its executeJS leads the frame; the frame
    // counter makes graphicsStep's names tell the frames apart.
    engine->update(0.01f);
    const std::vector<std::string> first = {"executeJS command 9", "executeJS gs1a 1", "executeJS gs1b 2"};
    // Filtering on "executeJS" leaves out the other host calls the update makes.
    EXPECT_EQ(callsStartingWith(gameEngine.calls, "executeJS"), first);

    // What activated queued after the swap waits for the next frame, ahead of that frame's own.
    gameEngine.calls.clear();
    engine->update(0.01f);
    // gs2 shows graphicsStep ran a second time; activated's call was held over from the first
    // frame and so comes before it.
    const std::vector<std::string> second = {"executeJS activated 4", "executeJS gs2a 1", "executeJS gs2b 2"};
    EXPECT_EQ(callsStartingWith(gameEngine.calls, "executeJS"), second);
}

TEST_F(ObjectGraphics, OneShotSoundsFollowTheirVolumeAndPitch)
{
    BeamObjectImpl* object = addObject();
    // Node 1 moves at 3 along y; the attached sound's velocity is read from this node below.
    object->nodes[1].vel = float3(0.0f, 3.0f, 0.0f);
    // As the checks read them, the numbers are node, volume and pitch. Node 2 does not exist, so
    // 'nowhere' is refused at the call and never reaches the host.
    runInObject(object, R"(
      obj:playSFXOnce('silent', 0, 0, 2)
      obj:playSFXOnce('volumeOnly', 1, 0.5, 0)
      obj:playSFXOnce('both', 0, 0.25, 1.5)
      obj:playSFXOnce('nowhere', 2, 1, 1)
    )");
    // The invalid node is reported as the script calls, before any update.
    EXPECT_NE(indexOf("*** playSFXOnce: invalid nodeId"), -1);
    engine->update(0.01f);
    // 'silent' is still played, though with volume 0 it gets neither a volume nor a pitch, not
    // even its pitch of 2.
    ASSERT_EQ(gameEngine.played.size(), 3u);
    EXPECT_EQ(callsStartingWith(gameEngine.calls, "playSFXOnce"),
              (std::vector<std::string>{"playSFXOnce silent", "playSFXOnce volumeOnly", "playSFXOnce both"}));
    RecordingSound& silent = *gameEngine.played[0];
    RecordingSound& volumeOnly = *gameEngine.played[1];
    RecordingSound& both = *gameEngine.played[2];
    EXPECT_TRUE(silent.calls.empty());
    // A pitch of 0 sends no pitch call.
    EXPECT_EQ(volumeOnly.calls, std::vector<std::string>{"volume 0.500000"});
    EXPECT_EQ(both.calls, (std::vector<std::string>{"volume 0.250000", "pitch 1.500000"}));
    // Only 'volumeOnly' and 'both' are attached; 'silent' is not followed.
    ASSERT_EQ(object->frameQueues.attachedSounds.size(), 2u);

    // Attached sounds follow their node from the next update on; an invalid one is dropped.
    both.valid = false;
    engine->update(0.01f);
    EXPECT_EQ(silent.positionSets, 0);
    EXPECT_EQ(both.positionSets, 0);
    EXPECT_EQ(volumeOnly.positionSets, 1);
    // The node as the update saw it; the physics frame released afterwards moves it on a little.
    EXPECT_NEAR(volumeOnly.velocity.y, 3.0f, 0.01f);
    // Node 1 lies at x = 1 in the test object.
    EXPECT_NEAR(volumeOnly.position.x, 1.0f, 0.01f);
    ASSERT_EQ(object->frameQueues.attachedSounds.size(), 1u);
    EXPECT_EQ(object->frameQueues.attachedSounds[0].source, &volumeOnly);
}

// A complete reset empties the body: no sound goes on following one of its nodes, also none whose
// attachment physicsStep queued with the reset, though the script builds a new body at once.
TEST_F(ObjectGraphics, ACompleteResetLeavesNoSoundFollowingTheEmptiedBody)
{
    BeamObjectImpl* object = addObject();
    runInObject(object, R"(
      horn = gameEngine:playSFXOnce('horn')
      obj:attachSFXNode(horn, 1)
      obj:playSFXOnce('bang', 0, 1, 1)
      function physicsStep(dt)
        if armed then
          armed = false
          obj:attachSFXNode(horn, 0)
          obj:playSFXOnce('late', 0, 1, 1)
          obj:requestReset(RESET_COMPLETELY)
        end
      end
    )");
    object->luaScript().cacheCallbacks();
    // Two updates, so the attachments queued at loading have been applied and followed at least
    // once.
    engine->update(0.01f);
    engine->update(0.01f);
    ASSERT_EQ(gameEngine.played.size(), 2u);
    RecordingSound& horn = *gameEngine.played[0];
    RecordingSound& bang = *gameEngine.played[1];
    // The horn is attached to node 1 and 'bang' to node 0 by its own playSFXOnce.
    ASSERT_EQ(object->frameQueues.attachedSounds.size(), 2u);
    EXPECT_GT(horn.positionSets, 0);
    EXPECT_GT(bang.positionSets, 0);

    // armed is set between physics frames, so the next frame's physicsStep sees it.
    engine->waitForPhysicsFrame();
    runInObject(object, "armed = true");
    engine->update(0.01f);  // its physics frame queues the attachment, the one-shot and the reset
    engine->waitForPhysicsFrame();
    // Node index -1 adds a node at x = 5; it is the one-node body the checks count after the
    // reset.
    object->queueLuaCommand("obj:setNode(-1, float3(5, 0, 0), 10, NORMALTYPE, 1, -1, false, false)", false);
    // Any later position set on either source would mean it still followed a node of the emptied
    // body.
    const int hornSets = horn.positionSets, bangSets = bang.positionSets;
    // Three frames give the reset, the rebuild and any leftover attachment each a frame to act.
    for (int frame = 0; frame < 3; ++frame)
        engine->update(0.01f);
    EXPECT_NE(indexOf("cb:vehicleDestroy"), -1);  // the reset was a complete one
    ASSERT_EQ(object->node_count, 1);             // and the new body is there
    EXPECT_TRUE(object->frameQueues.attachedSounds.empty());
    EXPECT_EQ(horn.positionSets, hornSets);
    EXPECT_EQ(bang.positionSets, bangSets);
    // The one-shot asked for before the reset is still played, in place.
    ASSERT_EQ(gameEngine.played.size(), 3u);
    // The 'late' one-shot, with volume 1 and pitch 1.
    EXPECT_EQ(gameEngine.played[2]->calls, (std::vector<std::string>{"volume 1.000000", "pitch 1.000000"}));
    // Played, but never attached, so it is never moved.
    EXPECT_EQ(gameEngine.played[2]->positionSets, 0);
}

TEST_F(ObjectGraphics, VolumeAndPitchActionsReachTheirSourceInOrder)
{
    BeamObjectImpl* object = addObject();
    RecordingSound source;
    // Volume and pitch are only queued here; they are applied in the update.
    setVolume(*object, &source, 0.3f);
    setPitch(*object, &source, 0.8f);
    setVolume(*object, nullptr, 1.0f);  // ignored
    // Neither this nor the null source below ends up in attachedSounds, as checked after the
    // update.
    attachSFXNode(*object, &source, 5);  // no such node: ignored
    attachSFXNode(*object, nullptr, 0);
    EXPECT_TRUE(source.calls.empty());  // nothing before the frame
    engine->update(0.01f);
    // The actions reach the source in the order they were queued.
    EXPECT_EQ(source.calls, (std::vector<std::string>{"volume 0.300000", "pitch 0.800000"}));
    EXPECT_TRUE(object->frameQueues.attachedSounds.empty());
}

TEST_F(ObjectGraphics, WithoutAGameEngineOrASourceTheCallsAreSkipped)
{
    BeamObjectImpl* object = addObject();
    // The host returns no source, so there is nothing to set or attach.
    gameEngine.playReturnsNull = true;
    playSFXOnce(*object, "gone", 0, 1.0f, 1.0f);
    engine->update(0.01f);
    EXPECT_TRUE(object->frameQueues.attachedSounds.empty());

    // With no global game engine every call is skipped: force feedback gives -1 and null, and the
    // send halves of both queues stay empty.
    g_gameEngine = nullptr;
    executeJS(*object, "lost", 1);
    playSFXOnce(*object, "lost", 0, 1.0f, 1.0f);
    EXPECT_EQ(setupForceFeedback(*object, "cfg"), -1);
    EXPECT_EQ(getForceFeedbackConfig(*object, 1), nullptr);
    // Cleared, so the check below sees only this update's calls.
    gameEngine.calls.clear();
    engine->update(0.01f);
    EXPECT_TRUE(gameEngine.calls.empty());
    EXPECT_TRUE(object->frameQueues.javaScript.sendHalf.empty());
    EXPECT_TRUE(object->frameQueues.sounds.sendHalf.empty());
}

TEST_F(ObjectGraphics, ForceFeedbackIsPassedStraightOn)
{
    BeamObjectImpl* object = addObject();
    // One command joins three values with spaces; it is the first to ask for a result, so its
    // index is 0.
    object->queueLuaCommand("return tostring(obj:setupForceFeedback('cfg')) .. ' ' .. "
                            "tostring(obj:getForceFeedbackConfig(1)) .. ' ' .. tostring(obj:getForceFeedbackConfig(2))",
                            true);
    object->queueLuaCommand("obj:sendForceFeedback(3, 0.5)", false);
    engine->update(0.01f);
    // 42 and "wheel" are the test game engine's answers; config 2 has none, so Lua prints nil.
    EXPECT_STREQ(object->getLuaResult(0), "42 wheel nil");
    EXPECT_EQ(callsStartingWith(gameEngine.calls, "sendForceFeedback"),
              std::vector<std::string>{"sendForceFeedback 3 0.500000"});
}

TEST_F(ObjectGraphics, ParticlesByNodesPointFromOneNodeToTheOther)
{
    BeamObjectImpl* object = addObject();
    HostParticle* first = nullptr;
    // Nothing has been added yet, so the count is 0.
    EXPECT_EQ(object->getParticles(&first), 0);
    // This velocity only shows in the relative particle.
    object->nodes[0].vel = float3(0.0f, 1.0f, 0.0f);
    addParticleByNodes(*object, 0, 1, 2.0f, 7, 0.1f, 0);  // count 0: nothing
    addParticleByNodes(*object, 0, 9, 2.0f, 7, 0.1f, 3);  // no node 9: nothing
    // Speed 2 along the direction from node 0 to node 1, which is +x, gives a velocity of (2, 0,
    // 0).
    addParticleByNodes(*object, 0, 1, 2.0f, 7, 0.1f, 3);
    addParticleByNodesRelative(*object, 0, 1, 2.0f, 8, 0.2f, 4);
    ASSERT_EQ(object->getParticles(&first), 2);
    EXPECT_EQ(first[0].particleType, 7);
    // The tolerance is relative: 1e-3 of the speed.
    EXPECT_NEAR(first[0].velocity[0], 2.0f, 2.0f * 1e-3f);
    EXPECT_EQ(first[0].velocity[1], 0.0f);
    EXPECT_EQ(first[0].position[0], object->nodes[0].worldPos.x);
    EXPECT_EQ(first[0].normal[2], 0.0f);
    EXPECT_EQ(first[0].count, 3);
    // The relative particle adds node 0's (0, 1, 0), so y is 1.
    EXPECT_FLOAT_EQ(first[1].velocity[1], 1.0f);  // the node's own velocity added
    EXPECT_EQ(first[1].width, 0.2f);

    // Both nodes at one place: no direction, no velocity from the speed.
    object->nodes[1].pos = object->nodes[0].pos;
    // Cleared, so only the next particle is counted.
    object->clearParticles();
    addParticleByNodes(*object, 0, 1, 2.0f, 7, 0.1f, 3);
    ASSERT_EQ(object->getParticles(&first), 1);
    EXPECT_EQ(first[0].velocity[0], 0.0f);
    EXPECT_FALSE(std::isnan(first[0].velocity[0]));
}

TEST_F(ObjectGraphics, HostParticlesLiveFromParticleEmittedUntilTheNextUpdate)
{
    BeamObjectImpl* object = addObject();
    runInObject(object, R"(
      function graphicsStep(dt) obj:addParticleByNodes(0, 1, 1, 1, 1, 1) end
      function particleEmitted(p)
        local q = particleData()
        q.particleType = 11 q.pos = p.pos q.normal = p.normal q.nodeVel = p.nodeVel q.width = 0.5 q.count = 2
        obj:addParticle(q)
      end
    )");
    object->luaScript().cacheCallbacks();
    const float3 p(1, 2, 3), n(0, 0, 1), v(4, 5, 6);
    // Queues a contact particle, which the update hands to particleEmitted with its pos, normal
    // and nodeVel.
    emitContactParticle(*object, 1, 0, 0, &p, &n, &v, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    engine->update(0.01f);
    HostParticle* first = nullptr;
    // The graphicsStep particle was emptied by the same update; the emitted one remains.
    ASSERT_EQ(object->getParticles(&first), 1);
    EXPECT_EQ(first[0].particleType, 11);
    EXPECT_EQ(first[0].position[2], 3.0f);
    EXPECT_EQ(first[0].normal[2], 1.0f);
    EXPECT_EQ(first[0].velocity[0], 4.0f);
    EXPECT_EQ(first[0].width, 0.5f);
    EXPECT_EQ(first[0].count, 2);
    engine->update(0.01f);
    // The next update empties the list again, this time with no emitted particle to refill it.
    EXPECT_EQ(object->getParticles(&first), 0);
}

TEST_F(ObjectGraphics, TireMarksGoToTheHostObjectOrAreDropped)
{
    BeamObjectImpl* withHost = addObject();
    // Position, normal and intensity, as the check below reads them.
    withHost->frameQueues.tireMarks.push_back({float3(1, 0, 0), float3(0, 0, 1), 0.5f});
    withHost->frameQueues.tireMarks.push_back({float3(2, 0, 0), float3(0, 0, 1), 0.25f});
    engine->update(0.01f);
    std::vector<std::pair<float, float>> marks;  // x, intensity
    for (const auto& mark : hostObject.tireMarks)
        marks.push_back({mark.position.x, mark.intensity});
    EXPECT_EQ(marks, (std::vector<std::pair<float, float>>{{1.0f, 0.5f}, {2.0f, 0.25f}}));
    EXPECT_TRUE(withHost->frameQueues.tireMarks.empty());
    // Removes the first object so the second runs alone; hostObject keeps its two marks.
    engine->deleteAllObjects();

    // Spawned without a host object.
    BeamObjectImpl* withoutHost = addObject(false);
    withoutHost->frameQueues.tireMarks.push_back({float3(1, 0, 0), float3(0, 0, 1), 0.5f});
    engine->update(0.01f);
    EXPECT_TRUE(withoutHost->frameQueues.tireMarks.empty());
    // Still two: the hostless object's mark went nowhere.
    EXPECT_EQ(hostObject.tireMarks.size(), 2u);
}

} // namespace
